// Readout flow compensation: every protocol the timing accepts prepares (the excitation block holds
// the Maxwell-correction lobes), the pair before the readout nulls the zeroth and the first moment
// at the echo, and a pair that needs more time than the timing left fails the preparation instead
// of overlapping the readout.
#include "KernelFlowRig.h"

#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using kerneltest::FlowKernel;
using kerneltest::KernelSetup;

TEST(MARLOKernelROFlow, TimedTrainsPrepareAndThePairNullsMomentsAtTheEcho) {
  struct Row {
    long lColumns;
    double dFOV; // mm
    int bFast;
  };
  const Row aRows[] = {{128, 200.0, 0}, {128, 350.0, 0}, {256, 200.0, 0}, {256, 350.0, 0}, {512, 200.0, 0},
                       {512, 350.0, 0}, {128, 350.0, 1}, {256, 200.0, 1}, {512, 200.0, 1}};
  for (const Row& r : aRows) {
    SCOPED_TRACE(::testing::Message() << r.lColumns << " columns, " << r.dFOV << " mm, fast " << r.bFast);
    KernelSetup s;
    ReorderInfoMARLO reorder{-1, -1, -1};
    FlowKernel k;
    s.prot.kSpace().baseResolution(r.lColumns);
    s.prot.sliceSeries().aAt(0).readoutFOV(r.dFOV);
    k.setFlowCompRO(1);
    k.setFlowCompROFast(r.bFast);
    ASSERT_TRUE(kerneltest::timeAndReorder(s, reorder, k)) << std::hex << k.getNLSStatus();
    ASSERT_TRUE(k.prep(&s.prot, &s.lim, &s.expo)) << std::hex << k.getNLSStatus();
    EXPECT_EQ(k.checkGradients(&s.prot, &s.lim), 1) << std::hex << k.getNLSStatus();
    EXPECT_GT(std::fabs(k.GRm1().getAmplitude()), 0.0);
    if (r.bFast != 0) continue;

    // Refocusing centre to the echo (the readout's centre) on the readout axis.
    const double dPair = double(k.roPair().getStartTime());
    const double dEcho = double(k.groStartTime()) + 0.5 * double(k.GRO().getTotalTime());
    EXPECT_DOUBLE_EQ(dEcho - kerneltest::refocusingCentre(k), 0.5 * double(k.echoSpacing()));
    const std::vector<kerneltest::Placed> events{
        // The pair plays time-reversed before the readout.
        {&k.roPair().getGrad3(), dPair + double(k.roPair().getGrad3().getStartTime())},
        {&k.roPair().getGrad4(), dPair + double(k.roPair().getGrad4().getStartTime())},
        {&k.GRs1(), double(k.GRs1().getStartTime())},
        {&k.GRO(), double(k.groStartTime())}};
    const auto m = kerneltest::momentsBetween(events, kerneltest::refocusingCentre(k), dEcho);
    const double scale = 0.5 * std::fabs(k.GRO().getMomentumTOT());
    EXPECT_NEAR(m.m0, 0.0, 1e-6 * scale);
    EXPECT_NEAR(m.m1, 0.0, 1e-6 * scale * double(k.echoSpacing()));
  }
}

TEST(MARLOKernelROFlow, PairLongerThanItsRoomFailsThePreparation) {
  const auto timed = [](KernelSetup& s, ReorderInfoMARLO& reorder, FlowKernel& k) {
    k.setFlowCompRO(1);
    return kerneltest::timeAndReorder(s, reorder, k);
  };
  // The room the timing left, and what the pair needs.
  KernelSetup s0;
  ReorderInfoMARLO reorder0{-1, -1, -1};
  FlowKernel k0;
  ASSERT_TRUE(timed(s0, reorder0, k0)) << std::hex << k0.getNLSStatus();
  ASSERT_TRUE(k0.prep(&s0.prot, &s0.lim, &s0.expo)) << std::hex << k0.getNLSStatus();
  const long lRoom = k0.groStartTime() - k0.gsRfFlatTop();
  const long lNeeded = k0.roPair().getMaxDuration();
  ASSERT_GE(lRoom, lNeeded);

  struct Row {
    long lShorter;
    bool bOk;
  };
  for (const Row& r : {Row{lRoom - lNeeded, true}, Row{lRoom - lNeeded + 10, false}}) {
    SCOPED_TRACE(r.lShorter);
    KernelSetup s;
    ReorderInfoMARLO reorder{-1, -1, -1};
    FlowKernel k;
    ASSERT_TRUE(timed(s, reorder, k));
    k.setMinTimeRFRfToGRO(k.minTimeRFRfToGRO() - r.lShorter);
    mrfw::trace::Capture cap;
    EXPECT_EQ(k.prep(&s.prot, &s.lim, &s.expo), r.bOk) << std::hex << k.getNLSStatus();
    if (r.bOk) {
      EXPECT_EQ(k.roPair().getStartTime(), k.groStartTime() - lNeeded) << "the pair starts at the end of its room";
      continue;
    }
    EXPECT_EQ(k.getNLSStatus(), 0xEE14000Du);
    EXPECT_TRUE(kerneltest::traceSeen(cap, "m_RO_M0M1 longer than its time"));
    EXPECT_TRUE(kerneltest::traceSeen(cap, "Duration of flow comp is longer than expected"));
    EXPECT_FALSE(k.isPrepared());
  }
}

} // namespace
