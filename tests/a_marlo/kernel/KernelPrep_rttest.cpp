// Turbo-spin-echo kernel preparation in the real-time build: the default 2D train prepares and
// checks.
#include "TestMARLOKernel.h"

#include <gtest/gtest.h>

namespace {

using kerneltest::KernelSetup;
using kerneltest::TestMARLOKernel;

TEST(MARLOKernelPrepRT, TwoDimensionalTrainPreparesAndChecks) {
  KernelSetup s;
  ReorderInfoMARLO reorder{-1, -1, -1};
  TestMARLOKernel k;
  ASSERT_TRUE(kerneltest::timeAndReorder(s, reorder, k)) << std::hex << k.getNLSStatus();
  ASSERT_TRUE(k.prep(&s.prot, &s.lim, &s.expo));
  EXPECT_EQ(k.checkGradients(&s.prot, &s.lim), 1);
}

} // namespace
