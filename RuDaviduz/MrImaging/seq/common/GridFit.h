#pragma once
// Fitting a value onto the grid dMin + k x dIncrement, up (fitValueToIncrement) or down
// (fitValueDownToIncrement), within dMin ... dMax. A quotient within 1e-10 of an integer counts as
// on the grid; an increment of magnitude 1e-10 or less means no grid (the value is only limited).
// Rounding is to the nearest integer with halves away from zero.
#include <cmath>

namespace gridfit_detail {

inline bool isOnGrid(double dQuotient) {
  return std::fabs(dQuotient - std::round(dQuotient)) <= 1e-10;
}

// The largest grid point not above dMax (dMax itself when it lies on the grid).
inline double gridMaximum(double dMin, double dMax, double dIncrement) {
  if (isOnGrid((dMax - dMin) / dIncrement)) return dMax;
  return dMin + dIncrement * std::round((dMax - dMin - 0.5 * dIncrement) / dIncrement);
}

// Shared rule of both directions: dMin > dMax returns dMax; a value outside the range first moves
// dMax down onto the grid; a value off the grid moves to the next grid point up (or down); the
// result is limited to dMin ... dMax (first below, then above).
inline double fit(double dMin, double dMax, double dValue, double dIncrement, bool bUp) {
  if (dMin > dMax) return dMax;
  const bool bGrid = std::fabs(dIncrement) > 1e-10;
  if (bGrid && (dValue < dMin || dValue > dMax)) dMax = gridMaximum(dMin, dMax, dIncrement);
  if (bGrid && !isOnGrid((dValue - dMin) / dIncrement)) {
    const double dHalf = bUp ? 0.5 * dIncrement : -0.5 * dIncrement;
    dValue = dMin + dIncrement * std::round((dHalf + dValue - dMin) / dIncrement);
  }
  if (dValue < dMin) dValue = dMin;
  if (dValue > dMax) dValue = dMax;
  return dValue;
}

} // namespace gridfit_detail

// The value moved up onto the grid (a value on the grid stays), limited to dMin ... dMax.
// Examples (min, max, value, increment): (0, 100, 23, 10) -> 30; (0, 100, 130, 10) -> 100;
// (0, 95, 99, 10) -> 90; (0, 100, 23, 0) -> 23; (5, 1, 3, 1) -> 1.
inline double fitValueToIncrement(double dMin, double dMax, double dValue, double dIncrement) {
  return gridfit_detail::fit(dMin, dMax, dValue, dIncrement, true);
}

// The value moved down onto the grid (a value on the grid stays), never below dMin, at most dMax.
inline double fitValueDownToIncrement(double dMin, double dMax, double dValue, double dIncrement) {
  return gridfit_detail::fit(dMin, dMax, dValue, dIncrement, false);
}
