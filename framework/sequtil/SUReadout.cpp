/*
 * Turns the protocol's resolution, field of view and nucleus into a readout trapezoid. Inputs are
 * checked first, then amplitude, flat top and ramps are derived, and the gradient object prepares
 * itself last. A refusal before that step leaves its code in the object, if there is one.
 */
#include "sequtil/SUReadout.h"

#include <cmath>

#include "common/Raster.h"
#include "protocol/MrProt.h"
#include "rt/mrfw/Codes.h"
#include "rt/mrfw/ProtPhysics.h"
#include "rt/sGRAD_PULSE.h"
#include "trace/SeqTrace.h"

#include <cstdio>

bool fSUCalcROGrad(sGRAD_PULSE_RO* pGRO, MrProt* pMrProt, long* plDuration, double dDwell_ns,
                   double dRampTime_us, double dFactor) {
  if (pGRO == nullptr) return false;
  const auto refuse = [&](NLS_STATUS code) {
    pGRO->setNLSStatus(code);
    return false;
  };
  if (pMrProt == nullptr || !std::isfinite(dDwell_ns) || dDwell_ns <= 0.0 || !std::isfinite(dFactor) ||
      dFactor < 1.0 || !std::isfinite(dRampTime_us) || !(pGRO->getMinRiseTime() > 0.0))
    return refuse(mrfw::rt::kInvalidNumber);
  const double g = mrfw::rt::larmorConst(*pMrProt);
  const double fov = pMrProt->sliceSeries().front().readoutFOV();
  const long lColumns = pMrProt->kSpace().baseResolution();
  if (g == 0.0 || !(fov > 0.0) || lColumns < 1) return refuse(mrfw::rt::kInvalidNumber);
  const double dDwell_us = dDwell_ns * 1e-3;
  // With g = 42.576e6 Hz/T, 256 mm and 10 us this is about 9.17 mT/m. A negative g gives a
  // negative amplitude, hence the magnitudes below.
  const double a = 1e12 / (g * fov * dDwell_us);
  if (std::fabs(a) * dFactor > pGRO->getMaxMagnitude() * (1.0 + 1e-9)) {
    // Named for a driver that shows why a step failed without a trace.
    char tText[160];
    std::snprintf(tText, sizeof tText, "readout amplitude %g mT/m (FOV %g mm, dwell %g ns) is above the maximum %g mT/m",
                  std::fabs(a) * dFactor, fov, dDwell_ns, pGRO->getMaxMagnitude());
    mrfw::trace::noteUntraced("fSUCalcROGrad", tText, mrfw::rt::kGradAmplitude);
    return refuse(mrfw::rt::kGradAmplitude);
  }
  const long lFlat = mrfw::R10(double(lColumns) * dDwell_us);
  long lRamp = mrfw::R10(std::fabs(a) * dFactor * pGRO->getMinRiseTime());
  if (lRamp < mrfw::kGradRaster_us) lRamp = mrfw::kGradRaster_us;
  // A requested ramp can only lengthen the ramp: a shorter one would break the slew limit for the
  // amplitude x dFactor.
  if (dRampTime_us > 0.0 && mrfw::R10(dRampTime_us) > lRamp) lRamp = mrfw::R10(dRampTime_us);
  // The second argument counts from the gradient's start, so it holds ramp plus flat top. On
  // failure *plDuration stays as it was.
  if (!pGRO->prepAmplitude(lRamp, lRamp + lFlat, lRamp, a)) return false;
  if (plDuration) *plDuration = pGRO->getDuration();
  return true;
}
