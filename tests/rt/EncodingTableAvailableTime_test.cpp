// Partition tables stretched into an available time, with direction, additional moment and a
// minimum amplitude.
#include "protocol/MrProt.h"
#include "rt/sGRAD_PULSE.h"
#include "sequtil/GSL.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

MrProt protocol3D() {
  MrProt prot;
  prot.kSpace().dimension(SEQ::DIM_3);
  return prot;
}

struct Row {
  long dir;
  double add;
  long partition;
  long time;
  double minAmpl;
  bool fillsTime; // the gradient lasts the whole time
};

TEST(PartitionTableAvailableTime, MomentDirectionAndMinimumAmplitude) {
  MrProt prot = protocol3D();
  const double d = fGSLGet3DDeltaMoment(&prot);
  ASSERT_GT(d, 0.0);
  const Row rows[] = {
      {SEQ::DIR_ASCENDING, 0.0, 8, 2000, 0.0, true},
      {SEQ::DIR_DESCENDING, 0.0, 8, 2000, 0.0, true},
      {SEQ::DIR_ASCENDING, 500.0, -6, 1500, 0.0, true},
      {SEQ::DIR_DESCENDING, -300.0, 3, 1500, 0.5, true},
      // A small moment stays at the minimum amplitude in a shorter gradient.
      {SEQ::DIR_ASCENDING, 0.0, 1, 8000, 2.0, false},
      {SEQ::DIR_ASCENDING, 200.0, 0, 8000, 2.0, false},
      {SEQ::DIR_ASCENDING, 0.0, 1, 3000, 2.0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.partition);
    sGRAD_PULSE_3D g("3D-Table");
    ASSERT_TRUE(g.prep3DUseAvailableTime(&prot, r.dir, r.add, r.partition, r.time, r.minAmpl));
    const double want = r.dir == SEQ::DIR_DESCENDING ? r.add - r.partition * d : r.add + r.partition * d;
    EXPECT_NEAR(g.getMomentumTOT(), want, 1e-9 * std::max(1.0, std::fabs(want)));
    EXPECT_EQ(g.getDirection(), r.dir);
    EXPECT_DOUBLE_EQ(g.getAdditionalMoment(), r.add);
    EXPECT_LE(g.getTotalTime(), r.time);
    EXPECT_EQ(g.getTotalTime() == r.time, r.fillsTime);
    EXPECT_GE(std::fabs(g.getAmplitude()) + 1e-12, r.minAmpl);
    EXPECT_TRUE(g.check());
    // The amplitude-only form keeps direction and additional moment.
    ASSERT_TRUE(g.prep3D(&prot, r.partition));
    EXPECT_NEAR(g.getMomentumTOT(), want, 1e-9 * std::max(1.0, std::fabs(want)));
  }
  // The centre without additional moment is no gradient at all.
  sGRAD_PULSE_3D g("3D-Table");
  ASSERT_TRUE(g.prep3DUseAvailableTime(&prot, SEQ::DIR_ASCENDING, 0.0, 0, 3000, 2.0));
  EXPECT_EQ(g.getTotalTime(), 0);
  // A moment that does not fit in the time fails.
  EXPECT_FALSE(g.prep3DUseAvailableTime(&prot, SEQ::DIR_ASCENDING, 1e6, 0, 100, 0.0));
  EXPECT_EQ(g.getNLSStatus(), 0xE8250005u);
}

// The gradient a table prepares for a moment too small for its minimum amplitude in the available
// time is the longest shorter one that reaches the minimum: the same as trying every raster time
// below the available one, over moments, times and minima from a triangle's worth to a near-zero
// moment.
TEST(PartitionTableAvailableTime, ShorterGradientIsTheLongestThatReachesTheMinimum) {
  MrProt prot = protocol3D();
  // Every raster time below the available one, longest first, then the shortest gradient.
  auto everyTime = [](sGRAD_PULSE_3D& g, double moment, long time, double minAmpl) {
    for (long t = time - 10; t > 0; t -= 10)
      if (g.prepSymmetricTOTExactMomentum(moment, t, minAmpl)) return true;
    return g.prepSymmetricTOTShortestTime(moment);
  };
  const double moments[] = {1e-5, 0.37, 3.0, 55.5, 400.0, -1234.5, 2500.0};
  const long times[] = {20, 1000, 4990, 20000};
  const double minima[] = {0.05, 0.5, 2.0, 7.3};
  int compared = 0;
  for (double m : moments)
    for (long time : times)
      for (double minAmpl : minima) {
        SCOPED_TRACE(testing::Message() << "moment " << m << ", time " << time << ", minimum " << minAmpl);
        sGRAD_PULSE_3D table("3D-Table"), plain("plain");
        const bool ok = table.prep3DUseAvailableTime(&prot, SEQ::DIR_ASCENDING, m, 0, time, minAmpl);
        // The plain search only where the whole time fits the moment but not the minimum.
        if (!plain.prepSymmetricTOTExactMomentum(m, time, 0.0) || plain.prepSymmetricTOTExactMomentum(m, time, minAmpl) ||
            std::fabs(m) <= 1e-6)
          continue;
        const bool want = everyTime(plain, m, time, minAmpl);
        ++compared;
        EXPECT_EQ(ok, want);
        EXPECT_EQ(table.getNLSStatus(), plain.getNLSStatus());
        EXPECT_EQ(table.getRampUpTime(), plain.getRampUpTime());
        EXPECT_EQ(table.getFlatTopTime(), plain.getFlatTopTime());
        EXPECT_EQ(table.getRampDownTime(), plain.getRampDownTime());
        EXPECT_EQ(table.getAmplitude(), plain.getAmplitude());
      }
  EXPECT_GT(compared, 20);
}

// A phase table with a minimum magnitude keeps small moments playable.
TEST(PhaseTableAvailableTime, MinimumMagnitudeShortensSmallMoments) {
  MrProt prot;
  sGRAD_PULSE_PE g("PE-Table");
  g.setMinMagnitude(2.0);
  ASSERT_TRUE(g.prepPEUseAvailableTime(&prot, 1, 3000));
  EXPECT_NEAR(g.getMomentumTOT(), fGSLGetPEDeltaMoment(&prot), 1e-9 * fGSLGetPEDeltaMoment(&prot));
  EXPECT_GE(std::fabs(g.getAmplitude()), 2.0 - 1e-12);
  EXPECT_LT(g.getTotalTime(), 3000);
}

} // namespace
