// Slice flow compensation with VERSE refocusing pulses in the real-time build: the train prepares
// and checks, and the prepared slice gradients null both moments from the pulse centre to the echo.
#include "KernelFlowRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(MARLOKernelSliceFlowRT, VERSETrainNullsMomentsAtTheEcho) {
  kerneltest::SliceFlowRig rig;
  ASSERT_TRUE(rig.time(0, 2.0)) << std::hex << rig.k.getNLSStatus();
  ASSERT_TRUE(rig.k.prep(&rig.s.prot, &rig.s.lim, &rig.s.expo)) << std::hex << rig.k.getNLSStatus();
  EXPECT_EQ(rig.k.checkGradients(&rig.s.prot, &rig.s.lim), 1);
  const double c = kerneltest::refocusingCentre(rig.k);
  const double ES = double(rig.k.echoSpacing());
  const auto m = kerneltest::momentsBetween(kerneltest::echoBlockSliceGradients(rig.k, true, false), c, c + 0.5 * ES);
  const double scale = std::fabs(rig.k.verseM0());
  ASSERT_GT(scale, 0.0);
  EXPECT_NEAR(m.m0, 0.0, 1e-6 * scale);
  EXPECT_NEAR(m.m1, 0.0, 1e-6 * scale * ES);
}

} // namespace
