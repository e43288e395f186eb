// Slice flow compensation of the turbo-spin-echo kernel as prepared, measured on the prepared
// gradients at their start times: from the excitation's centre to the first refocusing pulse's
// centre, and from a refocusing pulse's centre to the echo and on to the next pulse, the zeroth
// and the first moment vanish (the fast form nulls the zeroth moment only), with plain and with
// VERSE refocusing pulses; a failing VERSE flow solve fails the timing or the preparation.
#include "KernelFlowRig.h"

#include <gtest/gtest.h>

#include <cmath>

#include "trace/mrfw/TraceCapture.h"

namespace {

using kerneltest::FlowKernel;
using kerneltest::SliceFlowRig;

TEST(MARLOKernelSliceFlow, MomentsVanishAtTheRefocusingCentresAndTheEcho) {
  struct Row {
    const char* pszName;
    int bFast;
    double dVerseFactor;
  };
  const Row aRows[] = {{"pair", 0, 0.0}, {"fast", 1, 0.0}, {"VERSE 2", 0, 2.0}, {"VERSE 3", 0, 3.0}, {"VERSE fast", 1, 2.0}};
  for (const Row& r : aRows) {
    SCOPED_TRACE(r.pszName);
    SliceFlowRig rig;
    FlowKernel& k = rig.k;
    ASSERT_TRUE(rig.time(r.bFast, r.dVerseFactor)) << std::hex << k.getNLSStatus();
    ASSERT_TRUE(k.prep(&rig.s.prot, &rig.s.lim, &rig.s.expo)) << std::hex << k.getNLSStatus();
    EXPECT_EQ(k.checkGradients(&rig.s.prot, &rig.s.lim), 1) << std::hex << k.getNLSStatus();
    const bool bVerse = r.dVerseFactor > 0.0;
    ASSERT_EQ(k.getVERSEBase().isVerse(), bVerse);
    if (bVerse) {
      EXPECT_GT(k.getVERSEBase().getVERSEFactor(), 1.0);
    }

    const double ES = double(k.echoSpacing());
    const double c = kerneltest::refocusingCentre(k);
    const auto after = kerneltest::echoBlockSliceGradients(k, bVerse, r.bFast != 0);
    const auto half = kerneltest::momentsBetween(after, c, double(k.gsRfFlatTop() + k.gsRfRampDown()));
    const double scale = std::fabs(half.m0);
    ASSERT_GT(scale, 0.0);
    if (bVerse) {
      EXPECT_NEAR(k.verseM0(), half.m0, 1e-6 * scale) << "the base's VERSE moments are the played half's";
      EXPECT_NEAR(k.verseM1(), half.m1, 1e-6 * scale * ES);
    }
    // Refocusing pulse to the echo.
    const auto echo = kerneltest::momentsBetween(after, c, c + 0.5 * ES);
    EXPECT_NEAR(echo.m0, 0.0, 1e-6 * scale);
    if (r.bFast == 0) {
      EXPECT_NEAR(echo.m1, 0.0, 1e-6 * scale * ES);
    }
    if (r.bFast != 0) continue; // the fast lobe before the next pulse and the excitation side are the run's

    // The echo to the next refocusing pulse.
    const auto before = kerneltest::momentsBetween(kerneltest::nextRefocusingSliceGradients(k, bVerse), -0.5 * ES, c);
    EXPECT_NEAR(before.m0, 0.0, 1e-6 * scale);
    EXPECT_NEAR(before.m1, 0.0, 1e-6 * scale * ES);

    // Excitation to the first refocusing pulse.
    double dExc = 0.0, dRefoc = 0.0;
    const auto excitation = kerneltest::excitationSideSliceGradients(k, bVerse, &dExc, &dRefoc);
    const auto pre = kerneltest::momentsBetween(excitation, dExc, dRefoc);
    EXPECT_NEAR(pre.m0, 0.0, 1e-6 * scale);
    EXPECT_NEAR(pre.m1, 0.0, 1e-6 * scale * ES);
  }
}

TEST(MARLOKernelSliceFlow, FailingVERSEFlowSolveFailsThePreparationWithItsStatus) {
  // The time the lobes after a VERSE refocusing gradient get up to the readout, as prepared.
  SliceFlowRig ok;
  ASSERT_TRUE(ok.time(0, 2.0)) << std::hex << ok.k.getNLSStatus();
  ASSERT_TRUE(ok.k.prep(&ok.s.prot, &ok.s.lim, &ok.s.expo)) << std::hex << ok.k.getNLSStatus();
  const long lNeeded = ok.k.GSf(1).getTotalTime() + ok.k.GSf(2).getTotalTime();
  const long lGot = ok.k.GRO().getRampUpTime() + ok.k.groStartTime() - ok.k.gsRfRampDown() - ok.k.gsRfFlatTop();
  ASSERT_GE(lGot, lNeeded);
  ASSERT_GT(lNeeded, 10);

  struct Row {
    long lShorter; // less room than the timing reserved
    NLS_STATUS ulStatus;
  };
  for (const Row& r : {Row{lGot - lNeeded + 10, 0xE8250005u}, Row{lGot + 10, 0xE8250006u}}) {
    SCOPED_TRACE(r.lShorter);
    SliceFlowRig rig;
    ASSERT_TRUE(rig.time(0, 2.0));
    rig.k.setMinTimeRFRfToGRO(rig.k.minTimeRFRfToGRO() - r.lShorter);
    mrfw::trace::Capture cap;
    EXPECT_FALSE(rig.k.prep(&rig.s.prot, &rig.s.lim, &rig.s.expo));
    EXPECT_EQ(rig.k.getNLSStatus(), r.ulStatus);
    EXPECT_TRUE(kerneltest::traceSeen(cap, "fSUGSLFlowCalc for SS_VERSE (refocusing side)"));
    EXPECT_FALSE(rig.k.isPrepared());
  }
}

} // namespace
