#pragma once
// Gradient moments of a recorded timeline.
#include "DriverRun.h"

#include <algorithm>

namespace mr_e2e {

// Zeroth and first moment (about tEcho) of one trapezoid between a and b (mT/m x us, x us^2): exact
// on each linear piece (Simpson's rule is exact for the quadratic t x g).
inline void addMoments(const GradEvent& g, double a, double b, double tEcho, double& m0, double& m1) {
  const double t[4] = {g.start_us, g.start_us + g.up_us, g.start_us + g.up_us + g.flat_us,
                       g.start_us + g.up_us + g.flat_us + g.down_us};
  const double v[4] = {0.0, g.amp, g.amp, 0.0};
  for (int k = 0; k < 3; ++k) {
    const double x1 = std::max(a, t[k]);
    const double x2 = std::min(b, t[k + 1]);
    if (x2 <= x1 || t[k + 1] <= t[k]) continue;
    const auto at = [&](double x) { return v[k] + (v[k + 1] - v[k]) * (x - t[k]) / (t[k + 1] - t[k]); };
    const double g1 = at(x1), g2 = at(x2), xm = 0.5 * (x1 + x2), gm = at(xm);
    m0 += 0.5 * (g1 + g2) * (x2 - x1);
    m1 += (x2 - x1) / 6.0 * (g1 * (x1 - tEcho) + 4.0 * gm * (xm - tEcho) + g2 * (x2 - tEcho));
  }
}

} // namespace mr_e2e
