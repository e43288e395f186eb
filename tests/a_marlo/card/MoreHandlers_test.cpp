// Transmitter-amplitude and slice limits, and the parallel-imaging and move-during-scan solvers.
#include "MarloCard.h"
#include "uilink/mrfw/LimitSearch.h"

#include <string>

namespace marloui {
namespace {

using namespace marlo_ui;
using mrfw::trace::Capture;

// The label pair that txLabel hands out. The test rewrites both before a call, and a null pulse
// name is one of its cases.
const char* g_pszLabelPulse = nullptr;
unsigned g_uLabel = 549;
// The label id is the return value and the pulse name travels as a pointer in a[1], so a caller
// has to pass at least two slots. a[0] is left as it was.
unsigned txLabel(LinkDouble*, intptr_t* a, long) {
  a[1] = reinterpret_cast<intptr_t>(g_pszLabelPulse);
  return g_uLabel;
}
// Plays the framework's limit handler behind the card's. One interval of 500 values and search
// mode 4 make its answer easy to recognise: a test that gets 500 and 4 back knows the card's
// handler passed it through, and any other mode shows that the card's handler changed it.
bool predecessorLimits(LinkDouble*, std::vector<MrLimit<double>>& l, unsigned long& m, long) {
  l.assign(1, MrLimit<double>(0.0, 1.0, 500, 33));
  m = 4;
  return true;
}

// The pulse pointers and the predecessor table are globals that outlive a test, so the fixture
// saves the pointers, puts them back and empties the table on both sides. A predecessor left over
// from another test would otherwise turn an expected false into true.
class MoreHandlers : public Card {
protected:
  void SetUp() override {
    Card::SetUp();
    cardPredecessors() = CardPredecessors{};
    saved[0] = pSRF_Excite;
    saved[1] = pSRF_Refoc0;
    saved[2] = pSRF_Refoc1;
  }
  void TearDown() override {
    pSRF_Excite = saved[0];
    pSRF_Refoc0 = saved[1];
    pSRF_Refoc1 = saved[2];
    cardPredecessors() = CardPredecessors{};
    Card::TearDown();
  }
  sRF_PULSE* saved[3] = {};
};

TEST_F(MoreHandlers, TXAmplitudeLimitsOnlyForForeignPulses) {
  pSRF_Excite = &sSRF01; // "SRFExcit"
  pSRF_Refoc0 = &sSRF04;
  sSRF04.setIdent("SRFRefoc");
  // The second refocusing pulse stays null in all cases, so the handler's comparison by pulse name
  // also has to cope with an empty pointer.
  pSRF_Refoc1 = nullptr;
  auto* pLink = _create<LinkDouble>(&lim, "marlo_tx_limits", 0).link();
  ASSERT_NE(pLink, nullptr);
  pLink->registerGetLabelIdHandler(&txLabel);
  // The handler is to answer true only if three things hold together: label id 549, a pulse name
  // that belongs to none of the card's own pulses, and a predecessor to ask. A label of another
  // form is refused with a trace line, numbered (1) for the wrong id and (2) for the missing name,
  // while the plain refusals have no trace text to look for.
  struct Case {
    const char* name;
    unsigned label;
    const char* pulse;
    bool predecessor;
    bool result;
    const char* trace;
  } cases[] = {
      {"excitation pulse", 549, "SRFExcit", true, false, nullptr},
      {"first refocusing pulse", 549, "SRFRefoc", true, false, nullptr},
      {"another pulse", 549, "SRFFatSat", true, true, nullptr},
      {"another pulse, no predecessor", 549, "SRFFatSat", false, false, nullptr},
      {"another label", 550, "SRFFatSat", true, false, "_TXAmplitudeGetLimits: Unexpected change of default implementation (1): CHECK CODE!"},
      {"no pulse name", 549, nullptr, true, false, "_TXAmplitudeGetLimits: Unexpected change of default implementation (2): CHECK CODE!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_uLabel = c.label;
    g_pszLabelPulse = c.pulse;
    cardPredecessors().pfTXAmplitudeLimits = c.predecessor ? &predecessorLimits : nullptr;
    // Both are made anew for each case, so a refusal must leave the list empty and nothing from
    // the case before can be counted.
    std::vector<MrLimit<double>> list;
    unsigned long mode = 0;
    Capture capture;
    EXPECT_EQ(_TXAmplitudeGetLimits(pLink, list, mode, 0), c.result);
    EXPECT_EQ(list.size(), c.result ? 1u : 0u);
    bool traced = false;
    // The text is searched for as a part of an entry, so anything the trace puts around it does
    // not matter.
    for (const auto& e : capture.entries()) traced = traced || (c.trace && e.text.find(c.trace) != std::string::npos);
    EXPECT_EQ(traced, c.trace != nullptr);
  }
  // The label globals still hold the last case, 549 without a pulse name, which the handler above
  // refuses. The reference amplitude is offered all the same, and the only change to the
  // predecessor's answer checked here is the search mode.
  cardPredecessors().pfTXRefAmplitudeLimits = &predecessorLimits;
  std::vector<MrLimit<double>> list;
  unsigned long mode = 0;
  EXPECT_TRUE(_TXRefAmplitudeGetLimits(pLink, list, mode, 0));
  EXPECT_EQ(mode, 1u) << "search mode 4 becomes 1";
}

TEST_F(MoreHandlers, SliceThicknessGridIn2DAndSlicesPerSlabMode) {
  auto* pThick = link<LinkDouble>("sl_thick");
  ASSERT_NE(pThick, nullptr);
  cardPredecessors().pfSliceThickLimits = &predecessorLimits;
  // In 2D the card puts its own grid of 58 values in three intervals in place of the predecessor's
  // single one, and flow compensation decides the search mode: 1 gives mode 1, 8 gives mode 2. The
  // row with dimension 4 gets the predecessor's 500 values and mode 4 unchanged. That row has to
  // stay last, because the checks after the loop run on the 3D protocol it leaves behind.
  struct Case {
    long dimension;
    long flowComp;
    std::size_t intervals;
    int values;
    unsigned long mode;
  } cases[] = {{2, 1, 3, 58, 1}, {2, 8, 3, 58, 2}, {4, 1, 1, 500, 4}};
  for (const auto& c : cases) {
    prot.kSpace().dimension(static_cast<SEQ::Dimension>(c.dimension));
    prot.flowComp()[0] = c.flowComp;
    std::vector<MrLimit<double>> list;
    unsigned long mode = 0;
    ASSERT_TRUE(_sliceThickGetLimits(pThick, list, mode, 0)) << c.dimension;
    // This must stop the test on a mismatch, since the 2D checks below index up to list[2].
    ASSERT_EQ(list.size(), c.intervals);
    int n = 0;
    for (const auto& l : list) n += l.count;
    EXPECT_EQ(n, c.values);
    EXPECT_EQ(mode, c.mode);
    if (c.dimension == 2) {
      // The first interval ends at 3.5 and the second begins at 4.0, so the grid offers nothing
      // between the two.
      EXPECT_NEAR(list[0].last(), 3.5, 1e-9);
      EXPECT_NEAR(list[1].first, 4.0, 1e-9);
      EXPECT_NEAR(list[1].last(), 10.0, 1e-9);
      EXPECT_NEAR(list[2].last(), 20.0, 1e-9);
    }
  }
  EXPECT_EQ(_sliceThickGetPrecision(pThick, 0), 1u);
  cardPredecessors().pfSliceThickLimits = nullptr;
  std::vector<MrLimit<double>> list;
  unsigned long mode = 0;
  EXPECT_FALSE(_sliceThickGetLimits(pThick, list, mode, 0)) << "3D without a predecessor";

  // SetUp emptied the table, so there is no predecessor to ask and the answer is false. The search
  // mode is still set to 2, which means false does not tell a caller that the mode was left alone.
  std::vector<MrLimit<long>> ll;
  EXPECT_FALSE(_slicesPerSlabGetLimits(link<LinkLong>("ips"), ll, mode, 0));
  EXPECT_EQ(mode, 2u);
}

TEST_F(MoreHandlers, OncologyModeSwitchesFiltersOffInOrder) {
  auto* pMds = link<LinkSel>("mds_mode");
  ASSERT_NE(pMds, nullptr);
  prot.BiFiCFilter().on(true);
  prot.normalizeFilter().on(true);
  // The copy is taken with both filters on and before the mode changes, so the mode is the only
  // difference the solver finds between the old and the new protocol.
  const MrProt prev = prot;
  prot.MDS().mode(MDS_ONCO);
  intptr_t list[mrfw::ui::kListWords] = {};
  ASSERT_EQ(_solveMdsModeConflict(pMds, list, nullptr, &prev, 0), 129u);
  EXPECT_FALSE(prot.BiFiCFilter().on());
  EXPECT_FALSE(prot.normalizeFilter().on());
  EXPECT_EQ(prot.MDS().mode(), MDS_ONCO);
  // Words 4 and 10 hold the text for the old and the new value. Here the mode goes from 391 to
  // 392, and the filters below go the other way, from 392 to 391, as they are switched off.
  EXPECT_EQ(list[4], 391);
  EXPECT_EQ(list[10], 392);
  const intptr_t* e1 = mrfw::ui::confEntry(list, 1);
  const intptr_t* e2 = mrfw::ui::confEntry(list, 2);
  intptr_t bificLabel[4] = {}, normLabel[4] = {};
  // The label ids are asked of the links instead of being written as numbers. The id goes to word
  // 0 and its arguments from word 1 on, which is why the call gets the array plus one.
  bificLabel[0] = link<LinkBool>("flt_bific")->labelId(bificLabel + 1, 0);
  normLabel[0] = link<LinkBool>("flt_normalize")->labelId(normLabel + 1, 0);
  EXPECT_EQ(e1[0], bificLabel[0]);
  EXPECT_EQ(e1[4], 392);
  EXPECT_EQ(e1[10], 391);
  // Word 19 links the entries: 10 while another entry follows and 0 in the last one. The entries
  // stand in the order in which the solver switched things, so the BiFiC filter comes before the
  // normalize filter.
  EXPECT_EQ(e1[19], 10);
  EXPECT_EQ(e2[0], normLabel[0]);
  EXPECT_EQ(e2[19], 0);
}

TEST_F(MoreHandlers, LeavingOncologyModeSwitchesHyperechoOffAndRaisesTheAngle) {
  mrfw::cfg::system().b0_T = 1.5;
  auto* pMds = link<LinkSel>("mds_mode");
  // The test creates the hyperecho link itself and gives it the card's get, set and label
  // handlers. The solver has to find this link to switch hyperecho off and to list it under its
  // label.
  auto* pHyper = _create<LinkBool>(&lim, "hyperecho", 0).link();
  ASSERT_NE(pHyper, nullptr);
  pHyper->registerGetValueHandler(&_hyperechoGetValue);
  pHyper->registerSetValueHandler(&_hyperechoSetValue);
  pHyper->registerGetLabelIdHandler(&_hyperechoGetLabelId);
  lim.setFlipAngle(60.0, 180.0, 1.0, 150.0);
  // The angle range has just been set, so limits found by an earlier search must not be used for
  // it.
  mrfw::ui::clearLimitSearchCache();
  prot.MDS().mode(MDS_ONCO);
  prot.hyperecho(true);
  prot.flipAngle(100.0);
  const MrProt prev = prot;
  prot.MDS().mode(MDS_OFF);
  intptr_t list[mrfw::ui::kListWords] = {};
  ASSERT_EQ(_solveMdsModeConflict(pMds, list, nullptr, &prev, 0), 129u);
  EXPECT_FALSE(prot.hyperecho());
  // The angle of 100 degrees was held together with hyperecho. With hyperecho off the solver
  // raises it to 120, and the second entry shows the same step as the numbers 100 and 120 under
  // tag 127.
  EXPECT_DOUBLE_EQ(prot.flipAngle(), 120.0);
  EXPECT_EQ(list[4], 392);
  EXPECT_EQ(list[10], 391);
  const intptr_t* e1 = mrfw::ui::confEntry(list, 1);
  const intptr_t* e2 = mrfw::ui::confEntry(list, 2);
  EXPECT_EQ(e1[0], 719);
  EXPECT_EQ(e1[19], 10);
  EXPECT_EQ(e2[4], 127);
  EXPECT_EQ(e2[5], 100);
  EXPECT_EQ(e2[10], 127);
  EXPECT_EQ(e2[11], 120);
  EXPECT_EQ(e2[19], 0);
  // At 3 T hyperecho stays; the generic solver decides.
  mrfw::cfg::system().b0_T = 3.0;
  // The first solve changed the protocol, so it goes back to the state with hyperecho on and 100
  // degrees before the mode is switched again.
  prot = prev;
  prot.MDS().mode(MDS_OFF);
  // The solver also runs without a list to fill. Its result is not checked, because only the
  // hyperecho switch counts here.
  _solveMdsModeConflict(pMds, nullptr, nullptr, &prev, 0);
  EXPECT_TRUE(prot.hyperecho());
}

// The value behind the motion-correction link lives in this global and not in the protocol, so the
// test can see directly what the solver sets through the link and whether it takes it back.
long g_lMotionCorr = 1;
unsigned mcGet(LinkSel*, long) { return static_cast<unsigned>(g_lMotionCorr); }
unsigned mcSet(LinkSel*, unsigned v, long) {
  g_lMotionCorr = v;
  return v;
}

TEST_F(MoreHandlers, ParallelImagingWithStripsSwitchesMotionCorrectionOff) {
  auto* pMC = _create<LinkSel>(&lim, "sorvelMotionCorr", 0).link();
  ASSERT_NE(pMC, nullptr);
  pMC->registerGetValueHandler(&mcGet);
  pMC->registerSetValueHandler(&mcSet);
  g_lMotionCorr = 5071;
  auto* pPAT = link<LinkSel>("pat");
  ASSERT_NE(pPAT, nullptr);
  prot.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
  prot.sorvel().motionCorrectionMode(1);
  // Trajectory and motion correction are set before the copy, so that between prev and prot only
  // the PAT mode changes.
  const MrProt prev = prot;
  prot.PAT().PATMode(SEQ::PAT_MODE_NONE);
  intptr_t list[mrfw::ui::kListWords] = {};
  ASSERT_EQ(_solvePATConflict(pPAT, list, nullptr, &prev, 0), 129u);
  EXPECT_EQ(g_lMotionCorr, 5072);
  EXPECT_EQ(list[4], 541);
  EXPECT_EQ(list[10], 540);
  const intptr_t* e1 = mrfw::ui::confEntry(list, 1);
  EXPECT_EQ(e1[4], 5071);
  EXPECT_EQ(e1[10], 5072);
  EXPECT_EQ(e1[19], 0);
  // When the protocol does not prepare the motion correction gets its value back.
  g_lMotionCorr = 5071;
  // Refusing each protocol makes the solver fail after it has tried the switch. It then has to
  // return 0 and undo its change; the reset to 5071 just above matters because the first solve
  // left 5072 behind.
  g_Accept = [](MrProt&) { return false; };
  std::fill(std::begin(list), std::end(list), 0);
  EXPECT_EQ(_solvePATConflict(pPAT, list, nullptr, &prev, 0), 0u);
  EXPECT_EQ(g_lMotionCorr, 5071);
}

} // namespace
} // namespace marloui

namespace marloui {
namespace {

// Plays the framework's setter. It is what writes the factor into the protocol; the card's handler
// adds the handling of the flip angle around it.
long standardTurboSet(LinkLong* l, long v, long) {
  l->prot().fastImaging().turboFactor(v);
  return v;
}

TEST_F(MoreHandlers, TurboFactorOneKeepsTheFlipAngleForLater) {
  auto* pTurbo = link<LinkLong>("turbo");
  ASSERT_NE(pTurbo, nullptr);
  // The kept angle outlives a test, so it gets a known start value here.
  keptTurboFlipAngle() = 180.0;
  cardPredecessors().pfTurboFactorSet = &standardTurboSet;
  // Traced through the steps: factor 5 takes over the kept 180. Going to 1 keeps the operator's
  // 150 and sets 90. The second 1 must not keep that 90, or the step to 7 would give 90 instead of
  // 150. From 7 to 9 the angle stays, and the last two steps repeat the round trip.
  struct Step {
    long factor;
    double flipAfter;
  } steps[] = {{5, 180.0}, {1, 90.0}, {1, 90.0}, {7, 150.0}, {9, 150.0}, {1, 90.0}, {3, 150.0}};
  // Starting at turbo factor 1 with nothing kept: 180 degrees.
  prot.fastImaging().turboFactor(1);
  prot.flipAngle(90.0);
  bool first = true;
  for (const auto& s : steps) {
    // The operator's angle is set only when the factor really changes to 1. On a repeated 1 the
    // protocol keeps its 90 degrees, which is the case that could overwrite the kept angle.
    if (!first && s.factor == 1 && prot.fastImaging().turboFactor() != 1) {
      prot.flipAngle(150.0); // the operator's angle before switching to 1
    }
    first = false;
    EXPECT_EQ(__turboFactorSetValueSetValue(pTurbo, s.factor, 0), s.factor);
    EXPECT_EQ(prot.fastImaging().turboFactor(), s.factor);
    EXPECT_DOUBLE_EQ(prot.flipAngle(), s.flipAfter) << "after factor " << s.factor;
  }
  cardPredecessors().pfTurboFactorSet = nullptr;
  // The last step left factor 3. Asking for 4 returns 3, so the handler reports what the protocol
  // holds and not what was asked for.
  EXPECT_EQ(__turboFactorSetValueSetValue(pTurbo, 4, 0), 3) << "without a predecessor nothing sets the factor";
}

} // namespace
} // namespace marloui

namespace marloui {
namespace {

TEST_F(MoreHandlers, RotatingStripTrajectoryListsWhatItSwitched) {
  auto* pTraj = link<LinkSel>("trajectory");
  ASSERT_NE(pTraj, nullptr);
  lim.setTurboFactor(1, 64, 1, 5);
  lim.setAverages(1, 8, 1, 1);
  prot.fastImaging().turboFactor(5);
  prot.averages(2);
  prot.ellipticalFilter().on(true);
  const MrProt prev = prot;
  prot.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
  intptr_t list[mrfw::ui::kListWords] = {};
  ASSERT_EQ(_solveTrajectoryConflict(pTraj, list, nullptr, &prev, 0), 129u);
  EXPECT_EQ(prot.fastImaging().turboFactor(), 15);
  EXPECT_EQ(prot.averages(), 1);
  EXPECT_FALSE(prot.ellipticalFilter().on());
  EXPECT_EQ(list[4], 726);
  EXPECT_EQ(list[10], 727);
  // One row for each dependent parameter, in the order of the list. A switch shows only texts and
  // its numbers stay 0, while a number has the same tag 121 on both sides with the value next to
  // it, such as 5 and 15 for the turbo factor.
  struct Want {
    intptr_t label, oldTag, oldNumber, newTag, newNumber, marker;
  } want[] = {{276, 392, 0, 391, 0, 10}, {83, 121, 5, 121, 15, 10}, {9, 121, 2, 121, 1, 0}};
  for (int k = 0; k < 3; ++k) {
    // The trajectory's own change stands at the head of the list, so the dependents count from 1.
    const intptr_t* e = mrfw::ui::confEntry(list, k + 1);
    EXPECT_EQ(e[0], want[k].label) << k;
    EXPECT_EQ(e[4], want[k].oldTag) << k;
    EXPECT_EQ(e[5], want[k].oldNumber) << k;
    EXPECT_EQ(e[10], want[k].newTag) << k;
    EXPECT_EQ(e[11], want[k].newNumber) << k;
    EXPECT_EQ(e[19], want[k].marker) << k;
  }
}

TEST_F(MoreHandlers, ThreeTeslaFatSaturationAndPulseTypeSolvers) {
  // The codes a solver moves to have to be among the allowed ones: 4 is listed for the inversion
  // as well as for the fat saturation.
  lim.setInversion(1, 2, 4);
  lim.setFatSuppression(1, 2, 4, 32);
  lim.setRFPulseType(1, 2, 4);
  // SPAIR with an inversion: the inversion goes off.
  prot.preparationPulses().inversion(static_cast<SEQ::Inversion>(1));
  const MrProt prev = prot;
  prot.preparationPulses().fatSuppression(static_cast<SEQ::FatSuppression>(32));
  EXPECT_EQ(_solveFatSatConflict3T(link<LinkSel>("fat_sat"), nullptr, nullptr, &prev, 0), 129u);
  EXPECT_EQ(prot.preparationPulses().inversion(), 4);

  // Normal pulses with fat saturation: fat saturation goes to the next code (text 35) when that prepares.
  prot = MrProt();
  prot.preparationPulses().fatSuppression(static_cast<SEQ::FatSuppression>(2));
  const MrProt prev2 = prot;
  prot.txSpec().rfPulseType(2);
  intptr_t list[mrfw::ui::kListWords] = {};
  ASSERT_EQ(_solveRFTypeConflict3T(link<LinkSel>("rf_type"), list, nullptr, &prev2, 0), 129u);
  // The protocol code and the text are numbered separately: the code goes from 2 to 4 while the
  // list shows 34 and 35.
  EXPECT_EQ(prot.preparationPulses().fatSuppression(), 4);
  const intptr_t* e = mrfw::ui::confEntry(list, 1);
  EXPECT_EQ(e[0], 32);
  EXPECT_EQ(e[4], 34);
  EXPECT_EQ(e[10], 35);
  EXPECT_EQ(e[19], 0);
}

} // namespace
} // namespace marloui

namespace marloui {
namespace {

// Counts the calls that reach the framework's end of the chain. The handler returns 0, so it
// solves nothing itself.
unsigned g_uPhysioPredecessorCalls = 0;
unsigned physioPredecessor(LinkSel*, intptr_t*, const void*, const MrProt*, long) {
  ++g_uPhysioPredecessorCalls;
  return 0;
}

TEST_F(MoreHandlers, CardElementsRegisterOnceEvenWhenRegisteredTwice) {
  // The hyperecho link is expected for display modes 4 and 2 but not for 1, whatever the
  // flip-angle switch says.
  struct Case {
    long hyperDisplay;
    bool editFlipAngle;
    bool hyperecho;
  } cases[] = {{4, true, true}, {2, false, true}, {1, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hyperDisplay << " " << c.editFlipAngle);
    mrfw::resetForTest();
    SeqLim l;
    l.setHyperEcho(1, 2);
    // The display mode has to be set before the registration, which decides by it whether to
    // create the hyperecho link.
    l.getHyperEcho().setDisplayMode(c.hyperDisplay);
    l.setFlipAngle(60.0, 180.0, 1.0, 150.0);
    MrProt p;
    mrfw::ui::links(l).setProtocol(&p);
    auto* pSig = _search<LinkSel>(&l, "sig_mode1");
    ASSERT_NE(pSig, nullptr);
    // This has to be on the link before the card registers, because the card keeps the handler it
    // finds there as its predecessor.
    pSig->registerSolveHandler(&physioPredecessor);
    cardPredecessors() = CardPredecessors{};
    setRefocAngleGetLimitsPredecessor(nullptr);
    fMarloRegisterCardElements(&l, c.editFlipAngle);
    // The second call finds the card's own handlers on the links. If it kept one of them as
    // predecessor, that handler would call itself without end.
    fMarloRegisterCardElements(&l, c.editFlipAngle);
    EXPECT_EQ(mrfw::ui::links(l).find("hyperecho") != nullptr, c.hyperecho);

    // Element 0 offers the framework's flip-angle limits with search mode 1, also after the second
    // registration (no handler became its own predecessor).
    auto* pAngle = _search<LinkDouble>(&l, "angle_array");
    std::vector<MrLimit<double>> list;
    unsigned long mode = 0;
    ASSERT_TRUE(pAngle->getLimits(list, mode, 0));
    EXPECT_EQ(mode, 1u);
    ASSERT_FALSE(list.empty());
    EXPECT_DOUBLE_EQ(list.front().first, 60.0);
    if (c.editFlipAngle) {
      intptr_t args[2] = {};
      EXPECT_EQ(pAngle->labelId(args, 1), 2u);
      EXPECT_STREQ(reinterpret_cast<const char*>(args[0]), "Excit. flip angle");
    }
    // The physiology solver calls the framework's once per solve.
    const MrProt prev = p;
    g_uPhysioPredecessorCalls = 0;
    pSig->solve(nullptr, nullptr, &prev, 0);
    EXPECT_EQ(g_uPhysioPredecessorCalls, 1u);
  }
  // The fixture empties only the predecessor table. This predecessor is kept apart from it and has
  // to be cleared here.
  setRefocAngleGetLimitsPredecessor(nullptr);
}

} // namespace
} // namespace marloui

namespace marloui {
namespace {

TEST_F(MoreHandlers, ContinuousTableMeasurementsPerPosition) {
  fMarloRegisterCardElements(&lim, false);
  auto* pSms = _search<LinkLong>(&lim, "ct_sms");
  ASSERT_NE(pSms, nullptr);
  // Rotating strips: the strips, with no phase-correction scan in the oncology mode and no
  // preparing time.
  prot.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
  prot.sorvel().strips(12);
  prot.MDS().mode(MDS_ONCO);
  EXPECT_EQ(pSms->value(0), 12);
  // Cartesian: twice as many with T2-decay compensation.
  prot.kSpace().trajectory(SEQ::TRAJECTORY_CARTESIAN);
  prot.fastImaging().turboFactor(8);
  const long single = pSms->value(0);
  // Without this check a value of 0 would also satisfy the doubling below.
  EXPECT_GT(single, 0);
  prot.compensateT2Decay(true);
  EXPECT_EQ(pSms->value(0), 2 * single);
}

} // namespace
} // namespace marloui

namespace marloui {
namespace {

TEST_F(MoreHandlers, KSpaceToolTipDrawsTheMapOnlyWithinItsBounds) {
  auto* pMatrix = link<LinkLong>("matrix");
  ASSERT_NE(pMatrix, nullptr);
  const std::string kError = "--- ToolTip Error: allocated array to small for current parameters --- \n";
  // Each bound is tested on its last good and first bad value: turbo factor 50 and 51, and 1024
  // and 1025 rows. The map has a quarter as many rows as there are lines, so 4096 lines give 1024
  // rows and 4100 give 1025.
  struct Case {
    const char* name;
    long peLines;
    long turbo;
    bool map;
  } cases[] = {{"16 lines, turbo 4", 16, 4, true},
               {"turbo factor 50", 64, 50, true},
               {"turbo factor 51", 64, 51, false},
               {"1024 rows", 4096, 4, true},
               {"1025 rows", 4100, 4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prot.kSpace().phaseEncodingLines(c.peLines);
    prot.fastImaging().turboFactor(c.turbo);
    intptr_t args[2] = {};
    ASSERT_EQ(_kSpaceGetToolTipId(pMatrix, args, 0), 2u);
    const std::string text = reinterpret_cast<const char*>(args[0]);
    EXPECT_NE(text.find("\n--- MrProt ---\n PELines: \t" + std::to_string(c.peLines) + " \n"), std::string::npos);
    EXPECT_NE(text.find(" Turbofactor: \t" + std::to_string(c.turbo) + " \n"), std::string::npos);
    // The size is compared first because the subtraction is unsigned and would wrap on a text
    // shorter than the message.
    const bool bError = text.size() >= kError.size() && text.compare(text.size() - kError.size(), kError.size(), kError) == 0;
    EXPECT_EQ(bError, !c.map);
    if (c.map) {
      // Unprepared reordering: a train of one echo, every row unmarked, then the blank column.
      const std::string rows(static_cast<std::size_t>(c.peLines / 4), '.');
      const std::string blank(static_cast<std::size_t>(c.peLines / 4), ' ');
      // For 16 lines this compares the last 9 characters: four dots, a line break and four blanks.
      EXPECT_EQ(text.substr(text.size() - rows.size() - 1 - blank.size()), rows + "\n" + blank);
    }
  }
}

} // namespace
} // namespace marloui

namespace marloui {
namespace {

TEST_F(MoreHandlers, TriggerDelayToolTipForTriggeredNavigatorProtocols) {
  auto* pDelay = _create<LinkLong>(&lim, "marlo_trig_delay_probe", 0).link();
  ASSERT_NE(pDelay, nullptr);
  // The tool tip needs method 2, a navigator mode other than 1, diffusion mode 1 and a protocol
  // that prepares. Its time is TR plus trigger delay in ms: 500000 + 100000 gives 600, and with
  // fill position 2 the fill of 50000 is taken off, which leaves 550.
  struct Case {
    const char* name;
    long method;
    long navigator;
    long diffusion;
    long fillPosition;
    bool prepares;
    unsigned id;
    intptr_t b_ms;
  } cases[] = {
      {"triggered navigator", 2, 2, 1, 0, true, 5084, 600},
      {"navigator 4096", 2, 4096, 1, 0, true, 5084, 600},
      {"TR fill at the end is taken off", 2, 8, 1, 2, true, 5084, 550},
      {"not triggered", 1, 2, 1, 0, true, 0, 0},
      {"no navigator", 2, 1, 1, 0, true, 0, 0},
      {"diffusion", 2, 2, 2, 0, true, 0, 0},
      {"does not prepare", 2, 2, 1, 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, c.method);
    prot.physiology().triggerDelay(SEQ::SIGNAL_EKG, 100000);
    prot.tr()[0] = 500000;
    prot.NavigatorParam().firstNavigatorMode(c.navigator);
    prot.diffusionMode(c.diffusion);
    expo.setTRFillPosition(c.fillPosition);
    // The fill is set in all cases, so the rows with position 0 also show that it is ignored
    // there.
    expo.setTRFill(50000);
    // The lambda goes into a global that outlives this pass of the loop, so it holds its own copy
    // of the flag.
    const bool prep = c.prepares;
    g_Accept = [prep](MrProt&) { return prep; };
    // The -1 values show that the zeros expected below were really written by the handler.
    intptr_t args[4] = {-1, -1, -1, -1};
    EXPECT_EQ(_triggerDelayGetToolTipId(pDelay, args, 0), c.id);
    if (c.id != 0) {
      EXPECT_EQ(args[0], 0) << "the kernel is not prepared: no acquisition window";
      EXPECT_EQ(args[1], c.b_ms);
      EXPECT_EQ(args[2], 0);
      EXPECT_EQ(args[3], 0);
    }
  }
}

} // namespace
} // namespace marloui
