/*
 * Converts protocol geometry into gradient moments and finds one trapezoid timing that serves a
 * whole encoding table. The moment functions use the first slice of the series and return 0
 * without a protocol.
 */
#include "sequtil/GSL.h"

#include "common/SEQEnums.h"
#include "protocol/MrProt.h"
#include "rt/mrfw/Codes.h"
#include "rt/mrfw/ProtPhysics.h"
#include "rt/sGRAD_PULSE.h"

#include <algorithm>
#include <cmath>

namespace {
// Moment of one cycle across the given length. The sign of g is kept, so a negative g gives a
// negative moment; a zero g or a length not above 0 gives 0.
double perMm(const MrProt* prot, double length_mm) {
  if (prot == nullptr) return 0.0;
  const double g = mrfw::rt::larmorConst(*prot);
  return g != 0.0 && length_mm > 0.0 ? 1e12 / (g * length_mm) : 0.0;
}
} // namespace

double fGSLGetROMoment(const MrProt* pMrProt) {
  if (pMrProt == nullptr) return 0.0;
  return double(pMrProt->kSpace().baseResolution()) * perMm(pMrProt, pMrProt->sliceSeries().front().readoutFOV());
}

// The phase-encoding step across the encoded field of view: the phase FOV with its oversampling.
double fGSLGetPEDeltaMoment(const MrProt* pMrProt) {
  if (pMrProt == nullptr) return 0.0;
  // An FOV of 200 mm with oversampling 0.5 encodes 300 mm, which at 42.58e6 Hz/T gives about 78.3
  // per step.
  return perMm(pMrProt, pMrProt->sliceSeries().front().phaseFOV() * (1.0 + pMrProt->kSpace().phaseOversampling()));
}

double fGSLGet3DDeltaMoment(const MrProt* pMrProt) {
  if (pMrProt == nullptr) return 0.0;
  return perMm(pMrProt, pMrProt->sliceSeries().front().thickness() * (1.0 + pMrProt->kSpace().sliceOversampling()));
}

NLS_STATUS fGSLGetShortestTabTiming(double dDeltaMoment, long lDirection, double dOffsetMoment, long lFirst,
                                    long lLast, double dMaxMagnitude, double dMinRiseTime, long* plRampTime,
                                    long* plDuration) {
  if (plRampTime == nullptr || plDuration == nullptr) return mrfw::rt::kInvalidNumber;
  const double sign = lDirection == SEQ::DIR_DESCENDING ? -1.0 : 1.0;
  // The moment is linear in the index, so its largest magnitude lies at one end of the table.
  // Offset 100, step 10 and indices -8 to 7, ascending, give 20 and 170; timing for 170 also fits
  // the steps between.
  const double m = std::max(std::fabs(dOffsetMoment + sign * double(lFirst) * dDeltaMoment),
                            std::fabs(dOffsetMoment + sign * double(lLast) * dDeltaMoment));
  sGRAD_PULSE_TRAP g;
  g.setMaxMagnitude(dMaxMagnitude);
  g.setMinRiseTime(dMinRiseTime);
  // On failure both outputs keep their old values.
  if (!g.prepSymmetricTOTShortestTime(m)) return g.getNLSStatus();
  *plRampTime = g.getRampUpTime();
  *plDuration = g.getDuration();
  return mrfw::rt::kOk;
}
