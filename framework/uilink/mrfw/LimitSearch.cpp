#include "uilink/mrfw/LimitSearch.h"

#include "common/Context.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/Sequence.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace mrfw::ui {

namespace {

// Depth of the sweep for an anchor: 2^4 - 1 candidates.
constexpr int kSweepLevels = 4;

// The last searches: a search of the same parameter on the same protocol (with the parameter
// itself at the grid's first value) in the same context gives the same interval.
struct CachedSearch {
  const Sequence* sequence = nullptr;
  std::string key;
  uint32_t context = 0;
  SearchGrid grid;
  MrProt normalized;
  SearchedInterval result;
};
constexpr std::size_t kCacheSize = 8;

std::vector<CachedSearch>& cache() {
  static std::vector<CachedSearch> c;
  return c;
}
std::size_t& cacheNext() {
  static std::size_t n = 0;
  return n;
}

SearchGuard& guard() {
  static SearchGuard g;
  return g;
}

const bool registered = mrfw::registerReset("uilink.limitsearch", [] {
  clearLimitSearchCache();
  guard() = nullptr;
});

// One preparation of a search, inside the guard when there is one.
bool prepareGuarded(Sequence& rSeq, MrProt& rProt) {
  bool bPrepared = false;
  const std::function<void()> prepare = [&] { bPrepared = rSeq.prepareForBinarySearch(&rProt); };
  if (guard()) {
    guard()(prepare);
  } else {
    prepare();
  }
  return bPrepared;
}

} // namespace

void clearLimitSearchCache() {
  cache().clear();
  cacheNext() = 0;
}

void setSearchGuard(SearchGuard g) { guard() = std::move(g); }

SearchedInterval searchPreparedInterval(Sequence& rSeq, const MrProt& rProt, const SearchGrid& g, long current,
                                        const CandidateSetter& set, const std::string& key) {
  SearchedInterval r;
  if (g.inc < 1 || g.hi < g.lo) return r;
  (void)registered;
  SeqLim* pLim = rSeq.getSEQ_BUFF()->getSeqLim();
  const uint32_t context = pLim != nullptr ? pLim->mrfw_context() : 0;
  MrProt normalized = rProt;
  set(normalized, g.lo);
  for (const CachedSearch& c : cache()) {
    if (c.sequence == &rSeq && c.key == key && c.context == context && c.grid.lo == g.lo && c.grid.hi == g.hi &&
        c.grid.inc == g.inc && c.normalized == normalized) {
      SearchedInterval hit = c.result;
      hit.preparations = 0;
      return hit;
    }
  }
  const long steps = (g.hi - g.lo) / g.inc; // grid indices 0 .. steps
  // The export record is put back however the search ends (a preparation may throw).
  struct ExpoRestore {
    SeqExpo* pExpo;
    SeqExpo saved;
    ~ExpoRestore() {
      if (pExpo != nullptr) *pExpo = saved;
    }
  } restore{rSeq.getSEQ_BUFF()->getSeqExpo(),
            rSeq.getSEQ_BUFF()->getSeqExpo() != nullptr ? *rSeq.getSEQ_BUFF()->getSeqExpo() : SeqExpo()};

  const auto value = [&](long k) { return g.lo + k * g.inc; };
  const auto prepares = [&](long k) {
    MrProt trial = rProt;
    set(trial, value(k));
    ++r.preparations;
    return prepareGuarded(rSeq, trial);
  };

  // The anchor: the current value (nearest grid point), else the sweep, nearest to it first.
  const double exact = (static_cast<double>(current) - static_cast<double>(g.lo)) / static_cast<double>(g.inc);
  const long kCurrent = std::isfinite(exact) ? std::clamp(std::lround(exact), 0L, steps) : 0L;
  long anchor = -1;
  if (current >= g.lo && current <= g.hi && prepares(kCurrent)) anchor = kCurrent;
  // Outward from the current value in doubling steps, above and below in turn: a value a little
  // too short or too long finds the interval next to it.
  for (long d = 1; anchor < 0 && (kCurrent + d <= steps || kCurrent - d >= 0); d *= 2) {
    for (long k : {kCurrent + d, kCurrent - d}) {
      if (anchor < 0 && k >= 0 && k <= steps && prepares(k)) anchor = k;
    }
  }
  for (int level = 1; anchor < 0 && level <= kSweepLevels; ++level) {
    const long parts = 1L << level;
    std::vector<long> ks;
    for (long j = 1; j < parts; j += 2) ks.push_back(steps * j / parts);
    std::stable_sort(ks.begin(), ks.end(), [&](long a, long b) { return std::labs(a - kCurrent) < std::labs(b - kCurrent); });
    for (long k : ks) {
      if (prepares(k)) {
        anchor = k;
        break;
      }
    }
  }
  if (anchor < 0) {
    // The two ends, which the sweep does not reach.
    for (long k : {0L, steps}) {
      if (anchor < 0 && prepares(k)) anchor = k;
    }
  }

  if (anchor >= 0) {
    // Lowest: fail at lo (or none below), pass at hi.
    long lowPass = anchor;
    if (anchor > 0) {
      if (prepares(0)) {
        lowPass = 0;
      } else {
        long fail = 0;
        while (lowPass - fail > 1) {
          const long mid = fail + (lowPass - fail) / 2;
          (prepares(mid) ? lowPass : fail) = mid;
        }
      }
    }
    long highPass = anchor;
    if (anchor < steps) {
      if (prepares(steps)) {
        highPass = steps;
      } else {
        long fail = steps;
        while (fail - highPass > 1) {
          const long mid = highPass + (fail - highPass) / 2;
          (prepares(mid) ? highPass : fail) = mid;
        }
      }
    }
    r.found = true;
    r.first = value(lowPass);
    r.last = value(highPass);
  }

  // The sequence again holds the card's protocol, and the export record what it held.
  MrProt again = rProt;
  prepareGuarded(rSeq, again);
  ++r.preparations;

  CachedSearch entry{&rSeq, key, context, g, std::move(normalized), r};
  if (cache().size() < kCacheSize) {
    cache().push_back(std::move(entry));
  } else {
    cache()[cacheNext()] = std::move(entry);
    cacheNext() = (cacheNext() + 1) % kCacheSize;
  }
  return r;
}

} // namespace mrfw::ui
