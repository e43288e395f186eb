// Turbo-spin-echo kernel tables and checks in the real-time build: the refusal on an unprepared
// kernel (the run's per-echo call) and the tables of an echo.
#include "TestMARLOKernel.h"

#include <gtest/gtest.h>

namespace {

using kerneltest::KernelSetup;
using kerneltest::TestMARLOKernel;

TEST(MARLOKernelTablesRT, UnpreparedRefusedPreparedFollowsTheLine) {
  KernelSetup s;
  ReorderInfoMARLO reorder{-1, -1, -1};
  TestMARLOKernel k;
  ASSERT_TRUE(kerneltest::timeAndReorder(s, reorder, k)) << std::hex << k.getNLSStatus();
  EXPECT_FALSE(k.prepGradientTables(&s.prot));
  EXPECT_EQ(k.getNLSStatus(), 0xEE14000Du);
  ASSERT_TRUE(k.prep(&s.prot, &s.lim, &s.expo));
  EXPECT_EQ(k.checkGradients(&s.prot, &s.lim), 1) << "checked once after the preparation";
  k.setADCLoopCounterTo(5);
  ASSERT_TRUE(k.prepGradientTables(&s.prot));
  EXPECT_DOUBLE_EQ(k.GPE2().getMomentumTOT(), -k.GPE1().getMomentumTOT());
}

} // namespace
