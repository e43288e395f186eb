/*
 * Converts between bandwidth per pixel and dwell time. The fit functions read a slot's bandwidth,
 * the base resolution and the system configuration and write the same dwell to both arrays.
 * playedBandwidth goes the other way from the effective dwell, so after rounding it can differ a
 * little from the stored bandwidth.
 */
#include "protocol/mrfw/Bandwidth.h"

#include "config/System.h"
#include "protocol/MrProt.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mrfw {

namespace {

// Equals the length of the dwell and bandwidth arrays in MrRXSpec, so a slot that passes the check
// never counts an index fault there.
constexpr long kSlots = 16;

} // namespace

long effectiveDwellForBandwidth(double bandwidth, long baseResolution, double os, long raster) {
  if (!std::isfinite(bandwidth) || !(bandwidth > 0.0) || baseResolution < 1 || !std::isfinite(os) || !(os > 0.0))
    return 0;
  // 260 Hz/pixel, base resolution 256 and oversampling 2 give 1e9 / 133120, about 7512 ns.
  const double exact = 1e9 / (bandwidth * static_cast<double>(baseResolution) * os);
  // The wide margin below the largest long keeps lround in range.
  if (!std::isfinite(exact) || exact >= static_cast<double>(std::numeric_limits<long>::max() / 4)) return 0;
  const long nearest = std::max(1L, std::lround(exact));
  if (raster <= 1) return nearest;
  // The sample dwell must be a multiple of the raster: the nearest effective dwell that gives one,
  // looked for within one raster period of the exact value on either side.
  const auto onRaster = [&](long e) { return static_cast<long>(os * static_cast<double>(e)) % raster == 0; };
  // One raster period of the sample dwell spans raster / os effective steps.
  const long reach = static_cast<long>(std::ceil(static_cast<double>(raster) / os)) + 1;
  long best = 0;
  // Searches outward from nearest and stops at the first distance with a hit; if both sides hit,
  // the one closer to exact wins, the lower on a tie. With raster 100 and oversampling 2, 7512
  // becomes 7500, whose sample dwell is 15000.
  for (long d = 0; d <= reach; ++d) {
    for (long e : {nearest - d, nearest + d}) {
      if (e < 1 || !onRaster(e)) continue;
      if (best == 0 || std::fabs(static_cast<double>(e) - exact) < std::fabs(static_cast<double>(best) - exact))
        best = e;
    }
    if (best != 0) return best;
  }
  return 0;
}

bool fitDwellToBandwidth(MrProt& rProt, long i) {
  if (i < 0 || i >= kSlots) return false;
  const auto& sys = cfg::system();
  const long dwell = effectiveDwellForBandwidth(rProt.rxSpec().bandWidthPerPixel()[i],
                                                rProt.kSpace().baseResolution(), sys.readoutOSFactor,
                                                sys.adc.dwellRaster_ns);
  // Tested before either array is written, so both keep their old values on failure.
  if (dwell == 0) return false;
  rProt.rxSpec().effDwellTime()[i] = dwell;
  rProt.rxSpec().realDwellTime()[i] = dwell;
  return true;
}

std::size_t fitDwellsToBandwidth(MrProt& rProt) {
  std::size_t n = 0;
  // A slot without a valid dwell is skipped and does not stop the others.
  for (long i = 0; i < kSlots; ++i) n += fitDwellToBandwidth(rProt, i) ? 1 : 0;
  return n;
}

double playedBandwidth(const MrProt& rProt, long i) {
  if (i < 0 || i >= kSlots) return 0.0;
  const double t = static_cast<double>(rProt.kSpace().baseResolution()) * cfg::system().readoutOSFactor *
                   static_cast<double>(rProt.rxSpec().effDwellTime()[i]);
  return std::isfinite(t) && t > 0.0 ? 1e9 / t : 0.0;
}

} // namespace mrfw
