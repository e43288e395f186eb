/*
 * Solves conflicts on the protocol card, and fits values into limits or narrows the limits
 * themselves. A solver builds candidate values starting with the link's current one, sets each
 * through the link, tries the protocol as it stands and again with the TE, TI and TR the callbacks
 * ask for, and stops at the first that can be prepared. The solvers work in place on the protocol
 * behind the link: a solution stays there and is described in the confirmation list, while a
 * failed candidate is undone before the next. Limits are converted to double records so that one
 * search and one fitting routine serve long and double links.
 */
#include "uilink/UICHelpers.h"

#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/Sequence.h"
#include "uilink/UILinkSearch.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace mrfw::ui {

namespace {

// Most values a solver tries per parameter.
constexpr std::size_t kMaxCandidates = 32;

// A value read back equals the one set (doubles pass through the protocol's units).
template <class T> bool sameValue(T a, T b) {
  // The tolerance is absolute up to 1 and relative above it: for b = 500 a difference of 5e-7
  // still counts as equal.
  if constexpr (std::is_floating_point_v<T>) return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
  else return a == b;
}

// The callbacks' needed times, applied to the protocol: TE per contrast, TI[0], TR[0]. True when
// that changed the protocol.
bool applyNeededTimes(MrUILinkBase* pLink, UICCheckFunction pTE, UICCheckFunction pTI, UICCheckFunction pTR) {
  // A callback that is null or answers 0 leaves its times as they are. The answer tells the caller
  // whether a second try can differ from the first.
  Sequence* pSeq = pLink->sequence();
  MrProt& prot = pLink->prot();
  SeqLim* pLim = &pLink->seqLimits();
  SeqExpo* pExpo = pSeq ? pSeq->getSEQ_BUFF()->getSeqExpo() : nullptr;
  bool any = false;
  long out[128] = {};
  if (pTE && pTE(&prot, pLim, pExpo, pSeq, out) != 0) {
    // The upper bound is the size of out, the lower one makes sure that the first contrast is
    // written.
    const long n = std::clamp(prot.contrasts(), 1L, 128L);
    for (long c = 0; c < n; ++c) {
      // The comparison has to come before the assignment, which would make both sides equal.
      any = any || prot.te()[c] != out[c];
      prot.te()[c] = out[c];
    }
  }
  // The callbacks share one buffer, so it is cleared to keep the TE values from being taken for a
  // TI, and below a TI for a TR.
  std::fill(std::begin(out), std::end(out), 0L);
  if (pTI && pTI(&prot, pLim, pExpo, pSeq, out) != 0) {
    any = any || prot.ti()[0] != out[0];
    prot.ti()[0] = out[0];
  }
  std::fill(std::begin(out), std::end(out), 0L);
  if (pTR && pTR(&prot, pLim, pExpo, pSeq, out) != 0) {
    any = any || prot.tr()[0] != out[0];
    prot.tr()[0] = out[0];
  }
  return any;
}

using TryFn = std::function<bool()>;

// Tries the protocol as it stands, then with the needed times. The times are undone on failure.
bool tryWithNeededTimes(MrUILinkBase* pLink, const TryFn& tryFn, UICCheckFunction pTE, UICCheckFunction pTI,
                        UICCheckFunction pTR) {
  // On success the protocol keeps whatever times made it work. On failure only TE, TI and TR are
  // put back; a value set on the link beforehand is left for the caller to undo.
  if (tryFn()) return true;
  MrProt& prot = pLink->prot();
  // Copies of the whole arrays, taken before applyNeededTimes overwrites them.
  const auto te = prot.te();
  const auto ti = prot.ti();
  const auto tr = prot.tr();
  // When the callbacks change nothing the second try is skipped, since it would prepare the same
  // protocol again.
  if (applyNeededTimes(pLink, pTE, pTI, pTR) && tryFn()) return true;
  prot.te() = te;
  prot.ti() = ti;
  prot.tr() = tr;
  return false;
}

// Writes entry 0 and the TE/TI/TR changes of a solution.
void describeSolution(MrUILinkBase* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex) {
  // The order matters: formatConfirmationCause clears entry 0 and sets its word 19 to 0, and
  // appending a time change afterwards sets that word to 10. Swapped, the mark would be lost.
  if (pList == nullptr) return;
  pLink->formatConfirmationCause(pList, pPrevProt, lIndex);
  fUICFormatTETRTIChanges(pLink, pList, pAddMem, pPrevProt, 0, lIndex);
}

// The common solver: candidate values of the link nearest its current value.
template <class L, class T>
unsigned solveByCandidates(L* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex,
                           const std::vector<T>& candidates, UICCheckFunction pTE, UICCheckFunction pTI,
                           UICCheckFunction pTR, typename L::TryHandler pTry = nullptr) {
  // The candidates come in order of preference, and the first that can be prepared wins even if a
  // later one would need no change of times.
  if (pLink == nullptr) return 0;
  const long index = lIndex < 0 ? 0 : lIndex;
  // The whole protocol is kept, because a set handler may change more parameters than the link's
  // own.
  const MrProt before = pLink->prot();
  // pTry, when given, takes the place of the link's registered try handler; otherwise tryProt
  // dispatches to that handler.
  const TryFn tryFn = [&] {
    return pTry ? pTry(pLink, pAddMem, pPrevProt, index) : pLink->tryProt(pAddMem, pPrevProt, index);
  };
  for (const T& c : candidates) {
    // A set handler may refuse or adjust a value. If another value is read back, the candidate is
    // skipped rather than offered as something the operator did not get.
    if (!sameValue<T>(pLink->value(c, index), c)) {
      pLink->prot() = before;
      continue;
    }
    if (tryWithNeededTimes(pLink, tryFn, pTE, pTI, pTR)) {
      // Called while the solution is still in the protocol, as the new values of the entries are
      // read from there.
      describeSolution(pLink, pList, pAddMem, pPrevProt, index);
      return kSolved;
    }
    pLink->prot() = before;
  }
  pLink->prot() = before;
  return 0;
}

// The link's current value comes first, so a conflict that new times alone can resolve is solved
// without moving the parameter. Up to kMaxCandidates allowed values follow, nearest first.
template <class T> std::vector<T> numericCandidates(MrUILinkLimited<T>* pLink, long lIndex) {
  const long index = lIndex < 0 ? 0 : lIndex;
  const T current = pLink->value(index);
  std::vector<MrLimit<T>> limits;
  unsigned long verify = 0;
  std::vector<T> out{current};
  // Without limits there is nothing else to propose and only the needed times can help.
  if (!pLink->getLimits(limits, verify, index)) return out;
  std::vector<MrLimit<double>> asDouble;
  for (const MrLimit<T>& l : limits)
    asDouble.emplace_back(static_cast<double>(l.first), static_cast<double>(l.inc), l.count, l.flags);
  for (double v : nearestCandidates(asDouble, static_cast<double>(current), kMaxCandidates)) {
    T t;
    // Rounding, not truncation: a double such as 2.9999999 must become 3 and not 2.
    if constexpr (std::is_integral_v<T>) t = static_cast<T>(std::lround(v));
    else t = static_cast<T>(v);
    // The current value is normally among the allowed ones too and would otherwise be tried twice.
    if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
  }
  return out;
}

// The current option first, then the others by their distance in the option list.
std::vector<unsigned> selectionCandidates(MrUILinkSelection<unsigned>* pLink, long lIndex) {
  const long index = lIndex < 0 ? 0 : lIndex;
  const unsigned current = pLink->value(index);
  std::vector<unsigned> options;
  unsigned long verify = 0;
  // Without options the current one is the sole candidate.
  if (!pLink->getOptions(options, verify, index) || options.empty()) return {current};
  auto it = std::find(options.begin(), options.end(), current);
  const long pos = it == options.end() ? 0 : static_cast<long>(it - options.begin());
  std::vector<unsigned> out{current};
  const long n = static_cast<long>(options.size());
  // The lower neighbour goes before the upper one at equal distance. With the options 10, 20, 30,
  // 40 and 20 current, pos is 1 and the result is 20, 10, 30, 40.
  for (long d = 1; d < n; ++d)
    for (long k : {pos - d, pos + d})
      if (k >= 0 && k < n && std::find(out.begin(), out.end(), options[static_cast<std::size_t>(k)]) == out.end())
        out.push_back(options[static_cast<std::size_t>(k)]);
  return out;
}

std::vector<bool> boolCandidates(MrUILinkSelection<bool>* pLink, long lIndex) {
  // The current state goes first, so the switch is flipped only if new times do not solve the
  // conflict.
  const bool current = pLink->value(lIndex < 0 ? 0 : lIndex);
  return {current, !current};
}

// Fits rValue into the limits of the link found under pTag and sets it there. If the link is
// missing, not available or without limits, rValue and the protocol stay as they are.
template <class T> T fitAndSet(MrUILinkBase* pLink, T& rValue, const char* pTag, unsigned long ulMode, long lIndex,
                               typename MrUILinkLimited<T>::SetValueHandler pSetter) {
  auto* pTarget = _search<MrUILinkLimited<T>>(pLink, pTag);
  const long index = lIndex < 0 ? 0 : lIndex;
  if (pTarget == nullptr || !pTarget->isAvailable(index)) return rValue;
  std::vector<MrLimit<T>> limits;
  unsigned long verify = 0;
  if (!pTarget->getLimits(limits, verify, index) || limits.empty()) return rValue;
  std::vector<MrLimit<double>> asDouble;
  for (const MrLimit<T>& l : limits)
    asDouble.emplace_back(static_cast<double>(l.first), static_cast<double>(l.inc), l.count, l.flags);
  double v = static_cast<double>(rValue);
  if (!fitIntoLimits(v, asDouble, ulMode)) return rValue;
  T fitted;
  if constexpr (std::is_integral_v<T>) fitted = static_cast<T>(std::lround(v));
  else fitted = static_cast<T>(v);
  // pSetter is called directly, past the handler registered on the link. Either way rValue takes
  // the answer of the set, which may differ from the fitted value.
  rValue = pSetter ? pSetter(pTarget, fitted, index) : pTarget->value(fitted, index);
  return rValue;
}

} // namespace

intptr_t* appendConfEntry(intptr_t* pList, long lAfter) {
  // Entry lAfter + 1 must still lie within the list. The test comes before any write, so a full
  // list is left unchanged and the caller gets null.
  if (pList == nullptr || lAfter < 0 || lAfter + 1 >= kMaxEntries) return nullptr;
  // The entry before gets its mark only now that another one follows it; the new entry starts with
  // all words 0, its own mark included.
  confEntry(pList, static_cast<int>(lAfter))[19] = 10;
  intptr_t* e = confEntry(pList, static_cast<int>(lAfter) + 1);
  std::fill(e, e + kEntryWords, 0);
  return e;
}

// Collects values from every interval, sorts them by distance from v and returns at most n
// different ones. Records without members are passed over.
std::vector<double> nearestCandidates(const std::vector<MrLimit<double>>& limits, double v, std::size_t n) {
  std::vector<double> all;
  for (const MrLimit<double>& l : limits) {
    const int32_t size = l.size();
    if (size <= 0) continue;
    if (l.kind() == MrLimit<double>::EQUIDISTANT && l.inc > 0.0) {
      // Only the n values around v can be among the n nearest.
      const double k0 = std::floor((v - l.first) / l.inc);
      // This keeps long intervals cheap: with first 10, increment 10, 1000 values, v = 500 and n =
      // 32, k0 is 49 and only k = 17 to 82 are collected.
      const long lo = std::max(0L, static_cast<long>(k0) - static_cast<long>(n));
      const long hi = std::min(static_cast<long>(size) - 1, static_cast<long>(k0) + static_cast<long>(n) + 1);
      for (long k = lo; k <= hi; ++k) all.push_back(l.at(static_cast<int32_t>(k)));
    } else {
      // A single value adds one member, a doubling series at most 64.
      for (int32_t k = 0; k < std::min<int32_t>(size, 64); ++k) all.push_back(l.at(k));
    }
  }
  // At equal distance the smaller value goes first: for v = 15, 10 comes before 20.
  std::stable_sort(all.begin(), all.end(), [v](double a, double b) {
    const double da = std::fabs(a - v), db = std::fabs(b - v);
    return da < db || (da == db && a < b);
  });
  std::vector<double> out;
  for (double x : all) {
    if (out.size() == n) break;
    // Intervals may overlap or touch, so a value can turn up twice; the repeat is dropped and does
    // not count towards n.
    if (std::none_of(out.begin(), out.end(), [x](double y) { return std::fabs(x - y) < 1e-12; })) out.push_back(x);
  }
  return out;
}

// Moves rValue to an allowed value and answers false only for an empty list. The intervals must be
// in ascending order, as the first one that ends at or above the value decides.
bool fitIntoLimits(double& rValue, const std::vector<MrLimit<double>>& limits, unsigned long ulMode) {
  if (limits.empty()) return false;
  // Bit 1 rounds up, bit 2 rounds down, neither takes the nearest value; with both set, up wins.
  const bool up = (ulMode & 0x1) != 0;
  const bool down = !up && (ulMode & 0x2) != 0;
  const double v = rValue;
  for (std::size_t i = 0; i < limits.size(); ++i) {
    const MrLimit<double>& r = limits[i];
    const double first = r.first, last = r.last();
    if (v < first) {
      // Below the lowest interval there is just one way to go, so its first value is taken in the
      // down mode as well.
      if (i == 0 || up) {
        rValue = first;
      } else {
        // The value lies in the gap between two intervals. With 40 ending one and 100 starting the
        // next, 60 becomes 100 up, 40 down and 40 as the nearest; the midpoint 70 goes to 100.
        const double prevLast = limits[i - 1].last();
        rValue = down ? prevLast : ((first - v) <= (v - prevLast) ? first : prevLast);
      }
      return true;
    }
    if (v <= last) {
      if (r.kind() != MrLimit<double>::EQUIDISTANT || r.inc <= 0.0) {
        // Single values and doubling series: the nearest member in the mode's direction.
        double best = r.at(0);
        // For the series 4, 8, 16, 32 and v = 10 this ends at 16 up, 8 down and 8 as the nearest.
        // In the up mode best starts below v, and the test best < v lets the first member that
        // reaches v replace it.
        for (int32_t k = 0; k < r.size(); ++k) {
          const double x = r.at(k);
          if ((up && x >= v && (best < v || x < best)) || (down && x <= v && x > best) ||
              (!up && !down && std::fabs(x - v) < std::fabs(best - v)))
            best = x;
        }
        rValue = best;
      } else if (up) {
        // Counts whole steps back from the last value. With 10 to 30 in steps of 5 and v = 17, 2.6
        // steps become 2 and the result is 20. The 1e-6 keeps a value already on the grid from
        // slipping a step through rounding errors.
        rValue = last - static_cast<double>(static_cast<long>((last - v) / r.inc + 1e-6)) * r.inc;
      } else if (down) {
        // The same from the first value upwards: 17 is 1.4 steps above 10, so the result is 15.
        rValue = first + static_cast<double>(static_cast<long>((v - first) / r.inc + 1e-6)) * r.inc;
      } else {
        // Half an increment added before truncation rounds to the nearest step: 17 gives 15, and
        // the midpoint 17.5 gives 20.
        rValue = first + static_cast<double>(static_cast<long>((v - first + r.inc / 2) / r.inc)) * r.inc;
      }
      return true;
    }
  }
  // Above every interval the highest allowed value is used, in the up mode too.
  rValue = limits.back().last();
  return true;
}

} // namespace mrfw::ui

using namespace mrfw::ui;

// Keeps the link's value and looks for a solution in the times alone. lEntries is the index of the
// last entry already in the list; the time changes are appended after it.
unsigned fUICStandardSolveHandler(MrUILinkBase* pLink, intptr_t* pList, const MrProt* pPrevProt,
                                  UICCheckFunction pTE, UICCheckFunction pTI, UICCheckFunction pTR, long lEntries,
                                  const void* /*pReserved*/) {
  if (pLink == nullptr) return 0;
  const auto tryFn = [&] { return pLink->tryProt(nullptr, pPrevProt, 0); };
  if (!tryWithNeededTimes(pLink, tryFn, pTE, pTI, pTR)) return 0;
  if (pList) {
    // A label id already in word 0 means that the caller has written entry 0 itself, and it is
    // kept.
    if (pList[0] == 0) pLink->formatConfirmationCause(pList, pPrevProt, 0);
    fUICFormatTETRTIChanges(pLink, pList, nullptr, pPrevProt, lEntries, -1);
  }
  return kSolved;
}

unsigned fUICSolveBoolParamConflict(MrUILinkSelection<bool>* pLink, intptr_t* pList, const void* pAddMem,
                                    const MrProt* pPrevProt, long lIndex, UICCheckFunction pTE,
                                    UICCheckFunction pTI, UICCheckFunction pTR) {
  // Tested here because the candidates are read from the link while the arguments are built,
  // before solveByCandidates can check it. The same holds for the solvers below.
  if (pLink == nullptr) return 0;
  return solveByCandidates(pLink, pList, pAddMem, pPrevProt, lIndex, boolCandidates(pLink, lIndex), pTE, pTI, pTR);
}

unsigned fUICSolveSelectionConflict(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                                    const MrProt* pPrevProt, long lIndex, UICCheckFunction pTE,
                                    UICCheckFunction pTI, UICCheckFunction pTR, long /*lMode*/) {
  if (pLink == nullptr) return 0;
  return solveByCandidates(pLink, pList, pAddMem, pPrevProt, lIndex, selectionCandidates(pLink, lIndex), pTE, pTI,
                           pTR);
}

unsigned fUICSolveLongParamConflict(MrUILinkLimited<long>* pLink, intptr_t* pList, const void* pAddMem,
                                    const MrProt* pPrevProt, long lIndex, UICCheckFunction pTE,
                                    UICCheckFunction pTI, UICCheckFunction pTR) {
  if (pLink == nullptr) return 0;
  return solveByCandidates(pLink, pList, pAddMem, pPrevProt, lIndex, numericCandidates(pLink, lIndex), pTE, pTI,
                           pTR);
}

unsigned fUICSolveDoubleParamConflict(MrUILinkLimited<double>* pLink, intptr_t* pList, const void* pAddMem,
                                      const MrProt* pPrevProt, long lIndex, UICCheckFunction pTE,
                                      UICCheckFunction pTI, UICCheckFunction pTR) {
  if (pLink == nullptr) return 0;
  return solveByCandidates(pLink, pList, pAddMem, pPrevProt, lIndex, numericCandidates(pLink, lIndex), pTE, pTI,
                           pTR);
}

unsigned fUICSolveSegmentsConflict(MrUILinkLimited<long>* pLink, intptr_t* pList, const void* pAddMem,
                                   const MrProt* pPrevProt, long lIndex, UICCheckFunction pTE, UICCheckFunction pTI,
                                   UICCheckFunction pTR) {
  return fUICSolveLongParamConflict(pLink, pList, pAddMem, pPrevProt, lIndex, pTE, pTI, pTR);
}

unsigned fUICSolveBaseResolutionConflict(MrUILinkLimited<long>* pLink, intptr_t* pList, const void* pAddMem,
                                         const MrProt* pPrevProt, long lIndex, UICCheckFunction pTE,
                                         UICCheckFunction pTI, UICCheckFunction pTR,
                                         MrUILinkLimited<long>::SolveHandler pPrevSolve,
                                         MrUILinkLimited<long>::TryHandler pPrevTry) {
  if (pLink == nullptr) return 0;
  // The earlier handler has the first say. Its nonzero answer is passed on unchanged, with the
  // list as that handler left it; the candidates are searched only after it answers 0.
  if (pPrevSolve) {
    if (const unsigned r = pPrevSolve(pLink, pList, pAddMem, pPrevProt, lIndex)) return r;
  }
  // The tries go to pPrevTry instead of the handler now registered on the link; if it is null,
  // solveByCandidates falls back to tryProt.
  return solveByCandidates(pLink, pList, pAddMem, pPrevProt, lIndex, numericCandidates(pLink, lIndex), pTE, pTI, pTR,
                           pPrevTry);
}

unsigned fUICInversionConflict(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                               const MrProt* pPrevProt, long lIndex, UICCheckFunction pTE, UICCheckFunction pTI,
                               UICCheckFunction pTR) {
  return fUICSolveSelectionConflict(pLink, pList, pAddMem, pPrevProt, lIndex, pTE, pTI, pTR, 0);
}

unsigned fUICDarkBloodConflict(MrUILinkSelection<bool>* pLink, intptr_t* pList, const void* pAddMem,
                               const MrProt* pPrevProt, long lIndex, UICCheckFunction pTE, UICCheckFunction pTI,
                               UICCheckFunction pTR) {
  return fUICSolveBoolParamConflict(pLink, pList, pAddMem, pPrevProt, lIndex, pTE, pTI, pTR);
}

// The value returned and rValue are the same after the call, whether or not something was set.
double fUICSetWithinLimits(MrUILinkBase* pLink, double& rValue, const char* pTag, unsigned long ulMode, long lIndex,
                           MrUILinkLimited<double>::SetValueHandler pSetter) {
  return fitAndSet<double>(pLink, rValue, pTag, ulMode, lIndex, pSetter);
}

long fUICSetWithinLimits(MrUILinkBase* pLink, long& rValue, const char* pTag, unsigned long ulMode, long lIndex,
                         MrUILinkLimited<long>::SetValueHandler pSetter) {
  return fitAndSet<long>(pLink, rValue, pTag, ulMode, lIndex, pSetter);
}

// Takes the limits of the earlier handler and cuts out the TR values inside each forbidden
// interval. Both bounds are exclusive: a TR exactly on a bound stays allowed.
bool fUICGetRestrictedTRLimits(MrUILinkLimited<double>::GetLimitsHandler pPrev, MrUILinkLimited<double>* pLink,
                               std::vector<MrLimit<double>>& rList, unsigned long& rVerify, long lIndex,
                               Forbidden& rForbidden) {
  if (pPrev == nullptr || pLink == nullptr) return false;
  std::vector<MrLimit<double>> prev;
  if (!pPrev(pLink, prev, rVerify, lIndex)) return false;
  std::vector<MrLimit<double>> pieces = prev;
  // The pieces left by one interval are the input for the next, so overlapping intervals need no
  // special care. The left piece is added before the right one, which keeps the list ascending.
  for (long f = 0; f < rForbidden.getNumberOfIntervals(); ++f) {
    const double lo = rForbidden.getLowerLimit_ms(f), hi = rForbidden.getUpperLimit_ms(f);
    std::vector<MrLimit<double>> next;
    for (const MrLimit<double>& r : pieces) {
      if (r.kind() != MrLimit<double>::EQUIDISTANT || r.inc <= 0.0) {
        // Single values and doubling series: keep the members outside the interval.
        for (int32_t k = 0; k < r.size(); ++k) {
          const double x = r.at(k);
          // A series with gaps is no longer a doubling series, so each remaining member becomes a
          // single record with the class bits of its source.
          if (!(x > lo && x < hi)) next.emplace_back(x, 1.0, 1, MrLimit<double>::SINGLE | r.classBits());
        }
        continue;
      }
      // Members first + k x inc with lo < value < hi are removed: k in (kLo, kHi).
      const double eps = 1e-6;
      // Example: 10 to 100 in steps of 10 with 35 to 60 forbidden gives kFirstIn 3 and kLastIn 4,
      // so 40 and 50 go while 60, on the bound, stays. The eps makes a member that misses a bound
      // by a rounding error count as lying on it.
      const long kFirstIn = static_cast<long>(std::floor((lo - r.first) / r.inc + eps)) + 1;
      const long kLastIn = static_cast<long>(std::ceil((hi - r.first) / r.inc - eps)) - 1;
      const long a = std::max(0L, kFirstIn), b = std::min(static_cast<long>(r.count) - 1, kLastIn);
      // No member falls inside, for instance when the forbidden interval is narrower than a step
      // or lies beyond the record.
      if (a > b) {
        next.push_back(r);
        continue;
      }
      // In the example a = 3 leaves 10, 20, 30 on the left and b = 4 leaves the five values 60 to
      // 100 on the right. A side with one value becomes a single record through setEqualSteps.
      if (a > 0) {
        MrLimit<double> left;
        left.setEqualSteps(r.first, r.inc, static_cast<int32_t>(a), r.classBits());
        next.push_back(left);
      }
      if (b < r.count - 1) {
        MrLimit<double> right;
        right.setEqualSteps(r.at(static_cast<int32_t>(b + 1)), r.inc, static_cast<int32_t>(r.count - 1 - b),
                            r.classBits());
        next.push_back(right);
      }
    }
    pieces.swap(next);
  }
  rList = pieces;
  // If nothing is left the caller gets an empty list and false, which reads as a parameter without
  // allowed values.
  return !rList.empty();
}

// Raises the lower end of the earlier handler's TI limits to the TI that pNeeded reports. Without
// pNeeded or a sequence the earlier limits stand.
bool fUICGetTILimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rVerify,
                     long lIndex, MrUILinkLimited<double>::GetLimitsHandler pPrev, UICNeededTimesFunction pNeeded) {
  if (pLink == nullptr || pPrev == nullptr) return false;
  if (!pPrev(pLink, rList, rVerify, lIndex)) return false;
  Sequence* pSeq = pLink->sequence();
  if (pNeeded == nullptr || pSeq == nullptr) return !rList.empty();
  // The TI the protocol needs is asked at the lowest TI the previous limits allow: at a TI that
  // fits, the loop reports that TI itself, which would make the current TI the card's minimum.
  MrProt prot = pLink->prot();
  double lowest = rList.front().first;
  for (const MrLimit<double>& r : rList) lowest = std::min(lowest, r.first);
  // The limits are in ms and the protocol holds µs, so 25.0 is stored as 25000. This goes into the
  // local copy; the protocol being edited is not touched.
  prot.ti()[0] = std::lround(lowest * 1e3);
  long neededTI = 0, neededTR = 0;
  pSeq->prepareForBinarySearch(&prot);
  pNeeded(&prot, &pLink->seqLimits(), pSeq->getSEQ_BUFF()->getSeqExpo(), &neededTI, &neededTR);
  // No needed TI was reported, so there is no minimum to apply.
  if (neededTI <= 0) return !rList.empty();
  const double minTI = static_cast<double>(neededTI) * 1e-3;
  std::vector<MrLimit<double>> out;
  for (const MrLimit<double>& r : rList) {
    // The interval ends below the minimum and is dropped; the 1e-9 keeps one that ends exactly on
    // it.
    if (r.last() < minTI - 1e-9) continue;
    if (r.first >= minTI - 1e-9 || r.kind() != MrLimit<double>::EQUIDISTANT || r.inc <= 0.0) {
      out.push_back(r);
      continue;
    }
    // The index of the first step at or above the minimum. For ten values 10 to 55 in steps of 5
    // and a minimum of 23, 2.6 becomes k = 3, and the cut record holds the seven values 25 to 55.
    // The 1e-6 keeps a step that equals the minimum.
    const long k = static_cast<long>(std::ceil((minTI - r.first) / r.inc - 1e-6));
    MrLimit<double> cut;
    cut.setEqualSteps(r.at(static_cast<int32_t>(k)), r.inc, r.count - static_cast<int32_t>(k), r.classBits());
    out.push_back(cut);
  }
  rList = out;
  return !rList.empty();
}

// Appends one entry for each TE, TI[0] or TR[0] that differs from pPrevProt, after entry lEntries,
// and returns how many were added. Without a previous protocol there is nothing to compare and the
// answer is 0.
long fUICFormatTETRTIChanges(MrUILinkBase* pLink, intptr_t* pList, const void* /*pAddMem*/, const MrProt* pPrevProt,
                             long lEntries, long /*lIndex*/) {
  if (pLink == nullptr || pList == nullptr || pPrevProt == nullptr) return 0;
  const MrProt& now = pLink->prot();
  long last = std::clamp(lEntries, 0L, static_cast<long>(kMaxEntries - 1));
  long added = 0;
  const auto add = [&](const char* tag, long oldUs, long newUs) {
    intptr_t* e = appendConfEntry(pList, last);
    // The list is full: further changes are left out and not counted.
    if (e == nullptr) return;
    // If no link has this tag, word 0 keeps the 0 written by appendConfEntry and the values are
    // entered without a label.
    if (MrUILinkBase* pTime = links(pLink->seqLimits()).find(tag)) e[0] = pTime->labelId(e + 1, 0);
    // Times are shown in ms with two decimals: 12340 µs becomes 12.34, written as 127, 12, 46, 2,
    // 34.
    formatValueWords(e + 4, static_cast<double>(oldUs) * 1e-3, 2);
    formatValueWords(e + 10, static_cast<double>(newUs) * 1e-3, 2);
    e[16] = 1;
    // The next change is linked to the entry just written, so last may move only after a
    // successful append.
    ++last;
    ++added;
  };
  // The same range as in applyNeededTimes, so every TE set there is compared here.
  const long n = std::clamp(now.contrasts(), 1L, 128L);
  for (long c = 0; c < n; ++c)
    if (now.te()[c] != pPrevProt->te()[c]) add("te", pPrevProt->te()[c], now.te()[c]);
  if (now.ti()[0] != pPrevProt->ti()[0]) add("ti", pPrevProt->ti()[0], now.ti()[0]);
  if (now.tr()[0] != pPrevProt->tr()[0]) add("tr", pPrevProt->tr()[0], now.tr()[0]);
  return added;
}
