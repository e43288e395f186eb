// marlo's conflict solvers with a preparation the test steers: which option each switches off to
// reach a protocol that prepares, and the confirmation entries the operator sees for it.
#include "MarloCard.h"

#include "common/SEQEnums.h"
#include "config/System.h"

#include <cstring>
#include <string>

namespace {
using namespace marlocard;

intptr_t word(const intptr_t* pList, int e, int w) { return pList[e * 20 + w]; }

// Entry e: label, old and new value (first word) and marker.
void expectEntry(const intptr_t* pList, int e, intptr_t label, intptr_t oldValue, intptr_t newValue, intptr_t marker) {
  EXPECT_EQ(word(pList, e, 0), label) << "entry " << e;
  EXPECT_EQ(word(pList, e, 4), oldValue) << "entry " << e;
  EXPECT_EQ(word(pList, e, 10), newValue) << "entry " << e;
  EXPECT_EQ(word(pList, e, 19), marker) << "entry " << e;
}

// The rotating-strip motion-correction selection of the card (a text id; 5072 is off).
unsigned g_uMotionCorrection = 0;
struct SolverCard : Card {
  void SetUp() override {
    Card::SetUp();
    g_uMotionCorrection = 5071;
    auto* pMC = created<MarloSelLink>("sorvelMotionCorr");
    pMC->registerGetValueHandler([](MarloSelLink*, long) { return g_uMotionCorrection; });
    pMC->registerSetValueHandler([](MarloSelLink*, unsigned v, long) { return g_uMotionCorrection = v; });
    pMC->registerGetLabelIdHandler([](MarloSelLink*, intptr_t*, long) -> unsigned { return 6001; });
    pMC->registerGetUnitIdHandler([](MarloSelLink*, intptr_t*, long) -> unsigned { return 1; });
    lim.setTR(0, 100000, 5000000, 10000, 1000000);
  }
  intptr_t list[100] = {};
};

TEST_F(SolverCard, TESolverNeedsAnUnmatchedTEOrANeededChange) {
  auto* pTE = link<MarloDoubleLink>("te");
  prot.te()[0] = 90000;
  const MrProt prev = prot;
  alNeededTE[0] = 90200; // within half a grid step
  bNeedOtherTETITR = false;
  EXPECT_EQ(_marlo_solveTETITR_TEConflict(pTE, list, nullptr, &prev, 0), 0u);
  alNeededTE[0] = 95000; // another echo; compensation off: nothing to switch
  prot.compensateT2Decay(false);
  EXPECT_EQ(_marlo_solveTETITR_TEConflict(pTE, list, nullptr, &prev, 0), 0u);
  // With compensation on it is switched off, and listed, when the protocol then prepares.
  prot.compensateT2Decay(true);
  g_Accept = [](const MrProt& p) { return !p.compensateT2Decay(); };
  EXPECT_EQ(_marlo_solveTETITR_TEConflict(pTE, list, nullptr, &prev, 0), 129u);
  EXPECT_FALSE(prot.compensateT2Decay());
  expectEntry(list, 1, 442, 392, 391, 0);
}

TEST_F(SolverCard, TISolverOnlyForTheNeededTI) {
  auto* pTI = link<MarloDoubleLink>("ti");
  const MrProt prev = prot;
  for (long ti : {100000L, 300000L}) {
    prot.ti()[0] = ti;
    lNeededTI = 200000;
    EXPECT_EQ(_solveTETITR_TIConflict(pTI, list, nullptr, &prev, 0), 0u) << ti;
  }
  lNeededTI = 0;
}

TEST_F(SolverCard, TurboFactorSwitchesAutomaticPartialFourierOffFirst) {
  auto* pTurbo = link<MarloLongLink>("turbo");
  prot.kSpace().phasePartialFourierFactor(SEQ::PF_AUTO);
  prot.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
  prot.sorvel().motionCorrectionMode(1);
  const MrProt prev = prot;
  prot.fastImaging().turboFactor(15);
  g_Accept = [](const MrProt& p) { return p.kSpace().phasePartialFourierFactor() == SEQ::PF_OFF; };
  EXPECT_EQ(_solveTurboFactorConflict(pTurbo, list, nullptr, &prev, 0), 129u);
  EXPECT_EQ(prot.kSpace().phasePartialFourierFactor(), SEQ::PF_OFF);
  EXPECT_EQ(g_uMotionCorrection, 5071u); // not needed
  expectEntry(list, 1, 53, 5098, 59, 0);
  // The partial-Fourier selection is refreshed with the turbo factor.
  bool bPPFF = false;
  for (const auto& d : pTurbo->mrfw_dependents()) bPPFF = bPPFF || d.first->mrfw_tag() == "ppff";
  EXPECT_TRUE(bPPFF);
}

TEST_F(SolverCard, TurboFactorSwitchesRotatingStripMotionCorrectionOff) {
  auto* pTurbo = link<MarloLongLink>("turbo");
  prot.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
  prot.sorvel().motionCorrectionMode(1);
  prot.fastImaging().turboFactor(5);
  const MrProt prev = prot;
  prot.fastImaging().turboFactor(25);
  g_Accept = [](const MrProt&) { return g_uMotionCorrection == 5072; };
  EXPECT_EQ(_solveTurboFactorConflict(pTurbo, list, nullptr, &prev, 0), 129u);
  EXPECT_EQ(g_uMotionCorrection, 5072u);
  EXPECT_EQ(word(list, 0, 4), 121);
  EXPECT_EQ(word(list, 0, 5), 5);
  EXPECT_EQ(word(list, 0, 10), 121);
  EXPECT_EQ(word(list, 0, 11), 25);
  expectEntry(list, 1, 6001, 5071, 5072, 0);

  // Nothing helps: the motion correction is restored and there is no solution.
  g_uMotionCorrection = 5071;
  g_Accept = [](const MrProt&) { return false; };
  EXPECT_EQ(_solveTurboFactorConflict(pTurbo, nullptr, nullptr, &prev, 0), 0u);
  EXPECT_EQ(g_uMotionCorrection, 5071u);
  // Motion correction mode 2 (already off) or Cartesian: no switch is tried.
  prot.sorvel().motionCorrectionMode(2);
  EXPECT_EQ(_solveTurboFactorConflict(pTurbo, nullptr, nullptr, &prev, 0), 0u);
}

// Flow compensation in 3D with RF type 1 and restore magnetisation on: both go, restore
// magnetisation listed first with its literal label.
TEST_F(SolverCard, FlowCompensationSwitchesDeftAndRFTypeOff) {
  auto* pFlow = link<MarloSelLink>("flow_comp");
  prot.kSpace().dimension(SEQ::DIM_3);
  prot.txSpec().rfPulseType(1);
  prot.deft(true);
  const MrProt prev = prot;
  g_Accept = [](const MrProt& p) { return !p.deft() && p.txSpec().rfPulseType() == 2; };
  EXPECT_EQ(_solveTETITR_FlowCompConflict(pFlow, list, nullptr, &prev, 0), 129u);
  EXPECT_FALSE(prot.deft());
  EXPECT_EQ(prot.txSpec().rfPulseType(), 2);
  expectEntry(list, 1, 2, 392, 391, 10);
  EXPECT_STREQ(reinterpret_cast<const char*>(word(list, 1, 1)), "Restore Magn.");
  expectEntry(list, 2, 110, 111, 112, 0);

  // Without restore magnetisation there is nothing to switch.
  prot = prev;
  prot.deft(false);
  g_Accept = [](const MrProt&) { return false; };
  EXPECT_EQ(_solveTETITR_FlowCompConflict(pFlow, nullptr, nullptr, &prev, 0), 0u);
}

TEST_F(SolverCard, RestoreMagnetisationSwitchesTheRFTypeIn3D) {
  auto* pDeft = link<MarloBoolLink>("restore_magnet");
  prot.kSpace().dimension(SEQ::DIM_3);
  prot.txSpec().rfPulseType(4);
  const MrProt prev = prot;
  prot.deft(true);
  g_Accept = [](const MrProt& p) { return p.txSpec().rfPulseType() == 2; };
  EXPECT_EQ(_solveTETITR_DeftConflict(pDeft, list, nullptr, &prev, 0), 129u);
  EXPECT_EQ(prot.txSpec().rfPulseType(), 2);
  expectEntry(list, 1, 110, 113, 112, 0);
}

TEST_F(SolverCard, ThreeDimensionsTakeNormalRFPulsesAndOneContrast) {
  auto* pDim = link<MarloSelLink>("dim");
  prot.kSpace().dimension(SEQ::DIM_2);
  prot.txSpec().rfPulseType(1);
  prot.contrasts(3);
  const MrProt prev = prot;
  prot.kSpace().dimension(SEQ::DIM_3);
  g_Accept = [](const MrProt& p) { return p.contrasts() == 1 && p.txSpec().rfPulseType() == 2; };
  EXPECT_EQ(_solveTETITR_DimensionDeftConflict(pDim, list, nullptr, &prev, 0), 129u);
  EXPECT_EQ(prot.contrasts(), 1);
  expectEntry(list, 0, 65, 67, 68, word(list, 0, 19));
  expectEntry(list, 1, 110, 111, 112, 10);
  expectEntry(list, 2, 64, 121, 121, 0);
  EXPECT_EQ(word(list, 2, 5), 3);
  EXPECT_EQ(word(list, 2, 11), 1);
}

TEST_F(SolverCard, PartialFourierGoesOffForT2DecayCompensationAndRealPartImages) {
  auto* pComp = link<MarloBoolLink>("comp_t2_decay");
  prot.kSpace().phasePartialFourierFactor(SEQ::PF_6_8);
  const MrProt prev = prot;
  prot.compensateT2Decay(true);
  g_Accept = [](const MrProt& p) { return p.kSpace().phasePartialFourierFactor() == SEQ::PF_OFF; };
  EXPECT_EQ(_solveTETITR_CompT2DecayConflict(pComp, list, nullptr, &prev, 0), 129u);
  expectEntry(list, 1, 53, 57, 59, 0);

  auto* pRecon = link<MarloSelLink>("recon");
  std::fill(std::begin(list), std::end(list), intptr_t{0});
  prot = prev;
  prot.kSpace().phasePartialFourierFactor(SEQ::PF_5_8);
  prot.calcRealPartImages(true);
  const MrProt prev2 = prot;
  EXPECT_EQ(_solveTETITR_ReconModeConflict(pRecon, list, nullptr, &prev2, 0), 129u);
  expectEntry(list, 1, 53, 56, 59, 0);
  // 7/8 is above 0.7: partial Fourier stays, and without parallel-imaging mode 4 nothing helps.
  prot.kSpace().phasePartialFourierFactor(SEQ::PF_7_8);
  EXPECT_EQ(_solveTETITR_ReconModeConflict(pRecon, nullptr, nullptr, &prev2, 0), 0u);
  EXPECT_EQ(prot.kSpace().phasePartialFourierFactor(), SEQ::PF_7_8);
}

TEST_F(SolverCard, ParallelImagingAndPhaseOversamplingSwitchMotionCorrectionOff) {
  prot.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
  prot.sorvel().motionCorrectionMode(1);
  prot.PAT().PATMode(static_cast<SEQ::PATSelMode>(1));
  prot.kSpace().phaseOversampling(0.2);
  const MrProt prev = prot;
  g_Accept = [](const MrProt&) { return g_uMotionCorrection == 5072; };

  auto* pPAT = link<MarloSelLink>("pat");
  EXPECT_EQ(marlo_ui::_solvePATConflict(pPAT, list, nullptr, &prev, 0), 129u);
  expectEntry(list, 0, word(list, 0, 0), 541, 540, word(list, 0, 19));
  expectEntry(list, 1, 6001, 5071, 5072, 0);

  g_uMotionCorrection = 5071;
  std::fill(std::begin(list), std::end(list), intptr_t{0});
  auto* pOS = link<MarloDoubleLink>("ph_os");
  prot.kSpace().phaseOversampling(0.35);
  EXPECT_EQ(marlo_ui::_solvePhaseOSConflict(pOS, list, nullptr, &prev, 0), 129u);
  // Old and new oversampling in percent with one decimal.
  EXPECT_EQ(word(list, 0, 4), 127);
  EXPECT_EQ(word(list, 0, 5), 20);
  EXPECT_EQ(word(list, 0, 11), 35);
  expectEntry(list, 1, 6001, 5071, 5072, 0);

  // Without a motion correction to switch, a refused protocol stays unsolved.
  g_uMotionCorrection = 5071;
  prot.sorvel().motionCorrectionMode(2);
  EXPECT_EQ(marlo_ui::_solvePATConflict(pPAT, nullptr, nullptr, &prev, 0), 0u);
  EXPECT_EQ(marlo_ui::_solvePhaseOSConflict(pOS, nullptr, nullptr, &prev, 0), 0u);
  EXPECT_EQ(g_uMotionCorrection, 5071u);
}

// Entering table-move mode switches off the filters it cannot keep, in their order; leaving it
// switches hyperecho off at 1.5 T with a refocusing angle raised to 120 degrees.
TEST_F(SolverCard, TableMoveModeSwitchesFiltersOrHyperechoOff) {
  auto* pMds = link<MarloSelLink>("mds_mode");
  ASSERT_NE(pMds, nullptr);
  const MrProt prev = prot;
  prot.MDS().mode(4);
  prot.BiFiCFilter().on(true);
  prot.normalizeFilter().on(true);
  g_Accept = [](const MrProt& p) { return !p.BiFiCFilter().on() && !p.normalizeFilter().on(); };
  EXPECT_EQ(marlo_ui::_solveMdsModeConflict(pMds, list, nullptr, &prev, 0), 129u);
  EXPECT_EQ(prot.MDS().mode(), 4);
  const intptr_t bific = word(list, 1, 0);
  const intptr_t normalize = word(list, 2, 0);
  EXPECT_EQ(word(list, 0, 4), 391);
  EXPECT_EQ(word(list, 0, 10), 392);
  expectEntry(list, 1, bific, 392, 391, 10);
  expectEntry(list, 2, normalize, 392, 391, 0);
  EXPECT_FALSE(prot.BiFiCFilter().on());
  EXPECT_FALSE(prot.normalizeFilter().on());
  // Nothing on to switch: the generic solver's answer (none here).
  g_Accept = [](const MrProt&) { return false; };
  EXPECT_EQ(marlo_ui::_solveMdsModeConflict(pMds, nullptr, nullptr, &prev, 0), 0u);

  // Leaving the mode with hyperecho at 1.5 T.
  const double b0 = mrfw::cfg::system().b0_T;
  mrfw::cfg::system().b0_T = 1.5;
  auto* pHyper = created<MarloBoolLink>("hyperecho");
  pHyper->registerGetLabelIdHandler([](MarloBoolLink*, intptr_t*, long) -> unsigned { return 7001; });
  pHyper->registerGetValueHandler(&marlo_ui::_hyperechoGetValue);
  pHyper->registerSetValueHandler(&marlo_ui::_hyperechoSetValue);
  std::fill(std::begin(list), std::end(list), intptr_t{0});
  prot.MDS().mode(1);
  prot.hyperecho(true);
  prot.flipAngle(100.0);
  const MrProt prev2 = prot;
  g_Accept = [](const MrProt& p) { return !p.hyperecho() && p.flipAngle() >= 120.0; };
  EXPECT_EQ(marlo_ui::_solveMdsModeConflict(pMds, list, nullptr, &prev2, 0), 129u);
  EXPECT_FALSE(prot.hyperecho());
  EXPECT_DOUBLE_EQ(prot.flipAngle(), 120.0);
  expectEntry(list, 1, 7001, 392, 391, 10);
  EXPECT_EQ(word(list, 2, 4), 127);
  EXPECT_EQ(word(list, 2, 5), 100);
  EXPECT_EQ(word(list, 2, 11), 120);
  EXPECT_EQ(word(list, 2, 19), 0);
  // At 3 T hyperecho stays: the generic solver's answer.
  mrfw::cfg::system().b0_T = 3.0;
  prot.hyperecho(true);
  EXPECT_EQ(marlo_ui::_solveMdsModeConflict(pMds, nullptr, nullptr, &prev2, 0), 0u);
  EXPECT_TRUE(prot.hyperecho());
  mrfw::cfg::system().b0_T = b0;
}

// Base resolution: the kept predecessor's solution counts only with a change listed; otherwise the
// TR search finds the shortest TR that prepares, listed under the base-resolution label.
TEST_F(SolverCard, BaseResolutionFallsBackToTheTRSearch) {
  auto* pMatrix = link<MarloLongLink>("matrix");
  ASSERT_NE(pMatrix, nullptr);
  prot.kSpace().baseResolution(256);
  prot.tr()[0] = 500000;
  prot.physiology().setPhysioMode(SEQ::SIGNAL_NONE, SEQ::METHOD_NONE);
  const MrProt prev = prot;
  prot.kSpace().baseResolution(384);
  // The matrix needs a TR of at least 800 ms.
  g_Accept = [](const MrProt& p) { return p.tr()[0] >= 800000; };
  EXPECT_EQ(_solveBaseResConflict(pMatrix, list, nullptr, &prev, 0), 129u);
  EXPECT_GE(prot.tr()[0], 800000);
  EXPECT_LT(prot.tr()[0], 800000 + 10000); // the shortest on the TR increment
  EXPECT_EQ(word(list, 0, 0), 48);
  EXPECT_EQ(word(list, 0, 4), 121);
  EXPECT_EQ(word(list, 0, 5), 256);
  EXPECT_EQ(word(list, 0, 11), 384);

  // Nothing prepares: no solution, TR back where it was.
  prot = prev;
  prot.kSpace().baseResolution(384);
  g_Accept = [](const MrProt&) { return false; };
  EXPECT_EQ(_solveBaseResConflict(pMatrix, nullptr, nullptr, &prev, 0), 0u);
  EXPECT_EQ(prot.tr()[0], 500000);
}

} // namespace
