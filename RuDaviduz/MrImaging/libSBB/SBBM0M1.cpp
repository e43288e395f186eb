/*
 * Finds the shortest pair of gradient lobes for a wanted zeroth and first moment, keeps the solved
 * shapes in a table and plays one of them, forwards or mirrored in time. The solver scales the
 * moments to h and m, sorts them into a shape class, computes two durations, rounds them to the
 * raster and solves the amplitudes anew for the rounded times. calculate works in sGrad1 and
 * sGrad2, so a pair loaded earlier is gone and prepGradients must load an entry before
 * runGradients. updateGradientPerformance has to come before calculate, which reads its limits
 * from sGrad1.
 */
#include "RuDaviduz/MrImaging/libSBB/SBBM0M1.h"

#include "trace/SeqTrace.h"

#include <algorithm>
#include <cmath>

const double dEmpiricalFactor = 1.05;

namespace {

constexpr double kMaxDeratingFactor = 3.0;
constexpr double kDeratingStep = 0.01;
constexpr int kMaxNewtonSteps = 100;
constexpr double kNewtonTolerance = 1e-20;
// Relative size below which the determinant of the rounded moment system counts as singular.
constexpr double kSingularDet = 1e-12;

bool isFiniteValue(double v) { return std::isfinite(v); }

// Newton iteration on a quartic p(z) = z^4 + 2z^3 + c2 z^2 + c1 z + c0, clamped to [s, 1].
double quarticRoot(double c2, double c1, double c0, double s) {
  // The initial delta of 1 lets the loop begin; it ends once the step is at most 1e-10 in size, or
  // after 100 steps.
  double z = 0.5 * (s + 1.0);
  double delta = 1.0;
  for (int i = 0; i < kMaxNewtonSteps && delta * delta > kNewtonTolerance; ++i) {
    const double p = (((z + 2.0) * z + c2) * z + c1) * z + c0;
    const double dp = ((4.0 * z + 6.0) * z + 2.0 * c2) * z + c1;
    if (dp == 0.0 || !isFiniteValue(dp)) break;
    delta = p / dp;
    z -= delta;
  }
  if (z < s) z = s;
  else if (z > 1.0) z = 1.0;
  return z;
}

// t10 is a time in units of 10 us and the result is in us: 10.37 gives 100 and 10.5 gives 110.
long rasterOf(double t10) { return 10 * static_cast<long>(std::floor(t10 + 0.5)); }

} // namespace

// ---- case classifier and solvers (normalised: times by Gmax R, amplitudes by Gmax) ----

int fCalc_Typ(double h, double m) {
  if (!isFiniteValue(h) || !isFiniteValue(m)) return -1;
  if (h >= 1.0) {
    // For two trapezoids D equals -(b*b + b), so the second lobe reaches full amplitude, b = 1, at
    // D = -2. Values between -2 and 0 leave it triangular, which is class 2.
    const double D = m - h * (h + 1.0) / 2.0;
    if (D >= 0.0) return D >= 3.0 * h + 2.0 ? 7 : 5;
    return D >= -2.0 ? 2 : 3;
  }
  if (h >= 0.0) {
    // The curve m = h*sqrt(h) belongs to a lone first triangle (y = sqrt(h), x = 0), so it
    // separates the two polarities. For h = 0, m = -1 gives class 0, m = -2 class 3, m = 1 class 4
    // and m = 2 class 7.
    if (m >= h * std::sqrt(h)) {
      if (m >= h * (h / 2.0 + 3.5) + 2.0) return 7;
      if (m >= (h + 1.0) * std::sqrt(1.0 - h) + 1.0) return 5;
      return 4;
    }
    if (m <= h * (h + 1.0) / 2.0 - 2.0) return 3;
    if (m > 2.0 * h - 1.0 - (1.0 - h) * std::sqrt(1.0 - h)) return 0;
    return 2;
  }
  if (h > -1.0) {
    if (m >= h * std::sqrt(-h)) {
      if (m >= (h - h * h) / 2.0 + 2.0) return 7;
      if (m >= 2.0 * h + (h + 1.0) * std::sqrt(h + 1.0) + 1.0) return 6;
      return 4;
    }
    if (m <= 3.5 * h - 2.0 - h * h / 2.0) return 3;
    if (m > (h - 1.0) * std::sqrt(h + 1.0) - 1.0) return 0;
    return 1;
  }
  const double D = m - h * (1.0 - h) / 2.0;
  if (D > 0.0) return D >= 2.0 ? 7 : 6;
  return D >= 3.0 * h - 2.0 ? 1 : 3;
}

void fCalc_dd(double h, double m, double* a, double* b) {
  // Ramps y (first lobe) and x (second lobe): y^2 - x^2 = h, y^3 - 2x^2 y - x^3 = m.
  double y = 0.7;
  double x = 0.7;
  // Newton on both unknowns, with the 2x2 system solved by Cramer's rule. When it stops at a zero
  // determinant or runs out of steps, the last y and x are returned as they are; fCalcM0M1_Tmin
  // rejects negative or non-finite durations.
  for (int i = 0; i < kMaxNewtonSteps; ++i) {
    const double f1 = y * y - x * x - h;
    const double f2 = y * y * y - 2.0 * x * x * y - x * x * x - m;
    const double j11 = 2.0 * y, j12 = -2.0 * x;
    const double j21 = 3.0 * y * y - 2.0 * x * x, j22 = -4.0 * x * y - 3.0 * x * x;
    const double det = j11 * j22 - j12 * j21;
    if (det == 0.0 || !isFiniteValue(det)) break;
    const double dy = (f1 * j22 - j12 * f2) / det;
    const double dx = (j11 * f2 - j21 * f1) / det;
    y -= dy;
    x -= dx;
    if (dx * dx + dy * dy < kNewtonTolerance) break;
  }
  *a = y;
  *b = x;
}

void fCalc_dt(double h, double m, double* a, double* b) {
  // With a triangular first lobe of ramp z, M0 leaves b = z*z - h for the second, and putting that
  // into M1 gives the quartic. The bound s = sqrt(h + 1) keeps b at 1 or more, the full ramp of a
  // trapezoid. h = -1, m = -2.53125 gives z = 0.5, so a = 0.5 and b = 1.25.
  const double s = h >= -1.0 ? std::sqrt(h + 1.0) : 0.0;
  const double z = quarticRoot(1.0 - 2.0 * h, -4.0 * h, 2.0 * m - h + h * h, s);
  *a = z;
  *b = z * z - h;
}

void fCalc_td(double h, double m, double* a, double* b) {
  const double s = h <= -1.0 ? std::sqrt(1.0 - h) : 0.0;
  const double z = quarticRoot(1.0, 0.0, 2.0 * m - h - h * h, s);
  *a = z * z + h;
  *b = z;
}

void fCalc_tt(double h, double m, double* a, double* b) {
  // Both lobes reach amplitude 1, so M0 gives a - b = h and M1 gives b*b + b = h*(h + 1)/2 - m,
  // solved by completing the square. h = 0, m = -6 gives e = 6.25 and a = b = 2.
  double e = h * (h + 1.0) / 2.0 - m + 0.25;
  // Without a real root b becomes -0.5, which fCalcM0M1_Tmin turns away as a negative duration.
  if (e <= 0.0) e = 0.0;
  const double c = std::sqrt(e) - 0.5;
  *a = c + h;
  *b = c;
}

int fCalcM0M1_Tmin(int iOrder, double dM0, double dM1, double dGmax, double dRiseTime,
                   sGRAD_PULSE_TRAP* pG1, sGRAD_PULSE_TRAP* pG2) {
  if (pG1 == nullptr || pG2 == nullptr || iOrder != 1) return 1;
  if (!isFiniteValue(dM0) || !isFiniteValue(dM1) || !isFiniteValue(dGmax) || !isFiniteValue(dRiseTime)) return 1;
  if (std::fabs(dGmax * dRiseTime) < 1e-8 || dGmax < 0.0 || dRiseTime < 0.0) return 1;

  // h and m carry no units. With both limits at 10, M0 = 0 and M1 = -200000 become h = 0 and m =
  // -200000 / (1000 * 100) = -2.
  const double h = dM0 / (dGmax * dGmax * dRiseTime);
  const double m = dM1 / (dGmax * dGmax * dGmax * dRiseTime * dRiseTime);
  if (h * h < 1e-22 && m * m < 1e-22) {
    pG1->set(0, 0, 0, 0.0);
    pG2->set(0, 0, 0, 0.0);
    return 0;
  }

  const int iCase = fCalc_Typ(h, m);
  if (iCase < 0 || iCase > 7) return 1;
  // Classes 4 to 7 are classes 0 to 3 with the first lobe negative. Negating h and m lets the same
  // four solvers serve both; the signs come back with G1 and G2, which are solved from the
  // original moments. h = 0, m = 2 is class 7 and is solved as class 3 with m = -2.
  const double hs = iCase < 4 ? h : -h;
  const double ms = iCase < 4 ? m : -m;
  double a = 0.0;
  double b = 0.0;
  switch (iCase % 4) {
  case 0: fCalc_dd(hs, ms, &a, &b); break;
  case 1: fCalc_dt(hs, ms, &a, &b); break;
  case 2: fCalc_td(hs, ms, &a, &b); break;
  default: fCalc_tt(hs, ms, &a, &b); break;
  }
  // A solver that leaves no finite, non-negative durations has no solution to offer.
  if (!isFiniteValue(a) || !isFiniteValue(b) || a < 0.0 || b < 0.0) return 1;

  const double T10 = dGmax * dRiseTime / 10.0;
  // The bound keeps tA and tB at or below 1e9 us, within a 32-bit long, before rasterOf casts
  // them.
  if (!isFiniteValue(T10 * a) || !isFiniteValue(T10 * b) || T10 * std::max(a, b) > 1e8) return 1;
  const long Tr = rasterOf(T10);
  const long tA = rasterOf(T10 * a);
  const long tB = rasterOf(T10 * b);
  // A ramp lasts at most Tr, the rounded ramp time to full amplitude. A lobe with a shorter
  // duration is a triangle whose ramp-up takes the whole duration.
  const long r1 = std::min(tA, Tr);
  const long r2 = std::min(tB, Tr);
  const long d = r1 + r2;

  // Amplitudes solved exactly for the rounded times: M0 = G1 P + G2 Q, M1 = G1 U + G2 W.
  const double P = tA + r2 / 2.0;
  const double Q = tB + r1 / 2.0;
  // U and V are the first moments of unit lobes about their own starts; W moves V to the start of
  // the pair, since the second lobe begins at tA. With tA = tB = r1 = r2 = 100: P = Q = 150, U =
  // 20000, V = 25000, W = 40000, and M0 = 0, M1 = -200000 yields G1 = 10, G2 = -10.
  const double U = (double(d) * d - double(r1) * r1) / 6.0 + tA * double(tA + d) / 2.0;
  const double V = double(tB + r1) * double(tB + d) / 2.0 + (double(r2) * r2 - double(d) * d) / 6.0;
  const double W = V + tA * Q;
  const double Det = W * P - U * Q;
  const double scale = std::max(std::fabs(W * P), std::fabs(U * Q));
  // The negated comparison also catches NaN and the case where both times rounded to zero, with
  // Det = scale = 0.
  if (!(std::fabs(Det) > kSingularDet * scale)) return 1;
  const double G1 = (W * dM0 - Q * dM1) / Det;
  const double G2 = (P * dM1 - U * dM0) / Det;
  if (!isFiniteValue(G1) || !isFiniteValue(G2)) return 1;

  pG1->set(r1, tA, d, G1);
  pG2->set(d, tB + r1, r2, G2);
  return 0;
}

// ---- the block ----

SeqBuildBlockM0M1::SeqBuildBlockM0M1(SBBList* pSBBList) : SeqBuildBlock(pSBBList) {
  m_lStartTime = 0;
  reset();
}

SeqBuildBlockM0M1::~SeqBuildBlockM0M1() = default;

bool SeqBuildBlockM0M1::prep(MrProt*, SeqLim*, SeqExpo*) {
  static const char* const ptModule = "SeqBuildBlockM0M1::prep";
  SEQ_TRACE_ERROR("%s:: prep(...) is not supported. Use prepGradients(<Index of gradient>) to "
                  "prepare the gradients.",
                  ptModule);
  return true;
}

bool SeqBuildBlockM0M1::run(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) { return runGradients(0, false); }

void SeqBuildBlockM0M1::updateGradientPerformance(SEQ::Gradients eMode) {
  SeqBuildBlock::updateGradientPerformance(eMode);
  const double dRise = getMinRiseTime(eMode, 0);
  const double dMax = getMaxMagnitude(eMode, 0);
  for (sGRAD_PULSE_TRAP* g : {&sGrad1, &sGrad2, &sGrad3, &sGrad4}) g->setMinRiseTime(dRise);
  for (sGRAD_PULSE_TRAP* g : {&sGrad1, &sGrad2, &sGrad3, &sGrad4}) g->setMaxMagnitude(dMax);
}

void SeqBuildBlockM0M1::setM0(long lIndex, double dM0) {
  static const char* const ptModule = "SeqBuildBlockM0M1::setM0";
  if (!indexValid(lIndex)) {
    SEQ_TRACE_ERROR("%s:: lIndex out of bounds [0,%d]", ptModule, int(kEntries - 1));
    return;
  }
  // Shapes of the last calculate stay in the table and stay valid, so a new moment takes effect
  // with the next calculate.
  resetPrepared();
  m_adM0[lIndex] = dM0;
}

void SeqBuildBlockM0M1::setM1(long lIndex, double dM1, long lRefTime) {
  static const char* const ptModule = "SeqBuildBlockM0M1::setM1";
  if (!indexValid(lIndex)) {
    SEQ_TRACE_ERROR("%s:: lIndex out of bounds [0,%d]", ptModule, int(kEntries - 1));
    return;
  }
  resetPrepared();
  m_adM1[lIndex] = dM1;
  m_alM1RefTime[lIndex] = lRefTime;
}

void SeqBuildBlockM0M1::setStartTime(long lStartTime) {
  static const char* const ptModule = "SeqBuildBlockM0M1::setStartTime";
  if (lStartTime < 0) {
    SEQ_TRACE_ERROR("%s:: negative lStartTime", ptModule);
    return;
  }
  m_lStartTime = lStartTime;
}

void SeqBuildBlockM0M1::setAxis(SEQ::GradientAxis eAxis) { m_eAxis = eAxis; }

void SeqBuildBlockM0M1::reset() {
  for (long i = 0; i < kEntries; ++i) {
    m_adM0[i] = 0.0;
    m_adM1[i] = 0.0;
    m_aLobe1[i] = M0M1Lobe{};
    m_aLobe2[i] = M0M1Lobe{};
    m_abValid[i] = true;
  }
  m_lMaxDuration = 0;
}

bool SeqBuildBlockM0M1::calculate(MrProt*) {
  static const char* const ptModule = "SeqBuildBlockM0M1::calculate";
  resetPrepared();
  m_lMaxDuration = 0;
  setNLSStatus(mrfw::kInternalSuccess);
  bool bAllSolved = true;

  const auto traceFailedSolve = [&](long i, double dM1About0) {
    SEQ_TRACE_ERROR("%s: calculation of gradients failed ", ptModule);
    SEQ_TRACE_ERROR("%s: requested: M0[%d]:%f   M1[%d]:%f   really:  M1[%d]:%f\n", ptModule, int(i),
                    m_adM0[i], int(i), m_adM1[i], int(i), dM1About0);
  };
  // An entry without a solution keeps no shapes of an earlier calculate.
  const auto invalidate = [&](long k) {
    m_abValid[k] = false;
    m_aLobe1[k] = M0M1Lobe{};
    m_aLobe2[k] = M0M1Lobe{};
  };
  const auto pairChecks = [&] {
    return sGrad1.check(0.0, sGrad2.getAmplitude()) && sGrad2.check(sGrad1.getAmplitude(), 0.0);
  };

  for (long i = 0; i < kEntries; ++i) {
    const double dGmax = sGrad1.getMaxMagnitude();
    const double dRise = sGrad1.getMinRiseTime();
    // Shifts the first moment from the entry's reference time to the start of the first lobe,
    // where the solver needs it: M0 = 50 with M1 = 0 about 1000 us becomes 50000.
    const double dM1About0 = m_adM1[i] + double(m_alM1RefTime[i]) * m_adM0[i];
    invalidate(i);

    // A failed solve leaves the trapezoids with another entry's pair: the entry has no solution.
    if (fCalcM0M1_Tmin(1, m_adM0[i], dM1About0, dGmax / dEmpiricalFactor, dRise * dEmpiricalFactor,
                       &sGrad1, &sGrad2) != 0) {
      traceFailedSolve(i, dM1About0);
      bAllSolved = false;
      continue;
    }
    // Each entry derates from the first factor: a factor carried over from earlier entries would
    // make the result depend on the order of the entries and reach the fatal limit for a table
    // whose every entry has a solution.
    double f = dEmpiricalFactor;
    bool bSolved = true;
    // The factor grows by 0.01 until both trapezoids pass. Dividing the amplitude and multiplying
    // the rise time by it leaves their product, the full ramp time, unchanged while the slew rate
    // drops.
    while (!pairChecks()) {
      f += kDeratingStep;
      const int iResult = fCalcM0M1_Tmin(1, m_adM0[i], dM1About0, dGmax / f, dRise * f, &sGrad1, &sGrad2);
      if (iResult != 0) traceFailedSolve(i, dM1About0);
      // Tested before iResult, so passing 3.0 is fatal whatever the last solve returned. Solutions
      // of earlier entries remain.
      if (f > kMaxDeratingFactor) {
        SEQ_TRACE_ERROR("%s: FATAL: calculation of gradients failed. No slew_rate/amplitude conform "
                        "solution was found ",
                        ptModule);
        setNLSStatus(kStatusFailed);
        for (long k = i; k < kEntries; ++k) invalidate(k);
        return false;
      }
      if (iResult != 0) {
        bSolved = false;
        break;
      }
    }
    if (!bSolved) {
      bAllSolved = false;
      continue;
    }

    m_lMaxDuration = std::max(m_lMaxDuration, sGrad1.getDuration() + sGrad2.getTotalTime());
    m_aLobe1[i] = {sGrad1.getRampUpTime(), sGrad1.getRampDownTime(), sGrad1.getDuration(), sGrad1.getAmplitude()};
    m_aLobe2[i] = {sGrad2.getRampUpTime(), sGrad2.getRampDownTime(), sGrad2.getDuration(), sGrad2.getAmplitude()};
    m_abValid[i] = true;
  }
  // A failed entry changes the status but not the return value, so callers have to ask
  // isEntryValid.
  if (!bAllSolved) setNLSStatus(kStatusFailed);
  return true;
}

bool SeqBuildBlockM0M1::fail(const char* pszFunction, const char* pszFormat, long lIndex) {
  mrfw::traceStep(1, __FILE__, __LINE__, pszFunction, pszFormat, pszFunction, lIndex);
  setNLSStatus(kStatusFailed);
  // The trapezoids may already hold part of the new entry: that pair must not play.
  resetPrepared();
  return false;
}

bool SeqBuildBlockM0M1::prepGradients(long lIndex) {
  static const char* const ptModule = "SeqBuildBlockM0M1::prepGradients";
  if (!indexValid(lIndex)) {
    SEQ_TRACE_ERROR("%s:: lIndex of requested gradient out of bounds [0,%d]", ptModule, int(kEntries - 1));
    setNLSStatus(kStatusFailed);
    return false;
  }
  if (!m_abValid[lIndex]) {
    SEQ_TRACE_ERROR("%s:: no valid solution for gradient[%ld]", ptModule, lIndex);
    setNLSStatus(kStatusFailed);
    return false;
  }

  const M0M1Lobe& l1 = m_aLobe1[lIndex];
  const M0M1Lobe& l2 = m_aLobe2[lIndex];
  if (!sGrad1.prepAmplitude(l1.lRampUpTime, l1.lDuration, l1.lRampDownTime, l1.dAmplitude))
    return fail(ptModule, "%s:: preparation of sGrad1[%ld] failed", lIndex);
  sGrad1.setStartTime(0);
  sGrad1.setAxis(m_eAxis);
  if (!sGrad2.prepAmplitude(l2.lRampUpTime, l2.lDuration, l2.lRampDownTime, l2.dAmplitude))
    return fail(ptModule, "%s:: preparation of sGrad2[%ld] failed", lIndex);
  sGrad2.setStartTime(sGrad1.getDuration());
  sGrad2.setAxis(m_eAxis);
  if (!sGrad1.check(0.0, sGrad2.getAmplitude())) return fail(ptModule, "%s:: check of sGrad1[%ld] failed", lIndex);
  if (!sGrad2.check(sGrad1.getAmplitude(), 0.0)) return fail(ptModule, "%s:: check of sGrad2[%ld] failed", lIndex);

  // Mirroring swaps the lobes and their ramps. The duration counts ramp-up plus flat top, so the
  // old ramp-up is taken out and the old ramp-down put in: 200 up, 200 duration, 100 down becomes
  // 100 up, 200 - 200 + 100 = 100 duration, 200 down.
  if (!sGrad3.prepAmplitude(l2.lRampDownTime, l2.lDuration - l2.lRampUpTime + l2.lRampDownTime, l2.lRampUpTime,
                            l2.dAmplitude))
    return fail(ptModule, "%s:: preparation of sGrad3[%ld] failed", lIndex);
  sGrad3.setStartTime(0);
  sGrad3.setAxis(m_eAxis);
  if (!sGrad4.prepAmplitude(l1.lRampDownTime, l1.lDuration - l1.lRampUpTime + l1.lRampDownTime, l1.lRampUpTime,
                            l1.dAmplitude))
    return fail(ptModule, "%s:: preparation of sGrad4[%ld] failed", lIndex);
  sGrad4.setStartTime(sGrad3.getDuration());
  sGrad4.setAxis(m_eAxis);
  if (!sGrad3.check(0.0, sGrad4.getAmplitude())) return fail(ptModule, "%s:: check of sGrad3[%ld] failed", lIndex);
  if (!sGrad4.check(sGrad3.getAmplitude(), 0.0)) return fail(ptModule, "%s:: check of sGrad4[%ld] failed", lIndex);

  setDurationPerRequest(sGrad1.getDuration() + sGrad2.getTotalTime());
  setNLSStatus(mrfw::kInternalSuccess);
  setPrepared();
  return true;
}

bool SeqBuildBlockM0M1::runGradients(long lTime, bool bReversed) {
  static const char* const ptModule = "SeqBuildBlockM0M1::runGradients";
  // Playing nothing where a pair was asked for would leave the moments uncompensated.
  if (!isPrepared()) {
    SEQ_TRACE_ERROR("%s:: Gradients are not prepared anymore! Call prep first", ptModule);
    setNLSStatus(kStatusFailed);
    return false;
  }
  // Both lobes get the same offset, because the delay of the second is already in its own start
  // time from prepGradients.
  const long lOffset = lTime + m_lStartTime;
  sGRAD_PULSE_TRAP& first = bReversed ? sGrad3 : sGrad1;
  sGRAD_PULSE_TRAP& second = bReversed ? sGrad4 : sGrad2;
  if (!first.run(lOffset)) {
    SEQ_TRACE_ERROR(bReversed ? "%s:: Run of sGrad3 failed" : "%s:: Run of sGrad1 failed", ptModule);
    setNLSStatus(kStatusFailed);
    return false;
  }
  if (!second.run(lOffset)) {
    SEQ_TRACE_ERROR(bReversed ? "%s:: Run of sGrad4 failed" : "%s:: Run of sGrad2 failed", ptModule);
    setNLSStatus(kStatusFailed);
    return false;
  }
  return true;
}

long SeqBuildBlockM0M1::getTotalTime() const { return isPrepared() ? m_lDurationPerRequest_us : 0; }

double SeqBuildBlockM0M1::getMomentumTOT() const { return sGrad1.getMomentumTOT() + sGrad2.getMomentumTOT(); }

double SeqBuildBlockM0M1::getFirstMomentum(long lTime) const {
  // sGrad2 starts at the duration of sGrad1: its own reference time is shifted by that.
  return sGrad1.getFirstMomentum(double(lTime)) + sGrad2.getFirstMomentum(double(lTime - sGrad1.getDuration()));
}

double SeqBuildBlockM0M1::getMaxwellIntegral() const {
  return isPrepared() ? sGrad1.getMaxwellIntegral() + sGrad2.getMaxwellIntegral() : 0.0;
}

double SeqBuildBlockM0M1::getFirstMomentum(long, long, long) const {
  static const char* const ptModule = "SeqBuildBlockM0M1::getFirstMomentum";
  SEQ_TRACE_ERROR("%s:: !!!!!!!!!!!!!!!!!!!!!!!!!!!!!!! Not yet implemented!!!!!!!!!!!!!!!!!!!!!!!!!!!!",
                  ptModule);
  return 0.0;
}

bool SeqBuildBlockM0M1::isEntryValid(long lIndex) const { return indexValid(lIndex) && m_abValid[lIndex]; }

const M0M1Lobe& SeqBuildBlockM0M1::getLobe1(long lIndex) const {
  return m_aLobe1[indexValid(lIndex) ? lIndex : 0];
}

const M0M1Lobe& SeqBuildBlockM0M1::getLobe2(long lIndex) const {
  return m_aLobe2[indexValid(lIndex) ? lIndex : 0];
}
