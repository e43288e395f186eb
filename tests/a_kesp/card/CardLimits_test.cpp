// kesp's card limits: interval making, acquisition windows and segments in capture-cycle mode, TR
// limited by the cardiac window, TE ranges of multi-contrast protocols with and without Dixon,
// flip angles of 3D water excitation, verification modes, and the acquisition-window tool tip.
#include "CardFixture.h"

#include "config/System.h"
#include "trace/mrfw/TraceCapture.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace kespui {
namespace {

// An expected limit record, independent of the parameter's type. In flags the upper digit is 2 for
// an interval and 1 for a single value, and the lower digit is the class handed to
// fMakeLimitInterval.
struct Rec {
  double first;
  double inc;
  int32_t count;
  uint32_t flags;
};

template <class T> void expectLimits(const std::vector<MrLimit<T>>& got, const std::vector<Rec>& want) {
  // The sizes must match before the loop, which indexes both lists by the expected one.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(got[i].first), want[i].first, 1e-9) << "record " << i;
    EXPECT_NEAR(static_cast<double>(got[i].inc), want[i].inc, 1e-9) << "record " << i;
    EXPECT_EQ(got[i].count, want[i].count) << "record " << i;
    EXPECT_EQ(got[i].flags, want[i].flags) << "record " << i;
  }
}

void captureCycle(MrProt& p) { p.physiology().setPhysioMode(16, 2); }

TEST(LimitInterval, MadeFromFirstUpperAndIncrement) {
  struct Row {
    double first, upper, inc;
    uint32_t cls;
    bool made;
    Rec rec;
  };
  // The count is the number of whole steps that fit, plus one: 1 to 30.5 in steps of 1 gives 29 +
  // 1 = 30 values. The upper bound 70.0001 lies a little above 70 so that rounding in the step of
  // 0.1 cannot lose the last value, which gives 690 + 1 = 691.
  const Row rows[] = {
      {1.0, 5.0, 0.0, 1, false, {}},                 // no increment
      {1.0, 5.0, -1.0, 1, false, {}},
      {5.0, 1.0, 1.0, 1, false, {}},                 // upper below first
      {3.0, 3.5, 1.0, 2, true, {3.0, 1.0, 1, 0x12}}, // span below one step: single value
      {1.0, 30.5, 1.0, 1, true, {1.0, 1.0, 30, 0x21}},
      {31.0, 90.5, 1.0, 1, true, {31.0, 1.0, 60, 0x21}},
      {1.0, 70.0001, 0.1, 2, true, {1.0, 0.1, 691, 0x22}},
      {2.0, 3.0, 1.0, 1, true, {2.0, 1.0, 2, 0x21}},
  };
  for (const Row& r : rows) {
    MrLimit<double> out;
    EXPECT_EQ(fMakeLimitInterval<double>(out, r.first, r.upper, r.inc, r.cls), r.made) << r.first << " " << r.upper;
    // The output is compared only for accepted rows; a refused row promises nothing about it.
    if (r.made) expectLimits<double>({out}, {r.rec});
  }
  MrLimit<long> l;
  ASSERT_TRUE(fMakeLimitInterval<long>(l, 3000, 6000, 10, 1));
  expectLimits<long>({l}, {{3000, 10, 301, 0x21}});
}

TEST_F(Card, AcquisitionWindowInCaptureCycleRunsFromOneTRTo10s) {
  captureCycle(prot);
  struct Row {
    long tr_us;
    bool given;
    Rec rec;
  };
  // The lower bound is one TR rounded up to whole milliseconds: 3200 us gives 4, and 4 to 10000
  // has 9997 values. A TR of exactly 10 s leaves one value, and one microsecond more leaves none.
  const Row rows[] = {
      {3200, true, {4, 1, 9997, 0x21}},
      {10000000, true, {10000, 1, 1, 0x11}},
      {10000001, false, {}},
  };
  for (const char* tag : {"acq_win1", "acq_win1_for_Capture_RR"}) {
    for (const Row& r : rows) {
      prot.tr()[0] = r.tr_us;
      // The list starts with three records to prove that the handler replaces old content and does
      // not append to it.
      std::vector<MrLimit<long>> limits(3);  // surplus records go
      unsigned long verify = 0;
      EXPECT_EQ(link<LinkLong>(tag)->getLimits(limits, verify, 0), r.given) << tag << " " << r.tr_us;
      // The verification mode is set even when the handler returns false, so it is checked for
      // each row.
      EXPECT_EQ(verify, 4u);
      if (r.given) expectLimits(limits, {r.rec});
    }
  }
  // A protocol that cannot be prepared has no window limits.
  prot.tr()[0] = 3200;
  g_Accept = [](const MrProt&) { return false; };
  std::vector<MrLimit<long>> limits;
  unsigned long verify = 0;
  EXPECT_FALSE(link<LinkLong>("acq_win1")->getLimits(limits, verify, 0));
}

TEST_F(Card, SegmentsHaveNoLimitsInCaptureCycle) {
  std::vector<MrLimit<long>> limits;
  unsigned long verify = 0;
  ASSERT_TRUE(link<LinkLong>("segments")->getLimits(limits, verify, 0));
  // From 1 to 127 in steps of 2 there are 126 / 2 + 1 = 64 values.
  expectLimits(limits, {{1, 2, 64, 0x21}});  // the declared 1 .. 127 step 2
  captureCycle(prot);
  limits.clear();
  EXPECT_FALSE(link<LinkLong>("segments")->getLimits(limits, verify, 0));
  EXPECT_EQ(verify, 1u);
}

TEST_F(Card, TRInInterleavedModeFitsThePhasesIntoTheCardiacWindow) {
  prot.kSpace().multiSliceMode(SEQ::MSM_INTERLEAVED);
  prot.physiology().setPhysioMode(2, 2);
  prot.physiology().scanWindow(2, 800);
  // The delay is given in microseconds and the window in milliseconds. The window of 800 ms less
  // 100 ms of delay leaves 700 ms, and 10 phases then allow a TR of 70 ms each.
  prot.physiology().triggerDelay(2, 100000);
  prot.physiology().phases(10);
  std::vector<MrLimit<double>> limits;
  unsigned long verify = 0;
  ASSERT_TRUE(link<LinkDouble>("tr.0")->getLimits(limits, verify, 0));
  EXPECT_EQ(verify, 1u);
  expectLimits(limits, {{1.0, 0.1, 691, 0x21}});  // 1 .. 70 ms

  // Respiration (capture cycle) takes the window without delay; no signal leaves the TR maximum.
  prot.physiology().setPhysioMode(16, 2);
  // Here the delay is not subtracted: 500 ms over 10 phases gives 50 ms, and 1 to 50 in steps of
  // 0.1 has 491 values.
  prot.physiology().scanWindow(16, 500);
  ASSERT_TRUE(link<LinkDouble>("tr.0")->getLimits(limits, verify, 0));
  expectLimits(limits, {{1.0, 0.1, 491, 0x21}});  // 1 .. 50 ms
  prot.physiology().setPhysioMode(1, 1);
  ASSERT_TRUE(link<LinkDouble>("tr.0")->getLimits(limits, verify, 0));
  // The last value is 1 + 99990 * 0.1 = 10000 ms.
  expectLimits(limits, {{1.0, 0.1, 99991, 0x21}});
}

TEST_F(Card, TRLimitsRefuseUnknownModesAndSignalsWithATrace) {
  struct Row {
    long msm, s1, s2;
    const char* text;
  };
  // Each row has one unknown value and keeps those checked before it valid, so exactly one message
  // is expected.
  const Row rows[] = {
      {4, 1, 1, "trGetLimitsHandler: Unknown sequence multi slice mode = 4  "},
      {2, 32, 1, "trGetLimitsHandler: Unknown physiologic signal 1 = 32  "},
      {2, 1, 32, "trGetLimitsHandler: Unknown physiologic signal 2 = 32  "},
  };
  for (const Row& r : rows) {
    prot.kSpace().multiSliceMode(static_cast<SEQ::MultiSliceMode>(r.msm));
    prot.physiology().signal(1, r.s1);
    prot.physiology().signal(2, r.s2);
    // The list holds a recognisable record beforehand, which shows that a refusal neither clears
    // nor changes the caller's list.
    std::vector<MrLimit<double>> limits{MrLimit<double>(7.0, 1.0, 1, 0x11)};
    unsigned long verify = 0;
    mrfw::trace::Capture capture;
    EXPECT_FALSE(link<LinkDouble>("tr.0")->getLimits(limits, verify, 0));
    const auto texts = capture.texts(mrfw::trace::Sink::MrTrace);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], r.text);
    expectLimits(limits, {{7.0, 1.0, 1, 0x11}});  // left as it was
  }
}

TEST_F(Card, TERangesOfTwoContrastsSeparateOwnAndShiftingRanges) {
  prot.contrasts(2);
  // Sets the minimum echo times and fills in microseconds. The own range of the first contrast
  // ends at 3000 + 1000 + 2000 = 6000. That of the second begins at 6000 + 1000 = 7000 and ends,
  // with its own fill of 2000 and the TR fill of 5000, at 14000.
  KernelPeek::setTiming({3000, 6000}, {1000, 2000});
  g_lLoopTRFill_us = 5000;
  struct Row {
    long contrast;
    std::vector<Rec> want;
  };
  // Values of class 2 can be reached only by shifting the other contrast. The ranges meet one step
  // apart, at 6.00 and 6.01 or 6.99 and 7.00, so no echo time is offered twice.
  const Row rows[] = {
      {0, {{3.0, 0.01, 301, 0x21}, {6.01, 0.01, 300, 0x22}}},  // 3 .. 6 own, 6.01 .. 9 shifting
      {1, {{6.0, 0.01, 100, 0x22}, {7.0, 0.01, 701, 0x21}}},   // 6 .. 6.99 shifting, 7 .. 14 own
  };
  for (const Row& r : rows) {
    std::vector<MrLimit<double>> limits;
    unsigned long verify = 0;
    ASSERT_TRUE(link<LinkDouble>("te.0")->getLimits(limits, verify, r.contrast)) << r.contrast;
    EXPECT_EQ(verify, 4u);
    expectLimits(limits, r.want);
  }
}

TEST_F(Card, DixonTEsAreTheOpposedAndInPhaseTimes) {
  mrfw::cfg::system().b0_T = 1.5;  // 1H: half period 2372.2 us
  prot.contrasts(2);
  prot.dixon(2);
  KernelPeek::setTiming({2000, 2000}, {4000, 4000});
  g_lLoopTRFill_us = 0;
  struct Row {
    long contrast;
    std::vector<Rec> want;
  };
  // Odd multiples of the half period are opposed-phase and even ones in-phase, rounded to 10 us: 1
  // x and 3 x 2372.2 give 2.37 and 7.12, 2 x and 4 x give 4.74 and 9.49. The value 4.74 lies below
  // 2000 + 4000 = 6000 us, where the second contrast's own range starts, and so gets class 2.
  const Row rows[] = {
      {0, {{2.37, 1.0, 1, 0x11}, {7.12, 1.0, 1, 0x11}}},
      {1, {{4.74, 1.0, 1, 0x12}, {9.49, 1.0, 1, 0x11}}},
  };
  for (const Row& r : rows) {
    std::vector<MrLimit<double>> limits;
    unsigned long verify = 0;
    ASSERT_TRUE(link<LinkDouble>("te.0")->getLimits(limits, verify, r.contrast));
    expectLimits(limits, r.want);
  }
  // A nucleus without a Larmor constant leaves the computed ranges.
  prot.txSpec().nucleusInfoArray()[0].nucleus("99Xx");
  std::vector<MrLimit<double>> limits;
  unsigned long verify = 0;
  ASSERT_TRUE(link<LinkDouble>("te.0")->getLimits(limits, verify, 0));
  // Without phase times the whole range is offered: 2000 + 4000 + 4000 = 10000 us, so 2 to 10 ms
  // in steps of 0.01 gives 801 values.
  expectLimits(limits, {{2.0, 0.01, 801, 0x21}});
}

TEST_F(Card, SingleContrastTEUsesTheDeclaredLimits) {
  std::vector<MrLimit<double>> limits;
  unsigned long verify = 0;
  ASSERT_TRUE(link<LinkDouble>("te.0")->getLimits(limits, verify, 0));
  // The last value is 0.5 + 5950 * 0.01 = 60 ms. The kernel's times play no part with one
  // contrast.
  expectLimits(limits, {{0.5, 0.01, 5951, 0x21}});
}

TEST_F(Card, FlipAngleOf3DWaterExcitationSkipsNothingButSplitsAt30) {
  struct Row {
    long dim, fat;
    std::vector<Rec> want;
  };
  // The two ranges join without a gap, 1 to 30 and 31 to 90, so every flip angle stays available.
  // The split needs both the 3D dimension and one of the two fat suppression values 2 and 16; the
  // other rows keep a single range of 90 values.
  const std::vector<Rec> split = {{1.0, 1.0, 30, 0x21}, {31.0, 1.0, 60, 0x21}};
  const Row rows[] = {
      {4, 2, split},
      {4, 16, split},
      {2, 2, {{1.0, 1.0, 90, 0x21}}},
      {4, 4, {{1.0, 1.0, 90, 0x21}}},
  };
  for (const Row& r : rows) {
    prot.kSpace().dimension(static_cast<SEQ::Dimension>(r.dim));
    prot.preparationPulses().fatSuppression(static_cast<SEQ::FatSuppression>(r.fat));
    std::vector<MrLimit<double>> limits;
    unsigned long verify = 0;
    ASSERT_TRUE(link<LinkDouble>("angle_array.0")->getLimits(limits, verify, 0));
    expectLimits(limits, r.want);
  }
}

TEST_F(Card, PartialFourierAsksForVerificationOfSliceOversamplingAndImagesPerSlab) {
  for (long pff : {8L, 16L}) {
    prot.kSpace().phasePartialFourierFactor(static_cast<SEQ::PartialFourierFactor>(pff));
    std::vector<MrLimit<double>> d;
    std::vector<MrLimit<long>> l;
    unsigned long vd = 0, vl = 0;
    EXPECT_TRUE(link<LinkDouble>("sl_os")->getLimits(d, vd, 0));
    EXPECT_TRUE(link<LinkLong>("ips")->getLimits(l, vl, 0));
    // Both handlers succeed in either case and differ in the verification they ask for, which is 2
    // with a factor of 8 and 0 with 16.
    EXPECT_EQ(vd, pff == 8 ? 2u : 0u);
    EXPECT_EQ(vl, pff == 8 ? 2u : 0u);
  }
}

TEST_F(Card, PhasesAreHiddenInCaptureCycle) {
  EXPECT_TRUE(link<LinkLong>("phys_phas")->isAvailable(0));
  captureCycle(prot);
  EXPECT_FALSE(link<LinkLong>("phys_phas")->isAvailable(0));
}

// The tool tip's rows: "lo -- hi  g", one per segment count, the current window marked.
std::vector<std::string> toolTipRows(const char* text) {
  // The text is cut at line breaks so that rows can be compared one by one, with leading tabs and
  // the marker kept.
  std::vector<std::string> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) rows.push_back(line);
  return rows;
}

TEST_F(Card, AcquisitionWindowToolTipListsSegmentRanges) {
  captureCycle(prot);
  prot.tr()[0] = 3200;
  prot.fastImaging().segments(15);
  intptr_t args[8] = {};
  // The return value is the identifier of the tool tip text, with 0 for none. The handler fills
  // args with the format string, three label numbers and, in args[4], the address of the finished
  // table.
  ASSERT_EQ(link<LinkLong>("acq_win1")->toolTipId(args, 0), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(args[0]), "\t%1!r! %2!r!\t\t%3!r! \n%4!S!");
  EXPECT_EQ(args[1], 220);
  EXPECT_EQ(args[2], 28);
  EXPECT_EQ(args[3], 84);
  const auto rows = toolTipRows(reinterpret_cast<const char*>(args[4]));
  // The rows cover odd segment counts up to 10 below and above the current 15. A row starts at the
  // count times the TR rounded up to 4 ms and ends 1 ms before the next row: for 5 segments from 5
  // * 4 = 20 to 7 * 4 - 1 = 27.
  ASSERT_EQ(rows.size(), 12u);  // the rule and 11 rows (g = 5 .. 25)
  EXPECT_EQ(rows[0], std::string(82, '-'));
  EXPECT_EQ(rows[1], "\t      20    --      27\t\t       5");
  // The marked row is the one that holds the present duration and need not be the one for 15
  // segments: 15 * 3.2 ms = 48 ms falls into 44 to 51.
  EXPECT_EQ(rows[4], ">>>\t      44    --      51\t\t      11");
  EXPECT_EQ(rows[5], "\t      52    --      59\t\t      13");
  EXPECT_EQ(rows[11], "\t     100    --     107\t\t      25");
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].rfind(">>>", 0) == 0, i == 4) << rows[i];

  // Long TRs: the rows stop at 10 s, the last one cut there.
  prot.tr()[0] = 2000000;
  prot.fastImaging().segments(3);
  ASSERT_EQ(link<LinkLong>("acq_win1")->toolTipId(args, 0), 2u);
  // The table address is read again, because the second call builds a new text.
  const auto rows2 = toolTipRows(reinterpret_cast<const char*>(args[4]));
  ASSERT_EQ(rows2.size(), 4u);
  EXPECT_EQ(rows2[1], "\t    2000    --    5999\t\t       1");
  EXPECT_EQ(rows2[2], ">>>\t    6000    --    9999\t\t       3");
  // Five segments begin at 5 * 2000 = 10000 ms. The row would run to 13999 but is cut at the 10 s
  // limit, so both ends are equal and no further row follows.
  EXPECT_EQ(rows2[3], "\t   10000    --   10000\t\t       5");

  // Outside capture cycle the framework's tool tip; a failed preparation gives none.
  prot.physiology().setPhysioMode(1, 1);
  EXPECT_EQ(link<LinkLong>("acq_win1")->toolTipId(args, 0), 0u);
  captureCycle(prot);
  g_Accept = [](const MrProt&) { return false; };
  EXPECT_EQ(link<LinkLong>("acq_win1")->toolTipId(args, 0), 0u);
}

// ---- fSetWithinLimits on a parameter with the values 1 .. 5 (step 1) and 10 .. 20 (step 2)
double g_dStored = 0.0;
double getStored(LinkDouble*, long) { return g_dStored; }
double setStored(LinkDouble*, double v, long) { return g_dStored = v; }
// Between 5 and 10 there is a gap without valid values, which lets the rounding be tested between
// ranges as well as inside them.
bool twoRanges(LinkDouble*, std::vector<MrLimit<double>>& list, unsigned long&, long) {
  list = {MrLimit<double>(1.0, 1.0, 5, 0x21), MrLimit<double>(10.0, 2.0, 6, 0x21)};
  return true;
}

TEST_F(Card, SetWithinLimitsRoundsByItsFlags) {
  auto* p = _create<LinkDouble>(&lim, "two_ranges", 0).link();
  p->registerGetValueHandler(&getStored);
  p->registerSetValueHandler(&setStored);
  p->registerGetLimitsHandler(&twoRanges);
  struct Row {
    double wanted;
    unsigned long flags;
    double set;
    bool result;
  };
  // Flag 0 takes the nearest value, 1 the next above and 2 the next below. From 7.3 the distance
  // to 5 is 2.3 and to 10 it is 2.7, so nearest gives 5; ties such as 7.5 and 13 go up. A value
  // beyond the outer ends is set to that end, and the result is then false.
  const Row rows[] = {
      {7.3, 0, 5.0, true},   {7.3, 1, 10.0, true}, {7.3, 2, 5.0, true},  {7.5, 0, 10.0, true},
      {3.4, 1, 4.0, true},   {3.6, 2, 3.0, true},  {3.6, 0, 4.0, true},  {25.0, 1, 20.0, false},
      {0.5, 2, 1.0, false},  {13.0, 0, 14.0, true},
  };
  for (const Row& r : rows) {
    double v = r.wanted;
    // The value is passed by reference and comes back as the one that was set, so it is copied
    // from the row first.
    EXPECT_EQ(fSetWithinLimits<double>(p, v, "two_ranges", r.flags, -1, nullptr), r.result) << r.wanted;
    EXPECT_DOUBLE_EQ(v, r.set) << r.wanted << " flags " << r.flags;
    EXPECT_DOUBLE_EQ(g_dStored, r.set);
  }
  // Missing parameter: nothing set, false.
  double v = 7.3;
  // The parameter is looked up by its tag; the link passed in is not a fallback when the tag is
  // unknown.
  EXPECT_FALSE(fSetWithinLimits<double>(p, v, "no_such_tag", 0, -1, nullptr));
  EXPECT_DOUBLE_EQ(v, 7.3);
  // Long parameters: the declared segments 1 .. 127 step 2.
  long s = 8;
  // The link passed in is of type double while the tag names a long parameter, so the two types
  // need not agree. The value 8 lies between the odd counts 7 and 9, and flag 2 takes the lower.
  EXPECT_TRUE(fSetWithinLimits<long>(p, s, "segments", 2, -1, nullptr));
  EXPECT_EQ(s, 7);
  EXPECT_EQ(prot.fastImaging().segments(), 7);
  s = 8;
  EXPECT_TRUE(fSetWithinLimits<long>(p, s, "segments", 1, -1, nullptr));
  EXPECT_EQ(s, 9);
}

} // namespace
} // namespace kespui
