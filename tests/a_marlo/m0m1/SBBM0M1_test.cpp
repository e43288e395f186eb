// Moment-nulling gradient pairs: solved lobes give the asked moments as played, on the raster and
// within amplitude and slew, for every shape class; table bounds, refusals and failed solves.
#include "M0M1RoundTrip.h"

#include "trace/mrfw/TraceCapture.h"

#include <limits>
#include <random>
#include <set>
#include <vector>

using m0m1test::Asked;
using m0m1test::Row;

namespace {

bool anyTraceContains(const mrfw::trace::Capture& cap, const std::string& text) {
  for (const auto& t : cap.texts(mrfw::trace::Sink::Console))
    if (t.find(text) != std::string::npos) return true;
  return false;
}

class M0M1 : public ::testing::Test {
protected:
  void SetUp() override {
    mrfw::trace::setEcho(false);
    block.setAxis(SEQ::AXIS_READOUT);
  }
  SeqBuildBlockM0M1 block;
};

// Rows in normalised units; each of the eight shape classes is reached at least once, in every
// range of h the classifier distinguishes.
const Row kRows[] = {
    {"both triangular", 0.5, 0.0, 0, 0},
    {"both triangular, h < 0", -0.5, -0.5, 0, 250},
    {"first triangular", -0.5, -3.0, 1, 0},
    {"first triangular, h <= -1", -2.0, -4.0, 1, 0},
    {"second triangular", 2.0, 2.0, 2, 500},
    {"second triangular, small h", 0.5, -0.8, 2, 0},
    {"both trapezoidal", 2.0, -2.0, 3, 0},
    {"both trapezoidal, small h", 0.5, -3.0, 3, 120},
    {"both trapezoidal, h <= -1", -2.0, -12.0, 3, 0},
    {"both trapezoidal, -1 < h < 0", -0.5, -5.0, 3, 0},
    {"reversed, both triangular", -0.5, 0.0, 4, 0},
    {"reversed, first triangular (M0 = 0)", 0.0, 1.0, 4, 0},
    {"reversed, first triangular", 2.0, 7.0, 5, 0},
    {"reversed, first triangular, small h", 0.5, 3.0, 5, 0},
    {"reversed, second triangular", -0.5, 1.0, 6, 0},
    {"reversed, second triangular, h <= -1", -2.0, -2.0, 6, 300},
    {"reversed, both trapezoidal", 2.0, 13.0, 7, 0},
    {"reversed, both trapezoidal, small h", 0.5, 5.0, 7, 0},
    {"reversed, both trapezoidal, h <= -1", -2.0, 0.0, 7, 0},
    {"reversed, both trapezoidal, -1 < h < 0", -0.5, 3.0, 7, 0},
    {"pure first moment, large", 0.0, 40.0, 7, 0},
    {"large moments", 12.0, -150.0, 3, 0},
};

TEST_F(M0M1, RoundTripReachesEveryShapeClassAsPlayed) {
  std::set<int> reached;
  for (const Row& r : kRows) {
    EXPECT_EQ(fCalc_Typ(r.h, r.m), r.expectedCase) << r.name;
    reached.insert(fCalc_Typ(r.h, r.m));
  }
  EXPECT_EQ(reached, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));

  const long n = long(std::size(kRows));
  for (long i = 0; i < n; ++i) {
    const Asked a = m0m1test::asked(block, kRows[i]);
    block.setM0(i, a.M0);
    block.setM1(i, a.M1, a.refTime);
  }
  ASSERT_TRUE(block.calculate(nullptr));
  EXPECT_EQ(block.getNLSStatus(), 0x28140001u);

  long lMax = 0;
  for (long i = 0; i < n; ++i) {
    const Row& r = kRows[i];
    ASSERT_TRUE(block.isEntryValid(i)) << r.name;
    ASSERT_TRUE(block.prepGradients(i)) << r.name;
    EXPECT_GT(block.getTotalTime(), 0) << r.name;
    lMax = std::max(lMax, block.getTotalTime());
    m0m1test::expectWithinLimits(block, r.name);
    m0m1test::expectPlayedMoments(block, m0m1test::asked(block, r), r.name);
  }
  EXPECT_EQ(block.getMaxDuration(), lMax);
}

// The classifier at the borders of its ranges and tests (each row sits exactly on a border or
// just beside it); values that are not finite have no class.
TEST(M0M1Classifier, BordersOfTheRanges) {
  struct Border {
    double h, m;
    int expected;
  } rows[] = {
      {1.0, 1.0, 5},     // h = 1 belongs to h >= 1; D = m - h(h + 1)/2 = 0
      {1.0, 6.0, 7},     // D = 5 = 3h + 2
      {1.0, 0.999, 2},   // D just below 0
      {1.0, -1.0, 2},    // D = -2
      {1.0, -1.001, 3},  // D just below -2
      {0.0, 0.0, 4},     // m = h sqrt(h) counts as above it
      {0.0, 2.0, 7},     // m = h (h/2 + 3.5) + 2
      {0.0, 1.999, 4},   // just below both upper borders
      {0.0, -2.0, 3},    // m = h (h + 1)/2 - 2
      {0.0, -1.999, 0},  // above 2h - 1 - (1 - h) sqrt(1 - h) = -2
      {-1.0, 0.0, 6},    // h = -1 belongs to h <= -1; D = m - h(1 - h)/2 = 1
      {-1.0, 1.0, 7},    // D = 2
      {-1.0, -1.0, 1},   // D = 0 is not above 0
      {-1.0, -6.0, 1},   // D = -5 = 3h - 2
      {-1.0, -6.001, 3}, // D just below 3h - 2
      {std::nan(""), 0.0, -1},
      {0.0, std::numeric_limits<double>::infinity(), -1},
  };
  for (const auto& r : rows) EXPECT_EQ(fCalc_Typ(r.h, r.m), r.expected) << r.h << ", " << r.m;
}

TEST_F(M0M1, PureFirstMomentNullingIsBipolarWithOppositeAmplitudes) {
  for (double m : {1.0, -1.0, 40.0, -40.0}) {
    SeqBuildBlockM0M1 b;
    const Asked a = m0m1test::asked(b, Row{"M0 = 0", 0.0, m, 0, 0});
    b.setM0(0, 0.0);
    b.setM1(0, a.M1, 0);
    ASSERT_TRUE(b.calculate(nullptr));
    ASSERT_TRUE(b.prepGradients(0));
    EXPECT_LT(b.getGrad1().getAmplitude() * b.getGrad2().getAmplitude(), 0.0) << m;
    EXPECT_NEAR(b.getMomentumTOT(), 0.0, 1e-6 * std::fabs(a.M1) / b.getTotalTime()) << m;
    EXPECT_NEAR(b.getFirstMomentum(0), a.M1, 1e-6 * std::fabs(a.M1)) << m;
  }
}

// A seeded sweep over every entry of the table: every solve terminates, every entry solves, and
// the prepared trapezoids of each give the asked moments within the limits. With rise times of
// 1 us per mT/m and less a full ramp lasts about two raster steps: the rounded pairs often fail the
// check and are solved again on derated limits, entry by entry.
TEST_F(M0M1, SeededSweepOfTheWholeTableSolvesEveryEntry) {
  for (double dRise : {0.0, 1.0, 0.5}) {
    SCOPED_TRACE(dRise);
    SeqBuildBlockM0M1 b;
    if (dRise > 0.0) {
      const double adRise[3] = {dRise, dRise, dRise};
      b.setMinRiseTimes(adRise, 0);
      b.updateGradientPerformance(SEQ::GRAD_FAST);
      b.updateGradientPerformance(SEQ::GRAD_NORMAL);
    }
    std::mt19937 rng(15);
    std::uniform_real_distribution<double> hd(-6.0, 6.0), md(-60.0, 60.0);
    std::uniform_int_distribution<long> refd(0, 50);
    std::vector<Asked> asks(SeqBuildBlockM0M1::kEntries);
    for (long i = 0; i < SeqBuildBlockM0M1::kEntries; ++i) {
      asks[size_t(i)] = m0m1test::asked(b, Row{"sweep", hd(rng), md(rng), -1, 10 * refd(rng)});
      b.setM0(i, asks[size_t(i)].M0);
      b.setM1(i, asks[size_t(i)].M1, asks[size_t(i)].refTime);
    }
    ASSERT_TRUE(b.calculate(nullptr));
    EXPECT_EQ(b.getNLSStatus(), 0x28140001u);
    const double G = m0m1test::solverGmax(b), R = m0m1test::solverRise(b);
    for (long i = 0; i < SeqBuildBlockM0M1::kEntries; ++i) {
      const Asked& a = asks[size_t(i)];
      const std::string what = "entry " + std::to_string(i);
      ASSERT_TRUE(b.prepGradients(i)) << what;
      m0m1test::expectWithinLimits(b, what);
      EXPECT_NEAR(b.getMomentumTOT(), a.M0, m0m1test::tol(a.M0, G * G * R)) << what;
      EXPECT_NEAR(b.getFirstMomentum(a.refTime), a.M1, m0m1test::tol(a.M1, G * G * G * R * R)) << what;
    }
    // An entry gets the same pair alone as inside the table: the derating of one entry does not
    // carry into the next.
    for (long i : {1L, 500L, 1023L}) {
      SeqBuildBlockM0M1 alone;
      if (dRise > 0.0) {
        const double adRise[3] = {dRise, dRise, dRise};
        alone.setMinRiseTimes(adRise, 0);
        alone.updateGradientPerformance(SEQ::GRAD_FAST);
        alone.updateGradientPerformance(SEQ::GRAD_NORMAL);
      }
      alone.setM0(0, asks[size_t(i)].M0);
      alone.setM1(0, asks[size_t(i)].M1, asks[size_t(i)].refTime);
      ASSERT_TRUE(alone.calculate(nullptr));
      EXPECT_EQ(alone.getLobe1(0).lDuration, b.getLobe1(i).lDuration) << i;
      EXPECT_EQ(alone.getLobe2(0).lDuration, b.getLobe2(i).lDuration) << i;
      EXPECT_DOUBLE_EQ(alone.getLobe1(0).dAmplitude, b.getLobe1(i).dAmplitude) << i;
    }
  }
}

TEST_F(M0M1, EntriesNeverSetArePairsOfZeroLength) {
  ASSERT_TRUE(block.calculate(nullptr));
  EXPECT_EQ(block.getMaxDuration(), 0);
  ASSERT_TRUE(block.prepGradients(1023));
  EXPECT_EQ(block.getTotalTime(), 0);
  EXPECT_EQ(block.getGrad1().getAmplitude(), 0.0);
  EXPECT_EQ(block.getGrad2().getTotalTime(), 0);
}

TEST_F(M0M1, IndicesOutsideTheTableAreRefused) {
  mrfw::trace::Capture cap;
  block.setM0(3, 1000.0);
  block.setM0(1024, 5000.0);
  block.setM1(-1, 5000.0, 0);
  EXPECT_TRUE(anyTraceContains(cap, "SeqBuildBlockM0M1::setM0:: lIndex out of bounds [0,1023]"));
  EXPECT_TRUE(anyTraceContains(cap, "SeqBuildBlockM0M1::setM1:: lIndex out of bounds [0,1023]"));
  ASSERT_TRUE(block.calculate(nullptr));
  EXPECT_TRUE(block.prepGradients(3));
  for (long i : {-1L, 1024L}) {
    cap.clear();
    EXPECT_FALSE(block.prepGradients(i)) << i;
    EXPECT_EQ(block.getNLSStatus(), 0xE8240015u) << i;
    EXPECT_TRUE(anyTraceContains(cap, "SeqBuildBlockM0M1::prepGradients:: lIndex of requested gradient out of "
                                      "bounds [0,1023]"));
  }
  EXPECT_TRUE(block.isPrepared()) << "a refused index leaves the loaded pair";
}

TEST_F(M0M1, RunOnAnUnpreparedPairFailsAndPlaysNothing) {
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  mrfw::trace::Capture cap;
  ASSERT_EQ(fRTEBInit(nullptr), 0x28140001u);
  EXPECT_FALSE(block.runGradients(0, false));
  EXPECT_EQ(block.getNLSStatus(), 0xE8240015u);
  EXPECT_TRUE(anyTraceContains(cap, "SeqBuildBlockM0M1::runGradients:: Gradients are not prepared anymore! Call prep first"));

  // A moment changed after loading unprepares the pair again.
  block.setM0(0, 2000.0);
  ASSERT_TRUE(block.calculate(nullptr));
  ASSERT_TRUE(block.prepGradients(0));
  EXPECT_TRUE(block.runGradients(0, false));
  block.setM1(0, 100.0, 0);
  EXPECT_EQ(block.getTotalTime(), 0);
  EXPECT_EQ(block.getMaxwellIntegral(), 0.0);
  EXPECT_FALSE(block.run(nullptr, nullptr, nullptr, nullptr));
  fRTEI(2000, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  fRTEBFinish();
  int gradients = 0;
  for (const auto& e : rec.lastRun().block(0).events())
    if (e.kind == mrfw::rt::EventKind::Gradient) ++gradients;
  EXPECT_EQ(gradients, 2) << "only the pair played while it was prepared";
}

TEST_F(M0M1, ResetKeepsALoadedPairPlayable) {
  block.setM0(0, 3000.0);
  ASSERT_TRUE(block.calculate(nullptr));
  ASSERT_TRUE(block.prepGradients(0));
  const long lTotal = block.getTotalTime();
  block.reset();
  EXPECT_EQ(block.getMaxDuration(), 0);
  EXPECT_EQ(block.getTotalTime(), lTotal);
  EXPECT_EQ(block.getLobe1(0).dAmplitude, 0.0);
}

TEST_F(M0M1, StartTimeRefusesNegativeValues) {
  mrfw::trace::Capture cap;
  block.setStartTime(250);
  block.setStartTime(-10);
  EXPECT_EQ(block.getStartTime(), 250);
  EXPECT_TRUE(anyTraceContains(cap, "SeqBuildBlockM0M1::setStartTime:: negative lStartTime"));
}

TEST_F(M0M1, PrepIsNotSupported) {
  mrfw::trace::Capture cap;
  EXPECT_TRUE(block.prep(nullptr, nullptr, nullptr));
  EXPECT_FALSE(block.isPrepared());
  EXPECT_TRUE(anyTraceContains(cap, "SeqBuildBlockM0M1::prep:: prep(...) is not supported. Use "
                                    "prepGradients(<Index of gradient>) to prepare the gradients."));
}

// A solve that fails no longer stores another entry's pair: the entry is invalid, calculate says
// so in its status and prepGradients refuses it; the other entries stay usable.
TEST_F(M0M1, FailedSolveMarksTheEntryInvalid) {
  block.setM0(4, 3000.0);
  block.setM0(5, 1e-3); // both lobes round to zero length: the moment system is singular
  block.setM0(6, 4000.0);
  mrfw::trace::Capture cap;
  ASSERT_TRUE(block.calculate(nullptr));
  EXPECT_EQ(block.getNLSStatus(), 0xE8240015u);
  EXPECT_TRUE(anyTraceContains(cap, "SeqBuildBlockM0M1::calculate: calculation of gradients failed "));
  EXPECT_TRUE(anyTraceContains(cap, "requested: M0[5]:0.001000   M1[5]:0.000000   really:  M1[5]:0.000000"));
  EXPECT_FALSE(block.isEntryValid(5));
  EXPECT_TRUE(block.isEntryValid(4));
  EXPECT_TRUE(block.isEntryValid(6));

  ASSERT_TRUE(block.prepGradients(4));
  EXPECT_EQ(block.getNLSStatus(), 0x28140001u) << "a successful load clears an earlier failure";
  cap.clear();
  EXPECT_FALSE(block.prepGradients(5));
  EXPECT_EQ(block.getNLSStatus(), 0xE8240015u);
  EXPECT_TRUE(anyTraceContains(cap, "SeqBuildBlockM0M1::prepGradients:: no valid solution for gradient[5]"));
  EXPECT_TRUE(block.prepGradients(6));
  EXPECT_NEAR(block.getMomentumTOT(), 4000.0, 4000.0 * 1e-9);
}

TEST_F(M0M1, WithoutGradientPerformanceNoEntrySolves) {
  block.setM0(0, 3000.0);
  ASSERT_TRUE(block.calculate(nullptr));
  ASSERT_TRUE(block.prepGradients(0));
  const double adZero[3] = {0.0, 0.0, 0.0};
  block.setMaxMagnitudes(adZero, 0);
  block.updateGradientPerformance(SEQ::GRAD_FAST);
  block.updateGradientPerformance(SEQ::GRAD_NORMAL);
  ASSERT_EQ(block.getGrad1().getMaxMagnitude(), 0.0);

  EXPECT_TRUE(block.calculate(nullptr));
  EXPECT_EQ(block.getNLSStatus(), 0xE8240015u);
  EXPECT_EQ(block.getMaxDuration(), 0);
  EXPECT_FALSE(block.isEntryValid(0));
  EXPECT_FALSE(block.prepGradients(0));
  EXPECT_FALSE(block.runGradients(0, false)) << "calculate unprepared the pair loaded before";
}

// The trapezoid check decides on the trapezoids' own limits; a second lobe that can never pass
// drives the derating to its end.
class M0M1WeakSecondLobe : public SeqBuildBlockM0M1 {
public:
  void weakenSecondLobe(double dMax) { sGrad2.setMaxMagnitude(dMax); }
};

TEST_F(M0M1, DeratingWithoutASolutionEndsFatal) {
  M0M1WeakSecondLobe b;
  b.setM0(0, 3000.0);
  b.setM0(1, 5000.0);
  b.setM0(2, 6000.0);
  ASSERT_TRUE(b.calculate(nullptr));
  ASSERT_TRUE(b.prepGradients(2));
  b.weakenSecondLobe(0.5);
  b.setM0(1, 5000.0);
  mrfw::trace::Capture cap;
  EXPECT_FALSE(b.calculate(nullptr));
  EXPECT_EQ(b.getNLSStatus(), 0xE8240015u);
  EXPECT_TRUE(anyTraceContains(cap, "SeqBuildBlockM0M1::calculate: FATAL: calculation of gradients failed. No "
                                    "slew_rate/amplitude conform solution was found "));
  EXPECT_FALSE(b.isEntryValid(0)) << "the entry that failed";
  EXPECT_FALSE(b.isEntryValid(2)) << "entries after it were never solved";
  EXPECT_FALSE(b.prepGradients(2));
}

// An entry solved for stronger limits than the trapezoids have now fails to load; the partly
// loaded pair does not stay playable.
TEST_F(M0M1, LoadFailureUnpreparesThePair) {
  block.setM0(0, 9000.0);
  block.setM1(0, -3.0e6, 0);
  ASSERT_TRUE(block.calculate(nullptr));
  ASSERT_TRUE(block.prepGradients(0));
  const double dMax = std::fabs(block.getLobe1(0).dAmplitude) / 2.0;
  const double adMax[3] = {dMax, dMax, dMax};
  block.setMaxMagnitudes(adMax, 0);
  block.updateGradientPerformance(SEQ::GRAD_FAST);
  block.updateGradientPerformance(SEQ::GRAD_NORMAL);
  mrfw::trace::Capture cap;
  EXPECT_FALSE(block.prepGradients(0));
  EXPECT_EQ(block.getNLSStatus(), 0xE8240015u);
  EXPECT_TRUE(anyTraceContains(cap, "SeqBuildBlockM0M1::prepGradients:: preparation of sGrad1[0] failed"));
  EXPECT_FALSE(block.isPrepared());
  EXPECT_EQ(block.getTotalTime(), 0);
  EXPECT_FALSE(block.runGradients(0, false));
}

TEST_F(M0M1, SlowerLimitsGiveLongerPairsWithTheSameMoments) {
  block.setM0(0, 8000.0);
  block.setM1(0, -2.0e6, 0);
  ASSERT_TRUE(block.calculate(nullptr));
  ASSERT_TRUE(block.prepGradients(0));
  const long lFast = block.getTotalTime();

  const double adSlowRise[3] = {40.0, 40.0, 40.0};
  block.setMinRiseTimes(adSlowRise, 0);
  block.updateGradientPerformance(SEQ::GRAD_FAST);
  block.updateGradientPerformance(SEQ::GRAD_NORMAL);
  ASSERT_TRUE(block.calculate(nullptr));
  ASSERT_TRUE(block.prepGradients(0));
  EXPECT_GT(block.getTotalTime(), lFast);
  m0m1test::expectWithinLimits(block, "slow rise");
  m0m1test::expectPlayedMoments(block, Asked{8000.0, -2.0e6, 0}, "slow rise");
}

TEST_F(M0M1, StartTimeAndAxisPlaceThePair) {
  block.setAxis(SEQ::AXIS_SLICE);
  block.setStartTime(370);
  block.setM0(7, -2500.0);
  block.setM1(7, 1.5e6, 200);
  ASSERT_TRUE(block.calculate(nullptr));
  ASSERT_TRUE(block.prepGradients(7));
  EXPECT_EQ(block.getGrad1().getAxis(), SEQ::AXIS_SLICE);
  EXPECT_EQ(block.getGrad4().getAxis(), SEQ::AXIS_SLICE);
  m0m1test::expectPlayedMoments(block, Asked{-2500.0, 1.5e6, 200}, "slice, start 370", SEQ::AXIS_SLICE);
}

} // namespace
