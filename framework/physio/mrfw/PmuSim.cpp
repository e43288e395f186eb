/*
 * Derives triggers and gates arithmetically from the configured period and keeps no state between
 * calls. The signal queries look the configuration up through triggering(), whose null becomes a
 * period of 0, which the timing methods turn into -1 or a closed gate. Reject queries read only
 * the beat list and do not depend on a signal.
 */
#include "physio/mrfw/PmuSim.h"

#include <algorithm>
#include <cmath>

namespace mrfw {

const cfg::PmuSignal* PmuSim::triggering(long signal) {
  const cfg::PmuSignal* s = cfg::system().pmu.find(signal);
  // The negated comparison also refuses NaN. The 1 us minimum keeps the rounded period at 1 or
  // more, so dividing by it is defined.
  if (s == nullptr || !s->present || !(s->period_ms * 1000.0 >= 1.0) || !std::isfinite(s->period_ms)) return nullptr;
  return s;
}

bool PmuSim::present(long signal) const { return triggering(signal) != nullptr; }

int64_t PmuSim::period_us(long signal) const {
  const cfg::PmuSignal* s = triggering(signal);
  return s != nullptr ? static_cast<int64_t>(std::llround(s->period_ms * 1000.0)) : 0;
}

int64_t PmuSim::window_us(long signal) const {
  const cfg::PmuSignal* s = triggering(signal);
  if (s == nullptr || !(s->gateWindow > 0.0)) return 0;
  const int64_t period = period_us(signal);
  if (s->gateWindow >= 1.0) return period;
  return std::clamp<int64_t>(static_cast<int64_t>(std::llround(s->gateWindow * double(period))), 0, period);
}

int64_t PmuSim::beatAt(long signal, int64_t t_us) const {
  const int64_t period = period_us(signal);
  if (period <= 0) return -1;
  return std::max<int64_t>(0, t_us) / period;
}

int64_t PmuSim::triggerTime(long signal, int64_t beat) const { return beat * period_us(signal); }

int64_t PmuSim::timeToNextTrigger(long signal, int64_t t_us) const {
  const int64_t period = period_us(signal);
  if (period <= 0) return -1;
  const int64_t t = std::max<int64_t>(0, t_us);
  // The result lies in 1..period: with period 800000, t = 1700000 gives 700000, while t = 1600000,
  // exactly on a trigger, gives the full 800000.
  return period - t % period;
}

bool PmuSim::gateOpen(long signal, int64_t t_us) const {
  const int64_t period = period_us(signal);
  if (period <= 0) return false;
  return std::max<int64_t>(0, t_us) % period < window_us(signal);
}

int64_t PmuSim::timeToGateOpen(long signal, int64_t t_us) const {
  if (window_us(signal) <= 0) return -1;
  // The gate opens at the trigger, so a closed gate next opens at the next trigger.
  return gateOpen(signal, t_us) ? 0 : timeToNextTrigger(signal, t_us);
}

bool PmuSim::rejected(int64_t beat) const {
  const auto& list = cfg::system().pmu.rejectBeats;
  return std::find(list.begin(), list.end(), beat) != list.end();
}

int64_t PmuSim::rejectedUpTo(int64_t beat) const {
  const auto& list = cfg::system().pmu.rejectBeats;
  std::vector<long> seen;
  // Negative and repeated entries are not counted: {3, 3, 7} up to beat 5 gives 1.
  for (long b : list)
    if (b >= 0 && b <= beat && std::find(seen.begin(), seen.end(), b) == seen.end()) seen.push_back(b);
  return static_cast<int64_t>(seen.size());
}

} // namespace mrfw
