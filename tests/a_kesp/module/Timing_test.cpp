// Timing with the asymmetric-echo fallback, TE minimum, quick-saturation periods, T1 of fat and the
// move-during-scan fat-saturation shift.
#include "KespFixture.h"
#include "config/System.h"
#include "trace/mrfw/TraceCapture.h"

#include <cmath>
#include <string>

namespace kesptest {
namespace {

using mrfw::trace::Capture;
using mrfw::trace::Sink;

// ---- quick saturations ---------------------------------------------------------------------

struct QuickCase {
  const char* name;
  long tr;
  long maxTime;
  long kernels;
  long multiple;
  long quickSats;
  long period;
  bool ignore;
};

class KespQuickSats : public KespTest, public ::testing::WithParamInterface<QuickCase> {};

TEST_P(KespQuickSats, PeriodAndCountFollowTheLimitTime) {
  const QuickCase& c = GetParam();
  // Interleaved slices: each pass over the slices plays one call of every slice.
  prot.kSpace().multiSliceMode(SEQ::MSM_INTERLEAVED);
  prot.tr()[0] = c.tr;
  long q = -1, r = -1;
  bool ignore = !c.ignore;
  ASSERT_EQ(fCalculateNoOfQuickSatsPerConcat(&prot, c.maxTime, c.kernels, &q, &r, &ignore, c.multiple), kOk);
  EXPECT_EQ(q, c.quickSats);
  EXPECT_EQ(r, c.period);
  EXPECT_EQ(ignore, c.ignore);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KespQuickSats,
    ::testing::Values(QuickCase{"OneSaturationPerTR", 20000, 75000, 10, 1, 1, 10, false},
                      QuickCase{"LongTR", 500000, 75000, 10, 1, 5, 2, false},
                      QuickCase{"EveryKernelIsIgnored", 500000, 50000, 8, 1, 8, 1, true},
                      QuickCase{"RegionalOnFatPeriod", 500000, 150000, 12, 3, 4, 3, false},
                      QuickCase{"RegionalRaisedToMultiple", 500000, 150000, 10, 3, 4, 3, false},
                      QuickCase{"RaisedPeriodOfTwo", 500000, 75000, 10, 4, 3, 4, false},
                      QuickCase{"ZeroTR", 0, 75000, 10, 1, 1, 10, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Mended: with sequential slices the calls of a slice follow one another, so a period over the
// slice number left whole slices without the saturation: it falls on every call instead.
TEST_F(KespTest, QuickSaturationsOfSequentialSlicesFallOnEveryCall) {
  prot.kSpace().multiSliceMode(SEQ::MSM_SEQUENTIAL);
  for (long kernels : {1L, 3L, 10L}) {
    prot.tr()[0] = 500000;
    long q = -1, r = -1;
    bool ignore = false;
    ASSERT_EQ(fCalculateNoOfQuickSatsPerConcat(&prot, 75000, kernels, &q, &r, &ignore, 1), kOk);
    EXPECT_EQ(q, 1) << kernels;
    EXPECT_EQ(r, 1) << kernels;
    EXPECT_TRUE(ignore) << kernels;
  }
}

TEST_F(KespTest, QuickSaturationsInMoveDuringScanUseTheSliceCount) {
  prot.MDS().mode(4);
  prot.MDS().slices(3);
  long q = 0, r = 0;
  bool ignore = true;
  ASSERT_EQ(fCalculateNoOfQuickSatsPerConcat(&prot, 0, 10, &q, &r, &ignore, 0), kOk);
  EXPECT_EQ(q, 3);
  EXPECT_EQ(r, 4);
  EXPECT_FALSE(ignore);
}

TEST_F(KespTest, InvalidQuickSaturationInputsFailWithoutTouchingTheOutputs) {
  struct Case {
    const char* name;
    long mdsMode, mdsSlices, maxTime, kernels, multiple;
    const char* trace;
  };
  const Case cases[] = {
      {"limit time 0", 1, 0, 0, 10, 1, "fCalculateNoOfQuickSatsPerConcat: No valid value given for lMaxTimeBetweenQuickSats_us."},
      {"multiple 0", 1, 0, 75000, 10, 0, "fCalculateNoOfQuickSatsPerConcat: No valid value given for lMaxTimeBetweenQuickSats_us."},
      {"no kernels", 1, 0, 75000, 0, 1, "fCalculateNoOfQuickSatsPerConcat: No valid number of kernels per concatenation = 0."},
      {"move-during-scan slice count 0", 4, 0, 75000, 10, 1, "fCalculateNoOfQuickSatsPerConcat: No valid move-during-scan slice count = 0."},
      {"move-during-scan slice count negative", 4, -2, 75000, 10, 1, "fCalculateNoOfQuickSatsPerConcat: No valid move-during-scan slice count = -2."},
  };
  for (const Case& c : cases) {
    prot.MDS().mode(c.mdsMode);
    prot.MDS().slices(c.mdsSlices);
    long q = 77, r = 88;
    bool ignore = true;
    Capture cap;
    EXPECT_EQ(fCalculateNoOfQuickSatsPerConcat(&prot, c.maxTime, c.kernels, &q, &r, &ignore, c.multiple), kError)
        << c.name;
    EXPECT_EQ(q, 77) << c.name;
    EXPECT_EQ(r, 88) << c.name;
    EXPECT_TRUE(ignore) << c.name;
    const auto texts = traceTexts(cap);
    ASSERT_EQ(texts.size(), 1u) << c.name;
    EXPECT_EQ(texts[0], c.trace) << c.name;
  }
}

// ---- T1 of fat and the move-during-scan fat saturation --------------------------------------

TEST_F(KespTest, T1OfFatDependsOnTheField) {
  for (auto [b0, t1] : {std::pair{2.89, 300000.0}, std::pair{1.5, 270000.0}, std::pair{2.8, 270000.0}}) {
    mrfw::cfg::system().b0_T = b0;
    EXPECT_DOUBLE_EQ(T1_FAT_us(), t1) << b0;
  }
}

TEST_F(KespTest, FatSaturationShiftNullsFatAtTheCentre) {
  // TR 300 ms over 3 slices: one saturation per 100 ms; kernel calls of 5 ms, 2 ms to the centre.
  const double tr = 300000.0, t1 = 270000.0, kernel = 5000.0, toCentre = 2000.0;
  double flip = 110.0;
  long shift = -1;
  ASSERT_TRUE(CT_QSAT_SHIFT_AND_FLIP_ANGLE(flip, shift, 20, 3, tr, t1, toCentre, kernel));
  // The largest shift for which a flip angle can null fat: recovery after it stays below the
  // point where (E2 - 1) / (E2 - E1) reaches -1.
  const double e1 = std::exp(-100000.0 / t1);
  const double t = shift * kernel + toCentre;
  const double e2 = std::exp(-t / t1);
  EXPECT_GT(2.0 * e2, e1 + 1.0);
  const double tNext = (shift + 1) * kernel + toCentre;
  EXPECT_LE(2.0 * std::exp(-tNext / t1), e1 + 1.0);
  EXPECT_NEAR(flip, std::acos((e2 - 1.0) / (e2 - e1)) * 180.0 / 3.14159265358979323846, 1e-9);
  EXPECT_GT(flip, 90.0);
  EXPECT_LT(flip, 180.0);

  double single = 0.0;
  EXPECT_TRUE(CT_QSAT_FLIP_ANGLE(single, 100000.0, t1, t));
  EXPECT_DOUBLE_EQ(single, flip);
}

TEST_F(KespTest, FatSaturationShiftEdgeCases) {
  double flip = 110.0;
  long shift = 7;
  // No slices: nothing changes.
  EXPECT_TRUE(CT_QSAT_SHIFT_AND_FLIP_ANGLE(flip, shift, 5, 0, 300000.0, 270000.0, 2000.0, 5000.0));
  EXPECT_DOUBLE_EQ(flip, 110.0);
  EXPECT_EQ(shift, 7);
  // A saturation period too short for any shift: 180 degrees at shift 0.
  EXPECT_TRUE(CT_QSAT_SHIFT_AND_FLIP_ANGLE(flip, shift, 5, 100, 300000.0, 270000.0, 2000.0, 5000.0));
  EXPECT_DOUBLE_EQ(flip, 180.0);
  EXPECT_EQ(shift, 0);
  // The centre segment not found yet (-1): no shift is tried.
  flip = 110.0;
  shift = 7;
  EXPECT_TRUE(CT_QSAT_SHIFT_AND_FLIP_ANGLE(flip, shift, -1, 3, 300000.0, 270000.0, 2000.0, 5000.0));
  EXPECT_DOUBLE_EQ(flip, 180.0);
  EXPECT_EQ(shift, 0);
  // A single period without a solution.
  EXPECT_FALSE(CT_QSAT_FLIP_ANGLE(flip, 1000.0, 270000.0, 900.0));
  EXPECT_DOUBLE_EQ(flip, 180.0);
}

// ---- timing and TE minimum -----------------------------------------------------------------

class KespTiming : public KespTest {
protected:
  // Minimum TE of contrast 0 with symmetric echoes.
  long symmetricTEMin() {
    long teMin[16] = {}, teFill[16] = {};
    prot.te()[0] = 30000;
    EXPECT_EQ(fCalculateTEMin(&prot, &lim, &expo, nullptr, teMin, teFill), kOk);
    EXPECT_EQ(teFill[0], 30000 - teMin[0]);
    return teMin[0];
  }
};

TEST_F(KespTiming, TEMinimumFillsEveryContrast) {
  prot.contrasts(3);
  prot.te()[0] = 30000;
  prot.te()[1] = 40000;
  prot.te()[2] = 50000;
  long teMin[16] = {}, teFill[16] = {};
  ASSERT_EQ(fCalculateTEMin(&prot, &lim, &expo, nullptr, teMin, teFill), kOk);
  for (long i = 0; i < 3; ++i) {
    EXPECT_GT(teMin[i], 0) << i;
    if (i > 0) {
      EXPECT_GT(teMin[i], teMin[i - 1]) << i;
    }
    EXPECT_EQ(teFill[i], KESPKernel.getalTEFill()[i]) << i;
  }
  EXPECT_EQ(pSRF, &sSRF01);
  EXPECT_EQ(lLinesToMeasure, 64);
}

TEST_F(KespTiming, ShortTEFallsBackToAsymmetricEchoesWhenAllowed) {
  const long teSym = symmetricTEMin();
  prot.te()[0] = teSym - 100;

  prot.kSpace().asymmetricEcho(false);
  EXPECT_EQ(fCalculateKESPTiming(&prot, &lim, &expo), 0xee14000bu);
  EXPECT_DOUBLE_EQ(KESPKernel.getadReadOutAsym(0), 0.5);

  prot.kSpace().asymmetricEcho(true);
  EXPECT_EQ(fCalculateKESPTiming(&prot, &lim, &expo), kOk);
  EXPECT_DOUBLE_EQ(KESPKernel.getadReadOutAsym(0), 0.3359375);
  EXPECT_LT(KESPKernel.getalTEMin()[0], teSym);

  // A TE reachable with symmetric echoes keeps them outside the binary search ...
  prot.te()[0] = teSym + 1000;
  EXPECT_EQ(fCalculateKESPTiming(&prot, &lim, &expo), kOk);
  EXPECT_DOUBLE_EQ(KESPKernel.getadReadOutAsym(0), 0.5);
  // ... while the binary search uses asymmetric echoes whenever they are allowed.
  lim.mrfw_setContext(0x1);
  EXPECT_EQ(fCalculateKESPTiming(&prot, &lim, &expo), kOk);
  EXPECT_DOUBLE_EQ(KESPKernel.getadReadOutAsym(0), 0.3359375);
}

TEST_F(KespTiming, TEMinimumReturnsTheReorderingFailure) {
  prot.kSpace().dimension(SEQ::DIM_3);
  prot.fastImaging().segments(2);
  long teMin[16] = {-1}, teFill[16] = {-1};
  EXPECT_EQ(fCalculateTEMin(&prot, &lim, &expo, nullptr, teMin, teFill), kError);
  EXPECT_EQ(teMin[0], -1);
}

} // namespace
} // namespace kesptest
