#pragma once
// The simulated physiology unit: the signals of the configuration's pmu.signals (ECG 2, pulse 4,
// external 8, respiration 16), each with its period and gate window, read against the run clock of
// the event-block recorder, so a run is deterministic.
//
// A present signal triggers at every multiple of its period (beat k starts at k x period, beat 0 at
// run clock 0); its gate is open while the time since the last trigger is below the gate window
// (fraction x period). An absent signal, a signal the configuration does not name, a period <= 0
// or a window <= 0 never triggers and never opens its gate. The configuration's rejectBeats are the
// beats arrhythmia detection rejects; they leave triggers and gate unchanged and are reported by
// rejected() and in the statistics.
#include "config/System.h"

#include <cstdint>

namespace mrfw {

class PmuSim {
public:
  // Reads the configuration's pmu section when asked (changes to it take effect at once).
  PmuSim() = default;

  // True when the signal triggers (present, period > 0).
  bool present(long signal) const;
  int64_t period_us(long signal) const;  // 0 when not present
  int64_t window_us(long signal) const;  // open time per period, 0..period; 0 when not present
  // Index of the beat running at t (t >= 0); -1 when not present.
  int64_t beatAt(long signal, int64_t t_us) const;
  // Run-clock time of the trigger that starts a beat.
  int64_t triggerTime(long signal, int64_t beat) const;
  // Time from t to the next trigger after t; -1 when the signal never triggers.
  int64_t timeToNextTrigger(long signal, int64_t t_us) const;
  bool gateOpen(long signal, int64_t t_us) const;
  // Time from t until the gate is open (0 when it is open at t); -1 when it never opens.
  int64_t timeToGateOpen(long signal, int64_t t_us) const;
  // The beat is one of the configuration's rejectBeats.
  bool rejected(int64_t beat) const;
  // Rejected beats among beats 0..beat.
  int64_t rejectedUpTo(int64_t beat) const;

private:
  static const cfg::PmuSignal* triggering(long signal);
};

namespace physio {
// Gate queries (CPmuSequence::getGateStatus) since the last reset, for tests.
int64_t gateQueries();
// The signal the last gate query asked for (1 none): fRTWaitForWakeup waits for its gate.
long gatedSignal();
} // namespace physio

} // namespace mrfw
