// Spoilers joined to their neighbour and Maxwell-adapted prephasers: every input ends with a
// trapezoid within its limits or a refusal; what comes out has the asked moment.
#include <gtest/gtest.h>

#include <cmath>

#include "protocol/MrProt.h"
#include "rt/sGRAD_PULSE.h"
#include "sequtil/SUReadout.h"
#include "sequtil/SUSpoil.h"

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
  EXPECT_FALSE(fSUCalcROGrad(&ro, &prot, nullptr, 10.0, 0.0, 1.0)) << "amplitude beyond the maximum";
  EXPECT_EQ(ro.getNLSStatus(), 0xE8250001u);
}

} // namespace
