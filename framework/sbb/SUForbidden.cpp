/*
 * Collects forbidden repetition-time intervals from tables chosen by id and tests a TR against
 * them. A lookup tries the override tables first and falls back to the system configuration for id
 * 1. init copies the intervals into the object, so a later change of a table takes effect at the
 * next init.
 */
#include "sbb/SUForbidden.h"

#include <map>

#include "common/Context.h"
#include "config/System.h"

namespace {

// Tables set by tests; id 1 falls back to the configuration.
std::map<long, std::vector<SUForbidden::Interval>>& overrides() {
  static std::map<long, std::vector<SUForbidden::Interval>> tables;
  return tables;
}

const bool s_bReset = mrfw::registerReset("SUForbidden", [] { overrides().clear(); });

bool table(long lId, std::vector<SUForbidden::Interval>& rOut) {
  const auto it = overrides().find(lId);
  if (it != overrides().end()) {
    rOut = it->second;
    return true;
  }
  if (lId != 1) return false;
  rOut.clear();
  for (const auto& iv : mrfw::cfg::system().grad.forbiddenTR_ms) rOut.push_back({iv.low, iv.high});
  return true;
}

} // namespace

bool SUForbidden::init(long* plIds, long lCount, long) {
  (void)s_bReset;
  m_aIntervals.clear();
  // A count of zero or less succeeds with an empty list, even for a null pointer.
  if (lCount > 0 && plIds == nullptr) return false;
  for (long i = 0; i < lCount; ++i) {
    std::vector<Interval> aTable;
    if (!table(plIds[i], aTable)) return false;
    m_aIntervals.insert(m_aIntervals.end(), aTable.begin(), aTable.end());
  }
  return true;
}

double SUForbidden::getLowerLimit_ms(long i) const {
  return i >= 0 && i < getNumberOfIntervals() ? m_aIntervals[static_cast<size_t>(i)].low_ms : 0.0;
}

double SUForbidden::getUpperLimit_ms(long i) const {
  return i >= 0 && i < getNumberOfIntervals() ? m_aIntervals[static_cast<size_t>(i)].high_ms : 0.0;
}

bool SUForbidden::isForbidden(long lTR_us) const {
  // With an interval of 5 to 6 ms, 5500 us is forbidden and 5000 us, exactly on the bound, is
  // allowed.
  const double dTR_ms = lTR_us * 1e-3;
  for (const auto& iv : m_aIntervals)
    if (iv.low_ms < dTR_ms && dTR_ms < iv.high_ms) return true;
  return false;
}

void SUForbidden::mrfw_setTable(long lId, const std::vector<Interval>& aIntervals) {
  overrides()[lId] = aIntervals;
}
