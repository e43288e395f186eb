// Turbo-spin-echo kernel timing in the real-time build: the 2D echo train with rewound tables and
// the restore refusal.
#include "TestMARLOKernel.h"

#include <gtest/gtest.h>

namespace {

using kerneltest::KernelSetup;
using kerneltest::TestMARLOKernel;

TEST(MARLOKernelTimingRT, TwoDimensionalTrainAsOnTheHost) {
  KernelSetup s;
  TestMARLOKernel k;
  s.install(k);
  k.setEchoTrainLength(8);
  ASSERT_EQ(k.calculateTiming(&s.prot, &s.lim, &s.expo), 1);
  EXPECT_EQ(k.lastEchoRTEBTime(), k.echoSpacing());
  k.applyDEFT(true);
  EXPECT_EQ(k.calculateTiming(&s.prot, &s.lim, &s.expo), 0);
  EXPECT_EQ(k.getNLSStatus(), 0xEE14000Du);
}

} // namespace
