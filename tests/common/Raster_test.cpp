/*
 * Checks the rounding to multiples of 10 and the failure test on status codes against fixed
 * values.
 */
#include "common/NLSStatus.h"
#include "common/Raster.h"

#include <gtest/gtest.h>

TEST(Raster, RoundsUpAndDownOntoTheGradientRaster) {
  struct Case { long t, up, down; };
  // -1 goes up to 0 and down to -10, so a division that truncates towards zero would fail here.
  const Case cases[] = {{0, 0, 0}, {1, 10, 0}, {10, 10, 10}, {19, 20, 10}, {-1, 0, -10}, {-10, -10, -10}};
  for (const auto& c : cases) {
    EXPECT_EQ(mrfw::R10(c.t), c.up) << c.t;
    EXPECT_EQ(mrfw::D10(c.t), c.down) << c.t;
  }
  // An excess of 1e-7 is absorbed, while 0.01 moves up a full step.
  EXPECT_EQ(mrfw::R10(10.0000001), 10);
  EXPECT_EQ(mrfw::R10(10.01), 20);
  EXPECT_EQ(mrfw::D10(19.999), 10);
}

TEST(NLSStatus, FailureIsEitherTopBit) {
  EXPECT_FALSE(mrfw::isFailure(0x28140002u));
  EXPECT_TRUE(mrfw::isFailure(0xEE14000Du));
  EXPECT_TRUE(mrfw::isFailure(0x40000000u));
  EXPECT_FALSE(mrfw::bothTopBits(0x40000000u));
  NLSStatus s(0xEE14000Bu);
  EXPECT_EQ(s.getCode(), 0xEE14000Bu);
  EXPECT_TRUE(s == 0xEE14000Bu);
}
