/*
 * Translates between venc and first moment for a nucleus and offers flow-encoding solvers on top.
 * Two of them hand the target moment to the general pair search in SU, one with a time limit
 * added; the third solves a bipolar pair with a given ramp time directly and returns 1 or 0
 * instead of a status code.
 */
#include "sequtil/SUFlow.h"

#include "config/MeasNucleus.h"
#include "rt/sGRAD_PULSE.h"
#include "sequtil/SU.h"

#include <cmath>
#include <limits>

namespace {

constexpr NLS_STATUS kOk = 0x28140001u;
constexpr NLS_STATUS kMomentNotReachable = 0xE8250005u;
constexpr NLS_STATUS kInvalid = 0xE8250006u;
// (mT/m) us^2 per T/m s^2 over mm/s per m/s: 1e15 x 1e3.
constexpr double kUnits = 1e18;

// venc x M1 = 1e18 / (2 g): both conversions are the same reciprocal.
double reciprocal(const MeasNucleus& rNucleus, double dValue) {
  const double g = rNucleus.getLarmorConstHz();
  // NaN marks unusable input, which the callers test for before solving.
  if (!(g > 0.0) || !std::isfinite(g) || std::isnan(dValue)) return std::numeric_limits<double>::quiet_NaN();
  // Zero and infinity both stand for no velocity encoding and give 0, avoiding a division by zero.
  // Otherwise 1000 mm/s at 42.58e6 Hz/T gives about 1.17e7.
  if (dValue == 0.0 || std::isinf(dValue)) return 0.0;
  return kUnits / (2.0 * g * dValue);
}

} // namespace

double fSUVencToM1(const MeasNucleus& rNucleus, double dVenc) { return reciprocal(rNucleus, dVenc); }
double fSUM1ToVenc(const MeasNucleus& rNucleus, double dM1) { return reciprocal(rNucleus, dM1); }

NLS_STATUS fSUCalcShortestFlowComp(const MeasNucleus& rNucleus, double dVenc, sGRAD_PULSE_TRAP* pGrad,
                                   double dRelativeAmplitude, double dFactor, sGRAD_PULSE_TRAP* pLobe1,
                                   sGRAD_PULSE_TRAP* pLobe2) {
  const double dM1 = fSUVencToM1(rNucleus, dVenc);
  if (std::isnan(dM1)) return kInvalid;
  return fSUCalcShortestFlowComp(rNucleus.getName(), dM1, pGrad, dRelativeAmplitude, dFactor, pLobe1, pLobe2);
}

int fSUCalcShortestFlowComp(const MeasNucleus& rNucleus, long, long, double dM1Offset, long lRampTime_us,
                            double dVenc, double dMaxMagnitude, long* plFlat1, double* pdAmp1, long* plFlat2,
                            double* pdAmp2) {
  const double dM1 = fSUVencToM1(rNucleus, dVenc) + dM1Offset;
  if (std::isnan(dM1) || !std::isfinite(dM1) || !(dMaxMagnitude > 0.0) || lRampTime_us < 0 || lRampTime_us % 10 != 0 ||
      !plFlat1 || !pdAmp1 || !plFlat2 || !pdAmp2)
    return 0;
  const double r = static_cast<double>(lRampTime_us);
  // Equal lobes of opposite sign cancel in area, leaving a first moment of amplitude x D x T, with
  // D the ramp plus flat top and T the lobe length. For ramp 200, moment 3e6 and limit 20, flat
  // top 90 needs about 21.1 and 100 needs exactly 20, so 100 wins. The ramp time is taken as
  // given; the limit checked is the amplitude.
  for (long lFlat = 0; lFlat <= 100000; lFlat += 10) {
    const double D = r + static_cast<double>(lFlat);
    const double T = D + r;
    // Zero ramp and zero flat top would divide by zero.
    if (D * T <= 0.0) continue;
    const double a = dM1 / (D * T);
    if (std::fabs(a) > dMaxMagnitude) continue;
    *plFlat1 = *plFlat2 = lFlat;
    *pdAmp1 = -a;
    *pdAmp2 = a;
    return 1;
  }
  return 0;
}

NLS_STATUS fSUGSLFlowCalc(const MeasNucleus& rNucleus, long lAvailableTime, double dVenc, sGRAD_PULSE_TRAP* pGrad,
                          double dRelativeAmplitude, sGRAD_PULSE_TRAP* pLobe1, sGRAD_PULSE_TRAP* pLobe2,
                          SeqLim*) {
  if (pLobe1 == nullptr || pLobe2 == nullptr || lAvailableTime < 0) return kInvalid;
  // The solver overwrites the lobes before their total time can be compared, so copies are needed
  // to hand them back unchanged on failure.
  const sGRAD_PULSE_TRAP keep1 = *pLobe1;
  const sGRAD_PULSE_TRAP keep2 = *pLobe2;
  const NLS_STATUS lStatus = fSUCalcShortestFlowComp(rNucleus, dVenc, pGrad, dRelativeAmplitude, 1.0, pLobe1, pLobe2);
  if (lStatus == kOk && pLobe1->getTotalTime() + pLobe2->getTotalTime() <= lAvailableTime) return kOk;
  *pLobe1 = keep1;
  *pLobe2 = keep2;
  // No fitting pair and a pair that is too long, such as 1300 us for 1200 available, give the same
  // code; other failures pass through.
  return lStatus == kOk || lStatus == 0 ? kMomentNotReachable : lStatus;
}
