#include "sequtil/SU.h"

#include <cmath>
#include <map>
#include <tuple>

#include "common/Context.h"
#include "rt/sGRAD_PULSE.h"

namespace mrfw {
namespace {

constexpr long kMaxPairTime_us = 100000;

using PairKey = std::tuple<double, double, double, double, double, double>;
struct PairResult {
  bool found = false;
  Lobe lobe1;
  Lobe lobe2;
};

std::map<PairKey, PairResult>& pairCache() {
  static std::map<PairKey, PairResult> cache;
  return cache;
}

const bool s_bReset = registerReset("SU.flowcomp", [] { pairCache().clear(); });

// Areas (amplitude x (T - u)) of the two lobes for total times T1, T2: zeroth moment M0, first
// moment about t = 0 M1 (the centroid of a symmetric lobe is its middle).
void lobeAreas(double dM0, double dM1, double T1, double T2, double& x1, double& x2) {
  const double c1 = 0.5 * T1;
  const double c2 = T1 + 0.5 * T2;
  x2 = (dM1 - dM0 * c1) / (c2 - c1);
  x1 = dM0 - x2;
}

// Shortest raster ramp u <= T/2 with which a lobe of total time T carries area x within the limits.
bool fitRamp(double x, long T, double dMaxMag, double dMinRise, long& u) {
  if (std::fabs(x) < 1e-9) {
    u = T / 2 / 10 * 10;
    return true;
  }
  for (long r = 10; 2 * r <= T; r += 10) {
    const double a = std::fabs(x) / static_cast<double>(T - r);
    if (a <= dMaxMag * (1 + 1e-9) && a * dMinRise <= r + 1e-6) {
      u = r;
      return true;
    }
  }
  return false;
}

} // namespace

bool shortestMomentPair(double dM0, double dM1, double dM1PerD, double dMaxMag, double dMinRise,
                        double dFactor, Lobe& rLobe1, Lobe& rLobe2) {
  (void)s_bReset;
  const PairKey key{dM0, dM1, dM1PerD, dMaxMag, dMinRise, dFactor};
  auto it = pairCache().find(key);
  if (it == pairCache().end()) {
    PairResult result;
    if (std::fabs(dM0) < 1e-9 && std::fabs(dM1) < 1e-9 && std::fabs(dM1PerD) < 1e-9) {
      result.found = true;
    } else {
      for (long D = 40; D <= kMaxPairTime_us && !result.found; D += 10) {
        for (long T1 = 20; T1 + 20 <= D; T1 += 10) {
          const long T2 = D - T1;
          double x1 = 0.0;
          double x2 = 0.0;
          lobeAreas(dM0 * dFactor, (dM1 + dM1PerD * D) * dFactor, static_cast<double>(T1),
                    static_cast<double>(T2), x1, x2);
          long u1 = 0;
          long u2 = 0;
          if (!fitRamp(x1, T1, dMaxMag, dMinRise, u1) || !fitRamp(x2, T2, dMaxMag, dMinRise, u2))
            continue;
          lobeAreas(dM0, dM1 + dM1PerD * D, static_cast<double>(T1), static_cast<double>(T2), x1,
                    x2);
          result.found = true;
          result.lobe1 = {u1, T1, x1 / static_cast<double>(T1 - u1)};
          result.lobe2 = {u2, T2, x2 / static_cast<double>(T2 - u2)};
          break;
        }
      }
    }
    it = pairCache().emplace(key, result).first;
  }
  rLobe1 = it->second.lobe1;
  rLobe2 = it->second.lobe2;
  return it->second.found;
}

} // namespace mrfw

NLS_STATUS fSUCalcShortestFlowComp(const char*, double dFirstMoment, sGRAD_PULSE_TRAP* pGrad,
                                   double dRelativeAmplitude, double dFactor,
                                   sGRAD_PULSE_TRAP* pLobe1, sGRAD_PULSE_TRAP* pLobe2) {
  constexpr NLS_STATUS kInvalid = 0xE8250006u;
  if (!pGrad || !pLobe1 || !pLobe2 || !(dRelativeAmplitude > 0) || !(dFactor > 0)) return kInvalid;
  const double dMaxMag = pGrad->getMaxMagnitude() * dRelativeAmplitude;
  const double dMinRise = pGrad->getMinRiseTime();
  if (!(dMaxMag > 0) || !(dMinRise > 0)) return kInvalid;

  // pGrad starts at D (the end of lobe 2) and ends at the echo; total moment and first moment
  // about the echo are fixed, so about t = 0: M1 = target - M1g(about its start) - M0g x D.
  const double u = static_cast<double>(pGrad->getRampUpTime());
  const double f = static_cast<double>(pGrad->getFlatTopTime());
  const double d = static_cast<double>(pGrad->getRampDownTime());
  const double a = pGrad->getAmplitude();
  const double M0g = pGrad->getMomentumTOT();
  // First moment of the trapezoid about its start: ramps as triangles, flat top as a rectangle.
  const double M1g = a * (u * u / 3.0 + f * (u + 0.5 * f) + 0.5 * d * (u + f + d / 3.0));
  mrfw::Lobe lobe1;
  mrfw::Lobe lobe2;
  if (!mrfw::shortestMomentPair(-M0g, dFirstMoment - M1g, -M0g, dMaxMag, dMinRise, dFactor, lobe1,
                                lobe2)) {
    return 0;
  }
  pLobe1->setMaxMagnitude(pGrad->getMaxMagnitude());
  pLobe1->setMinRiseTime(dMinRise);
  pLobe2->setMaxMagnitude(pGrad->getMaxMagnitude());
  pLobe2->setMinRiseTime(dMinRise);
  pLobe1->set(lobe1.ramp_us, lobe1.total_us - lobe1.ramp_us, lobe1.ramp_us, lobe1.amplitude);
  pLobe2->set(lobe2.ramp_us, lobe2.total_us - lobe2.ramp_us, lobe2.ramp_us, lobe2.amplitude);
  return 0x28140001u;
}
