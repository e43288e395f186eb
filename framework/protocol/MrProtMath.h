#pragma once
// Numeric helpers of the protocol library.
#include <cmath>

namespace MrProtMath {
// Nearest long, halves rounded away from zero.
inline long dbl2Lng(double x) { return static_cast<long>(std::lround(x)); }
} // namespace MrProtMath
