// Turbo-spin-echo kernel tables and checks: the tables of an echo from its reorder index, the
// refusal on an unprepared kernel, VET2D's share, and the order and extremes of the check.
#include "TestMARLOKernel.h"

#include "common/Raster.h"
#include "sequtil/GSL.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using kerneltest::KernelSetup;
using kerneltest::TestMARLOKernel;
using kerneltest::traceSeen;

// A timed and prepared kernel on a reordered train of 8 echoes.
struct Timed {
  KernelSetup s;
  ReorderInfoMARLO reorder{-1, -1, -1};
  TestMARLOKernel k;
  // lDwell_ns: the protocol's dwell time (0: the setup's).
  explicit Timed(bool b3D = false, long lDwell_ns = 0) {
    if (lDwell_ns > 0) {
      s.prot.kSpace().baseResolution(128);
      s.prot.rxSpec().effDwellTime()[0] = lDwell_ns;
    }
    if (b3D) {
      s.prot.kSpace().dimension(SEQ::DIM_3);
      s.prot.kSpace().partitions(32);
    }
    EXPECT_TRUE(kerneltest::timeAndReorder(s, reorder, k)) << std::hex << k.getNLSStatus();
    EXPECT_TRUE(k.prep(&s.prot, &s.lim, &s.expo));
  }
};

TEST(MARLOKernelTables, UnpreparedKernelRefusesItsTables) {
  Timed t;
  t.k.setFlowCompRO(1); // unprepares
  mrfw::trace::Capture cap;
  EXPECT_FALSE(t.k.prepGradientTables(&t.s.prot));
  EXPECT_EQ(t.k.getNLSStatus(), 0xEE14000Du);
  EXPECT_TRUE(traceSeen(cap, "can only run, if SBB is prepared"));
}

TEST(MARLOKernelTables, EchoTablesFollowTheReorderLineAndRewindIt) {
  Timed t;
  const double dDelta = fGSLGetPEDeltaMoment(&t.s.prot);
  for (long i : {0L, 3L, 100L, 200L}) {
    t.k.setADCLoopCounterTo(i);
    ASSERT_TRUE(t.k.prepGradientTables(&t.s.prot)) << i;
    const long l = t.reorder.getLinNo(i) - t.reorder.getKSCenterLin();
    EXPECT_NEAR(t.k.GPE1().getMomentumTOT(), double(l) * dDelta, 1e-6 * (1.0 + std::fabs(l * dDelta))) << i;
    EXPECT_NEAR(t.k.GPE2().getMomentumTOT(), -t.k.GPE1().getMomentumTOT(), 1e-6 * (1.0 + std::fabs(l * dDelta)))
        << "the rewinder undoes the line " << i;
    EXPECT_DOUBLE_EQ(t.k.G3D1().getAmplitude(), 0.0) << "2D: no partition table";
    EXPECT_DOUBLE_EQ(t.k.G3D2().getAmplitude(), 0.0);
  }
}

// Tables in the available time reach up to the ADC, whose shift from the readout's start is on
// the dwell time, not on the gradient raster: they take the raster time below it and end before
// the ADC opens, in 2D and 3D.
TEST(MARLOKernelTables, AvailableTimeTablesEndOnTheRasterBeforeTheADC) {
  for (bool b3D : {false, true}) {
    Timed t(b3D, 30048);
    t.k.setUseAvailableTimeForGradientTables(1);
    ASSERT_TRUE(t.k.prep(&t.s.prot, &t.s.lim, &t.s.expo)) << b3D;
    const long lADC = t.k.groStartTime() + t.k.shiftADC();
    ASSERT_NE(t.k.shiftADC() % mrfw::kGradRaster_us, 0) << "the case the tables must round";
    for (long i : {0L, 3L, 100L, 200L}) {
      t.k.setADCLoopCounterTo(i);
      ASSERT_TRUE(t.k.prepGradientTables(&t.s.prot)) << b3D << " " << i << std::hex << " " << t.k.getNLSStatus();
      const sGRAD_PULSE* aTables[] = {&t.k.GPE1(), &t.k.G3D1()};
      for (const sGRAD_PULSE* g : aTables) {
        EXPECT_TRUE(mrfw::onRaster(g->getTotalTime())) << g->getIdent() << " " << i;
        if (g->getTotalTime() > 0) {
          EXPECT_LE(g->getStartTime() + g->getTotalTime(), lADC) << g->getIdent() << " " << i;
        }
      }
    }
  }
}

TEST(MARLOKernelTables, VET2DShareNeedsAPhaseResolution) {
  Timed t;
  t.k.setUseVET2D(1);
  ASSERT_TRUE(t.k.prep(&t.s.prot, &t.s.lim, &t.s.expo));
  t.s.prot.kSpace().phaseResolution(0.0);
  t.k.setADCLoopCounterTo(0);
  mrfw::trace::Capture cap;
  EXPECT_FALSE(t.k.prepGradientTables(&t.s.prot)) << "no division by a zero resolution";
  EXPECT_EQ(t.k.getNLSStatus(), 0xEE14000Du);
  // Up to the edge of the ellipse (radius 128 lines) every line gets its share.
  t.s.prot.kSpace().phaseResolution(1.0);
  for (long i : {0L, 1L, 255L}) {
    t.k.setADCLoopCounterTo(i);
    EXPECT_TRUE(t.k.prepGradientTables(&t.s.prot)) << i << std::hex << " " << t.k.getNLSStatus();
  }
}

TEST(MARLOKernelTables, CheckLeavesTheTablesAtTheLastExtremes) {
  for (bool b3D : {false, true}) {
    Timed t(b3D);
    ASSERT_EQ(t.k.checkGradients(&t.s.prot, &t.s.lim), 1) << std::hex << t.k.getNLSStatus();
    const double dLast = double(t.reorder.getHighestLinNo() - t.reorder.getKSCenterLin()) * fGSLGetPEDeltaMoment(&t.s.prot);
    EXPECT_NEAR(t.k.GPE1().getMomentumTOT(), dLast, 1e-6 * std::fabs(dLast)) << b3D;
    EXPECT_NEAR(t.k.GPE2().getMomentumTOT(), -dLast, 1e-6 * std::fabs(dLast)) << b3D;
  }
}

TEST(MARLOKernelTables, CheckStopsAtTheFirstTableThatExceedsItsLimits) {
  Timed t;
  t.k.limitPE1(0.01);
  mrfw::trace::Capture cap;
  EXPECT_EQ(t.k.checkGradients(&t.s.prot, &t.s.lim), 0);
  EXPECT_TRUE(mrfw::isFailure(t.k.getNLSStatus()));
  EXPECT_TRUE(traceSeen(cap, "m_GPE1.")) << "the phase table is checked first";
  EXPECT_FALSE(traceSeen(cap, "m_GPE2.")) << "nothing after the first failure";
}

} // namespace
