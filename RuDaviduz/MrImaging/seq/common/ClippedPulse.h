#pragma once
// A pulse whose peak voltage exceeds the transmitter's maximum still prepares, but the amplifier
// clips it and it plays a smaller flip angle than the protocol asks and the sequence reports. A
// sequence without its own handling of such a pulse refuses the protocol instead, naming the pulse,
// the flip angle asked, the one the transmitter reaches and the voltage it would need.
#include "rt/sRF_PULSE.h"
#include "trace/SeqTrace.h"

#include <algorithm>
#include <cmath>

namespace clippedpulse {

// True when the prepared pulse plays every flip angle it is asked (to 0.1 degree). Otherwise
// traces the refusal (unless bSilent) and returns false; the pulse's status then tells why.
inline bool playsItsFlipAngle(const sRF_PULSE& rPulse, const char* pszModule, bool bSilent) {
  if (rPulse.isFlipAngleExact(0.1)) return true;
  if (!bSilent) {
    double dReached = 0.0;
    for (long i = 0; i < std::max(1L, rPulse.getNmbrOfVarFlipAngles()); ++i)
      dReached = std::max(dReached, std::fabs(rPulse.getActualFlipAngle(i)));
    SEQ_TRACE_ERROR("%s: RF pulse %s is clipped: %.1f deg needs %.0f V, the transmitter reaches %.1f deg", pszModule,
                    rPulse.getIdent(), rPulse.getMaxFlipAngle(), rPulse.getMaxTraV(), dReached);
  }
  return false;
}

} // namespace clippedpulse
