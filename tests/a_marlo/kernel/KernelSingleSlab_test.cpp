// Single-slab 3D trains of the turbo-spin-echo kernel: timing and preparation of the plain and
// the flow-compensated variants, the time the restore pulse (DEFT) needs around the readout
// prephaser, a failing preparation step reporting its own status, and the 3D hysteresis switch's
// polarity fix of the slice compensation gradient.
#include "KernelFlowRig.h"

#include "sequtil/GSL.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kerneltest::FlowKernel;
using kerneltest::KernelSetup;

// A 3D protocol of 16 partitions on a single-slab kernel with a phase spoil moment, as the
// sequence configures it; a rectangular restore pulse for the DEFT rows.
struct SlabRig {
  KernelSetup s;
  ReorderInfoMARLO reorder{-1, -1, -1};
  FlowKernel k;
  sRF_PULSE_RECT deft{"DEFT"};

  explicit SlabRig(bool bSingleSlab = true, double dPhaseSpoil = 1.0) {
    s.prot.kSpace().dimension(SEQ::DIM_3);
    s.prot.kSpace().partitions(16);
    k.applySINGLE_SLAB_3D(bSingleSlab);
    k.setPhaseEncodeConstSpoilMoment(dPhaseSpoil);
  }
  void useDEFT(long lDuration) {
    s.prot.deft(true);
    deft.setDuration(lDuration);
    deft.setFlipAngle(90.0);
    deft.setSamples(100);
    deft.setBandwidthTimeProduct(1.0);
    k.setRFPulseForDEFT(&deft);
    k.applyDEFT(true);
    k.setRewindTablesAfterLastEcho(0);
  }
  bool time() { return kerneltest::timeAndReorder(s, reorder, k); }
  bool prep() { return k.prep(&s.prot, &s.lim, &s.expo); }
};

TEST(MARLOKernelSingleSlab, TrainsTimePrepareAndCheck) {
  struct Row {
    const char* pszName;
    int bFlowCompRO, bFlowCompSS, bFast;
    double dSlab; // mm, 0: the set-up's
    long lMatrix = 0; // columns and lines, 0: the set-up's
  };
  // The fast slice rows: the timing reserves the lobes the preparation solves before the first
  // refocusing pulse (it estimated them with another rephaser and target, and the default slab
  // then failed the preparation with 0xE8250005).
  for (const Row& r : {Row{"plain", 0, 0, 0, 0.0}, Row{"RO flow comp", 1, 0, 0, 0.0}, Row{"SS flow comp pair", 0, 1, 0, 0.0},
                       Row{"SS flow comp fast", 0, 1, 1, 0.0}, Row{"SS flow comp fast, 80 mm slab", 0, 1, 1, 80.0},
                       // A small phase spoil moment in the long excitation block of the slice lobes:
                       // spread over the block it would stay below the tables' minimum amplitude.
                       Row{"SS flow comp pair, 128 lines", 0, 1, 0, 0.0, 128}}) {
    SCOPED_TRACE(r.pszName);
    SlabRig rig;
    if (r.dSlab > 0.0) rig.s.prot.sliceSeries().aAt(0).thickness(r.dSlab);
    if (r.lMatrix > 0) {
      rig.s.prot.kSpace().baseResolution(r.lMatrix);
      rig.s.prot.kSpace().phaseEncodingLines(r.lMatrix);
      rig.s.prot.rxSpec().effDwellTime()[0] = 15000; // 260 Hz/pixel
      rig.s.prot.rxSpec().realDwellTime()[0] = 15000;
    }
    rig.k.setFlowCompRO(r.bFlowCompRO);
    rig.k.setFlowCompSS(r.bFlowCompSS);
    rig.k.setFlowCompSSFast(r.bFast);
    ASSERT_TRUE(rig.time()) << std::hex << rig.k.getNLSStatus();
    EXPECT_EQ(rig.k.lastEchoRTEBAddedTime(), 2000) << "the last echo block of a single slab is 2000 us longer";
    ASSERT_TRUE(rig.prep()) << std::hex << rig.k.getNLSStatus();
    EXPECT_EQ(rig.k.checkGradients(&rig.s.prot, &rig.s.lim), 1) << std::hex << rig.k.getNLSStatus();

    // The phase spoiler after the excitation carries half the phase-encoding range times the
    // relative spoil moment, right after the excitation.
    const double dSpoil = fGSLGetPEDeltaMoment(&rig.s.prot) * double(rig.s.prot.kSpace().phaseEncodingLines()) * 0.5;
    EXPECT_NEAR(rig.k.GPsp().getMomentumTOT(), dSpoil, 1e-6 * std::fabs(dSpoil));
    SeqBuildBlockExcitation* pExc = rig.k.excitation();
    EXPECT_EQ(rig.k.GPsp().getStartTime(), pExc->getDurationPerRequest() + pExc->getRequiredLeadTime());
    // The encoding tables sit between the refocusing pulses' delays; the partition tables also keep
    // off the plateaus' ramps on their axis.
    const long d = rig.k.getTimeDelayRefocusRF();
    EXPECT_EQ(rig.k.GPE1().getStartTime(), rig.k.GSRf().getDuration() + d);
    EXPECT_EQ(rig.k.GPE2().getStartTime(), rig.k.echoSpacing() - d);
    // With the fast slice form the tables also make way for the single lobe on either side.
    const long lLobe = r.bFast != 0 ? rig.k.GSf(2).getTotalTime() : 0;
    const long lTable =
        rig.k.GSRf().getDuration() + std::max(rig.k.GSs1().getTotalTime() + d, rig.k.GSRf().getRampDownTime());
    EXPECT_EQ(rig.k.G3D1().getStartTime(),
              lLobe > 0 ? std::max(lTable, rig.k.GSf(2).getStartTime() + lLobe) : lTable);
    EXPECT_EQ(rig.k.G3D2().getStartTime(),
              rig.k.echoSpacing() - std::max(rig.k.GSs2().getTotalTime() + d, rig.k.GSr2().getRampUpTime()) - lLobe);
  }
}

TEST(MARLOKernelSingleSlab, FailingPreparationStepReportsItsOwnStatus) {
  // Without a phase spoil moment the spoiler cannot reach the tables' minimum amplitude: the
  // preparation fails with the spoiler's own status, not a stale or generic one.
  SlabRig rig(true, 0.0);
  ASSERT_TRUE(rig.time()) << std::hex << rig.k.getNLSStatus();
  mrfw::trace::Capture cap;
  EXPECT_FALSE(rig.prep());
  EXPECT_EQ(rig.k.getNLSStatus(), rig.k.GPsp().getNLSStatus());
  EXPECT_EQ(rig.k.getNLSStatus(), 0xE8250005u);
  EXPECT_TRUE(kerneltest::traceSeen(cap, "m_GPsp.prep"));
  EXPECT_FALSE(rig.k.isPrepared());
}

TEST(MARLOKernelSingleSlab, RestorePulseGetsRoomAroundTheReadoutPrephaser) {
  // With reduced B1 sensitivity the timing widens the echo spacing until half of it holds half the
  // restore pulse, half the refocusing pulse and the readout prephaser; without it (and without a
  // longer first refocusing pulse) nothing is added and a pulse too long is refused.
  SlabRig plain;
  ASSERT_TRUE(plain.time());
  const long ES0 = plain.k.echoSpacing();
  struct Row {
    long lDEFT;
    bool bReduceB1;
    bool bOk;
  };
  for (const Row& r : {Row{2000, false, true}, Row{2000, true, true}, Row{8000, true, true}, Row{16000, true, true},
                       Row{8000, false, false}}) {
    SCOPED_TRACE(::testing::Message() << r.lDEFT << " B1 " << r.bReduceB1);
    SlabRig rig;
    rig.s.prot.txSpec().ReduceB1FieldSens(r.bReduceB1);
    rig.useDEFT(r.lDEFT);
    mrfw::trace::Capture cap;
    ASSERT_EQ(rig.time(), r.bOk) << std::hex << rig.k.getNLSStatus();
    const long ES = rig.k.echoSpacing();
    const long lNeeded = r.lDEFT / 2 + rig.k.refocusingPulse()->getDuration() / 2 + rig.k.GRpp().getTotalTime();
    if (!r.bOk) {
      EXPECT_EQ(rig.k.getNLSStatus(), 0xEE14000Du);
      EXPECT_TRUE(kerneltest::traceSeen(cap, "no time for the readout prephaser around the DEFT pulse"));
      EXPECT_LT(ES / 2, lNeeded);
      continue;
    }
    EXPECT_GE(ES / 2, lNeeded);
    if (lNeeded > ES0 / 2) {
      EXPECT_EQ(ES, ES0 + 2 * (lNeeded - ES0 / 2)) << "grown by exactly what the pulse lacks, on both sides";
    } else {
      EXPECT_EQ(ES, ES0);
    }
    EXPECT_TRUE(rig.prep()) << std::hex << rig.k.getNLSStatus();
  }
}

TEST(MARLOKernelSingleSlab, HysteresisSwitchTurnsTheCompensationGradientSymmetric) {
  // 3D without slice flow compensation, the compensation gradient opposite to the excitation's
  // slice gradient: with the 3D hysteresis switch it is prepared again as the shortest symmetric
  // trapezoid of its own moment; without the switch it keeps the base's shape.
  for (int bSwitch : {0, 1}) {
    SCOPED_TRACE(bSwitch);
    SlabRig rig(false);
    rig.s.prot.flowComp()[0] = 0;
    rig.k.setSwitchHystCompGradients3D(bSwitch);
    ASSERT_TRUE(rig.time()) << std::hex << rig.k.getNLSStatus();
    ASSERT_TRUE(rig.prep()) << std::hex << rig.k.getNLSStatus();
    const sGRAD_PULSE_TRAP& cp = rig.k.GScp();
    ASSERT_GT(std::fabs(cp.getMomentumTOT()), 0.0);
    ASSERT_LT(cp.getAmplitude() * rig.k.excitation()->getGSData().getdLastAmplitude(), 0.0);
    sGRAD_PULSE_TRAP shortest(cp);
    ASSERT_TRUE(shortest.prepSymmetricTOTShortestTime(cp.getMomentumTOT()));
    const bool bSymmetricShortest = cp.getRampUpTime() == shortest.getRampUpTime() &&
                                    cp.getRampDownTime() == shortest.getRampDownTime() &&
                                    cp.getDuration() == shortest.getDuration();
    EXPECT_EQ(bSymmetricShortest, bSwitch != 0);
    EXPECT_EQ(rig.k.checkGradients(&rig.s.prot, &rig.s.lim), 1);
  }
}

} // namespace
