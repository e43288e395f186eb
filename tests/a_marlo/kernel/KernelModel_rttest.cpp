// Turbo-spin-echo kernel in the real-time build: the same construction and configuration.
#include "TestMARLOKernel.h"

#include <gtest/gtest.h>

namespace {

using kerneltest::TestMARLOKernel;

TEST(MARLOKernelModelRT, ConstructedAndConfiguredAsOnTheHost) {
  TestMARLOKernel k;
  EXPECT_STREQ(k.getIdent(), "SBBMARLOKernel");
  EXPECT_EQ(k.getRewindTablesAfterLastEcho(), 1);
  ASSERT_NE(k.event("PE-Table rewind"), nullptr);
  EXPECT_EQ(k.event("PE-Table rewind")->getAxis(), 1);
  k.setFlowCompSS(1);
  k.setFlowCompRO(1);
  EXPECT_EQ(k.getFlowCompSS(), 0);
  k.setEchoTrainLength(-2);
  EXPECT_EQ(k.getEchoTrainLength(), 1);
}

} // namespace
