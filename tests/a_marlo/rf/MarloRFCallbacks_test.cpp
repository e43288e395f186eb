// The callbacks marlo installs in the kernel's spin-echo base: the excitation factory, the
// echo-to-pulse index functions, the clipped-pulse handler and the charge-balance adaption.
#include "MarloRF.h"

namespace marlorf {
namespace {

// A refocusing pulse whose played angle is dActual of its nominal dFlip (the transmitter limit
// clips the amplitude): both pulses get the same shape and duration.
struct ClippedPair : MarloRF {
  // Prepares both pulses unclipped, then lowers the transmitter limit so that pulse 0 reaches just
  // dActual0. Pulse 1 isn't prepared again and keeps its unclipped state. Equal angles for dFlip0
  // and dActual0 skip the clipping step.
  void prepare(double dFlip0, double dActual0, double dFlip1) {
    for (sRF_PULSE_SINC* p : {&p0, &p1}) {
      p->setDuration(2560);
      p->setSamples(256);
      p->setThickness(5.0);
      p->setTypeRefocussing();
    }
    p0.setFlipAngle(dFlip0);
    p1.setFlipAngle(dFlip1);
    // High enough that neither pulse is clipped, whatever limit an earlier row left behind. The
    // voltage read below is therefore the one the full angle needs.
    mrfw::cfg::system().rf.txMax_V = 1e6;
    ASSERT_TRUE(p0.prep(&prot, &expo));
    ASSERT_TRUE(p1.prep(&prot, &expo));
    if (dActual0 < dFlip0) {
      // Voltage and flip angle are proportional for a fixed shape and duration. To reach 150 of
      // 180 degrees, the limit becomes 150 / 180 of the full voltage.
      mrfw::cfg::system().rf.txMax_V = p0.getTransmitterVoltage() * dActual0 / dFlip0;
      p0.prep(&prot, &expo);
    }
    // Checks the set-up itself: the expectations of the tests hold only if the clipped angle was
    // really reached.
    ASSERT_NEAR(p0.getActualFlipAngle(), dActual0, 1e-6);
  }
  sRF_PULSE_SINC p0{"MARLOSRFRefoc0"}, p1{"MARLOSRFRefoc1"};
  sRF_PULSE* ap[2] = {&p0, &p1};
  // Handed to the callbacks along with the pulses. A true entry marks a pulse whose angle must not
  // be changed.
  bool abValid[2] = {false, false};
};

using MarloRFExcitation = MarloRF;

// At 1.5 T the factory returns a binomial block, at 3 T a different kind. The pulse's initial
// phase moves into the block, except with reduced B1 sensitivity at 3 T, where the block reports
// 0.
TEST_F(MarloRFExcitation, FactoryChoosesTheBlockByFieldAndHandsOverThePhase) {
  struct Case {
    double b0_T;
    bool bReduceB1;
    bool bBinomial;
    double dPhase;
  };
  for (const Case& c : std::vector<Case>{{3.0, false, false, 90.0}, {3.0, true, false, 0.0}, {1.5, false, true, 90.0}}) {
    SCOPED_TRACE(std::to_string(c.b0_T) + (c.bReduceB1 ? " reduced B1" : ""));
    mrfw::cfg::system().b0_T = c.b0_T;
    prot.txSpec().ReduceB1FieldSens(c.bReduceB1);
    // A new pulse for each row, because the factory sets its phase to 0 and a reused one would
    // have no 90 degrees left to hand over.
    sRF_PULSE_EXT excite{"SRFExcit"};
    excite.setThickness(5.0);
    excite.setInitialPhase(90.0);
    pSRF_Excite = &excite;
    SeqBuildBlockExcitation* pBlock = fConfigureExcitationSBBForKernel(&prot, &lim, &expo);
    ASSERT_NE(pBlock, nullptr);
    EXPECT_EQ(pBlock, s_pWE121);
    EXPECT_EQ(dynamic_cast<SeqBuildBlockBinomialPulses*>(pBlock) != nullptr, c.bBinomial);
    EXPECT_DOUBLE_EQ(pBlock->getRFPhase(), c.dPhase);
    EXPECT_DOUBLE_EQ(excite.getInitialPhase(), 0.0) << "the block carries the phase from here on";
    // A second call has to return the same block, so callers may ask repeatedly and still share
    // one object.
    EXPECT_EQ(fConfigureExcitationSBBForKernel(&prot, &lim, &expo), pBlock) << "built once";
  }
  // The last pulse went out of scope with the loop, so the module pointer must not keep its
  // address. Null is also the input for the final check: without an excitation pulse there is no
  // block.
  pSRF_Excite = nullptr;
  EXPECT_EQ(fConfigureExcitationSBBForKernel(&prot, &lim, &expo), nullptr);
}

using MarloRFIndex = MarloRF;

// Without DEFT the index follows the echo number and stays at the last pulse: 7 echoes with 5
// pulses give 0 1 2 3 4 4 4. DEFT adds one applied pulse to the train, the flip-back, which gets
// pulse 0 in the two-pulse scheme and the last pulse in the hyperecho scheme.
TEST_F(MarloRFIndex, EchoToPulseIndexWithAndWithoutFlipBack) {
  struct Case {
    const char* name;
    bool bHyper;
    bool bDEFT;
    long lTrain;     // echo-train length (applied pulses follow from it)
    long lDifferent; // different pulses
    std::vector<long> expected; // index of every applied echo
  };
  const std::vector<Case> cases = {
      {"two pulses, DEFT, 11 applied", false, true, 10, 2, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
      {"two pulses, no DEFT", false, false, 4, 2, {0, 1, 1, 1}},
      {"train of 5, no DEFT", true, false, 7, 5, {0, 1, 2, 3, 4, 4, 4}},
      {"train of 5, DEFT: last pulse before the flip-back", true, true, 6, 5, {0, 1, 2, 3, 3, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MyMARLOKernel.applyDEFT(c.bDEFT);
    MyMARLOKernel.setEchoTrainLength(c.lTrain);
    ASSERT_TRUE(MyMARLOKernel.setNumberOfDifferentRefocusingRFPulses(c.lDifferent));
    // The loop below walks the expected list, so its length has to equal the number of pulses the
    // kernel really applies, for example 11 for a train of 10 with DEFT.
    ASSERT_EQ(MyMARLOKernel.getNumberOfAppliedRefocusingRFPulses(), long(c.expected.size()));
    const auto fn = c.bHyper ? &getRefocRFIndex_hyperMARLO : &getRefocRFIndex;
    for (long e = 0; e < long(c.expected.size()); ++e) EXPECT_EQ(fn(e, nullptr), c.expected[size_t(e)]) << "echo " << e;
  }
}

// The index functions do more than return an index: they also write the initial phase of both
// refocusing pulses. An odd acquisition counter gives 180 degrees when cycling is on. The
// hyperecho variant writes 0 even then.
TEST_F(MarloRFIndex, PhaseCyclingAcrossAveragesOnOddAcquisitions) {
  sRF_PULSE_EXT r0, r1;
  pSRF_Refoc0 = &r0;
  pSRF_Refoc1 = &r1;
  struct Case {
    bool bCycling;
    uint16_t uAcq;
    bool bHyper;
    double dPhase;
  };
  for (const Case& c : std::vector<Case>{{true, 1, false, 180.0}, {true, 2, false, 0.0}, {false, 1, false, 0.0}, {true, 1, true, 0.0}}) {
    SCOPED_TRACE(std::to_string(c.uAcq) + (c.bCycling ? " cycling" : "") + (c.bHyper ? " hyper" : ""));
    bDoPhaseCyclingAcrossAverages = c.bCycling;
    MyMARLOKernel.getReadOutAddress()->Mdh().setAcquisitionCounter(c.uAcq);
    // 45 is neither of the possible results, so a 0 afterwards proves that the phase was written
    // and not just left as it was.
    r0.setInitialPhase(45.0);
    r1.setInitialPhase(45.0);
    (c.bHyper ? getRefocRFIndex_hyperMARLO : getRefocRFIndex)(0, nullptr);
    EXPECT_DOUBLE_EQ(r0.getInitialPhase(), c.dPhase);
    EXPECT_DOUBLE_EQ(r1.getInitialPhase(), c.dPhase);
  }
}

using MarloRFClipped = ClippedPair;

// Pulse 0 is meant to lie halfway between pulse 1 and 180 degrees, so pulse 1 follows as 2 x pulse
// 0 - 180. With 150 reached that is 120. With 130 it would be 80, so the minimum of 90 takes its
// place. A pulse 0 below the minimum is refused and both angles stay, unless the override is set,
// which gives both pulses the clipped angle.
TEST_F(MarloRFClipped, ClippedFirstPulseSetsAMatchingPair) {
  struct Case {
    const char* name;
    double dActual0;
    double dMinRegistry;
    double dInc;
    bool bOverride;
    int iResult;
    double dOut0, dOut1;
    const char* pszTrace;
  };
  const std::vector<Case> cases = {
      {"150 reached: 150 / 120", 150.0, 90.0, 1.0, false, 1, 150.0, 120.0, "Refoc. flipangles clipped to 150.000000 / 120.000000 \n"},
      {"increment 5 rounds down", 152.0, 90.0, 5.0, false, 1, 150.0, 120.0, "clipped to 150.000000 / 120.000000 \n"},
      {"130 reached: pulse 1 at the minimum", 130.0, 90.0, 1.0, false, 1, 130.0, 90.0, "(reached min.flipangle 90.000000)"},
      {"registry minimum 130 used as 120", 150.0, 130.0, 1.0, false, 1, 150.0, 120.0, "(reached min.flipangle 120.000000)"},
      {"85 is below the minimum", 85.0, 90.0, 1.0, false, 0, 180.0, 150.0,
       "ERROR: RF-Pulse was clipped to 85.000000, this is below 90.000000 (min. flip-angle)\n"},
      {"85 with the override", 85.0, 90.0, 1.0, true, 1, 85.0, 85.0, "(min.flipangle ignored!)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A capture for this row alone, so a message from an earlier row can't satisfy the check.
    mrfw::trace::Capture local;
    prepare(180.0, c.dActual0, 150.0);
    dMinRefocAngle_deg = c.dMinRegistry;
    bIgnoreMinRefocAngle = c.bOverride;
    // The clipped angle is rounded down to a multiple of this increment before pulse 1 is derived:
    // 152 becomes 150 at an increment of 5, and pulse 1 becomes 120.
    lim.getFlipAngle().setInc(c.dInc);
    EXPECT_EQ(fHandleClippedRefocRF(ap, abValid, 2, 0, &prot, &lim, &expo), c.iResult);
    EXPECT_DOUBLE_EQ(p0.getFlipAngle(), c.dOut0);
    EXPECT_DOUBLE_EQ(p1.getFlipAngle(), c.dOut1);
    EXPECT_TRUE(contains(local, c.pszTrace)) << c.pszTrace;
  }
}

TEST_F(MarloRFClipped, RefusalsValidFlagsAndSilentContexts) {
  // Prepared once for the whole test. The refused calls must leave both pulses alone, because the
  // accepted call at the end still starts from this clipped state.
  prepare(180.0, 150.0, 150.0);
  // Hyperecho: refused, traced only outside the silent contexts.
  prot.hyperecho(true);
  for (uint32_t ctx : {0u, 1u, 2u, 4u, 8u}) {
    mrfw::trace::Capture local;
    lim.mrfw_setContext(ctx);
    EXPECT_EQ(fHandleClippedRefocRF(ap, abValid, 2, 0, &prot, &lim, &expo), 0);
    EXPECT_EQ(texts(local).size(),
              ctx == 0 ? 1u : 0u);
  }
  prot.hyperecho(false);
  // Wrong pulse counts and indices: refused and traced in every context.
  lim.mrfw_setContext(1);
  {
    mrfw::trace::Capture local;
    // Each of the two calls breaks one condition, first the number of pulses, then the index of
    // the clipped pulse. Two texts in total mean one message per refusal.
    EXPECT_EQ(fHandleClippedRefocRF(ap, abValid, 3, 0, &prot, &lim, &expo), 0);
    EXPECT_EQ(fHandleClippedRefocRF(ap, abValid, 2, 1, &prot, &lim, &expo), 0);
    EXPECT_EQ(texts(local).size(), 2u);
  }
  // A pulse held valid keeps its angle; the silent context adapts without a trace.
  abValid[1] = true;
  mrfw::trace::Capture local;
  EXPECT_EQ(fHandleClippedRefocRF(ap, abValid, 2, 0, &prot, &lim, &expo), 1);
  EXPECT_DOUBLE_EQ(p0.getFlipAngle(), 150.0);
  // Without the valid flag pulse 1 would drop to 2 x 150 - 180 = 120.
  EXPECT_DOUBLE_EQ(p1.getFlipAngle(), 150.0);
  EXPECT_TRUE(texts(local).empty());
}

using MarloRFChargeBalance = ClippedPair;

// The solver keeps pulse 1 = 2 x pulse 0 - 180 while it lowers the sum. At factor 0.8 the target
// is 612, and 148 + 4 x 116 meets it. At 0.6 the target is 459 and the rule would give 131 / 82,
// so pulse 1 stops at 90 and pulse 0 takes 459 - 360 = 99. At 0.5 just 22.5 would remain for pulse
// 0, so both end at 90.
TEST_F(MarloRFChargeBalance, AnglesLoweredToTheTargetIntegral) {
  // Pulses 165 / 150 of one shape, 5 applied pulses, no DEFT: the integral is 765 degree units;
  // the factor scales it.
  struct Case {
    const char* name;
    double dFactor;
    bool bDEFT;
    bool bOverstrain;
    int iResult;
    double dOut0, dOut1;
  };
  const std::vector<Case> cases = {
      {"factor 1 keeps the pair", 1.0, false, false, 1, 165.0, 150.0},
      {"factor 0.8: 148 / 116", 0.8, false, false, 1, 148.0, 116.0},
      {"factor 0.6: pulse 1 at the minimum, pulse 0 carries the rest", 0.6, false, false, 1, 99.0, 90.0},
      {"factor 0.5: below the minimum", 0.5, false, false, 0, 90.0, 90.0},
      {"factor 0.5 with overstrain allowed", 0.5, false, true, 1, 90.0, 90.0},
      // DEFT: two pulse-0 refocusings, 3 pulse-1 ones: T = 3 x 150 + 2 x 165 = 780 at factor 1.
      {"DEFT factor 1", 1.0, true, false, 1, 165.0, 150.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mrfw::trace::Capture local;
    // Actual and nominal angle are equal, so neither pulse is clipped and the adaption works from
    // the full 165 / 150.
    prepare(165.0, 165.0, 150.0);
    prot.deft(c.bDEFT);
    bOverstrainRFPA = c.bOverstrain;
    // The result alone tells the two rows with factor 0.5 apart: both leave 90 / 90 in the pulses,
    // but it counts as success only when overstrain is allowed.
    EXPECT_EQ(fAdaptRefocRFAngleForRFPACB(ap, abValid, 2, 5, c.dFactor, &prot, &lim, &expo), c.iResult);
    EXPECT_NEAR(p0.getFlipAngle(), c.dOut0, 1e-9);
    EXPECT_NEAR(p1.getFlipAngle(), c.dOut1, 1e-9);
    if (c.dFactor == 0.5) {
      const std::string want = c.bOverstrain ? "RFPA overstrain allowed" : "ERROR: failed to adapt";
      EXPECT_TRUE(contains(local, want)) << want;
    }
  }
}

TEST_F(MarloRFChargeBalance, NothingChangedWhenAPulseIsValidOrInputIsUnusable) {
  prepare(165.0, 165.0, 150.0);
  // One valid pulse is enough to stop the adaption for both, since changing just the other would
  // break the relation between their angles.
  abValid[0] = true;
  EXPECT_EQ(fAdaptRefocRFAngleForRFPACB(ap, abValid, 2, 5, 0.8, &prot, &lim, &expo), 0)
      << "nothing adapted, so nothing is to be prepared again";
  EXPECT_DOUBLE_EQ(p0.getFlipAngle(), 165.0);
  EXPECT_DOUBLE_EQ(p1.getFlipAngle(), 150.0);
  abValid[0] = false;
  EXPECT_EQ(fAdaptRefocRFAngleForRFPACB(ap, abValid, 3, 5, 0.8, &prot, &lim, &expo), 0);
  // An increment of zero is refused with a message. It is set back to 1 below so that the next
  // call fails for its own reason, hyperecho.
  lim.getFlipAngle().setInc(0.0);
  EXPECT_EQ(fAdaptRefocRFAngleForRFPACB(ap, abValid, 2, 5, 0.8, &prot, &lim, &expo), 0);
  EXPECT_TRUE(traced("approaching zero"));
  lim.getFlipAngle().setInc(1.0);
  prot.hyperecho(true);
  EXPECT_EQ(fAdaptRefocRFAngleForRFPACB(ap, abValid, 2, 5, 0.8, &prot, &lim, &expo), 0);
  // Still the starting angle after all the refusals above, so none of them changed pulse 1 on its
  // way out.
  EXPECT_DOUBLE_EQ(p1.getFlipAngle(), 150.0);
  // A silent context never passes below the minimum, overstrain or not.
  prot.hyperecho(false);
  bOverstrainRFPA = true;
  lim.mrfw_setContext(8);
  // The same factor with overstrain allowed returns 1 in the normal context, as the test above
  // shows. Here the context alone turns it into 0.
  EXPECT_EQ(fAdaptRefocRFAngleForRFPACB(ap, abValid, 2, 5, 0.5, &prot, &lim, &expo), 0);
}

} // namespace
} // namespace marlorf
