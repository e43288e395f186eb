#pragma once
// The physiology-unit interface of a sequence: signal statistics and the gate of a signal, answered
// by the simulated unit (physio/mrfw/PmuSim.h) at the recorder's run clock.
#include "common/SEQEnums.h"

#include <cstdint>

// Signal statistics, 64 bytes, little-endian. Per signal a 6-byte part and an 8-byte part:
//   signal 2 (ECG) at 0 and 28, signal 4 (pulse) at 6 and 36, signal 8 (external) at 22 and 52.
//   6-byte part: +0 u16 mean RR (ms), +2 u16 triggers seen, +4 u16 RR spread (ms)
//   8-byte part: +0 u32 run-clock time of the last trigger (ms), +4 u16 triggers seen,
//                +6 u16 rejected beats seen
// Counters saturate at 0xFFFF. A signal the unit does not see reads all zeros.
struct sStatisticPackage {
  uint8_t data[64];
};
static_assert(sizeof(sStatisticPackage) == 64);

class CPmuSequence {
public:
  CPmuSequence() = default;
  virtual ~CPmuSequence() = default;

  // Fills the package for the current run clock; false for a null package.
  virtual bool getStatisticData(sStatisticPackage* pPackage);
  // 1 while the signal's gate is open, 0 while it is closed (always 0 for a signal the unit does
  // not see). The next fRTWaitForWakeup waits until this signal's gate opens.
  virtual long getGateStatus(SEQ::PhysioSignal eSignal);
};
