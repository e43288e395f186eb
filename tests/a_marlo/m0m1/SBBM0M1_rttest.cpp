// The real-time build solves and plays the same pairs.
#include "M0M1RoundTrip.h"

#include "trace/mrfw/TraceCapture.h"

TEST(M0M1RealTime, RoundTripOfEveryShapeClass) {
  // A build without the real-time switch stops here at compile time, so the test cannot pass on
  // the host variant.
  static_assert(SEQ_REALTIME == 1);
  mrfw::trace::setEcho(false);
  const m0m1test::Row rows[] = {{"c0", 0.5, 0.0, 0, 0},   {"c1", -0.5, -3.0, 1, 0}, {"c2", 2.0, 2.0, 2, 500},
                                {"c3", 2.0, -2.0, 3, 0},  {"c4", -0.5, 0.0, 4, 0},  {"c5", 2.0, 7.0, 5, 0},
                                {"c6", -0.5, 1.0, 6, 0},  {"c7", 2.0, 13.0, 7, 0}};
  SeqBuildBlockM0M1 block;
  for (long i = 0; i < 8; ++i) {
    ASSERT_EQ(fCalc_Typ(rows[i].h, rows[i].m), rows[i].expectedCase);
    const auto a = m0m1test::asked(block, rows[i]);
    block.setM0(i, a.M0);
    block.setM1(i, a.M1, a.refTime);
  }
  ASSERT_TRUE(block.calculate(nullptr));
  // prepGradients replaces the loaded pair, so a row's limits and played moments are checked
  // before the next one is loaded. The 8 is written by hand and has to follow the table.
  for (long i = 0; i < 8; ++i) {
    ASSERT_TRUE(block.prepGradients(i));
    m0m1test::expectWithinLimits(block, rows[i].name);
    m0m1test::expectPlayedMoments(block, m0m1test::asked(block, rows[i]), rows[i].name);
  }
}
