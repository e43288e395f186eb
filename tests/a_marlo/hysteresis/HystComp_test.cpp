// Hysteresis compensation pair: shape from the input table gradient, placement in its window,
// shrinking under limits with the debug warnings, refusals, and what a run inserts.
#include "RuDaviduz/MrImaging/seq/a_marlo/SBBMARLOKernelDeft.h"

#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Matches by substring, so a caller can give just the part of a trace line it cares about. Only
// texts sent to the console sink are searched.
bool anyTraceContains(const mrfw::trace::Capture& cap, const std::string& text) {
  for (const auto& t : cap.texts(mrfw::trace::Sink::Console))
    if (t.find(text) != std::string::npos) return true;
  return false;
}

// Holds copies of the event records, so they stay usable after the recorder that made them has
// gone out of scope.
struct Played {
  std::vector<mrfw::rt::EventRecord> gradients;
};

// Opens an event block of its own, runs the pair in it and returns the gradients found there. The
// result of run goes out through pResult, so a refused run can be checked together with its empty
// list. The run gets null pointers throughout, so whatever it plays comes from an earlier prep.
Played playInBlock(SeqBuildBlockHysteresisCompensateGradients& b, bool* pResult) {
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  // EXPECT rather than ASSERT, because a fatal gtest assertion needs a function that returns void.
  EXPECT_EQ(fRTEBInit(nullptr), 0x28140001u);
  *pResult = b.run(nullptr, nullptr, nullptr, nullptr);
  // The block ends at 3000 us, well past the latest lobe end in these tests: start time 200 + 950
  // = 1150.
  fRTEI(3000, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(fRTEBFinish(), 0x28140001u);
  Played p;
  for (const auto& e : rec.lastRun().block(0).events())
    if (e.kind == mrfw::rt::EventKind::Gradient) p.gradients.push_back(e);
  return p;
}

class HystComp : public ::testing::Test {
protected:
  void SetUp() override {
    mrfw::trace::setEcho(false);
    // The input: 10 mT/m, ramps 100 us, flat top 600 us: Maxwell integral 100 x (600 + 200/3).
    input.setMaxMagnitude(40.0);
    ASSERT_TRUE(input.prepAmplitude(100, 700, 100, 10.0));
    block.setPointerToInputGradient(&input);
    block.updateGradientPerformance(SEQ::GRAD_FAST); // leave the protocol's mode to prep
    // Starts with all debug bits off; the shrink test switches its own bit on.
    lim.getSeqDebugMode().setMask(0);
  }
  // Gives all three axes the same limits, so the outcome does not depend on the axis the input
  // selects. The shortest ramp is rise time times amplitude: 5 x 10 mT/m = 50 us.
  void limits(double dRise, double dMax) {
    const double r[3] = {dRise, dRise, dRise}, m[3] = {dMax, dMax, dMax};
    block.setMinRiseTimes(r, 0);
    block.setMaxMagnitudes(m, 0);
  }
  MrProt prot;
  SeqLim lim;
  sGRAD_PULSE_PE input{"PE-Table"};
  SeqBuildBlockHysteresisCompensateGradients block;
};

// Each lobe carries half the input's Maxwell integral: 66666.67 / 2 = 100 x (f + 2/3 x 50), which
// gives a flat top f of 300 us. The lobes and the gap take 400 + 100 + 400 = 900 of the 1000 us.
TEST_F(HystComp, WorkedExample) {
  limits(5.0, 40.0);
  ASSERT_NEAR(input.getMaxwellIntegral(), 66666.6667, 1e-3);
  block.setAvailableTime(1000);
  block.setWantedTimeBetweenGradients(100);
  block.setStartTimeInEventBlock(200);
  ASSERT_TRUE(block.prep(&prot, &lim, nullptr));
  const auto& g1 = block.getG1();
  const auto& g2 = block.getG2();
  EXPECT_EQ(g1.getRampUpTime(), 50);
  EXPECT_EQ(g1.getFlatTopTime(), 300);
  EXPECT_EQ(g1.getRampDownTime(), 50);
  EXPECT_DOUBLE_EQ(g1.getAmplitude(), 10.0);
  EXPECT_DOUBLE_EQ(g2.getAmplitude(), -10.0);
  // Lobe start times count from the start of the pair's window, so the 200 us set above does not
  // show here.
  EXPECT_EQ(g1.getStartTime(), 50);
  EXPECT_EQ(g2.getStartTime(), 550);
  EXPECT_EQ(block.getDurationPerRequest(), 950);
  EXPECT_EQ(g1.getAxis(), SEQ::AXIS_PHASE);

  bool bRun = false;
  const Played p = playInBlock(block, &bRun);
  EXPECT_TRUE(bRun);
  ASSERT_EQ(p.gradients.size(), 2u);
  // In the block the start time is added: 200 + 50, and 200 + 550 for the second lobe.
  EXPECT_EQ(p.gradients[0].time_us, 250);
  EXPECT_EQ(p.gradients[1].time_us, 750);
  EXPECT_EQ(p.gradients[0].axis, 0) << "phase slot";
  // Together the lobes have no moment and the input's Maxwell integral.
  EXPECT_NEAR(g1.getMomentumTOT() + g2.getMomentumTOT(), 0.0, 1e-9);
  EXPECT_NEAR(g1.getMaxwellIntegral() + g2.getMaxwellIntegral(), input.getMaxwellIntegral(), 1e-6);
}

TEST_F(HystComp, PartitionTableGivesSliceAxis) {
  sGRAD_PULSE_3D table{"3D-Table"};
  ASSERT_TRUE(table.prepAmplitude(100, 700, 100, -4.0));
  block.setPointerToInputGradient(&table);
  block.setAvailableTime(2000);
  ASSERT_TRUE(block.prep(&prot, &lim, nullptr));
  EXPECT_EQ(block.getG1().getAxis(), SEQ::AXIS_SLICE);
  EXPECT_DOUBLE_EQ(block.getG1().getAmplitude(), -4.0) << "first lobe follows the input's sign";
  EXPECT_DOUBLE_EQ(block.getG2().getAmplitude(), 4.0);
}

// A zero window is not an error: prep succeeds although the input asks for a pair, and both lobes
// come out with no length and no amplitude.
TEST_F(HystComp, AvailableTimeZeroGivesAnEmptyPair) {
  block.setAvailableTime(0);
  block.setWantedTimeBetweenGradients(100);
  ASSERT_TRUE(block.prep(&prot, &lim, nullptr));
  for (const sGRAD_PULSE_TRAP* g : {&block.getG1(), &block.getG2()}) {
    EXPECT_EQ(g->getTotalTime(), 0);
    EXPECT_EQ(g->getAmplitude(), 0.0);
  }
  EXPECT_EQ(block.getDurationPerRequest(), 0);
}

// One case: the input's amplitude, the inversion flag and the amplitude expected of the first
// lobe. The second lobe is expected to be its negative.
struct PolarityRow {
  double input;
  bool inverted;
  double first;
};

// Inversion swaps the signs of the lobes relative to the input, so -5 inverted starts with +5. A
// zero input is accepted and stays zero either way.
TEST_F(HystComp, Polarity) {
  limits(5.0, 40.0);
  const PolarityRow rows[] = {{5.0, false, 5.0}, {5.0, true, -5.0}, {-5.0, false, -5.0}, {-5.0, true, 5.0},
                              {0.0, false, 0.0}, {0.0, true, 0.0}};
  for (const auto& r : rows) {
    ASSERT_TRUE(input.prepAmplitude(100, 700, 100, r.input));
    block.invertAmplitude(r.inverted);
    block.setAvailableTime(1200);
    ASSERT_TRUE(block.prep(&prot, &lim, nullptr));
    EXPECT_DOUBLE_EQ(block.getG1().getAmplitude(), r.first) << r.input << " " << r.inverted;
    EXPECT_DOUBLE_EQ(block.getG2().getAmplitude(), -r.first) << r.input << " " << r.inverted;
  }
}

// Limits shrink the pair and only warn (debug bit 0x01000000).
struct ShrinkRow {
  const char* name;
  long available;
  long gap;
  double maxAmpl;
  double riseTime;
  // Expected ramp, flat top and remaining gap in us.
  long ramp, flat, gotGap;
  // Compared as a magnitude, so the lobe's sign does not matter.
  double ampl;
  // Null leaves the traces unchecked for that row; it does not demand silence.
  const char* warning;
};

// The rows follow from the window: 600 = 2 x (50 + 200 + 50); 900 leaves 100 beside two 400 us
// lobes; 120 = 4 x 30, and a 30 us ramp at rise time 5 reaches 6 mT/m. At 4 mT/m the integral
// would need a flat top of 2050, but 4000 us allow only 1900.
TEST_F(HystComp, LimitsShrinkThePairWithWarnings) {
  const ShrinkRow rows[] = {
      // Window too short for the flat top the Maxwell integral asks for: f = f_a.
      {"flat top cut", 600, 0, 40.0, 5.0, 50, 200, 0, 10.0, "WARNING could not realize flat-top: wanted=300 got=200."},
      // The gap is cut to what is left.
      {"gap cut", 900, 500, 40.0, 5.0, 50, 300, 100, 10.0, nullptr},
      // Window too short for the wanted ramp: r = r_a, amplitude limited by the slew.
      {"ramp cut", 120, 0, 40.0, 5.0, 30, 0, 0, 6.0, "WARNING could not realize ramp: wanted=50 got=30."},
      // Maximum magnitude below the input's amplitude.
      {"amplitude cut", 4000, 0, 4.0, 5.0, 50, 1900, 0, 4.0, "WARNING could not realize amplitude: wanted=10.000000 got=4.000000."},
  };
  lim.getSeqDebugMode().setMask(0x01000000);
  for (const auto& r : rows) {
    limits(r.riseTime, r.maxAmpl);
    block.updateGradientPerformance(SEQ::GRAD_FAST);
    block.setAvailableTime(r.available);
    block.setWantedTimeBetweenGradients(r.gap);
    // A new capture for each row keeps a warning from an earlier row from satisfying this one.
    mrfw::trace::Capture cap;
    ASSERT_TRUE(block.prep(&prot, &lim, nullptr)) << r.name;
    const auto& g1 = block.getG1();
    const auto& g2 = block.getG2();
    EXPECT_EQ(g1.getRampUpTime(), r.ramp) << r.name;
    EXPECT_DOUBLE_EQ(std::fabs(g1.getAmplitude()), r.ampl) << r.name;
    EXPECT_EQ(g1.getFlatTopTime(), r.flat) << r.name;
    EXPECT_EQ(g2.getStartTime() - g1.getStartTime() - g1.getTotalTime(), r.gotGap) << r.name;
    EXPECT_LE(block.getDurationPerRequest(), r.available) << r.name;
    // Slew check: the ramp must be at least amplitude times rise time, as in 6 x 5 = 30 for the
    // cut ramp.
    EXPECT_LE(std::fabs(g1.getAmplitude()) * r.riseTime, double(g1.getRampUpTime()) + 1e-9) << r.name;
    if (r.warning) {
      EXPECT_TRUE(anyTraceContains(cap, std::string("HystComp::prep: HystComp: ") + r.warning)) << r.name;
    }
  }
  // Without the debug bit nothing is reported.
  lim.getSeqDebugMode().setMask(0);
  // The last row's 4 mT/m limit is still set, so this pair is shrunk too and the empty trace is
  // due to the mask alone.
  block.setAvailableTime(600);
  mrfw::trace::Capture cap;
  ASSERT_TRUE(block.prep(&prot, &lim, nullptr));
  EXPECT_TRUE(cap.entries().empty());
}

TEST_F(HystComp, MissingInputIsRefused) {
  // A fresh block, since the fixture's already has its input set.
  SeqBuildBlockHysteresisCompensateGradients b;
  mrfw::trace::Capture cap;
  EXPECT_FALSE(b.prep(&prot, &lim, nullptr));
  EXPECT_EQ(b.getNLSStatus(), 0xEE14000Du);
  EXPECT_TRUE(anyTraceContains(cap, "HystComp::prep missing pointer to input gradient. use "
                                    "setPointerToInputGradient.:_NLS_0xee14000d"));
}

// The NaN replaces the amplitude after the input was prepared, so prep gets past the pointer check
// and fails at the first lobe. The block must pass on that lobe's own status and stay unprepared.
TEST_F(HystComp, LobeThatDoesNotPrepareFailsWithItsStatus) {
  limits(5.0, 40.0);
  input.setAmplitude(std::nan(""));
  block.setAvailableTime(1000);
  mrfw::trace::Capture cap;
  EXPECT_FALSE(block.prep(&prot, &lim, nullptr));
  EXPECT_TRUE(mrfw::isFailure(block.getNLSStatus()));
  EXPECT_EQ(block.getNLSStatus(), block.getG1().getNLSStatus());
  EXPECT_TRUE(anyTraceContains(cap, "unexpected error: m_G1.prepAmplitude failed."));
  EXPECT_FALSE(block.isPrepared());
}

// A run of a pair that is not prepared fails instead of reporting success with nothing played.
TEST_F(HystComp, RunOfAnUnpreparedPairFailsAndInsertsNothing) {
  bool bRun = true;
  mrfw::trace::Capture cap;
  Played p = playInBlock(block, &bRun);
  EXPECT_FALSE(bRun) << "never prepared";
  EXPECT_EQ(block.getNLSStatus(), 0xE8240015u);
  EXPECT_TRUE(anyTraceContains(cap, "HystComp::run can only run, if SBB is prepared:_NLS_0xe8240015"));
  EXPECT_TRUE(p.gradients.empty());

  // The earlier refusal does not stick: a successful prep is enough to make the pair playable.
  block.setAvailableTime(1000);
  ASSERT_TRUE(block.prep(&prot, &lim, nullptr));
  block.setStartTimeInEventBlock(40);
  block.invertAmplitude(true);
  p = playInBlock(block, &bRun);
  EXPECT_TRUE(bRun) << "start time and polarity keep the prepared state";
  EXPECT_EQ(p.gradients.size(), 2u);

  // The gap enters the lobes' placement, so the old preparation no longer fits and prep has to be
  // called again before a run.
  block.setWantedTimeBetweenGradients(20);
  p = playInBlock(block, &bRun);
  EXPECT_FALSE(bRun) << "a new gap unprepares";
  EXPECT_TRUE(p.gradients.empty());
}

// Negative times are stored as 0 rather than refused; for the available time that is the value
// which yields the empty pair.
TEST_F(HystComp, SettersClipNegativeValues) {
  block.setAvailableTime(-5);
  block.setWantedTimeBetweenGradients(-5);
  block.setStartTimeInEventBlock(-5);
  EXPECT_EQ(block.getAvailableTime(), 0);
  EXPECT_EQ(block.getWantedTimeBetweenGradients(), 0);
  EXPECT_EQ(block.getStartTimeInEventBlock(), 0);
  EXPECT_STREQ(block.getIdent(), "HystComp");
  EXPECT_STREQ(block.getG1().getIdent(), "HystComp G1");
  EXPECT_STREQ(block.getG2().getIdent(), "HystComp G2");
}

} // namespace
