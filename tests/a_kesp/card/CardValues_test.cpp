// kesp's card values: TE entry, segments following window and TR in capture-cycle mode, new
// contrasts, and the Dixon echo times.
#include "CardFixture.h"

#include "config/System.h"

#include <chrono>
#include <cmath>

namespace kespui {
namespace {

TEST_F(Card, TEIsStoredInMicrosecondsRoundedHalfAway) {
  auto* te = link<LinkDouble>("te.0");
  EXPECT_DOUBLE_EQ(te->value(4.2345, 1), 4.235);
  EXPECT_EQ(prot.te()[1], 4235);
  EXPECT_DOUBLE_EQ(te->value(2.0004, 0), 2.0);
  EXPECT_EQ(prot.te()[0], 2000);
}

TEST_F(Card, SegmentsFollowWindowAndTRInCaptureCycle) {
  prot.physiology().setPhysioMode(16, 2);
  prot.tr()[0] = 3200;
  struct Row {
    const char* tag;
    double value;  // ms
    long segments;
  };
  const Row rows[] = {
      {"acq_win1", 100, 31},                 // 100 ms / 3.2 ms = 31 on the grid 1, 3, 5, ...
      {"acq_win1", 50, 15},                  // 15.6 -> 15
      {"acq_win1", 2, 1},                    // below one segment: the minimum
      {"acq_win1_for_Capture_RR", 1000, 127}, // above the maximum: the largest grid value
  };
  for (const Row& r : rows) {
    link<LinkLong>(r.tag)->value(static_cast<long>(r.value), 0);
    EXPECT_EQ(prot.fastImaging().segments(), r.segments) << r.tag << " " << r.value;
  }
  // A TR change counts again: 100 ms / 5 ms = 20 -> 19.
  prot.physiology().scanWindow(16, 100);
  link<LinkDouble>("tr.0")->value(5.0, 0);
  EXPECT_EQ(prot.tr()[0], 5000);
  EXPECT_EQ(prot.fastImaging().segments(), 19);
  // Without a TR there is nothing to count with: segments stay.
  prot.tr()[0] = 0;
  link<LinkLong>("acq_win1")->value(200L, 0);
  EXPECT_EQ(prot.fastImaging().segments(), 19);
  // Outside capture cycle the window does not touch segments.
  prot.tr()[0] = 3200;
  prot.physiology().setPhysioMode(1, 1);
  link<LinkLong>("acq_win1")->value(50L, 0);
  EXPECT_EQ(prot.fastImaging().segments(), 19);
}

TEST_F(Card, NewContrastsCopyTheBandwidthAndStartBehindTheEarlierEchoes) {
  ASSERT_DOUBLE_EQ(link<LinkDouble>("bw.0")->value(300.0, 0), 300.0); // its dwell follows
  ASSERT_NE(prot.rxSpec().effDwellTime()[0], prot.rxSpec().effDwellTime()[1]);
  prot.parametricMapping(8);
  prot.repetitions(5);
  ASSERT_EQ(link<LinkLong>("contrasts")->value(3L, 0), 3);
  EXPECT_EQ(prot.contrasts(), 3);
  EXPECT_DOUBLE_EQ(prot.rxSpec().bandWidthPerPixel()[1], 300.0);
  EXPECT_DOUBLE_EQ(prot.rxSpec().bandWidthPerPixel()[2], 300.0);
  // ... with the dwell that plays it.
  for (long c : {1L, 2L}) {
    EXPECT_EQ(prot.rxSpec().effDwellTime()[c], prot.rxSpec().effDwellTime()[0]) << c;
    EXPECT_EQ(prot.rxSpec().realDwellTime()[c], prot.rxSpec().realDwellTime()[0]) << c;
  }
  EXPECT_EQ(prot.repetitions(), 0);
  // Each new echo starts at or behind its minimum TE after the echoes before it, on the 10 us raster.
  MrProt copy = prot;
  long aTEMin[16] = {}, aFill[16] = {};
  fCalculateTEMin(&copy, &lim, &expo, seq.get(), aTEMin, aFill);
  for (long c = 1; c < 3; ++c) {
    EXPECT_GE(prot.te()[c], aTEMin[c]) << c;
    EXPECT_GT(prot.te()[c], prot.te()[c - 1]) << c;
    EXPECT_EQ(prot.te()[c] % 10, 0) << c;
  }
}

// Smallest odd m with m x h at least t.
long oddMultiple(double h, double t) {
  long m = 1;
  while (m * h < t) m += 2;
  return m;
}

TEST_F(Card, DixonSetsOpposedAndInPhaseEchoTimesAtOrAboveTheMinimum) {
  mrfw::cfg::system().b0_T = 1.5;
  const double h = 500000.0 / (3.3e-6 * 42577481.0 * 1.5);  // about 2372 us
  ASSERT_EQ(link<LinkSel>("dixon")->value(589u, 0), 589u);
  EXPECT_EQ(prot.dixon(), 2);
  EXPECT_EQ(prot.contrasts(), 2);
  MrProt copy = prot;
  long aTEMin[16] = {}, aFill[16] = {};
  fCalculateTEMin(&copy, &lim, &expo, seq.get(), aTEMin, aFill);
  const long m = oddMultiple(h, static_cast<double>(aTEMin[0]));
  EXPECT_EQ(prot.te()[0], std::lround(m * h));
  EXPECT_EQ(prot.te()[1], std::lround((m + 1) * h));
}

TEST_F(Card, DixonWithoutAUsableLarmorConstantLeavesTheEchoTimes) {
  prot.contrasts(2);
  prot.te()[0] = 5000;
  prot.te()[1] = 9000;
  for (const char* nucleus : {"99Xx", ""}) {
    prot.dixon(1);
    prot.txSpec().nucleusInfoArray()[0].nucleus(nucleus);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link<LinkSel>("dixon")->value(589u, 0), 589u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(prot.te()[0], 5000);
    EXPECT_EQ(prot.te()[1], 9000);
  }
  // No field: the same.
  mrfw::cfg::system().b0_T = 0.0;
  prot.dixon(1);
  prot.txSpec().nucleusInfoArray()[0].nucleus("1H");
  link<LinkSel>("dixon")->value(589u, 0);
  EXPECT_EQ(prot.te()[0], 5000);
  EXPECT_EQ(prot.te()[1], 9000);
}

} // namespace
} // namespace kespui
