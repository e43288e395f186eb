#pragma once
// The 10 us gradient raster: minimum times round up, times that must not grow round down.
#include <cmath>
#include <cstdint>

namespace mrfw {

constexpr long kGradRaster_us = 10;

// R10: t rounded up to the gradient raster (exact for integer input).
constexpr long R10(long t_us) {
  const long r = t_us % kGradRaster_us;
  return r == 0 ? t_us : (t_us > 0 ? t_us + (kGradRaster_us - r) : t_us - r);
}
// D10: t rounded down to the gradient raster.
constexpr long D10(long t_us) {
  const long r = t_us % kGradRaster_us;
  return r == 0 ? t_us : (t_us > 0 ? t_us - r : t_us - (kGradRaster_us + r));
}
// Real-valued forms (a tolerance of 1e-6 us keeps values already on the raster in place).
inline long R10(double t_us) {
  return static_cast<long>(std::ceil(t_us / kGradRaster_us - 1e-7)) * kGradRaster_us;
}
inline long D10(double t_us) {
  return static_cast<long>(std::floor(t_us / kGradRaster_us + 1e-7)) * kGradRaster_us;
}
constexpr bool onRaster(long t_us) { return t_us % kGradRaster_us == 0; }

} // namespace mrfw
