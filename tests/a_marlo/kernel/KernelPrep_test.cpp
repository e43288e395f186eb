// Turbo-spin-echo kernel preparation: the prepared echo train of a 2D protocol with and without
// flow compensation, its tables, Maxwell-correction lobes and gradient areas.
#include "TestMARLOKernel.h"

#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kerneltest::KernelSetup;
using kerneltest::TestMARLOKernel;

// Takes each protocol through timing and reordering, then prep(), then the gradient check, with a
// new setup, reorder table and kernel per case. Flow compensation and the 3D settings go in before
// the timing, because prep() has to fit the lobes into the time laid out there. Readout
// compensation is also checked for the amplitude, position and moment of its lobes, slice
// compensation for its gradient tables, and a call without a protocol must fail.
struct Case {
  const char* pszName;
  int bFlowCompRO, bFast;
};

TEST(MARLOKernelPrep, TwoDimensionalTrainPreparesAndChecks) {
  const Case aCases[] = {{"plain", 0, 0}, {"RO flow comp pair", 1, 0}};
  for (const Case& c : aCases) {
    KernelSetup s;
    ReorderInfoMARLO reorder{-1, -1, -1};
    TestMARLOKernel k;
    k.setFlowCompRO(c.bFlowCompRO);
    k.setFlowCompROFast(c.bFast);
    ASSERT_TRUE(kerneltest::timeAndReorder(s, reorder, k)) << c.pszName << std::hex << k.getNLSStatus();
    ASSERT_TRUE(k.prep(&s.prot, &s.lim, &s.expo)) << c.pszName << std::hex << " " << k.getNLSStatus();
    EXPECT_TRUE(k.isPrepared());
    EXPECT_EQ(k.checkGradients(&s.prot, &s.lim), 1) << c.pszName;
    EXPECT_NE(k.getdGradientAreaPerTR_RO(), 0.0) << c.pszName;
    EXPECT_TRUE(std::isfinite(k.getdGradientAreaPerTR_SS())) << c.pszName;
    if (c.bFlowCompRO != 0) {
      // Equal and opposite amplitudes alone would also hold for two empty lobes, so the next check
      // demands a non-zero one.
      EXPECT_DOUBLE_EQ(k.GRm2().getAmplitude(), -k.GRm1().getAmplitude()) << c.pszName;
      EXPECT_GT(std::fabs(k.GRm1().getAmplitude()), 0.0) << c.pszName;
      EXPECT_LE(std::fabs(k.GRm1().getAmplitude()), k.GRm1().getMaxMagnitude()) << c.pszName;
    }
    if (c.bFlowCompRO != 0 && c.bFast == 0) {
      // Start plus duration must meet the readout start exactly, leaving neither a gap nor an
      // overlap.
      EXPECT_EQ(k.roPair().getStartTime() + k.roPair().getTotalTime(), k.groStartTime())
          << "the pair ends where the readout gradient starts";
      // The pair cancels half of the total readout moment: for a total of 200 it must carry -100,
      // within 0.0002.
      EXPECT_NEAR(k.roPair().getMomentumTOT(), -0.5 * k.getdGROMomentTOT(), 1e-6 * std::fabs(k.getdGROMomentTOT()));
    }
  }
}

TEST(MARLOKernelPrep, WithoutProtocolRefused) {
  TestMARLOKernel k;
  mrfw::trace::Capture cap;
  EXPECT_FALSE(k.prep(nullptr, nullptr, nullptr));
  // A readout pair too long for its room is expected to give this same status, so the code alone
  // does not tell the two causes apart.
  EXPECT_EQ(k.getNLSStatus(), 0xEE14000Du);
  EXPECT_FALSE(k.isPrepared());
}

} // namespace

namespace {

TEST(MARLOKernelPrep, SliceFlowCompensationPreparesAndChecks) {
  struct Row {
    const char* pszName;
    int bFast;
    bool b3D;
  };
  const Row aRows[] = {{"2D pair", 0, false}, {"2D fast", 1, false}, {"3D pair", 0, true}};
  for (const Row& r : aRows) {
    KernelSetup s;
    ReorderInfoMARLO reorder{-1, -1, -1};
    TestMARLOKernel k;
    if (r.b3D) {
      s.prot.kSpace().dimension(SEQ::DIM_3);
      s.prot.kSpace().partitions(16);
    }
    k.setFlowCompSS(1);
    k.setFlowCompSSFast(r.bFast);
    ASSERT_TRUE(kerneltest::timeAndReorder(s, reorder, k)) << r.pszName << std::hex << " " << k.getNLSStatus();
    ASSERT_TRUE(k.prep(&s.prot, &s.lim, &s.expo)) << r.pszName << std::hex << " " << k.getNLSStatus();
    EXPECT_EQ(k.checkGradients(&s.prot, &s.lim), 1) << r.pszName << std::hex << " " << k.getNLSStatus();
    k.setADCLoopCounterTo(3);
    EXPECT_TRUE(k.prepGradientTables(&s.prot)) << r.pszName << std::hex << " " << k.getNLSStatus();
  }
}

} // namespace
