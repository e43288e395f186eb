// Fitting values onto the grid min + k x increment.
#include "RuDaviduz/MrImaging/seq/common/GridFit.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  double min, max, value, inc, up, down;
};

TEST(GridFit, UpAndDown) {
  const Case table[] = {
      // documented cases of the upward fit
      {0, 100, 23, 10, 30, 20},
      {0, 100, 130, 10, 100, 100},
      {0, 95, 99, 10, 90, 90}, // outside: the maximum moves down onto the grid first
      {0, 100, 23, 0, 23, 23}, // no grid
      {5, 1, 3, 1, 1, 1},      // minimum above maximum
      // on the grid and within 1e-10 of it
      {0, 100, 30, 10, 30, 30},
      {0, 100, 30 + 1e-10, 10, 30 + 1e-10, 30 + 1e-10},
      {0, 100, 30 + 1e-6, 10, 40, 30},
      // offset grid, below the range, maximum off the grid with the value inside
      {5, 100, 23, 10, 25, 15},
      {5, 100, -3, 10, 5, 5},
      {0, 95, 93, 10, 95, 90},
      // the timing use: 10 us raster within 0 .. 3.6e9
      {0, 3.6e9, 1234, 10, 1240, 1230},
      {0, 3.6e9, 4e9, 10, 3.6e9, 3.6e9},
      {0, 3.6e9, -7, 10, 0, 0},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(testing::Message() << c.min << " " << c.max << " " << c.value << " " << c.inc);
    EXPECT_DOUBLE_EQ(fitValueToIncrement(c.min, c.max, c.value, c.inc), c.up);
    EXPECT_DOUBLE_EQ(fitValueDownToIncrement(c.min, c.max, c.value, c.inc), c.down);
  }
}

TEST(GridFit, LongConversionAsUsedForTimes) {
  // Callers convert with + 0.1 and truncation; the grid values come back whole.
  for (long t = 0; t < 2000; t += 7) {
    const long up = static_cast<long>(fitValueToIncrement(0, 3.6e9, t, 10) + 0.1);
    const long down = static_cast<long>(fitValueDownToIncrement(0, 3.6e9, t, 10) + 0.1);
    EXPECT_EQ(up, (t + 9) / 10 * 10) << t;
    EXPECT_EQ(down, t / 10 * 10) << t;
  }
}

} // namespace
