/*
 * Reshapes a slice-selection gradient so that it is strong at both ends of the flat top and weak
 * in the middle, and resamples the RF pulse to match. Call setOriginalProperties first, then
 * calcGradientShapeParameters; its segment times (s) and amplitudes (T/m) are what the integrals,
 * the resampling and the flow compensation read. m_bValid guards those readers: it is cleared by
 * the first call and at the start of the second, and set only when a shape was found.
 */
#include "sequtil/VERSEBase.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/Raster.h"
#include "config/MeasNucleus.h"
#include "rt/sGRAD_PULSE.h"
#include "sequtil/SU.h"
#include "sequtil/SUFlow.h"

namespace {
constexpr double kUs = 1e-6;
constexpr int kBisectionSteps = 200; // bounds the factor search for any finite maximum
constexpr double kLargestFactor = 100.0;
} // namespace

// Storing a new plain gradient drops the shape calculated from the old one; until the next
// calculation the moments are 0 and resampling is refused.
void VERSEBase::setOriginalProperties(long lFlatTop_us, double dAmplitude_mTm,
                                      double dMaxMagnitude_mTm, double dSlew_Tms) {
  m_lFlatTop = lFlatTop_us;
  m_dAmplitude = dAmplitude_mTm;
  m_dMaxMagnitude = dMaxMagnitude_mTm;
  m_dSlew = dSlew_Tms;
  m_bOriginal = true;
  m_bValid = false;
}

// Finds the largest factor k whose waveform fits the limits: the amplitude falls from G1 to G2 = A
// / k over T1, holds, and rises back over T1. G1 is chosen so that the area over the flat top W
// stays A x W. Times are in us and amplitudes in mT/m until the results are stored.
bool VERSEBase::calcGradientShapeParameters(long lDuration_us, double dAmplitude_mTm,
                                            long lShift_us, double dMaxFactor) {
  m_bValid = false;
  const double A = std::fabs(dAmplitude_mTm); // mT/m
  const long W = m_lFlatTop;
  // The negated comparisons also refuse NaN. A W of at least two raster steps leaves room for both
  // transitions, and the pulse must lie inside the flat top.
  if (!m_bOriginal || lDuration_us <= 0 || !(A > 0.0) || !std::isfinite(A) || !(m_dSlew > 0.0) ||
      !std::isfinite(m_dSlew) || !(m_dMaxMagnitude >= A) || !std::isfinite(dMaxFactor) ||
      dMaxFactor < 1.0 || W < 2 * mrfw::kGradRaster_us || lShift_us < 0 ||
      lShift_us + lDuration_us > W)
    return false;

  // Slew in mT/m per us for the transitions.
  double dSlew = m_dSlew * 1e-3;
  if (m_dShapeParameter > 0.0 && m_dShapeParameter <= 1.0) dSlew *= m_dShapeParameter;
  const double dPlainRamp = static_cast<double>(mrfw::R10(A / (m_dSlew * 1e-3)));

  // The waveform of factor k, when it fits the limits.
  struct Shape {
    double k, G1, G2;
    long T1;
  };
  const auto shapeFor = [&](double k, Shape& rShape) {
    const double G2 = A / k;
    // Lower bounds of T1 (us): slew of the transitions, G1 <= k A, G1 <= maximum magnitude.
    double tMin = mrfw::kGradRaster_us;
    if (k > 1.0) {
      // For A = 10, W = 3000, k = 2, a slew of 0.1 mT/m per us and a maximum of 40, the three
      // bounds are about 387, 1000 and 429 us, so T1 = 1000.
      tMin = std::max(tMin, std::sqrt(A * (k - 1.0) * W / (k * dSlew)));
      tMin = std::max(tMin, W / (k + 1.0));
      const double q = k * m_dMaxMagnitude / A - 1.0;
      if (!(q > 0.0)) return false;
      tMin = std::max(tMin, (k - 1.0) * W / q);
    }
    if (!(tMin <= 0.5 * W)) return false;
    const long T1 = mrfw::R10(tMin);
    if (2 * T1 > W) return false;
    // Solves T1 x (G1 - G2) + W x G2 = A x W. In the example G1 = 5 x (3 + 1) = 20, and the area
    // is 1000 x 25 + 1000 x 5 = 30000 = 10 x 3000.
    const double G1 = G2 * ((k - 1.0) * W / static_cast<double>(T1) + 1.0);
    if (G1 > m_dMaxMagnitude * (1.0 + 1e-9) || (G1 - G2) / T1 > dSlew * (1.0 + 1e-9)) return false;
    rShape = Shape{k, G1, G2, T1};
    return true;
  };
  dMaxFactor = std::min(dMaxFactor, kLargestFactor);
  // The largest factor up to the maximum that fits: the maximum itself, else a bisection between
  // 1 (the plain waveform, which always fits) and the maximum, on a bounded number of steps.
  Shape shape{};
  if (!shapeFor(dMaxFactor, shape)) {
    // k = 1 gives G1 = G2 = A, which the checks on entry made possible, so shape is filled before
    // the search starts.
    shapeFor(1.0, shape);
    double lo = 1.0;
    double hi = dMaxFactor;
    // The interval is at most 99 wide, so 27 halvings bring it below 1e-6; lo and shape stay at
    // the last factor that fitted.
    for (int i = 0; i < kBisectionSteps && hi - lo > 1e-6; ++i) {
      const double mid = 0.5 * (lo + hi);
      Shape trial{};
      if (shapeFor(mid, trial)) {
        lo = mid;
        shape = trial;
      } else {
        hi = mid;
      }
    }
  }

  const double dSign = dAmplitude_mTm < 0.0 ? -1.0 : 1.0;
  m_dFactor = shape.k;
  m_dG1 = dSign * shape.G1 * 1e-3;
  m_dG2 = dSign * shape.G2 * 1e-3;
  m_dG3 = m_dG1;
  // T1 >= W / (k + 1) holds G1 to k x A, so a ramp k times as long keeps the plain slew: 100 us to
  // 10 mT/m becomes 200 us to 20.
  const long lRamp = mrfw::R10(dPlainRamp * shape.k);
  m_dT[0] = lRamp * kUs;
  m_dT[1] = shape.T1 * kUs;
  m_dT[2] = (W - 2 * shape.T1) * kUs;
  m_dT[3] = shape.T1 * kUs;
  // The ramp-down is not part of the waveform; the functions that need it take its length as an
  // argument.
  m_dT[4] = 0.0;
  m_dRFStart = (lRamp + lShift_us) * kUs;
  m_lRFDuration = lDuration_us;
  m_bValid = true;
  return true;
}

double VERSEBase::getTotalDuration() const {
  double d = 0.0;
  for (double t : m_dT) d += t;
  return d;
}

// Walks the segments of non-zero duration: f(start, duration, amplitude at start, slope).
template <typename F> void VERSEBase::forEachSegment(F&& f) const {
  const double from[kSegments] = {0.0, m_dG1, m_dG2, m_dG2, m_dG3};
  const double to[kSegments] = {m_dG1, m_dG2, m_dG2, m_dG3, m_dG3};
  double dStart = 0.0;
  for (int i = 0; i < kSegments; ++i) {
    const double T = m_dT[i];
    // Skipping empty segments also avoids a division by 0. A callback that returns false ends the
    // walk.
    if (T <= 0.0) continue;
    if (!f(dStart, T, from[i], (to[i] - from[i]) / T)) return;
    dStart += T;
  }
}

double VERSEBase::gradientAt(double t) const {
  double dValue = 0.0;
  if (!m_bValid || t < 0.0) return dValue;
  forEachSegment([&](double dStart, double T, double a, double b) {
    // An instant on a joint belongs to the earlier segment; past the end the value stays 0.
    if (t > dStart + T) return true;
    dValue = a + b * (t - dStart);
    return false;
  });
  return dValue;
}

double VERSEBase::findGradIntegral(double t) const {
  double dSum = 0.0;
  if (!m_bValid || t <= 0.0) return dSum;
  forEachSegment([&](double dStart, double T, double a, double b) {
    const double tau = std::min(T, t - dStart);
    if (tau <= 0.0) return false;
    dSum += a * tau + 0.5 * b * tau * tau;
    return true;
  });
  return dSum;
}

double VERSEBase::getMomentM1() const { return findGradFirstMoment(getTotalDuration()); }

double VERSEBase::findGradFirstMoment(double t) const {
  double dSum = 0.0;
  if (!m_bValid || t <= 0.0) return dSum;
  // Integral of (a + b x) (start + x) over [0, tau] per segment, tau the part before t.
  forEachSegment([&](double dStart, double T, double a, double b) {
    const double tau = std::min(T, t - dStart);
    if (tau <= 0.0) return false;
    dSum += a * dStart * tau + (a + b * dStart) * tau * tau / 2.0 + b * tau * tau * tau / 3.0;
    return true;
  });
  return dSum;
}

// Gives the zeroth moment from the pulse centre to the end of the ramp-down, and the first moment
// about that end. Both come from differences of the integrals since the waveform's start; on
// failure both outputs are set to 0.
bool VERSEBase::getMomentsFromRFCenter(long lRampDown_us, double* pdM0, double* pdM1) const {
  double dM0 = 0.0;
  double dM1 = 0.0;
  const bool bOk = m_bValid && lRampDown_us >= 0;
  if (bOk) {
    // In s from the waveform's start: centre c, waveform end T, ramp-down r to the end E = T + r.
    const double c = m_dRFStart + 0.5 * double(m_lRFDuration) * kUs;
    const double T = getTotalDuration();
    const double r = double(lRampDown_us) * kUs;
    const double E = T + r;
    const double dWave0 = findGradIntegral(T) - findGradIntegral(c);
    const double dWave1 = findGradFirstMoment(T) - findGradFirstMoment(c); // about the start
    // Ramp-down triangle from G3 over [T, E]: moment G3 r / 2, first moment about E -G3 r^2 / 3.
    dM0 = (dWave0 + 0.5 * m_dG3 * r) * 1e9;                                  // (mT/m) us
    // Moving the origin from the start to E subtracts E times the zeroth moment. The scale is 1e3
    // for mT times 1e12 for us^2.
    dM1 = (dWave1 - E * dWave0 - m_dG3 * r * r / 3.0) * 1e15;                // (mT/m) us^2
  }
  if (pdM0 != nullptr) *pdM0 = dM0;
  if (pdM1 != nullptr) *pdM1 = dM1;
  return bOk;
}

double VERSEBase::calcAmplitudeIntegral(long lSamples, const sSample* pSamples) {
  if (lSamples <= 0 || pSamples == nullptr) return 0.0;
  double dSum = 0.0;
  double dPeak = 0.0;
  for (long i = 0; i < lSamples; ++i) {
    // A phase of pi counts as negative: magnitudes 1 and 0.5 with phases pi and 0 give -0.5 / (2 x
    // 1) = -0.25.
    const double s = double(pSamples[i].flAbs) * std::cos(double(pSamples[i].flPha));
    dSum += s;
    dPeak = std::max(dPeak, std::fabs(s));
  }
  if (!(dPeak > 0.0)) return 0.0;
  return dSum / (double(lSamples) * dPeak);
}

bool VERSEBase::modifyRFPulseSamples(long lDuration_us, double dAmplitude_mTm, long lRefSamples,
                                     const sSample* pRefSamples, long lWorkSamples,
                                     sSample* pWorkSamples, double* pdNewIntegral, long, double,
                                     void*, void*) {
  if (!m_bValid || pRefSamples == nullptr || pWorkSamples == nullptr || lRefSamples < 1 ||
      lWorkSamples < 1 || lDuration_us <= 0 || !(std::fabs(dAmplitude_mTm) > 0.0))
    return false;
  const double A = dAmplitude_mTm * 1e-3; // T/m, signed like the waveform
  const double D = lDuration_us * kUs;
  const double I0 = findGradIntegral(m_dRFStart);
  // Results are collected apart, so the working buffer may be the reference buffer itself.
  std::vector<sSample> out(static_cast<size_t>(lWorkSamples));
  for (long j = 0; j < lWorkSamples; ++j) {
    const double t = (double(j) + 0.5) / double(lWorkSamples) * D;
    // Plain time of this instant: the gradient area so far over the plain amplitude.
    const double tau = std::clamp((findGradIntegral(m_dRFStart + t) - I0) / A, 0.0, D);
    // Samples sit at the middle of their intervals: tau = D / 2 with 100 samples gives x = 49.5,
    // half of sample 49 and half of sample 50. The clamps hold the edge samples at both ends.
    const double x = tau / D * double(lRefSamples) - 0.5;
    const long i0 = std::clamp(static_cast<long>(std::floor(x)), 0L, lRefSamples - 1);
    const long i1 = std::min(i0 + 1, lRefSamples - 1);
    const double w = std::clamp(x - double(i0), 0.0, 1.0);
    const double s0 = double(pRefSamples[i0].flAbs) * std::cos(double(pRefSamples[i0].flPha));
    const double s1 = double(pRefSamples[i1].flAbs) * std::cos(double(pRefSamples[i1].flPha));
    // Where the gradient is half the plain one, the pulse is halved and also runs at half speed,
    // which keeps its area per unit of gradient area.
    const double s = ((1.0 - w) * s0 + w * s1) * gradientAt(m_dRFStart + t) / A;
    out[static_cast<size_t>(j)].flAbs = static_cast<float>(std::fabs(s));
    out[static_cast<size_t>(j)].flPha = static_cast<float>(s < 0.0 ? 3.14159265358979323846 : 0.0);
  }
  std::copy(out.begin(), out.end(), pWorkSamples);
  if (pdNewIntegral) *pdNewIntegral = calcAmplitudeIntegral(lWorkSamples, pWorkSamples);
  return true;
}

namespace {
constexpr NLS_STATUS kFlowOk = 0x28140001u;
constexpr NLS_STATUS kFlowNotReachable = 0xE8250005u;
constexpr NLS_STATUS kFlowInvalid = 0xE8250006u;
} // namespace

NLS_STATUS VERSEBase::fSUCalcShortestFlowComp_VERSE_interface(const MeasNucleus& rNucleus, double dVenc,
                                                              sGRAD_PULSE_TRAP* pGrad, double dRelativeAmplitude,
                                                              double dFactor, sGRAD_PULSE_TRAP* pLobe1,
                                                              sGRAD_PULSE_TRAP* pLobe2, long lRampDown_us) const {
  const double dTarget = fSUVencToM1(rNucleus, dVenc);
  if (!m_bValid || pGrad == nullptr || pLobe1 == nullptr || pLobe2 == nullptr || lRampDown_us < 0 ||
      !(dRelativeAmplitude > 0.0) || !(dFactor > 0.0) || std::isnan(dTarget))
    return kFlowInvalid;
  const double dMaxMag = pGrad->getMaxMagnitude() * dRelativeAmplitude;
  const double dMinRise = pGrad->getMinRiseTime();
  if (!(dMaxMag > 0.0) || !(dMinRise > 0.0)) return kFlowInvalid;

  // The gradient before the centre is the refocusing half mirrored in time: same zeroth moment,
  // and its first moment about its start is the negated first moment of the half about its end.
  double dM0 = 0.0;
  double dM1End = 0.0;
  getMomentsFromRFCenter(lRampDown_us, &dM0, &dM1End);
  const double dM1 = -dM1End;
  mrfw::Lobe lobe1;
  mrfw::Lobe lobe2;
  // The lobes cancel the zeroth moment, and with a total of 0 the first moment no longer depends
  // on the origin it is taken about.
  if (!mrfw::shortestMomentPair(-dM0, dTarget - dM1, -dM0, dMaxMag, dMinRise, dFactor, lobe1, lobe2))
    return kFlowNotReachable;
  // The lobes are written only after the solver succeeded. They get the full maximum, though their
  // amplitudes were found under the maximum x dRelativeAmplitude.
  for (sGRAD_PULSE_TRAP* pLobe : {pLobe1, pLobe2}) {
    pLobe->setMaxMagnitude(pGrad->getMaxMagnitude());
    pLobe->setMinRiseTime(dMinRise);
  }
  pLobe1->set(lobe1.ramp_us, lobe1.total_us - lobe1.ramp_us, lobe1.ramp_us, lobe1.amplitude);
  pLobe2->set(lobe2.ramp_us, lobe2.total_us - lobe2.ramp_us, lobe2.ramp_us, lobe2.amplitude);
  return kFlowOk;
}

NLS_STATUS VERSEBase::fSUGSLFlowCalc_VERSE_interface(const MeasNucleus& rNucleus, long lAvailableTime, double dVenc,
                                                     sGRAD_PULSE_TRAP* pGrad, double dRelativeAmplitude,
                                                     sGRAD_PULSE_TRAP* pLobe1, sGRAD_PULSE_TRAP* pLobe2, SeqLim*,
                                                     long lRampDown_us) const {
  if (pLobe1 == nullptr || pLobe2 == nullptr || lAvailableTime < 0) return kFlowInvalid;
  // The calculation overwrites both lobes, limits included, so copies are needed to put them back
  // when the pair is too long.
  const sGRAD_PULSE_TRAP keep1 = *pLobe1;
  const sGRAD_PULSE_TRAP keep2 = *pLobe2;
  const NLS_STATUS lStatus =
      fSUCalcShortestFlowComp_VERSE_interface(rNucleus, dVenc, pGrad, dRelativeAmplitude, 1.0, pLobe1, pLobe2,
                                              lRampDown_us);
  if (lStatus == kFlowOk && pLobe1->getTotalTime() + pLobe2->getTotalTime() <= lAvailableTime) return kFlowOk;
  *pLobe1 = keep1;
  *pLobe2 = keep2;
  return lStatus == kFlowOk ? kFlowNotReachable : lStatus;
}
