// Readout flow compensation in the pair form: a pair that needs more time than the timing left
// before the readout gradient fails the preparation instead of overlapping the readout.
#include "KernelFlowRig.h"

#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

namespace {

using kerneltest::FlowKernel;
using kerneltest::KernelSetup;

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
