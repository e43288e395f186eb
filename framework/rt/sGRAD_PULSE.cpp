/*
 * Works out trapezoid gradients, their ramps, flat top and amplitude, from a wanted moment, time
 * or readout, and integrates them. The prep methods share a path: find the timing, store it with
 * set, run prepTest and keep its code through result. The encoding tables only turn a line or
 * partition number into a moment and then use the same solvers. A duration here is ramp-up plus
 * flat top, while the total time adds the ramp-down. Slew against neighbouring gradients is tested
 * by check, not by prepTest.
 */
#include "rt/sGRAD_PULSE.h"

#include "common/Raster.h"
#include "config/GPAProxy.h"
#include "config/System.h"
#include "rt/mrfw/Codes.h"
#include "rt/mrfw/Recorder.h"
#include "rt/mrfw/ProtPhysics.h"
#include "rt/mrfw/Waveform.h"
#include "sequtil/GSL.h"
#include "trace/SeqTrace.h"

#include <algorithm>
#include <cmath>

using namespace mrfw::rt;

namespace {

constexpr double kZeroMoment = 1e-6;      // |M| at or below: no gradient
constexpr double kRelAmplitude = 1e-9;    // relative tolerance of the amplitude test
// Absorbs floating-point rounding when a ramp is exactly as long as the slew limit asks.
constexpr double kSlewTolerance_us = 1e-6;

bool isFinite(double v) { return std::isfinite(v); }

// The relative margin lets an amplitude computed to equal the maximum pass despite rounding: a
// maximum of 40 accepts up to 40.00000004.
bool aboveMax(double a, double maxMag) { return std::fabs(a) > maxMag * (1.0 + kRelAmplitude); }

} // namespace

sGRAD_PULSE::sGRAD_PULSE() {
  const auto& mode = mrfw::cfg::system().gradMode(SEQ::GRAD_NORMAL);
  m_dMaxMagnitude = mode.maxAmpl;
  m_dMinRiseTime = mode.minRise;
}

sGRAD_PULSE::sGRAD_PULSE(const char* pszIdent) : sGRAD_PULSE() { setIdent(pszIdent); }

void sGRAD_PULSE::setRampUpTime(long u) {
  // Read before m_lRampUp changes, because the duration depends on it. The duration stays and the
  // flat top gives way: ramp 200 and flat top 1000 become 300 and 900. A ramp longer than the
  // duration leaves a negative flat top, which prepTest reports as kGradTime.
  const long duration = getDuration();
  m_lRampUp = u;
  m_lFlatTop = duration - u;
}

void sGRAD_PULSE::setRampTimes(long t) {
  setRampUpTime(t);
  m_lRampDown = t;
}

void sGRAD_PULSE::set(long u, long lDuration, long d, double a) {
  m_lRampUp = u;
  // lDuration includes the ramp-up: set(200, 1200, 200, a) has a flat top of 1000 and lasts 1400
  // in total.
  m_lFlatTop = lDuration - u;
  m_lRampDown = d;
  m_dAmplitude = a;
}

namespace {
// The shape starts at 0, so times given to the integrals count from the start of the pulse; parts
// of a window outside the pulse add nothing.
Trapezoid shape(const sGRAD_PULSE& g) {
  return Trapezoid{0.0, double(g.getRampUpTime()), double(g.getFlatTopTime()),
                   double(g.getRampDownTime()), g.getAmplitude()};
}
} // namespace

double sGRAD_PULSE::getMomentumTOT() const {
  // Each ramp counts half: 200/1000/200 us at 10 mT/m gives 10 x 1200 = 12000.
  return m_dAmplitude * (0.5 * m_lRampUp + m_lFlatTop + 0.5 * m_lRampDown);
}
double sGRAD_PULSE::getMomentum(long t1, long t2) const { return getMomentum(double(t1), double(t2)); }
double sGRAD_PULSE::getMomentum(double t1, double t2) const { return shape(*this).moment(t1, t2); }
double sGRAD_PULSE::getFirstMomentum(double tRef) const {
  return shape(*this).firstMoment(0.0, double(getTotalTime()), tRef);
}
double sGRAD_PULSE::getFirstMomentum(double t1, double t2, double tRef) const {
  return shape(*this).firstMoment(t1, t2, tRef);
}
double sGRAD_PULSE::getMaxwellIntegral() const { return getMaxwellIntegral(0.0, double(getTotalTime())); }
double sGRAD_PULSE::getMaxwellIntegral(double t1, double t2) const {
  return shape(*this).integrate(t1, t2).m2;
}

bool sGRAD_PULSE::result(NLS_STATUS code) {
  m_NLSStatus = code;
  return !mrfw::isFailure(code);
}

NLS_STATUS sGRAD_PULSE::prepTest() const {
  // Comes first because comparisons with NaN are false, so the tests below would let it through.
  if (!isFinite(m_dAmplitude) || !isFinite(m_dMaxMagnitude) || m_dMaxMagnitude < 0.0) return kInvalidNumber;
  if (m_lRampUp < 0 || m_lFlatTop < 0 || m_lRampDown < 0) return kGradTime;
  if (!mrfw::onRaster(m_lRampUp) || !mrfw::onRaster(m_lFlatTop) || !mrfw::onRaster(m_lRampDown))
    return kGradRaster;
  if (aboveMax(m_dAmplitude, m_dMaxMagnitude)) return kGradAmplitude;
  return kOk;
}

// m_dMinRiseTime is in us per mT/m, and the neighbours' amplitudes are where the ramps start and
// end. From 0 to 20 mT/m at a rise time of 10 needs 200 us; between equal amplitudes a ramp of
// zero length passes.
NLS_STATUS sGRAD_PULSE::slewTest(double dPrev, double dNext) const {
  if (!isFinite(m_dMinRiseTime) || m_dMinRiseTime < 0.0 || !isFinite(dPrev) || !isFinite(dNext))
    return kInvalidNumber;
  if (m_lRampUp + kSlewTolerance_us < std::fabs(m_dAmplitude - dPrev) * m_dMinRiseTime) return kGradSlew;
  if (m_lRampDown + kSlewTolerance_us < std::fabs(dNext - m_dAmplitude) * m_dMinRiseTime) return kGradSlew;
  return kOk;
}

bool sGRAD_PULSE::prepSymmetricTOTShortestTime(double dMoment) {
  const double A = m_dMaxMagnitude, r = m_dMinRiseTime;
  if (!isFinite(dMoment) || !isFinite(A) || !isFinite(r) || A <= 0.0 || r <= 0.0) return result(kInvalidNumber);
  const double m = std::fabs(dMoment);
  // A moment this small becomes an empty pulse with all times zero, which counts as success.
  if (m <= kZeroMoment) {
    set(0, 0, 0, 0.0);
    return result(kOk);
  }
  // Shortest raster total time T = 2u + f, then the shortest raster ramp u for it: the amplitude
  // a = M / (T - u) must keep |a| <= A and the slew u >= |a| r, i.e. u (T - u) >= |M| r.
  // No raster trapezoid is shorter than the continuous optimum Tc (a triangle up to |M| = A^2 r,
  // else the full-scale ramps A r around a plateau at A), and rounding the optimum's ramp and plateau
  // up gives one within Tc + 3 raster steps: the search covers that range and no more.
  const long step = mrfw::kGradRaster_us;
  const double mr = m * r;
  // With A = 20 and r = 10 the switch is at |M| = 4000. |M| = 1000 gives a triangle of 200 us; |M|
  // = 8000 gives 400 + 200 = 600 us, two ramps of 200 around a plateau of 200.
  const double Tc = m <= A * A * r ? 2.0 * std::sqrt(mr) : m / A + A * r;
  // Written as a negated test so that NaN is refused too, before Tc is turned into a long.
  if (!(Tc <= double(kMaxGradTime_us))) return result(kGradMoment);
  // Two steps at least, one for each ramp.
  const long first = std::max(2 * step, mrfw::D10(Tc));
  const long last = mrfw::R10(Tc) + 4 * step;
  for (long T = first; T <= last; T += step) {
    // Discriminant of u (T - u) = |M| r; when negative, no ramp within T is slow enough. The
    // smaller root is the shortest ramp: T = 200 with |M| r = 10000 gives 0, hence u = 100.
    const double disc = double(T) * T - 4.0 * mr;
    if (disc < 0.0) continue;
    long u = std::max(step, mrfw::R10(0.5 * (double(T) - std::sqrt(disc))));
    // Guards the rounding of sqrt; u (T - u) grows only up to u = T / 2.
    while (2 * u <= T && double(u) * double(T - u) + 1e-6 < mr) u += step;
    // A longer T lowers both the ramp needed and the amplitude, so the search goes on instead of
    // failing.
    if (2 * u > T || aboveMax(m / double(T - u), A)) continue;
    set(u, T - u, u, dMoment / double(T - u));
    return result(prepTest());
  }
  return result(kGradMoment);
}

bool sGRAD_PULSE::prepSymmetricTOTExactMomentum(double dMoment, long lTotalTime) {
  return prepSymmetricTOTExactMomentum(dMoment, lTotalTime, 0.0);
}

bool sGRAD_PULSE::prepSymmetricTOTExactMomentum(double dMoment, long lTotalTime, double dMinAmplitude) {
  const double A = m_dMaxMagnitude, r = m_dMinRiseTime;
  if (!isFinite(dMoment) || !isFinite(dMinAmplitude) || !isFinite(A) || !isFinite(r) || A <= 0.0 || r <= 0.0)
    return result(kInvalidNumber);
  if (lTotalTime < 0) return result(kGradTime);
  if (!mrfw::onRaster(lTotalTime)) return result(kGradRaster);
  if (lTotalTime == 0) return result(kGradMoment);
  // The shortest raster ramp t <= T / 2 with a = M / (T - t): |a| grows with t, and so does the
  // slew margin t - |a| r while t <= T / 2; a ramp fits from the larger of the slew bound
  // t (T - t) >= |M| r and the amplitude bound T - |M| / dMinAmplitude on, until |a| exceeds A.
  // The search starts one step below those bounds and passes them by at most a few steps.
  const double T = double(lTotalTime), m = std::fabs(dMoment);
  // When the moment is too large for the slew limit, the clamp puts the bound at T / 2 and the
  // tests in the loop refuse it. T = 1000, |M| = 8000 and r = 10 give 87.7, so on a 10 us raster
  // the ramp becomes 90 with an amplitude of 8.79.
  double lower = 0.5 * (T - std::sqrt(std::max(0.0, T * T - 4.0 * m * r)));
  // Longer ramps raise the amplitude at a fixed moment. In the same case a minimum of 10 mT/m
  // moves the bound to 1000 - 800 = 200, where the amplitude is exactly 10.
  if (dMinAmplitude > 0.0) lower = std::max(lower, T - m / dMinAmplitude);
  const long step = mrfw::kGradRaster_us;
  const long start = std::max(0L, mrfw::D10(std::min(lower, 0.5 * T)) - step);
  for (long t = start; t <= lTotalTime / 2 && t <= start + 6 * step; t += step) {
    const double a = dMoment / double(lTotalTime - t);
    // Later ramps only raise |a|, so no further candidate can fit.
    if (aboveMax(a, A)) break;
    if (t + kSlewTolerance_us < std::fabs(a) * r) continue;
    if (std::fabs(a) < dMinAmplitude) continue;
    set(t, lTotalTime - t, t, a);
    return result(prepTest());
  }
  return result(kGradMoment);
}

bool sGRAD_PULSE::prepSymmetricTOTMaxMomentum(long lTotalTime, double dFactor) {
  const double A = m_dMaxMagnitude, r = m_dMinRiseTime;
  if (!isFinite(dFactor) || !isFinite(A) || !isFinite(r) || A <= 0.0 || r <= 0.0) return result(kInvalidNumber);
  if (!mrfw::onRaster(lTotalTime)) return result(kGradRaster);
  const double exactRamp = std::fabs(dFactor) * A * r;
  // Also refuses a negative total time, since exactRamp is never below zero. T = 1000, factor 0.5,
  // A = 20 and r = 10 give ramps of 100 and an amplitude of 10.
  if (!(2.0 * exactRamp <= double(lTotalTime))) return result(kGradMoment);
  const long ramp = mrfw::R10(exactRamp);
  // Rounding the ramp up can overshoot the time: an exact ramp of 104 fits in 210, but two of 110
  // do not.
  if (lTotalTime - 2 * ramp < 0) return result(kGradMoment);
  set(ramp, lTotalTime - ramp, ramp, dFactor * A);
  return result(prepTest());
}

bool sGRAD_PULSE::prepMomentumTOT(double dMoment) {
  if (!isFinite(dMoment)) return result(kInvalidNumber);
  // The timing stays as it is and only the amplitude is solved, the inverse of getMomentumTOT.
  // Without any effective duration only a zero moment can be met.
  const double denominator = 0.5 * m_lRampUp + m_lFlatTop + 0.5 * m_lRampDown;
  if (denominator == 0.0) {
    if (std::fabs(dMoment) > kZeroMoment) return result(kGradMoment);
    m_dAmplitude = 0.0;
    return result(prepTest());
  }
  m_dAmplitude = dMoment / denominator;
  return result(prepTest());
}

bool sGRAD_PULSE::prepAmplitude(double a) {
  // Stored before the test, so a refused amplitude stays in the object.
  m_dAmplitude = a;
  return result(prepTest());
}

bool sGRAD_PULSE::prepAmplitude(long u, long lDuration, long d, double a) {
  set(u, lDuration, d, a);
  return result(prepTest());
}

bool sGRAD_PULSE::prep() { return result(prepTest()); }

// Assumes no neighbours: both ramps start or end at zero amplitude.
bool sGRAD_PULSE::check() { return check(0.0, 0.0); }

bool sGRAD_PULSE::check(double dPreviousAmplitude, double dNextAmplitude) {
  // The qualified name picks the base test, so here a readout gradient too needs each ramp and the
  // flat top on the raster.
  const NLS_STATUS base = sGRAD_PULSE::prepTest();
  if (mrfw::isFailure(base)) return result(base);
  return result(slewTest(dPreviousAmplitude, dNextAmplitude));
}

int sGRAD_PULSE::mrfw_axisSlot() const {
  switch (m_lAxis) {
  case SEQ::AXIS_PHASE: return 0;
  case SEQ::AXIS_READOUT: return 1;
  case SEQ::AXIS_SLICE: return 2;
  default: return -1;
  }
}

NLS_STATUS sGRAD_PULSE::mrfw_fill(EventRecord& rec) const {
  // Filled before the checks, so a failing event still records its values. The limits go along
  // with it, but raster and amplitude are not judged here.
  rec.grad = GradValues{int32_t(m_lRampUp), int32_t(m_lFlatTop), int32_t(m_lRampDown), 0, m_dAmplitude,
                        m_dMaxMagnitude, m_dMinRiseTime};
  if (!isFinite(m_dAmplitude)) return kInvalidNumber;
  if (m_lRampUp < 0 || m_lFlatTop < 0 || m_lRampDown < 0) return kGradTime;
  return kOk;
}

// ---- readout gradient ----

sGRAD_PULSE_RO::sGRAD_PULSE_RO() { m_lAxis = SEQ::AXIS_READOUT; }
sGRAD_PULSE_RO::sGRAD_PULSE_RO(const char* pszIdent) : sGRAD_PULSE_RO() { setIdent(pszIdent); }

NLS_STATUS sGRAD_PULSE_RO::prepTest() const {
  if (!isFinite(m_dAmplitude) || !isFinite(m_dMaxMagnitude) || m_dMaxMagnitude < 0.0) return kInvalidNumber;
  if (m_lRampUp < 0 || m_lFlatTop < 0 || m_lRampDown < 0) return kGradTime;
  // Only ramp-up plus flat top has to be on the raster: 195 + 1005 passes on a 10 us raster,
  // though neither part would alone.
  if (!mrfw::onRaster(getDuration())) return kGradRaster;
  if (aboveMax(m_dAmplitude, m_dMaxMagnitude)) return kGradAmplitude;
  return kOk;
}

bool sGRAD_PULSE_RO::prepRO(MrProt* pMrProt, double dDwell_us) {
  if (pMrProt == nullptr || !isFinite(dDwell_us) || dDwell_us <= 0.0) return result(kInvalidNumber);
  const double g = larmorConst(*pMrProt);
  const double os = mrfw::cfg::system().readoutOSFactor;
  const double fov = pMrProt->sliceSeries().front().readoutFOV();
  if (g == 0.0 || !(os > 0.0) || !(fov > 0.0)) return result(kInvalidNumber);
  // The FOV must span the bandwidth 1 / (os x dwell); 1e12 joins the scales of mT, mm and us. With
  // g = 42.576e6, os = 2, a FOV of 300 and a dwell of 5 the amplitude is about 7.83 mT/m.
  const double a = 1e12 / (g * os * fov * dDwell_us);
  const double columns = double(pMrProt->kSpace().baseResolution()) * os;
  if (!isFinite(a) || !isFinite(m_dMinRiseTime)) return result(kInvalidNumber);
  if (aboveMax(a, m_dMaxMagnitude)) return result(kGradAmplitude);
  // Bounds the time before it is converted to long; the negated form also refuses NaN.
  if (!(columns >= 0.0 && columns * dDwell_us <= double(kMaxGradTime_us))) return result(kGradTime);
  // Rounded up so the flat top covers all columns: 256 x 2 columns at 5 us need 2560 us.
  const long flat = mrfw::R10(columns * dDwell_us);
  const long ramp = mrfw::R10(std::fabs(a) * m_dMinRiseTime);
  set(ramp, ramp + flat, ramp, a);
  return result(prepTest());
}

// ---- encoding tables ----

double EncodingTable::tableMoment(MrProt* pMrProt, long k) const {
  // With phase encoding switched off the table step vanishes and only the added moment is played.
  if (!GPAProxy::isPhaseEncodingEnabled()) return m_dAddMoment;
  const double step = double(k) * deltaMoment(pMrProt);
  // Direction flips the sign of the step, not of the added moment: k = -5, a step of 100 and an
  // added 50 give -450 ascending and 550 descending.
  return m_lDirection == SEQ::DIR_DESCENDING ? m_dAddMoment - step : m_dAddMoment + step;
}

bool EncodingTable::tablePrep(long u, long lDuration, long d, MrProt* pMrProt, long lDir, double dAddM,
                              long k) {
  // Direction and added moment must be stored first, as tableMoment reads them; they also stay for
  // later calls that pass only a line or partition.
  m_lDirection = lDir;
  m_dAddMoment = dAddM;
  set(u, lDuration, d, 0.0);
  return prepMomentumTOT(tableMoment(pMrProt, k));
}

bool EncodingTable::tableShortest(MrProt* pMrProt, long k) {
  return prepSymmetricTOTShortestTime(tableMoment(pMrProt, k));
}

bool EncodingTable::tableAvailable(MrProt* pMrProt, long k, long lTime) {
  return tableAvailableMinAmplitude(pMrProt, k, lTime, m_dMinMagnitude);
}

// The table classes share the EncodingTable logic and differ in the moment step and the axis.
double sGRAD_PULSE_PE::deltaMoment(MrProt* pMrProt) const { return fGSLGetPEDeltaMoment(pMrProt); }
double sGRAD_PULSE_3D::deltaMoment(MrProt* pMrProt) const { return fGSLGet3DDeltaMoment(pMrProt); }

sGRAD_PULSE_PE::sGRAD_PULSE_PE() { m_lAxis = SEQ::AXIS_PHASE; }
sGRAD_PULSE_PE::sGRAD_PULSE_PE(const char* pszIdent) : sGRAD_PULSE_PE() { setIdent(pszIdent); }

bool sGRAD_PULSE_PE::prepPE(long u, long lDuration, long d, MrProt* pMrProt, long lDir, double dAddMoment,
                            long line) {
  return tablePrep(u, lDuration, d, pMrProt, lDir, dAddMoment, line);
}
// Keeps the current timing, direction and added moment, so stepping through lines changes only the
// amplitude.
bool sGRAD_PULSE_PE::prepPE(MrProt* pMrProt, long line) { return prepMomentumTOT(tableMoment(pMrProt, line)); }
// Unlike prepPE this replaces the ramps and flat top, so the timing may differ from line to line.
bool sGRAD_PULSE_PE::prepPEShortestTime(MrProt* pMrProt, long line) { return tableShortest(pMrProt, line); }
bool sGRAD_PULSE_PE::prepPEShortestTime(MrProt* pMrProt, long lDir, double dAddMoment, long line) {
  m_lDirection = lDir;
  m_dAddMoment = dAddMoment;
  return tableShortest(pMrProt, line);
}
bool sGRAD_PULSE_PE::prepPEUseAvailableTime(MrProt* pMrProt, long line, long lTotalTime) {
  return tableAvailable(pMrProt, line, lTotalTime);
}

sGRAD_PULSE_3D::sGRAD_PULSE_3D() { m_lAxis = SEQ::AXIS_SLICE; }
sGRAD_PULSE_3D::sGRAD_PULSE_3D(const char* pszIdent) : sGRAD_PULSE_3D() { setIdent(pszIdent); }

bool sGRAD_PULSE_3D::prep3D(long u, long lDuration, long d, MrProt* pMrProt, long lDir, double dAddMoment,
                            long partition) {
  return tablePrep(u, lDuration, d, pMrProt, lDir, dAddMoment, partition);
}
bool sGRAD_PULSE_3D::prep3D(MrProt* pMrProt, long partition) {
  return prepMomentumTOT(tableMoment(pMrProt, partition));
}
bool sGRAD_PULSE_3D::prep3DShortestTime(MrProt* pMrProt, long partition) {
  return tableShortest(pMrProt, partition);
}
// Overwrites the stored direction and added moment, which the shorter overload goes on using.
bool sGRAD_PULSE_3D::prep3DShortestTime(MrProt* pMrProt, long lDir, double dAddMoment, long partition) {
  m_lDirection = lDir;
  m_dAddMoment = dAddMoment;
  return tableShortest(pMrProt, partition);
}
bool sGRAD_PULSE_3D::prep3DUseAvailableTime(MrProt* pMrProt, long partition, long lTotalTime) {
  return tableAvailable(pMrProt, partition, lTotalTime);
}

void printData(const sGRAD_PULSE& rGrad, const char* pszName, long lFlag) {
  // A null name is replaced by an empty string, because passing null for %s is undefined.
  mrfw::traceStep(1, __FILE__, __LINE__, pszName != nullptr ? pszName : "",
                  "%s: %s axis=%ld u=%ld f=%ld d=%ld a=%.6f max=%.6f rise=%.6f M=%.6f flag=%ld\n",
                  pszName != nullptr ? pszName : "", rGrad.getIdent(), rGrad.getAxis(), rGrad.getRampUpTime(),
                  rGrad.getFlatTopTime(), rGrad.getRampDownTime(), rGrad.getAmplitude(), rGrad.getMaxMagnitude(),
                  rGrad.getMinRiseTime(), rGrad.getMomentumTOT(), lFlag);
}

void printData(const sGRAD_PULSE* pGrad, const char* pszName, long lFlag) {
  if (pGrad != nullptr) printData(*pGrad, pszName, lFlag);
}
