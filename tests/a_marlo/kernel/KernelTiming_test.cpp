// Turbo-spin-echo kernel timing: TE fills, echo counting, the refusals, and the echo train that
// the timing leaves (table time, rewound tables, flow compensation room).
#include "TestMARLOKernel.h"

#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kerneltest::KernelSetup;
using kerneltest::TestMARLOKernel;
using kerneltest::traceSeen;

TEST(MARLOKernelTiming, TEFillsArePutOnTheRasterAndNeverNegative) {
  struct Row {
    long lTE0, lTE1;
    long lFill0, lFill1;
  };
  // Echo spacing 100: (TE - ES) / 2 rounded up to 10 us, negative as 0.
  const Row aRows[] = {{125, 255, 20, 20}, {90, 300, 0, 60}, {100, 150, 0, 0}, {300, 390, 100, 0}};
  // The second fill counts from the requested first TE, not from the one its rounded fill gives:
  // for 125 and 255, (255 - 125 - 100) / 2 = 15 becomes 20, whereas a first echo moved to 140
  // would leave 7.5 and give 10.
  for (const Row& r : aRows) {
    KernelSetup s;
    TestMARLOKernel k;
    s.prot.contrasts(2);
    s.prot.te()[0] = r.lTE0;
    s.prot.te()[1] = r.lTE1;
    k.setEchoSpacing(100);
    long alTE[2] = {r.lTE0, r.lTE1};
    EXPECT_EQ(k.setTEFillTimes(&s.prot, &s.lim, alTE), 1);
    EXPECT_EQ(k.getTEFill(0), r.lFill0) << r.lTE0;
    EXPECT_EQ(k.getTEFill(1), r.lFill1) << r.lTE0 << " " << r.lTE1;
  }
}

TEST(MARLOKernelTiming, DiscardedEchoesPlayWithoutADC) {
  TestMARLOKernel k;
  k.setEchoTrainLength(5);
  k.setNumberOfDiscardedEchoes(2);
  // echo, counter, ADC
  const long aRows[][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {4, 2, 1}, {6, 4, 1}, {7, 4, 0}};
  for (const auto& r : aRows) {
    k.setEcho(r[0]);
    // Counter and ADC switch both derive from the echo set just before. With 2 discarded echoes
    // the counter is echo - 2, held within 0 to 4: echo 6 gives 4 with the ADC on, echo 7 would
    // give 5 and stays at 4 with the ADC off.
    k.setADCLoopCounter();
    EXPECT_EQ(k.adcLoopCounter(), r[1]) << "echo " << r[0];
    EXPECT_EQ(k.adcOn(), r[2] != 0) << "echo " << r[0];
  }
}

TEST(MARLOKernelTiming, DummyAreaWithoutDiscardedEchoes) {
  TestMARLOKernel k;
  k.setEchoTrainLength(8);
  k.setDummyScans(0, 3, 2);
  const long aRows[][3] = {{2, 2, 1}, {3, 3, 0}, {4, 3, 0}, {5, 3, 1}, {7, 5, 1}};
  // Echoes 3 and 4 hold the counter at 3 with the ADC off, so no counter value is lost: echo 5
  // resumes at 3 and echo 7 reaches 5, two behind the echo number.
  for (const auto& r : aRows) {
    k.setEcho(r[0]);
    k.setADCLoopCounter();
    EXPECT_EQ(k.adcLoopCounter(), r[1]) << "echo " << r[0];
    EXPECT_EQ(k.adcOn(), r[2] != 0) << "echo " << r[0];
  }
}

TEST(MARLOKernelTiming, AppliedRefocusingPulsesCountDiscardedAndRestoreEchoes) {
  struct Row {
    long lEchoes, lDiscarded, lDeftEchoes;
    bool bDeft, bSingleSlab3D;
    long lApplied;
  };
  const Row aRows[] = {
      {5, 2, 0, true, false, 9}, {4, 2, 0, true, false, 7}, {5, 3, 3, true, true, 11},
      {5, 0, 3, true, true, 8},  {5, 0, 3, false, true, 5}, {5, 2, 0, false, false, 7},
  };
  // Without the restore pulse the count is echoes plus discarded ones, 5 + 2 = 7, and a set number
  // of restore echoes is ignored. With it, single-slab 3D adds that number, 5 + 3 + 3 = 11;
  // otherwise 7 grows to 9 and 6 to 7, an odd count in both rows.
  for (const Row& r : aRows) {
    TestMARLOKernel k;
    k.setEchoTrainLength(r.lEchoes);
    k.setNumberOfDiscardedEchoes(r.lDiscarded);
    k.setNumberOfDeftEchoes(r.lDeftEchoes);
    k.applyDEFT(r.bDeft);
    k.applySINGLE_SLAB_3D(r.bSingleSlab3D);
    EXPECT_EQ(k.getNumberOfAppliedRefocusingRFPulses(), r.lApplied) << r.lEchoes << "+" << r.lDiscarded;
  }
}

TEST(MARLOKernelTiming, RestorePulseRefusesEveryRewindingOfTheTables) {
  for (int iRewind : {1, 2}) {
    // Declared before the kernel so that it outlives it: install hands the kernel addresses of the
    // setup's own members.
    KernelSetup s;
    TestMARLOKernel k;
    s.install(k);
    k.applyDEFT(true);
    k.setRewindTablesAfterLastEcho(iRewind);
    mrfw::trace::Capture cap;
    EXPECT_EQ(k.calculateTiming(&s.prot, &s.lim, &s.expo), 0) << iRewind;
    EXPECT_EQ(k.getNLSStatus(), 0xEE14000Du) << iRewind;
    // The elliptical filter's refusal sets the same status, so the text is what tells the two
    // apart.
    EXPECT_TRUE(traceSeen(cap, "Rewind tables after last echo is NOT supported with DEFT pulse!")) << iRewind;
    EXPECT_EQ(k.echoSpacing(), 0) << "refused before any timing";
  }
}

TEST(MARLOKernelTiming, TwoDimensionalTrainWithRewoundTables) {
  KernelSetup s;
  TestMARLOKernel k;
  s.install(k);
  k.setEchoTrainLength(8);
  ASSERT_EQ(k.calculateTiming(&s.prot, &s.lim, &s.expo), 1) << std::hex << k.getNLSStatus();
  EXPECT_GT(k.echoSpacing(), 0);
  EXPECT_EQ(k.echoSpacing() % 20, 0) << "the echo spacing grows by twice a raster time";
  EXPECT_EQ(k.lastEchoRTEBTime(), k.echoSpacing());
  EXPECT_EQ(k.rampTimeOutsideSBB(), 0);
  // Repeated timing starts afresh.
  const long lES = k.echoSpacing();
  // Anything the first call left behind and added to again would show as a different echo spacing.
  ASSERT_EQ(k.calculateTiming(&s.prot, &s.lim, &s.expo), 1);
  EXPECT_EQ(k.echoSpacing(), lES);
}

TEST(MARLOKernelTiming, RefusalsWithStatusAndMessage) {
  struct Row {
    const char* pszCase;
    // A plain function pointer, so a row's lambda must not capture; it runs after install and
    // before the timing.
    void (*set)(TestMARLOKernel&);
    const char* pszMessage;
  };
  const Row aRows[] = {
      {"elliptical filter", [](TestMARLOKernel& k) { k.setSupport2DEllipticalFilter(1); },
       "2d elliptical filter not yet supported, can't proceed"},
  };
  for (const Row& r : aRows) {
    KernelSetup s;
    TestMARLOKernel k;
    s.install(k);
    r.set(k);
    mrfw::trace::Capture cap;
    EXPECT_EQ(k.calculateTiming(&s.prot, &s.lim, &s.expo), 0) << r.pszCase;
    EXPECT_EQ(k.getNLSStatus(), 0xEE14000Du) << r.pszCase;
    EXPECT_TRUE(traceSeen(cap, r.pszMessage)) << r.pszCase;
  }
}

TEST(MARLOKernelTiming, ReadoutFlowCompensationMakesRoom) {
  for (int bFast : {0, 1}) {
    KernelSetup s;
    TestMARLOKernel plain;
    s.install(plain);
    ASSERT_EQ(plain.calculateTiming(&s.prot, &s.lim, &s.expo), 1);
    TestMARLOKernel k;
    s.install(k);
    k.setFlowCompRO(1);
    k.setFlowCompROFast(bFast);
    ASSERT_EQ(k.calculateTiming(&s.prot, &s.lim, &s.expo), 1) << std::hex << k.getNLSStatus();
    // An equal spacing passes too; the compensation must not shorten the echo train's spacing.
    EXPECT_GE(k.echoSpacing(), plain.echoSpacing()) << bFast;
  }
}

TEST(MARLOKernelTiming, PartitionTablesCarryTheSliceCompensationIn3D) {
  KernelSetup s;
  TestMARLOKernel k;
  s.install(k);
  ASSERT_EQ(k.calculateTiming(&s.prot, &s.lim, &s.expo), 1);
  // Taken while the protocol is still 2D, because the 3D call below returns 0 and would give no
  // reference value.
  const double g = k.getGSCompensatingMoment(&s.prot, &s.lim);
  s.prot.kSpace().dimension(SEQ::DIM_3);
  s.prot.flowComp()[0] = 1;
  EXPECT_DOUBLE_EQ(k.getGSCompensatingMoment(&s.prot, &s.lim), 0.0);
  // Read after the 3D call, which stores this moment besides returning 0.
  EXPECT_DOUBLE_EQ(k.getSSSpoilMomentFlowComp(), -g) << "the negated compensating moment is kept";
  k.applySINGLE_SLAB_3D(true);
  // The played g and the carried -g cancel, so the expected value is again 0.
  EXPECT_DOUBLE_EQ(k.getGSCompensatingMoment(&s.prot, &s.lim), g - g)
      << "in single-slab 3D the moment is played, plus what the tables carry";
}

} // namespace
