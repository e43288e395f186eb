// sarvik: timing maths of the fat suppression and the echoes.
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"

#include "config/AccMeasPerm.h"
#include "config/SysProperties.h"
#include "export/SeqExpo.h"
#include "protocol/MrProt.h"
#include "trace/SeqTrace.h"

#include <algorithm>
#include <cmath>

namespace {
// Degrees to radians and back; the inversion-time and flip-angle formulas were tuned with
// slightly different values of pi (3.141592654 and 3.141592), kept as they are.
constexpr double kDegToRadTI = 0.017453292522222223;
constexpr double kDegToRadCSat = 0.01745328888888889;
// Uses the same pi as the factor above, so converting an angle to radians and back returns the
// same degrees.
constexpr double kRadToDegCSat = 57.29579143313326;
// Used by calcSPIRTime at whatever field strength; calcCSATFlipAngleLinear chooses its own T1 by
// field.
constexpr double kFatT1SPIR_ms = 290.0;
} // namespace

Quendo::Quendo() { m_eSequenceType = 1; }

Quendo::~Quendo() = default;

// All times share one unit, milliseconds in the call from calcSPIRTime. TI is zeroed first, so a
// failed call leaves 0. The three divisors are tested before they are used.
bool Quendo::calcTInull(double alpha_r, double beta, double t1, double Trep, long n, double T1, double& TI) {
  TI = 0.0;
  if (T1 < m_dEpsilon) {
    SEQ_TRACE_ERROR("%s: T1 too small, devide by zero = %f  ", "Quendo::calcTInull", T1);
    return false;
  }
  const double E1 = std::exp(-t1 / T1);
  const double Er = std::exp(-Trep / T1);
  const double c = std::cos(alpha_r * kDegToRadTI);
  const double d = 1.0 - Er * c;
  if (std::fabs(d) < m_dEpsilon) {
    SEQ_TRACE_ERROR("%s: 1-cos(alpha_r)*Erepeat too small, devide by zero = %f  ", "Quendo::calcTInull", d);
    return false;
  }
  const double x =
      ((1.0 - std::pow(Er * c, static_cast<double>(n - 1))) * ((1.0 - Er) / d) * c * E1 + (1.0 - E1)) *
          std::cos(beta * kDegToRadTI) -
      1.0;
  if (std::fabs(x) < m_dEpsilon) {
    SEQ_TRACE_ERROR("%s: tempdenom too small, devide by zero = %f  ", "Quendo::calcTInull", x);
    return false;
  }
  // Equals T1 * ln(-x), so x has to be negative. With beta 180 and t1 long against T1, x
  // approaches -2 and TI becomes T1 * ln 2, about 201 ms for a T1 of 290 ms.
  TI = -T1 * std::log(-1.0 / x);
  return true;
}

bool Quendo::calcSPIRTime(MrProt* pMrProt, long, long lScanTimeSats, long& lDwell) {
  lDwell = 0;
  double TI = 0.0;
  if (!calcTInull(pMrProt->flipAngle(), 180.0, 0.0, static_cast<double>(pMrProt->tr()[0]) * 0.001, m_lRawLinesPerSat,
                  kFatT1SPIR_ms, TI)) {
    SEQ_TRACE_ERROR("%s: Calc TInull failed, devide by zero", "Quendo::calcSPIRTime");
    return false;
  }
  // TI is turned from milliseconds into microseconds and rounded; the saturation time and the
  // loop's own duration are then taken off.
  long long d = static_cast<long long>(m_RunLoop.getOptfsDwellTime()) +
                static_cast<long long>(std::floor(TI * 1000.0 + 0.5)) - lScanTimeSats - m_RunLoop.getOptfsDuration();
  // A wait that has already been used up becomes the shortest step, 10.
  if (d < 1) d = 10;
  // Rounds up to a multiple of 10: 12341 gives 12350. Exact multiples must skip this, because
  // 12340 would become 1234.5, round to 1235 and end 10 too high.
  if (d % 10 != 0) d = 10 * std::llround(static_cast<double>(d + 5) / 10.0);
  lDwell = static_cast<long>(std::clamp<long long>(d, 0, 3600000000LL));
  return true;
}

// On failure the angle tells the cause: -1 for input that cannot be used, 180 when the required
// cosine lies outside -1 to 1.
bool Quendo::calcCSATFlipAngleLinear(MrProt* pMrProt, SeqLim*, double& dFlipAngle) {
  const double TR = static_cast<double>(pMrProt->tr()[0]) * 0.001;
  const double alpha = pMrProt->flipAngle();
  const double T1 = SysProperties::getNominalBZero() > 2.5 ? 290.0 : 230.0;
  const long k = m_lKSpaceCenterPartition;
  const long n = m_lPartitionsToMeasure;
  if (k < 0) {
    dFlipAngle = -1.0;
    return false;
  }
  const double Er = std::exp(-TR / T1);
  const double c = std::cos(alpha * kDegToRadCSat);
  const double q = (1.0 - std::pow(c * Er, static_cast<double>(n - 1))) * ((1.0 - Er) / (1.0 - c * Er)) * c;
  // Happens with a single partition, where the power has exponent 0 and the first factor vanishes.
  if (q == 0.0) {
    dFlipAngle = -1.0;
    return false;
  }
  // The growth factor exp(+(k + 2) TR / T1) is the tuned form of this calculation, kept.
  const double y = (1.0 - std::exp((static_cast<double>(k) * TR + 2.0 * TR) / T1)) / q;
  if (y > 1.0 || y < -1.0 || std::isnan(y)) {
    dFlipAngle = 180.0;
    return false;
  }
  // For k = 0, TR 5 ms, T1 290 ms, 10 degrees and 32 partitions, q is about 0.334 and y about
  // -0.105, which gives roughly 96 degrees.
  dFlipAngle = std::acos(y) * kRadToDegCSat;
  return true;
}

long Quendo::getlInPhaseDuration(MrProt* pMrProt) {
  const MeasNucleus nucleus(pMrProt->txSpec().nucleusInfoArray()[0].nucleus());
  const double B0 = SysProperties::getNominalB0();
  // The periods belong to one nucleus and field: another nucleus or field computes them again.
  if (m_lInPhaseDuration_us >= 0 && nucleus == m_PhaseNucleus && B0 == m_dPhaseB0) return m_lInPhaseDuration_us;
  m_PhaseNucleus = nucleus;
  m_dPhaseB0 = B0;
  // The opposed-phase time is derived from the period, so it is marked as unknown whenever the
  // period is renewed.
  m_lOpposedPhaseDuration_us = -1;
  // A nucleus not found in the table leaves 0, which leads to a period of 0; the callers below
  // treat that as having no phase times.
  long lLarmor = 0;
  for (int i = 0; i < AccMeasPerm::kNuclei; ++i) {
    if (AccMeasPerm::getInstance().get_asNucleus_tType(i) == nucleus) {
      lLarmor = AccMeasPerm::getInstance().get_asNucleus_lLarmorConstant(i);
      break;
    }
  }
  const double gamma = static_cast<double>(lLarmor) * 1e-6;
  long lPeriod = 0;
  if (gamma > m_dEpsilon && B0 > m_dEpsilon) {
    // The result is cut to whole tens: a constant of 42577000 at 1.5 gives 4744 and then 4740.
    const long lWhole = static_cast<long>(1000000.0 / (B0 * gamma * 3.3));
    lPeriod = lWhole / 10 * 10;
  }
  m_lInPhaseDuration_us = lPeriod;
  return lPeriod;
}

long Quendo::getlOpposedPhaseDuration(MrProt* pMrProt) {
  const long lInPhase = getlInPhaseDuration(pMrProt); // renews the cache for another nucleus
  if (m_lOpposedPhaseDuration_us >= 0) return m_lOpposedPhaseDuration_us;
  m_lOpposedPhaseDuration_us = lInPhase / 2;
  return m_lOpposedPhaseDuration_us;
}

long Quendo::roundUpToNextInPhaseTime(MrProt* pMrProt, long lTime) {
  const long P = getlInPhaseDuration(pMrProt);
  if (P == 0) return 0;
  // Subtracting 1 keeps exact multiples in place: with P = 4740, 4740 stays and 4741 becomes 9480.
  // A time of 0 gives P.
  return P * ((lTime - 1) / P + 1);
}

long Quendo::roundUpToNextOpposedPhaseTime(MrProt* pMrProt, long lTime) {
  const long O = getlOpposedPhaseDuration(pMrProt);
  if (O == 0) return 0;
  // Needed for lTime equal to O, where the remaining 0 would be rounded up to a whole period.
  if (lTime <= O) return O;
  // Opposed-phase times are O plus whole periods: with O = 2370 and P = 4740, 5000 leaves 2630 and
  // gives 7110.
  return O + roundUpToNextInPhaseTime(pMrProt, lTime - O);
}

bool Quendo::isInPhase(MrProt* pMrProt, long lTime) {
  const long P = getlInPhaseDuration(pMrProt);
  return P != 0 && lTime % P == 0;
}

bool Quendo::isOpposedPhase(MrProt* pMrProt, long lTime) {
  const long P = getlInPhaseDuration(pMrProt);
  return P != 0 && (lTime - getlOpposedPhaseDuration(pMrProt)) % P == 0;
}

// Picks whichever phase comes first after lTE0 and puts the second echo on the other. False leaves
// both times untouched.
bool Quendo::findInOpposedPhaseEchoTimes(MrProt* pMrProt, long& lTE0, long& lTE1) {
  const long a = roundUpToNextInPhaseTime(pMrProt, lTE0);
  const long b = roundUpToNextOpposedPhaseTime(pMrProt, lTE0);
  if (a < 1 || b < 1) return false;
  if (b < a) {
    lTE1 = roundUpToNextInPhaseTime(pMrProt, lTE1 + (b - lTE0));
    lTE0 = b;
  } else {
    // lTE1 moves by the same shift as lTE0 before rounding, so it must be computed while lTE0 is
    // still old. With P = 4740, 3000 and 5000 become 4740 and 7110.
    lTE1 = roundUpToNextOpposedPhaseTime(pMrProt, lTE1 + (a - lTE0));
    lTE0 = a;
  }
  return true;
}

long Quendo::getlScanTimeAllSats() {
  return m_lSatLeadTime_us + m_aRSat[0].getDurationPerRequest() + m_aRSat[1].getDurationPerRequest() +
         m_CSat.getDurationPerRequest() + m_SpoilGrad.getDurationPerRequest();
}

long Quendo::getEffectivePhysioDelay(MrProt* pMrProt, SeqExpo* pSeqExpo) {
  long s1 = 0, m1 = 0, s2 = 0, m2 = 0;
  pMrProt->physiology().getPhysioMode(s1, m1, s2, m2);
  const long d = pMrProt->physiology().triggerDelay(s1);
  // With the fill at position 1, the delay grows by what TR leaves after the segments' kernel time
  // without the first TE fill; otherwise the loop's additional time and the saturations are added.
  if (pSeqExpo->getTRFillPosition() == 1)
    return d + pMrProt->tr()[0] -
           (m_KESPKernel.getlTRMin() - m_KESPKernel.getalTEFill()[0]) * pMrProt->fastImaging().segments();
  return d + m_RunLoop.getScanTimeAdditional() + getlScanTimeAllSats();
}
