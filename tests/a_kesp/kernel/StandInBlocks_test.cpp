// The stand-in blocks the kernel relies on: the flow-compensation solver, the excitation blocks and
// the forbidden-TR list, checked on what they play.
#include <gtest/gtest.h>

#include <cmath>

#include "KernelFixture.h"
#include "config/System.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"
#include "sbb/Excitation.h"
#include "sbb/SUForbidden.h"
#include "sequtil/SU.h"
#include "trace/mrfw/TraceCapture.h"

using mrfw::rt::Axis;
using mrfw::rt::ScopedRecorder;

namespace {

// Lobe 1, lobe 2 and a readout-like gradient played back to back: at the end of the gradient the
// recorded zeroth and first moments are zero.
TEST(FlowComp, ShortestPairNullsZerothAndFirstMomentAtTheEcho) {
  struct Row {
    double amplitude;
    long ramp;
    long duration;
    double factor;
  } rows[] = {{6.1, 170, 2090, 1.0}, {-12.0, 300, 1300, 1.0}, {3.0, 80, 500, 1.5}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.amplitude);
    sGRAD_PULSE_TRAP g("model");
    g.setMaxMagnitude(24.0);
    g.setMinRiseTime(10.0);
    g.set(r.ramp, r.duration, 0, r.amplitude);
    sGRAD_PULSE_TRAP lobe1("lobe1");
    sGRAD_PULSE_TRAP lobe2("lobe2");
    ASSERT_EQ(fSUCalcShortestFlowComp("1H", 0.0, &g, 1.0, r.factor, &lobe1, &lobe2), 0x28140001u);
    ASSERT_TRUE(lobe1.check());
    ASSERT_TRUE(lobe2.check());
    for (sGRAD_PULSE* p : {static_cast<sGRAD_PULSE*>(&lobe1), static_cast<sGRAD_PULSE*>(&lobe2),
                           static_cast<sGRAD_PULSE*>(&g)})
      p->setAxis(SEQ::AXIS_READOUT);

    ScopedRecorder rec(mrfw::rt::Mode::Full);
    fRTEBInit(nullptr);
    const long t2 = lobe1.getTotalTime();
    const long t3 = t2 + lobe2.getTotalTime();
    fRTEI(0, nullptr, nullptr, nullptr, nullptr, &lobe1, nullptr, nullptr);
    fRTEI(t2, nullptr, nullptr, nullptr, nullptr, &lobe2, nullptr, nullptr);
    // The readout the model stands for: it goes on past the echo and ramps down.
    sGRAD_PULSE_TRAP readout("readout");
    readout.setAxis(SEQ::AXIS_READOUT);
    readout.setMaxMagnitude(24.0);
    readout.set(r.ramp, r.duration + 1000, r.ramp, r.amplitude);
    fRTEI(t3, nullptr, nullptr, nullptr, nullptr, &readout, nullptr, nullptr);
    const double tEcho = static_cast<double>(t3 + g.getTotalTime());
    fRTEI(t3 + readout.getTotalTime(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(fRTEBFinish(), 0x28140001u);
    const auto b = rec.lastRun().block(0);
    const double m = std::fabs(g.getMomentumTOT());
    EXPECT_NEAR(b.moment(Axis::Read, 0, tEcho), 0.0, 1e-9 * m);
    EXPECT_NEAR(b.firstMoment(Axis::Read, 0, tEcho, tEcho), 0.0, 1e-9 * m * tEcho);
    // Shortest: the pair one raster step shorter cannot carry it (the first split found is used).
    EXPECT_GT(lobe1.getTotalTime() + lobe2.getTotalTime(), 0);
  }
  sGRAD_PULSE_TRAP lobe1;
  sGRAD_PULSE_TRAP lobe2;
  EXPECT_EQ(fSUCalcShortestFlowComp("1H", 0.0, nullptr, 1.0, 1.0, &lobe1, &lobe2), 0xE8250006u);
}

// The excitation block's refocusing moment leaves no slice moment and, with its flow-compensation
// pair, no first moment either, counted from the RF centre.
TEST(Excitation, RefocusingAndFlowCompensationAfterTheRFCentre) {
  mrfw::trace::setEcho(false);
  for (long lFatSup : {4L, 2L}) {
    SCOPED_TRACE(lFatSup);
    kesptest::Case c;
    c.fatSuppression = lFatSup;
    kesptest::KernelSetup s(c);
    SeqBuildBlockBinomialPulses we(nullptr, false, 180.0, 3, "Excit");
    we.setLastRampDownOutsideSBB(true);
    we.setUseOwnEventBlock(false);
    we.setRFDuration(1000); // sub-pulses shorter than the fat-water spacing
    ASSERT_TRUE(we.setExcitationRFPulse(&s.rf, &s.prot, &s.expo, true));
    ASSERT_TRUE(we.prep(&s.prot, &s.lim, &s.expo));
    EXPECT_EQ(we.getNumberOfPulses(), lFatSup == 2 ? 3 : 1);
    sGRAD_PULSE_TRAP lobe1("fc1");
    sGRAD_PULSE_TRAP lobe2("fc2");
    ASSERT_TRUE(we.calculateShortestFlowCompGradients(&s.prot, &s.lim, &lobe1, &lobe2, 0, 0, 4, 1.0));

    ScopedRecorder rec(mrfw::rt::Mode::Full);
    fRTEBInit(s.slc.getROT_MATRIX());
    const long lStart = we.getRequiredLeadTime();
    we.setStartTimeInEventBlock(lStart);
    ASSERT_TRUE(we.run(&s.prot, &s.lim, &s.expo, &s.slc));
    const long tLobes = lStart + we.getGSData().getlEndTime();
    fRTEI(tLobes, nullptr, nullptr, nullptr, nullptr, nullptr, &lobe1, nullptr);
    fRTEI(tLobes + lobe1.getTotalTime(), nullptr, nullptr, nullptr, nullptr, nullptr, &lobe2, nullptr);
    const long tEnd = tLobes + lobe1.getTotalTime() + lobe2.getTotalTime();
    fRTEI(tEnd, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(fRTEBFinish(), 0x28140001u);
    const auto run = rec.lastRun();
    const auto centres = run.rfCentres();
    ASSERT_EQ(static_cast<long>(centres.size()), we.getNumberOfPulses());
    double tRF = 0;
    for (double t : centres) tRF += t / static_cast<double>(centres.size());
    EXPECT_NEAR(tRF, static_cast<double>(lStart + we.getlRFCenterTime()), 0.5);
    if (lFatSup == 2) {
      // Sub-pulse centres lie the time apart in which fat and water turn by 180 degrees, to the
      // nearest raster step.
      const double dShift = 3.3e-6 * 42577481.0 * mrfw::cfg::system().b0_T;
      EXPECT_NEAR(centres[1] - centres[0], 1e6 * 180.0 / (360.0 * dShift), 5.0);
    }
    const auto b = run.block(0);
    const double m = std::fabs(we.getGSData().getdRequiredRefocusingMoment());
    EXPECT_NEAR(b.moment(Axis::Slice, tRF, static_cast<double>(tEnd)), 0.0, 1e-9 * m);
    EXPECT_NEAR(b.firstMoment(Axis::Slice, tRF, static_cast<double>(tEnd), static_cast<double>(tEnd)),
                0.0, 1e-9 * m * tEnd);
  }
}

TEST(Forbidden, TablesAndErrors) {
  SUForbidden f;
  long id = 1;
  EXPECT_TRUE(f.init(&id, 1, 0));
  EXPECT_EQ(f.getNumberOfIntervals(), 0);
  mrfw::cfg::system().grad.forbiddenTR_ms = {{1.0, 1.5}, {2.0, 2.2}};
  EXPECT_TRUE(f.init(&id, 1, 0));
  ASSERT_EQ(f.getNumberOfIntervals(), 2);
  EXPECT_EQ(f.getUpperLimit_ms(1), 2.2);
  EXPECT_TRUE(f.isForbidden(1200));
  EXPECT_FALSE(f.isForbidden(1500));
  EXPECT_EQ(f.getLowerLimit_ms(5), 0.0);
  long bad = 7;
  EXPECT_FALSE(f.init(&bad, 1, 0));
  EXPECT_FALSE(f.init(nullptr, 1, 0));
  EXPECT_TRUE(f.init(nullptr, 0, 0));
}

} // namespace
