/*
 * Turns a pulse's flip angle, duration and sampled envelope into transmitter voltage, energy and
 * an event record. Preparation checks the parameters, takes the Larmor constant and reference
 * amplitude from the protocol and reduces the envelope to two normalised integrals, of amplitude
 * and of power. The voltage, energy and flip-angle getters compute from these stored values, so
 * they need a preparation first. The pulse classes differ in their envelope samples and in which
 * integrals they replace by given ones. The sums of sinc shapes and the list of substituted
 * external families are static and shared between pulses.
 */
#include "rt/sRF_PULSE.h"

#include "common/Context.h"
#include "config/System.h"
#include "protocol/MrProt.h"
#include "rt/mrfw/Codes.h"
#include "rt/mrfw/ProtPhysics.h"
#include "rt/mrfw/Recorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Built at first use, so it does not depend on the order in which static objects are initialised.
std::vector<std::string>& substitutions() {
  static std::vector<std::string> list;
  return list;
}
const bool registered = mrfw::registerReset("rt.rfpulse", [] { substitutions().clear(); });

// Hamming-windowed sinc of `bwt` zero crossings, centred on the asymmetry point, at sample i of n.
double hammingSinc(long i, long n, double bwt, double asym) {
  // Samples sit at the centres of their intervals: n = 4 with asymmetry 0.5 gives x = -0.375,
  // -0.125, 0.125, 0.375.
  const double x = (double(i) + 0.5) / double(n) - asym;
  // The longer side sets the window's width, so the cosine's argument stays within pi and the
  // window falls to 0.08 at the far end only; the shorter side is cut off earlier, at a higher
  // value.
  const double h = std::max(asym, 1.0 - asym);
  const double arg = kPi * bwt * x;
  const double sinc = std::fabs(arg) < 1e-12 ? 1.0 : std::sin(arg) / arg;
  const double window = 0.54 + 0.46 * std::cos(kPi * x / (h > 0.0 ? h : 1.0));
  return sinc * window;
}

// Sums over a pulse's samples: of the shape, of its squared magnitude, and its peak magnitude.
struct ShapeSums {
  double sum = 0.0, power = 0.0, peak = 0.0;
};

// The sums of a Hamming sinc of n samples, bandwidth-time product and asymmetry (ramped by the
// relative tilt k, 0 for none), computed by `compute` the first time and kept (by the exact
// values; the shapes a protocol prepares are few).
template <typename F> ShapeSums sincSums(long n, double bwt, double asym, double k, F&& compute) {
  struct Entry {
    long n;
    double bwt, asym, k;
    ShapeSums sums;
  };
  // Each callable type instantiates its own template and so its own cache; plain and ramped sums
  // never share entries.
  static std::vector<Entry> cache;
  // Compares bit patterns: no tolerance, and a NaN matches an identical NaN instead of adding an
  // entry on each call.
  auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  for (const Entry& e : cache)
    if (e.n == n && same(e.bwt, bwt) && same(e.asym, asym) && same(e.k, k)) return e.sums;
  const ShapeSums sums = compute();
  // Bounds the cache at 256 entries by dropping the oldest.
  if (cache.size() >= 256) cache.erase(cache.begin());
  cache.push_back(Entry{n, bwt, asym, k, sums});
  return sums;
}

} // namespace

const std::vector<std::string>& mrfw::rt::externalSubstitutions() {
  (void)registered;
  return substitutions();
}

bool rfPulseSampleMemory::allocateMemory(long lSamples) {
  if (lSamples <= 0 || lSamples > kMaxSamples) return false;
  m_Samples.assign(static_cast<size_t>(lSamples), sSample{});
  return true;
}

// Null with count 0 is the regular way to remove the array; other empty input removes it too but
// returns false.
bool sRF_PULSE::setFlipAngleArray(const double* pdFlipAngles, long lCount) {
  if (pdFlipAngles == nullptr || lCount <= 0) {
    m_adFlipAngles.clear();
    return pdFlipAngles == nullptr && lCount == 0;
  }
  m_adFlipAngles.assign(pdFlipAngles, pdFlipAngles + lCount);
  // Keeps the run index inside a shorter new array: index 5 with 3 angles becomes 0.
  if (m_lRunIndex >= lCount) m_lRunIndex = 0;
  return true;
}

// Without an array any non-negative index is accepted; setFlipAngleArray resets it if it does not
// fit the array set later.
bool sRF_PULSE::setRunIndex(long lIndex) {
  if (lIndex < 0 || (!m_adFlipAngles.empty() && lIndex >= getNmbrOfVarFlipAngles())) return false;
  m_lRunIndex = lIndex;
  return true;
}

double sRF_PULSE::getMaxFlipAngle() const {
  double flip = std::fabs(m_dFlipAngle);
  if (!m_adFlipAngles.empty()) {
    flip = 0.0;
    for (double f : m_adFlipAngles) flip = std::max(flip, std::fabs(f));
  }
  return flip;
}

double sRF_PULSE::shapeSample(long i) const { return hammingSinc(i, m_lSamples, m_dBWT, m_dAsymmetry); }

// The integrals are the mean sample over the peak and the mean square over the squared peak:
// samples 1 and 0.5 give 0.75 and 0.625. A shape without positive net area fails, because
// voltageFor divides by the amplitude integral.
bool sRF_PULSE::computeShape() {
  if (m_lSamples <= 0) return false;
  // The forms whose shape is the Hamming sinc of their samples, bandwidth-time product and
  // asymmetry keep its sums by those (a pulse prepares the same shape again and again).
  const bool sinc = typeid(*this) == typeid(sRF_PULSE) || typeid(*this) == typeid(sRF_PULSE_SINC) ||
                    typeid(*this) == typeid(sRF_PULSE_EXT);
  auto plain = [&] {
    ShapeSums r;
    for (long i = 0; i < m_lSamples; ++i) {
      const double s = shapeSample(i);
      r.sum += s;
      r.power += s * s;
      r.peak = std::max(r.peak, std::fabs(s));
    }
    return r;
  };
  // The exact dynamic type decides, so a further derived class, whose shapeSample may differ, is
  // summed afresh each time.
  const ShapeSums sums = sinc ? sincSums(m_lSamples, m_dBWT, m_dAsymmetry, 0.0, plain) : plain();
  const double sum = sums.sum, power = sums.power, peak = sums.peak;
  if (!(peak > 0.0)) return false;
  m_dAmplInt = sum / (double(m_lSamples) * peak);
  m_dPowerInt = power / (double(m_lSamples) * peak * peak);
  return m_dAmplInt > 0.0;
}

bool sRF_PULSE::prepCommon(MrProt* pMrProt) {
  // Cleared first, so that every early return leaves the pulse unprepared.
  m_bPrepared = false;
  const auto& rf = mrfw::cfg::system().rf;
  m_dTxMax = rf.txMax_V;
  m_dLoad = rf.load_Ohm;
  const bool valid = pMrProt != nullptr && m_lDuration > 0 && m_lSamples > 0 && std::isfinite(m_dFlipAngle) &&
                     m_dFlipAngle >= 0.0 && m_dAsymmetry >= 0.0 && m_dAsymmetry <= 1.0 && m_dThickness >= 0.0 &&
                     std::isfinite(m_dBWT) && m_dBWT > 0.0;
  if (!valid) {
    m_NLSStatus = mrfw::rt::kRFInvalid;
    return false;
  }
  m_dLarmor = mrfw::rt::larmorConst(*pMrProt);
  m_dRefAmpl = mrfw::rt::referenceAmplitude(*pMrProt);
  if (m_dLarmor == 0.0 || !computeShape()) {
    m_NLSStatus = mrfw::rt::kRFInvalid;
    return false;
  }
  m_bPrepared = true;
  // Too high a voltage still counts as prepared and returns true; only the status tells, so
  // callers must look at both. The relative margin of 1e-9 absorbs rounding at the limit.
  m_NLSStatus = getMaxTraV() > m_dTxMax * (1.0 + 1e-9) ? mrfw::rt::kRFVoltage : mrfw::rt::kOk;
  return true;
}

bool sRF_PULSE::prep(MrProt* pMrProt, SeqExpo*) { return prepCommon(pMrProt); }

// Bandwidth over Larmor constant and thickness, or 0 for a pulse without thickness. With the
// constant in Hz/T the result is in mT/m: a product of 2 over 2000 us is 1000 Hz, which for 5 mm
// and 42.58e6 Hz/T needs about 4.7 mT/m.
double sRF_PULSE::getGSAmplitude() const {
  if (m_lDuration <= 0 || m_dThickness <= 0.0 || m_dLarmor == 0.0) return 0.0;
  const double df = m_dBWT / (double(m_lDuration) * 1e-6);
  return df / (m_dLarmor * m_dThickness * 1e-3) * 1e3;
}

// The reference amplitude is the voltage at which a constant envelope of 1000 us gives 180
// degrees. For 90 degrees in 2000 us with an amplitude integral of 0.5 the factors are 0.5 x 0.5 /
// 0.5, half the reference. The result is not limited to the maximum voltage; callers do that.
double sRF_PULSE::voltageFor(double dFlip) const {
  if (m_lDuration <= 0 || !(m_dAmplInt > 0.0)) return 0.0;
  return m_dRefAmpl * (dFlip / 180.0) * (1000.0 / double(m_lDuration)) / m_dAmplInt;
}

double sRF_PULSE::nominalFlip() const {
  if (m_adFlipAngles.empty()) return m_dFlipAngle;
  return m_adFlipAngles[static_cast<size_t>(std::clamp<long>(m_lRunIndex, 0, getNmbrOfVarFlipAngles() - 1))];
}

// Takes the single flip angle, not the run's array entry.
double sRF_PULSE::getTransmitterVoltage() const { return voltageFor(m_dFlipAngle); }

// Starts from the single flip angle even when an array is set, unlike getMaxFlipAngle; prepCommon
// tests this value against the maximum.
double sRF_PULSE::getMaxTraV() const {
  double flip = m_dFlipAngle;
  for (double f : m_adFlipAngles) flip = std::max(flip, std::fabs(f));
  return voltageFor(flip);
}

// Magnitude integral and energy follow the flip angle selected for the run (the run index's entry
// of a flip-angle array), as the pulse plays.
double sRF_PULSE::getMagnitudeIntegralVs() const {
  return std::min(voltageFor(std::fabs(nominalFlip())), m_dTxMax) * m_dAmplInt * double(m_lDuration) * 1e-6;
}

double sRF_PULSE::getPulseEnergyWs() const {
  const double u = std::min(voltageFor(std::fabs(nominalFlip())), m_dTxMax);
  // U^2 / R scaled by the power integral: 100 V into 50 Ohm with an integral of 0.3 over 2000 us
  // gives 0.12 Ws.
  return m_dLoad > 0.0 ? u * u * m_dPowerInt * double(m_lDuration) * 1e-6 / m_dLoad : 0.0;
}

namespace {
// The flip angle is proportional to the voltage: 90 degrees needing 500 V at a maximum of 400 V
// becomes 72 degrees.
double clipped(double flip, double u, double txMax) { return u > txMax && u > 0.0 ? flip * txMax / u : flip; }
} // namespace

double sRF_PULSE::getActualFlipAngle() const {
  const double flip = nominalFlip();
  return clipped(flip, voltageFor(std::fabs(flip)), m_dTxMax);
}

double sRF_PULSE::getActualFlipAngle(long i) const {
  if (m_adFlipAngles.empty() || i < 0 || i >= getNmbrOfVarFlipAngles()) return clipped(m_dFlipAngle, getTransmitterVoltage(), m_dTxMax);
  const double flip = m_adFlipAngles[static_cast<size_t>(i)];
  return clipped(flip, voltageFor(std::fabs(flip)), m_dTxMax);
}

// Tests each array entry, not just the run's. Without an array, index 0 makes getActualFlipAngle
// fall back to the single flip angle.
bool sRF_PULSE::isFlipAngleExact(double dTolerance_deg) const {
  if (m_adFlipAngles.empty()) return std::fabs(getActualFlipAngle(0) - m_dFlipAngle) <= dTolerance_deg;
  for (long i = 0; i < getNmbrOfVarFlipAngles(); ++i)
    if (std::fabs(getActualFlipAngle(i) - m_adFlipAngles[static_cast<size_t>(i)]) > dTolerance_deg) return false;
  return true;
}

bool sRF_PULSE::getEnvelopeSamples(MrProt*, SeqExpo*, sSample* pSamples, long lCapacity) {
  if (pSamples == nullptr || m_lSamples <= 0 || m_lSamples > lCapacity) return false;
  double peak = 0.0;
  for (long i = 0; i < m_lSamples; ++i) peak = std::max(peak, std::fabs(shapeSample(i)));
  if (!(peak > 0.0)) return false;
  for (long i = 0; i < m_lSamples; ++i) {
    // Magnitudes cannot be negative, so the phase carries the sign: -0.25 is stored as 0.25 with
    // phase pi.
    const double s = shapeSample(i) / peak;
    pSamples[i].flAbs = static_cast<float>(std::fabs(s));
    pSamples[i].flPha = static_cast<float>(s < 0.0 ? kPi : 0.0);
  }
  return true;
}

NLS_STATUS sRF_PULSE::mrfw_fill(mrfw::rt::EventRecord& rec) const {
  const double flip = nominalFlip();
  const double u = voltageFor(std::fabs(flip));
  const double played = std::min(u, m_dTxMax);
  rec.rf = mrfw::rt::RFValues{};
  rec.axis = static_cast<uint8_t>(m_eType == Type::Excitation    ? mrfw::rt::RFRole::Excitation
                                  : m_eType == Type::Refocussing ? mrfw::rt::RFRole::Refocusing
                                  : m_eType == Type::Saturation  ? mrfw::rt::RFRole::Saturation
                                                                 : mrfw::rt::RFRole::Inversion);
  rec.rf.duration_us = static_cast<int32_t>(m_lDuration);
  rec.rf.asymmetry = static_cast<float>(m_dAsymmetry);
  rec.rf.flip_deg = getActualFlipAngle();
  rec.rf.peak_V = played;
  rec.rf.energy_Ws = m_dLoad > 0.0 ? played * played * m_dPowerInt * double(m_lDuration) * 1e-6 / m_dLoad : 0.0;
  rec.rf.phase_deg = static_cast<float>(m_dInitialPhase);
  rec.rf.freq_Hz = 0.0f;
  // The record is filled even then, with the requested angle in place of the limited one, and the
  // return value reports the missing preparation.
  if (!m_bPrepared) {
    rec.rf.flip_deg = flip;
    return mrfw::rt::kRFInvalid;
  }
  return mrfw::rt::kOk;
}

// ---- forms ----

double sRF_PULSE_SINC::shapeSample(long i) const { return hammingSinc(i, m_lSamples, m_dBWT, m_dAsymmetry); }

bool sRF_PULSE_RECT::prep(MrProt* pMrProt, SeqExpo* pSeqExpo) {
  // Must precede the base preparation, which rejects a product that is not positive; it makes the
  // bandwidth 1 / duration.
  m_dBWT = 1.0;
  return sRF_PULSE::prep(pMrProt, pSeqExpo);
}

// The buffer holds 2n samples: the working shape that shapeSample plays, then a reference copy.
// With n = 256, a memory of 512 samples supplies both halves; one of 300 changes n to 300 and is
// copied into both.
bool sRF_PULSE_ARB::setPara(const rfPulseSampleMemory& rSamples, double dAmplitudeIntegral) {
  const long size = rSamples.size();
  if (size <= 0) return false;
  const long n = m_lSamples;
  if (n > 0 && size >= 2 * n) {
    m_aSamples.assign(rSamples.getData(), rSamples.getData() + 2 * n);
  } else {
    m_lSamples = size;
    m_aSamples.resize(static_cast<size_t>(2 * size));
    std::copy(rSamples.getData(), rSamples.getData() + size, m_aSamples.begin());
    std::copy(rSamples.getData(), rSamples.getData() + size, m_aSamples.begin() + size);
  }
  m_dGivenAmplInt = dAmplitudeIntegral;
  m_dReferenceAmplInt = dAmplitudeIntegral;
  // Without a given integral the reference one is computed from the second half, by the same
  // formula as the base class uses.
  if (!(m_dReferenceAmplInt > 0.0)) {
    const long n = m_lSamples;
    double sum = 0.0, peak = 0.0;
    for (long i = n; i < 2 * n; ++i) {
      const double v = double(m_aSamples[static_cast<size_t>(i)].flAbs) *
                       std::cos(double(m_aSamples[static_cast<size_t>(i)].flPha));
      sum += v;
      peak = std::max(peak, std::fabs(v));
    }
    m_dReferenceAmplInt = peak > 0.0 ? sum / (double(n) * peak) : 0.0;
  }
  return true;
}

double RFCtrl::getNormalizedAmplitudeIntegral(const sRF_PULSE* pPulse) {
  if (pPulse == nullptr) return 0.0;
  // An arbitrary pulse reports its reference integral, which later working samples leave
  // unchanged.
  if (const auto* pArb = dynamic_cast<const sRF_PULSE_ARB*>(pPulse)) return pArb->getReferenceAmplitudeIntegral();
  return pPulse->getNormalizedAmplitudeIntegral();
}

bool sRF_PULSE_ARB::setPara(const sSample* pWorkSamples, double dAmplitudeIntegral) {
  const long n = m_lSamples;
  if (pWorkSamples == nullptr || n < 1 || m_aSamples.size() < 2 * static_cast<size_t>(n)) return false;
  // The caller may have edited the pulse's own buffer in place; then there is nothing to copy. The
  // reference half stays as it was.
  if (pWorkSamples != m_aSamples.data()) std::copy(pWorkSamples, pWorkSamples + n, m_aSamples.begin());
  m_dGivenAmplInt = dAmplitudeIntegral;
  // The stored integrals belong to the old samples.
  unprepare();
  return true;
}

double sRF_PULSE_ARB::shapeSample(long i) const {
  if (i < 0 || static_cast<size_t>(i) >= m_aSamples.size()) return 0.0;
  const sSample& s = m_aSamples[static_cast<size_t>(i)];
  // Only the real part counts: 0.5 at phase pi gives -0.5, and a sample at pi / 2 adds nothing.
  return double(s.flAbs) * std::cos(double(s.flPha));
}

bool sRF_PULSE_ARB::computeShape() {
  if (m_aSamples.size() < 2 * static_cast<size_t>(std::max(0L, m_lSamples))) return false;
  if (!sRF_PULSE::computeShape()) return false;
  // Replaces the amplitude integral only; the power integral stays the one computed from the
  // samples.
  if (m_dGivenAmplInt > 0.0) m_dAmplInt = m_dGivenAmplInt;
  return true;
}

bool sRF_PULSE_EXT::prepExternal(MrProt* pMrProt, SeqExpo* pSeqExpo) {
  const auto& cfg = mrfw::cfg::system();
  // Reset on each call, so that nothing remains from an earlier catalogue entry.
  m_bCatalogued = false;
  m_bSubstitute = false;
  m_dRampStart = m_dRampEnd = 1.0;
  for (const auto& p : cfg.externalPulses) {
    if (p.familyName != m_sFamilyName) continue;
    m_bCatalogued = true;
    m_dBWT = p.bwt;
    // A negative catalogue asymmetry leaves the pulse's own in place.
    if (p.asym >= 0.0) m_dAsymmetry = p.asym;
    m_dCatAmplInt = p.ampInt;
    m_dCatPowerInt = p.powInt;
    // A profile must stay positive across the slab.
    if (std::isfinite(p.rampStart) && std::isfinite(p.rampEnd) && p.rampStart > 0.0 && p.rampEnd > 0.0) {
      m_dRampStart = p.rampStart;
      m_dRampEnd = p.rampEnd;
    }
    break;
  }
  if (!m_bCatalogued) {
    if (cfg.strictExternal) {
      m_bPrepared = false;
      m_NLSStatus = mrfw::rt::kRFExternalUnknown;
      return false;
    }
    // The substitute is a Hamming sinc with its computed integrals, and its family name is listed
    // once for externalSubstitutions.
    m_bSubstitute = true;
    m_dBWT = 2.7;
    auto& list = substitutions();
    if (std::find(list.begin(), list.end(), m_sFamilyName) == list.end()) list.push_back(m_sFamilyName);
  }
  return sRF_PULSE::prep(pMrProt, pSeqExpo);
}

// Normalised to 1 at the slab centre: ends 1 and 3 give 0.5 at x = -0.5 and 1.5 at x = 0.5.
// Positions outside the slab take the value of the nearer edge.
double sRF_PULSE_EXT::getRampProfile(double x) const {
  const double t = std::clamp(x, -0.5, 0.5) + 0.5;
  return (m_dRampStart + (m_dRampEnd - m_dRampStart) * t) / (0.5 * (m_dRampStart + m_dRampEnd));
}

bool sRF_PULSE_EXT::computeShape() {
  if (isRamped() && m_lSamples > 2) {
    // Profile 1 + 2k u over the band (u = -1/2 .. 1/2, k the relative tilt): in time the sinc s
    // plus the imaginary part -k / (pi BWT) x ds/dx (x in units of the duration). The real part
    // carries the centre's flip angle; the magnitude sets the peak and the power. ds/dx is the
    // slope of the shape itself: central differences inside, one-sided ones at the two end
    // samples. A truncated shape (an asymmetric pulse ends well above 0) would otherwise take the
    // step to the zero outside as its slope, a peak that grows with the sample count.
    const double k = (m_dRampEnd - m_dRampStart) / (m_dRampEnd + m_dRampStart);
    const double dx = 1.0 / double(m_lSamples);
    auto ramped = [&] {
      ShapeSums r;
      for (long i = 0; i < m_lSamples; ++i) {
        const double s = shapeSample(i);
        // Clamping the neighbours makes their distance 1 at the ends and 2 inside, so one formula
        // serves both kinds of difference.
        const long iPrev = std::max(i - 1, 0L), iNext = std::min(i + 1, m_lSamples - 1);
        const double slope = (shapeSample(iNext) - shapeSample(iPrev)) / (double(iNext - iPrev) * dx);
        const double q = -k / (kPi * m_dBWT) * slope;
        const double m2 = s * s + q * q;
        r.sum += s;
        r.power += m2;
        r.peak = std::max(r.peak, std::sqrt(m2));
      }
      return r;
    };
    const ShapeSums sums = typeid(*this) == typeid(sRF_PULSE_EXT) ? sincSums(m_lSamples, m_dBWT, m_dAsymmetry, k, ramped)
                                                                 : ramped();
    const double sum = sums.sum, power = sums.power, peak = sums.peak;
    if (!(peak > 0.0)) return false;
    m_dAmplInt = sum / (double(m_lSamples) * peak);
    m_dPowerInt = power / (double(m_lSamples) * peak * peak);
  } else if (!sRF_PULSE::computeShape()) {
    return false;
  }
  // Comes last so that positive catalogue integrals, each on its own, win over the computed ones.
  if (m_bCatalogued) {
    if (m_dCatAmplInt > 0.0) m_dAmplInt = m_dCatAmplInt;
    if (m_dCatPowerInt > 0.0) m_dPowerInt = m_dCatPowerInt;
  }
  return m_dAmplInt > 0.0;
}
