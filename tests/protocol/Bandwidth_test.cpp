// Bandwidth and effective dwell of a protocol: the dwell that makes a readout of base resolution x
// oversampling columns last 1 / bandwidth, on the ADC's dwell raster.
#include "config/System.h"
#include "protocol/MrProt.h"
#include "protocol/mrfw/Bandwidth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Bandwidth, EffectiveDwellIsTheNearestOnTheRaster) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    double bandwidth;
    long base;
    double os;
    long raster;
    long dwell; // ns, 0: none
  };
  const Row rows[] = {
      {260.0, 256, 2.0, 1, 7512},   // 7512.02
      {260.0, 128, 2.0, 1, 15024},  // 15024.04
      {500.0, 128, 2.0, 1, 7813},   // 7812.5 rounds up
      {2000.0, 1024, 2.0, 1, 244},  // 244.14
      {30.0, 64, 2.0, 1, 260417},   // 260416.67
      {260.0, 256, 1.0, 1, 15024},  // no oversampling
      {260.0, 128, 2.0, 10, 15025}, // sample dwell 30050 on a 10 ns raster
      {260.0, 256, 2.0, 100, 7500}, // 15000 on a 100 ns raster
      {260.0, 256, 1.5, 7, 10017},  // sample dwell (long)(1.5 x 10017) = 15025 = 7 x 2146 + 3: no
      {0.0, 256, 2.0, 1, 0},
      {-260.0, 256, 2.0, 1, 0},
      {nan, 256, 2.0, 1, 0},
      {260.0, 0, 2.0, 1, 0},
      {260.0, 256, 0.0, 1, 0},
      {260.0, 256, nan, 1, 0},
      {1e-300, 256, 2.0, 1, 0}, // beyond a long
  };
  for (const Row& r : rows) {
    const long d = mrfw::effectiveDwellForBandwidth(r.bandwidth, r.base, r.os, r.raster);
    if (r.raster == 7) {
      // Whatever it picks lies on the raster, within one raster period of the exact dwell.
      ASSERT_GT(d, 0);
      EXPECT_EQ(static_cast<long>(r.os * static_cast<double>(d)) % r.raster, 0) << d;
      EXPECT_LE(std::fabs(static_cast<double>(d) - 1e9 / (r.bandwidth * r.base * r.os)), r.raster / r.os + 1.0) << d;
      continue;
    }
    EXPECT_EQ(d, r.dwell) << r.bandwidth << " " << r.base << " " << r.os << " " << r.raster;
  }
}

TEST(Bandwidth, FittedProtocolPlaysItsBandwidthInEverySlot) {
  MrProt prot;
  prot.kSpace().baseResolution(128);
  prot.rxSpec().bandWidthPerPixel()[0] = 400.0;
  prot.rxSpec().bandWidthPerPixel()[15] = 1000.0;
  prot.rxSpec().bandWidthPerPixel()[3] = 0.0; // no dwell: the slot keeps its own
  EXPECT_EQ(mrfw::fitDwellsToBandwidth(prot), 15u);
  EXPECT_EQ(prot.rxSpec().effDwellTime()[0], 9766);
  EXPECT_EQ(prot.rxSpec().realDwellTime()[0], 9766);
  EXPECT_EQ(prot.rxSpec().effDwellTime()[3], 7500);
  for (long i : {0L, 1L, 15L}) {
    EXPECT_NEAR(mrfw::playedBandwidth(prot, i), prot.rxSpec().bandWidthPerPixel()[i],
                prot.rxSpec().bandWidthPerPixel()[i] / prot.rxSpec().effDwellTime()[i])
        << i;
  }
  EXPECT_FALSE(mrfw::fitDwellToBandwidth(prot, 16));
  EXPECT_FALSE(mrfw::fitDwellToBandwidth(prot, -1));
  EXPECT_EQ(mrfw::playedBandwidth(prot, 16), 0.0);

  // The configured oversampling and dwell raster take part.
  mrfw::cfg::system().readoutOSFactor = 1.0;
  mrfw::cfg::system().adc.dwellRaster_ns = 100;
  ASSERT_TRUE(mrfw::fitDwellToBandwidth(prot, 0));
  EXPECT_EQ(prot.rxSpec().effDwellTime()[0], 19500); // 19531.25 onto 100 ns
}

} // namespace
