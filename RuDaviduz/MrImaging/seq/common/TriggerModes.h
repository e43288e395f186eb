#pragma once
// The physiology modes quendo and sarvik play as they report: none, or triggering on the ECG, the
// pulse or an external signal (the limits' mode 14 = 2 | 4 | 8 with method 2). The loop plays a
// respiratory trigger with kernels while it waits and a gating method not at all; neither is in
// these sequences' times, energies or limits, so such a protocol is refused.
#include "common/SEQEnums.h"
#include "trace/SeqTrace.h"

namespace seqcommon {

// True (with the refusal traced outside binary search) when the first physiology mode is not one
// the sequence plays.
inline bool refuseUnofferedTrigger(const char* pszFunction, long lSignal1, long lMethod1, bool bBinary) {
  if (lMethod1 == SEQ::METHOD_NONE) return false;
  if (lMethod1 == SEQ::METHOD_TRIGGERING &&
      (lSignal1 == SEQ::SIGNAL_EKG || lSignal1 == SEQ::SIGNAL_PULSE || lSignal1 == SEQ::SIGNAL_EXT))
    return false;
  if (!bBinary)
    SEQ_TRACE_ERROR("%s: physiology mode (%ld, %ld) is not offered; triggering on the ECG, pulse or external "
                    "signal only",
                    pszFunction, lSignal1, lMethod1);
  return true;
}

} // namespace seqcommon
