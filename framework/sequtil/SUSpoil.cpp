#include "sequtil/SUSpoil.h"

#include <cmath>

#include "common/Raster.h"
#include "rt/mrfw/Codes.h"
#include "rt/sGRAD_PULSE.h"

namespace {

constexpr long kLongest_us = 100000;
constexpr int kFixedPointSteps = 32;

struct Shape {
  long u = 0, f = 0, d = 0;
  double a = 0.0;
};

// The spoiler of total time T and moment M ending in a common ramp with a neighbour of amplitude
// A: ramps for the larger amplitude, amplitude for the moment (a fixed point of the two).
bool spoilerOfTime(long T, double M, double A, double dMax, double dRise, Shape& rShape) {
  double a = M / double(T);
  for (int i = 0; i < kFixedPointSteps; ++i) {
    const long u = std::max(mrfw::kGradRaster_us, mrfw::R10(std::fabs(a) * dRise));
    const long d = std::max(mrfw::kGradRaster_us, mrfw::R10(std::max(std::fabs(a), std::fabs(A)) * dRise));
    if (u + d > T) return false;
    const double aNext = M / (double(T) - 0.5 * double(u + d));
    const bool bRampsHold = double(u) + 1e-6 >= std::fabs(aNext) * dRise &&
                            double(d) + 1e-6 >= std::max(std::fabs(aNext), std::fabs(A)) * dRise;
    if (bRampsHold) {
      if (std::fabs(aNext) > dMax * (1.0 + 1e-9)) return false;
      rShape = Shape{u, T - u - d, d, aNext};
      return true;
    }
    a = aNext;
  }
  return false;
}

} // namespace

int fSUOptimizeSpoilGradients(sGRAD_PULSE_TRAP* pSpoiler, sGRAD_PULSE* pNeighbour, double dMoment,
                              long lAvailable_us, long lMode) {
  if (pSpoiler == nullptr || pNeighbour == nullptr || !std::isfinite(dMoment) || (lMode != 2 && lMode != 3))
    return 0;
  const double dMax = pSpoiler->getMaxMagnitude();
  const double dRise = pSpoiler->getMinRiseTime();
  if (!(dMax > 0.0) || !(dRise > 0.0)) return 0;
  if (std::fabs(dMoment) <= 1e-6) {
    pSpoiler->set(0, 0, 0, 0.0);
    return 1;
  }
  const double A = pNeighbour->getAmplitude();
  Shape shape;
  bool bFound = false;
  if (lMode == 3) {
    bFound = lAvailable_us > 0 && mrfw::onRaster(lAvailable_us) &&
             spoilerOfTime(lAvailable_us, dMoment, A, dMax, dRise, shape);
  } else {
    const long lLimit = lAvailable_us > 0 ? std::min(lAvailable_us, kLongest_us) : kLongest_us;
    for (long T = 2 * mrfw::kGradRaster_us; T <= lLimit && !bFound; T += mrfw::kGradRaster_us)
      bFound = spoilerOfTime(T, dMoment, A, dMax, dRise, shape);
  }
  if (!bFound) return 0;
  pSpoiler->set(shape.u, shape.u + shape.f, shape.d, shape.a);
  // The neighbour ramps up in the common ramp time and keeps its flat top.
  pNeighbour->set(shape.d, shape.d + pNeighbour->getFlatTopTime(), pNeighbour->getRampDownTime(), A);
  return 1;
}

NLS_STATUS fSUAdaptMaxwellIntegral(sGRAD_PULSE_TRAP* pPrephaser, double dMoment, double dMaxwell,
                                   long lAvailable_us) {
  if (pPrephaser == nullptr) return mrfw::rt::kInvalidNumber;
  const double dMax = pPrephaser->getMaxMagnitude();
  const double dRise = pPrephaser->getMinRiseTime();
  if (!std::isfinite(dMoment) || !std::isfinite(dMaxwell) || !(dMax > 0.0) || !(dRise > 0.0)) {
    pPrephaser->setNLSStatus(mrfw::rt::kInvalidNumber);
    return mrfw::rt::kInvalidNumber;
  }
  if (std::fabs(dMoment) <= 1e-6) {
    pPrephaser->set(0, 0, 0, 0.0);
    pPrephaser->setNLSStatus(mrfw::rt::kOk);
    return mrfw::rt::kOk;
  }
  const long lTime = std::min(mrfw::D10(lAvailable_us), kLongest_us);
  bool bFound = false;
  Shape best;
  double dBestError = 0.0;
  // The symmetric raster trapezoid of the moment within the time and the limits whose Maxwell term
  // a^2 (2u/3 + f) is nearest the one asked (the first of equals, by ramp then flat top). Ramps up
  // to twice the ramp of the maximum amplitude (longer ones only lower the amplitude). For a ramp u
  // the amplitude a = M / (u + f) falls with the flat top f, so the limits hold from one flat top
  // on, and the Maxwell term M^2 (u + f - u/3) / (u + f)^2 falls too (u + f > 2u/3): its distance
  // to the one asked falls down to where it crosses it and rises after. Two bisections per ramp
  // find the first flat top within the limits and the crossing; the nearest is one of the two flat
  // tops around the crossing.
  const long step = mrfw::kGradRaster_us;
  const long lLongestRamp = 2 * std::max(step, mrfw::R10(dMax * dRise));
  for (long u = step; 2 * u <= lTime && u <= lLongestRamp; u += step) {
    auto amplitude = [&](long f) { return dMoment / double(u + f); };
    auto withinLimits = [&](long f) {
      const double a = amplitude(f);
      return !(std::fabs(a) > dMax * (1.0 + 1e-9)) && !(double(u) + 1e-6 < std::fabs(a) * dRise);
    };
    auto excess = [&](long f) {
      const double a = amplitude(f);
      return a * a * (2.0 * u / 3.0 + double(f)) - dMaxwell;
    };
    // The first raster flat top in [lo, hi] where `holds` holds (hi + step when none does);
    // `holds` holds from some flat top on.
    auto first = [&](long lo, long hi, auto&& holds) {
      long i = lo / step, j = hi / step + 1;
      while (i < j) {
        const long mid = i + (j - i) / 2;
        if (holds(mid * step)) j = mid;
        else i = mid + 1;
      }
      return i * step;
    };
    const long fLast = lTime - 2 * u;
    const long fFirst = first(0, fLast, withinLimits);
    if (fFirst > fLast) continue;
    const long fCross = first(fFirst, fLast, [&](long f) { return excess(f) <= 0.0; });
    for (long f = std::max(fFirst, fCross - step); f <= std::min(fLast, fCross); f += step) {
      const double a = amplitude(f);
      const double dError = std::fabs(excess(f));
      if (!bFound || dError < dBestError) {
        bFound = true;
        dBestError = dError;
        best = Shape{u, f, u, a};
      }
    }
  }
  if (!bFound) {
    pPrephaser->setNLSStatus(mrfw::rt::kGradMoment);
    return mrfw::rt::kGradMoment;
  }
  pPrephaser->set(best.u, best.u + best.f, best.d, best.a);
  pPrephaser->setNLSStatus(mrfw::rt::kOk);
  return mrfw::rt::kOk;
}
