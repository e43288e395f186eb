// Spoilers joined to their neighbour and Maxwell-adapted prephasers: every input ends with a
// trapezoid within its limits or a refusal; what comes out has the asked moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/Raster.h"
#include "protocol/MrProt.h"
#include "rt/sGRAD_PULSE.h"
#include "sequtil/SUReadout.h"
#include "sequtil/SUSpoil.h"
#include "trace/mrfw/TraceCapture.h"

namespace {

sGRAD_PULSE_TRAP limited(double dMax, double dRise) {
  sGRAD_PULSE_TRAP g;
  g.setMaxMagnitude(dMax);
  g.setMinRiseTime(dRise);
  return g;
}

TEST(SUSpoil, JoinedSpoilerSweep) {
  for (double M : {0.0, 1e-7, 50.0, 3000.0, -3000.0, 40000.0, 1e9})
    for (double A : {0.0, 5.0, -20.0, 40.0})
      for (long t : {0L, 20L, 500L, 4000L})
        for (long mode : {2L, 3L}) {
          sGRAD_PULSE_TRAP spoiler = limited(40.0, 5.0);
          sGRAD_PULSE_TRAP neighbour = limited(40.0, 5.0);
          neighbour.set(200, 1200, 200, A);
          const int iOk = fSUOptimizeSpoilGradients(&spoiler, &neighbour, M, t, mode);
          if (!iOk) {
            EXPECT_EQ(neighbour.getRampUpTime(), 200) << "a refusal changes nothing";
            continue;
          }
          if (std::fabs(M) <= 1e-6) {
            EXPECT_EQ(spoiler.getTotalTime(), 0);
            continue;
          }
          EXPECT_NEAR(spoiler.getMomentumTOT(), M, 1e-6 * std::fabs(M)) << M << " " << A << " " << t << " " << mode;
          EXPECT_TRUE(spoiler.check(0.0, 0.0)) << M << " " << A << " " << t << " " << mode;
          EXPECT_EQ(spoiler.getRampDownTime(), neighbour.getRampUpTime()) << "one common ramp";
          EXPECT_EQ(neighbour.getFlatTopTime(), 1000) << "the neighbour keeps its flat top";
          EXPECT_TRUE(neighbour.check(0.0, A)) << "the neighbour's ramp within its slew";
          if (mode == 3) {
            EXPECT_EQ(spoiler.getTotalTime(), t);
          } else if (t > 0) {
            EXPECT_LE(spoiler.getTotalTime(), t);
          }
        }
  sGRAD_PULSE_TRAP spoiler = limited(40.0, 5.0);
  EXPECT_EQ(fSUOptimizeSpoilGradients(&spoiler, nullptr, 100.0, 0, 2), 0);
  EXPECT_EQ(fSUOptimizeSpoilGradients(&spoiler, &spoiler, 100.0, 0, 1), 0) << "modes 2 and 3 only";
}

TEST(SUSpoil, MaxwellPrephaserSweep) {
  for (double M : {0.0, 100.0, 5000.0, -5000.0, 1e7})
    for (double W : {0.0, 1e3, 1e5, 1e7})
      for (long t : {0L, 30L, 1000L, 6000L}) {
        sGRAD_PULSE_TRAP pre = limited(40.0, 5.0);
        const NLS_STATUS code = fSUAdaptMaxwellIntegral(&pre, M, W, t);
        if (std::fabs(M) <= 1e-6) {
          EXPECT_EQ(code, 0x28140001u);
          EXPECT_EQ(pre.getTotalTime(), 0);
          continue;
        }
        if (code != 0x28140001u) {
          EXPECT_EQ(code, 0xE8250005u) << M << " " << W << " " << t;
          continue;
        }
        EXPECT_NEAR(pre.getMomentumTOT(), M, 1e-6 * std::fabs(M)) << M << " " << W << " " << t;
        EXPECT_LE(pre.getTotalTime(), t);
        EXPECT_TRUE(pre.check()) << M << " " << W << " " << t;
      }
  // Of the trapezoids of a moment, the one whose Maxwell integral is closest: a long low one for a
  // small integral, a short high one for a large.
  sGRAD_PULSE_TRAP low = limited(40.0, 5.0), high = limited(40.0, 5.0);
  ASSERT_EQ(fSUAdaptMaxwellIntegral(&low, 5000.0, 1.0, 4000), 0x28140001u);
  ASSERT_EQ(fSUAdaptMaxwellIntegral(&high, 5000.0, 1e9, 4000), 0x28140001u);
  EXPECT_GT(low.getTotalTime(), high.getTotalTime());
  EXPECT_LT(low.getMaxwellIntegral(), high.getMaxwellIntegral());
}

// The prephaser is the one of every symmetric raster trapezoid of the moment within the time and
// the limits whose Maxwell term a^2 (2u/3 + f) is nearest the one asked, the first of equals by
// ramp then flat top: the same as trying every ramp and flat top, over moments, integrals, times
// and limits.
TEST(SUSpoil, MaxwellPrephaserIsTheNearestOfEveryTrapezoid) {
  struct Best {
    bool found = false;
    long u = 0, f = 0;
    double a = 0.0;
  };
  auto everyPair = [](double M, double W, long t, double dMax, double dRise) {
    Best best;
    double bestError = 0.0;
    const long time = std::min(t / 10 * 10, 100000L);
    const long longestRamp = 2 * std::max(10L, mrfw::R10(dMax * dRise));
    for (long u = 10; 2 * u <= time && u <= longestRamp; u += 10)
      for (long f = 0; 2 * u + f <= time; f += 10) {
        const double a = M / double(u + f);
        if (std::fabs(a) > dMax * (1.0 + 1e-9) || double(u) + 1e-6 < std::fabs(a) * dRise) continue;
        const double error = std::fabs(a * a * (2.0 * u / 3.0 + double(f)) - W);
        if (!best.found || error < bestError) {
          best = Best{true, u, f, a};
          bestError = error;
        }
      }
    return best;
  };
  int compared = 0;
  for (double M : {3.0, 100.0, 1234.5, -5000.0, 40000.0})
    for (double W : {0.0, 1.0, 2e4, 1e5, 3.3e6, 1e9})
      for (long t : {30L, 1000L, 2470L, 6000L})
        for (auto [dMax, dRise] : {std::pair{40.0, 5.0}, std::pair{24.0, 10.0}, std::pair{45.0, 4.5}}) {
          SCOPED_TRACE(testing::Message() << "M " << M << ", W " << W << ", t " << t << ", limits " << dMax << " " << dRise);
          sGRAD_PULSE_TRAP pre = limited(dMax, dRise);
          const NLS_STATUS code = fSUAdaptMaxwellIntegral(&pre, M, W, t);
          const Best want = everyPair(M, W, t, dMax, dRise);
          ASSERT_EQ(code == 0x28140001u, want.found);
          if (!want.found) continue;
          ++compared;
          EXPECT_EQ(pre.getRampUpTime(), want.u);
          EXPECT_EQ(pre.getFlatTopTime(), want.f);
          EXPECT_EQ(pre.getRampDownTime(), want.u);
          EXPECT_EQ(pre.getAmplitude(), want.a);
        }
  EXPECT_GT(compared, 100);
}

TEST(SUSpoil, ReadoutGradientOfAnADC) {
  MrProt prot;
  sGRAD_PULSE_RO ro;
  ro.setMaxMagnitude(40.0);
  ro.setMinRiseTime(5.0);
  long lDuration = 0;
  ASSERT_TRUE(fSUCalcROGrad(&ro, &prot, &lDuration, 15000.0, 0.0, 1.0));
  EXPECT_EQ(lDuration, ro.getDuration());
  EXPECT_EQ(ro.getFlatTopTime(), 256 * 15);
  const long lRamp = ro.getRampUpTime();
  ASSERT_TRUE(fSUCalcROGrad(&ro, &prot, nullptr, 15000.0, 0.0, 2.0));
  EXPECT_GE(ro.getRampUpTime(), 2 * lRamp - 10) << "ramps for the larger amplitude";
  EXPECT_FALSE(fSUCalcROGrad(&ro, &prot, nullptr, 15000.0, 0.0, 0.5)) << "factor below 1";
  mrfw::trace::Capture capture;
  EXPECT_FALSE(fSUCalcROGrad(&ro, &prot, nullptr, 10.0, 0.0, 1.0)) << "amplitude beyond the maximum";
  EXPECT_EQ(ro.getNLSStatus(), 0xE8250001u);
  // Not traced, but kept for the drivers' report of a failed step, with the values.
  ASSERT_EQ(capture.quiet().size(), 1u);
  EXPECT_EQ(capture.quiet().back().rfind("fSUCalcROGrad readout amplitude ", 0), 0u) << capture.quiet().back();
  EXPECT_NE(capture.quiet().back().find("(FOV 256 mm, dwell 10 ns) is above the maximum 40 mT/m:_NLS_0xe8250001"),
            std::string::npos)
      << capture.quiet().back();
}

} // namespace
