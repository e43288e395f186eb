/*
 * Fits a trapezoid under a prepared RF pulse: the pulse supplies amplitude and duration, the
 * gradient supplies the limits, and the outputs are written only once the gradient accepts the
 * timing.
 */
#include "sequtil/SUSliceSelect.h"

#include <cmath>

#include "common/Raster.h"
#include "rt/mrfw/Codes.h"
#include "rt/sGRAD_PULSE.h"
#include "rt/sRF_PULSE.h"

bool fSUCalcSSGrad(sGRAD_PULSE_TRAP* pGrad, double* pdMoment, long* plRFShift, sRF_PULSE* pRF,
                   bool bCentreRF, double dFactor) {
  if (pGrad == nullptr) return false;
  if (plRFShift == nullptr || pRF == nullptr || !pRF->isPrepared() || !std::isfinite(dFactor) ||
      dFactor < 1.0 || pRF->getDuration() <= 0 || !(pGrad->getMinRiseTime() > 0.0)) {
    pGrad->setNLSStatus(mrfw::rt::kInvalidNumber);
    return false;
  }
  const double a = pRF->getGSAmplitude();
  if (std::fabs(a) * dFactor > pGrad->getMaxMagnitude() * (1.0 + 1e-9)) {
    pGrad->setNLSStatus(mrfw::rt::kGradAmplitude);
    return false;
  }
  // When a 2565 us pulse gets a flat top of 2570 us, centring shifts it by 5 / 2 = 2 us in whole
  // numbers.
  const long lFlatTop = mrfw::R10(pRF->getDuration());
  long lRamp = mrfw::R10(std::fabs(a) * dFactor * pGrad->getMinRiseTime());
  if (lRamp < mrfw::kGradRaster_us) lRamp = mrfw::kGradRaster_us;
  if (!pGrad->prepAmplitude(lRamp, lRamp + lFlatTop, lRamp, a)) return false;
  *plRFShift = bCentreRF ? (lFlatTop - pRF->getDuration()) / 2 : 0;
  if (pdMoment) *pdMoment = pGrad->getMomentumTOT();
  return true;
}
