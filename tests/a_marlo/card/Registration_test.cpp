// marlo's initialisation installs the card's handlers: the table before the loop, the special
// cards of the loops and the continuous table, the handlers after the loop; a second
// initialisation keeps every chain free of itself. Also the TE test of the generic solvers.
#include "MarloCard.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UIHandlers.h"
#include "common/DefaultProtocol.h"
#include "common/Context.h"
#include "config/System.h"
#include "os/Registry.h"

#include <functional>
#include <string>

namespace {

using namespace marlo_ui;
using Long = MrUILinkLimited<long>;
using Double = MrUILinkLimited<double>;
using Sel = MrUILinkSelection<unsigned>;
using Bool = MrUILinkSelection<bool>;

// The installed handler of a slot (the slot is set back to it; its record of the replaced handler
// is lost, so this is the last look at a link in a test).
template <class L> auto solveOf(L* p) {
  // Registering returns the handler it replaces, so a null goes in for a moment to read the slot
  // and the handler goes straight back.
  auto h = p->registerSolveHandler(nullptr);
  p->registerSolveHandler(h);
  return h;
}
template <class L> auto limitsOf(L* p) {
  auto h = p->registerGetLimitsHandler(nullptr);
  p->registerGetLimitsHandler(h);
  return h;
}
template <class L> auto setOf(L* p) {
  auto h = p->registerSetValueHandler(nullptr);
  p->registerSetValueHandler(h);
  return h;
}
// As with the other readers, the result can be compared with a function's address, which shows
// which handler is installed without calling it.
template <class L> auto tipOf(L* p) {
  auto h = p->registerGetToolTipIdHandler(nullptr);
  p->registerGetToolTipIdHandler(h);
  return h;
}

// marlo initialised on its own limits, with the default protocol on the echo that measures the
// k-space centre as the card's protocol.
struct InitCard {
  // The order matters: the sequence's Init fills the limits, the default protocol is built from
  // them, and only then are the links pointed at that protocol. The links get the address of the
  // member, so the object has to stay where it was built.
  explicit InitCard(int iTimes = 1) {
    mrfw::SeqEntryPoints entries;
    entries.init = &fSEQInit;
    entries.prep = &fSEQPrep;
    seq = std::make_unique<Sequence>(entries, lim, expo);
    // Init runs iTimes times on the same limits, also after a failure, and the flag ends up true
    // only if all the runs succeeded. With iTimes 0 it stays false.
    for (int i = 0; i < iTimes; ++i) bInitialised = !mrfw::isFailure(seq->initialize()) && (i == 0 || bInitialised);
    prot = mrfw::tools::buildDefaultProtocol(lim);
    prot.te()[0] = 11000;
    mrfw::ui::links(lim).setProtocol(&prot);
  }
  // The type has to fit the link behind the tag, for example Long for "matrix" and Double for
  // "te.0".
  template <class L> L* link(const char* pszTag) { return _search<L>(&lim, pszTag); }

  // The limits, the export object and the protocol are declared before the sequence that works on
  // them, so they are destroyed after it.
  SeqLim lim;
  SeqExpo expo;
  MrProt prot;
  std::unique_ptr<Sequence> seq;
  bool bInitialised = false;
};

// Init stores the handlers it replaced in globals. They are forgotten before and after each test,
// so that a test sees only the predecessors its own Init found.
class MarloInitCard : public ::testing::Test {
protected:
  void SetUp() override { reset(); }
  void TearDown() override {
    reset();
    mrfw::resetForTest();
  }
  static void reset() {
    // The kept handlers live in three places, the general ones, those of the tries and the card's
    // table, and all three have to be emptied together. One left over would look like a
    // predecessor from the current Init.
    forgetKeptHandlers();
    forgetKeptTryHandlers();
    cardPredecessors() = {};
    lDebug_SEQ_UILink = 0;
  }
};

TEST(MarloTENeeded, NeededTEsOnTheGridWithinTheTELimits) {
  SeqLim lim;
  // All three contrasts get the range 1000 to 200000 in steps of 100; the defaults of 1000, 2000
  // and 3000 play no part in the expected values.
  for (long i = 0; i < 3; ++i) lim.setTE(i, 1000, 200000, 100, 1000 * (i + 1));
  struct Case {
    const char* name;
    bool bNeedOther;
    std::vector<long> needed;
    int expected;
    std::vector<long> out;
  };
  // The needed TE is rounded to the nearest grid point: 11220 goes to 11000 and 22460 to 22000 on
  // the 1 ms grid, and 5040 goes to 5000 and 9960 to 10000 on the 100 us grid. 940 would become
  // 900, which is below the minimum of 1000. With 250000 for the second contrast the whole answer
  // is refused, and the first contrast stays 0 too although it would fit.
  const Case cases[] = {
      {"no other TE needed", false, {11220}, 0, {0}},
      {"one contrast, 1 ms grid", true, {11220}, 1, {11000}},
      {"three contrasts, 100 us grid below 10 ms", true, {5040, 9960, 22460}, 1, {5000, 10000, 22000}},
      {"below the minimum", true, {940}, 0, {0}},
      {"second contrast above its maximum", true, {11220, 250000}, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MrProt prot;
    prot.contrasts(static_cast<long>(c.needed.size()));
    // The needed times and the flag are globals that the function reads next to its arguments, so
    // they have to be set before the call.
    for (std::size_t k = 0; k < c.needed.size(); ++k) alNeededTE[k] = c.needed[k];
    bNeedOtherTETITR = c.bNeedOther;
    // Starting from zeros shows that a refused case writes nothing into the contrasts compared.
    long out[128] = {};
    EXPECT_EQ(fGetTENeeded(&prot, &lim, nullptr, nullptr, out), c.expected);
    for (std::size_t k = 0; k < c.out.size(); ++k) EXPECT_EQ(out[k], c.out[k]) << k;
  }
  // This test does not use the fixture, so it clears the globals itself before later tests run.
  for (long& te : alNeededTE) te = 0;
  bNeedOtherTETITR = false;
  long out[128] = {};
  // With no other TE needed the answer is 0 even for a null protocol.
  EXPECT_EQ(fGetTENeeded(nullptr, &lim, nullptr, nullptr, out), 0);
}

// The table's handlers stand on their links after Init, the later row winning where two rows name
// one link; at 3 T the fat-saturation and RF-type solvers are the 3 T ones.
TEST_F(MarloInitCard, TheTableStandsOnTheLinks) {
  // 2.5 and 2.6 lie on the two sides of the limit for the 3 T solvers. The comparison is strictly
  // greater, so 2.5 still gets the general ones.
  for (double b0 : {1.5, 2.5, 2.6}) {
    SCOPED_TRACE(b0);
    mrfw::resetForTest();
    reset();
    // The field strength has to be set after the reset and before Init, because Init chooses the
    // solvers by it.
    mrfw::cfg::system().b0_T = b0;
    InitCard card;
    ASSERT_TRUE(card.bInitialised);
    // The first argument is a null pointer that is not read. It only carries the link type, so
    // that the call can deduce L without naming the template argument.
    auto link = [&]<class L>(L*, const char* pszTag) { return card.link<L>(pszTag); };
    const bool b3T = b0 > 2.5;
    // Handlers of long, double, selection and bool links have different types and cannot share one
    // column, so each row wraps its own comparison in a function that returns bool. Nothing is
    // looked up until the loop below calls it.
    struct SolveRow {
      const char* tag;
      std::function<bool()> installed;
    };
    const SolveRow rows[] = {
        {"epi", [&] { return solveOf(link(static_cast<Long*>(nullptr), "epi")) == &_solveLongParamConflict; }},
        {"ph_res", [&] { return solveOf(link(static_cast<Double*>(nullptr), "ph_res")) == &_solveDoubleParamConflict; }},
        {"sl_thick", [&] { return solveOf(link(static_cast<Double*>(nullptr), "sl_thick")) == &_solveDoubleParamConflict; }},
        {"inv", [&] { return solveOf(link(static_cast<Sel*>(nullptr), "inv")) == &_solveSelectionConflict; }},
        {"fat_sat", [&] { return solveOf(link(static_cast<Sel*>(nullptr), "fat_sat")) == (b3T ? &_solveFatSatConflict3T : &_solveSelectionConflict); }},
        {"rf_type", [&] { return solveOf(link(static_cast<Sel*>(nullptr), "rf_type")) == (b3T ? &_solveRFTypeConflict3T : &_solveSelectionConflict); }},
        {"bw.0", [&] { return solveOf(link(static_cast<Double*>(nullptr), "bw.0")) == &_solveDoubleParamConflict; }},
        {"contrasts", [&] { return solveOf(link(static_cast<Long*>(nullptr), "contrasts")) == &_solveLongParamConflict; }},
        {"angle_array", [&] { return solveOf(link(static_cast<Double*>(nullptr), "angle_array")) == &_solveFlipAngleConflict; }},
        {"stereotaxis", [&] { return solveOf(link(static_cast<Bool*>(nullptr), "stereotaxis")) == &_solveBoolParamConflict; }},
        {"trajectory", [&] { return solveOf(link(static_cast<Sel*>(nullptr), "trajectory")) == &_solveTrajectoryConflict; }},
        {"fat_sat_mode", [&] { return solveOf(link(static_cast<Sel*>(nullptr), "fat_sat_mode")) == &_solveSelectionConflict; }},
        {"matrix", [&] { return solveOf(link(static_cast<Long*>(nullptr), "matrix")) == &_solveBaseResConflict; }},
        {"ti.0", [&] { return solveOf(link(static_cast<Double*>(nullptr), "ti.0")) == &_solveTETITR_TIConflict; }},
        {"turbo", [&] { return solveOf(link(static_cast<Long*>(nullptr), "turbo")) == &_solveTurboFactorConflict; }},
        {"ips", [&] { return solveOf(link(static_cast<Long*>(nullptr), "ips")) == &_solveLongParamConflict; }},
        {"avg", [&] { return solveOf(link(static_cast<Long*>(nullptr), "avg")) == &_solveLongParamConflict; }},
        {"recon", [&] { return solveOf(link(static_cast<Sel*>(nullptr), "recon")) == &_solveTETITR_ReconModeConflict; }},
        {"ppff", [&] { return solveOf(link(static_cast<Sel*>(nullptr), "ppff")) == &_solveSelectionConflict; }},
        {"ph_os", [&] { return solveOf(link(static_cast<Double*>(nullptr), "ph_os")) == &_solvePhaseOSConflict; }},
        {"comp_t2_decay", [&] { return solveOf(link(static_cast<Bool*>(nullptr), "comp_t2_decay")) == &_solveTETITR_CompT2DecayConflict; }},
        {"te.0", [&] { return solveOf(link(static_cast<Double*>(nullptr), "te.0")) == &_marlo_solveTETITR_TEConflict; }},
        {"flow_comp.0", [&] { return solveOf(link(static_cast<Sel*>(nullptr), "flow_comp.0")) == &_solveTETITR_FlowCompConflict; }},
        {"restore_magnet", [&] { return solveOf(link(static_cast<Bool*>(nullptr), "restore_magnet")) == &_solveTETITR_DeftConflict; }},
        {"dim", [&] { return solveOf(link(static_cast<Sel*>(nullptr), "dim")) == &_solveTETITR_DimensionDeftConflict; }},
        {"shots", [&] { return solveOf(link(static_cast<Long*>(nullptr), "shots")) == &_solveLongParamConflict; }},
        {"segmentation_mode", [&] { return solveOf(link(static_cast<Sel*>(nullptr), "segmentation_mode")) == &_solveSelectionConflict; }},
        {"pat", [&] { return solveOf(link(static_cast<Sel*>(nullptr), "pat")) == &_solvePATConflict; }},
        {"pat_lines_pe", [&] { return solveOf(link(static_cast<Long*>(nullptr), "pat_lines_pe")) == &_solveLongParamConflict; }},
        {"sig_mode1", [&] { return solveOf(link(static_cast<Sel*>(nullptr), "sig_mode1")) == &_solvePhysioModeConflict; }},
        {"mds_mode", [&] { return solveOf(link(static_cast<Sel*>(nullptr), "mds_mode")) == &_solveMdsModeConflict; }},
        {"te.0 limits", [&] { return limitsOf(link(static_cast<Double*>(nullptr), "te.0")) == &_marlo_TEGetLimits; }},
        {"ti.0 limits", [&] { return limitsOf(link(static_cast<Double*>(nullptr), "ti.0")) == &_TIGetLimits; }},
        {"ips limits", [&] { return limitsOf(link(static_cast<Long*>(nullptr), "ips")) == &_slicesPerSlabGetLimits; }},
        {"sl_thick limits", [&] { return limitsOf(link(static_cast<Double*>(nullptr), "sl_thick")) == &_sliceThickGetLimits; }},
        {"angle_array limits", [&] { return limitsOf(link(static_cast<Double*>(nullptr), "angle_array")) == &_refocAngleGetLimits; }},
        {"turbo value", [&] { return setOf(link(static_cast<Long*>(nullptr), "turbo")) == &__turboFactorSetValueSetValue; }},
        {"contrasts value", [&] { return setOf(link(static_cast<Long*>(nullptr), "contrasts")) == &_contrastsSetValue; }},
        {"trig_delay1 tool tip", [&] { return tipOf(link(static_cast<Long*>(nullptr), "trig_delay1")) == &marlo_ui::_triggerDelayGetToolTipId; }},
        {"tr tool tip", [&] { return tipOf(link(static_cast<Double*>(nullptr), "tr")) == &::_TRGetToolTipId; }},
        {"no k-space tool tip", [&] { return tipOf(link(static_cast<Long*>(nullptr), "matrix")) != &_kSpaceGetToolTipId; }},
    };
    for (const SolveRow& r : rows) EXPECT_TRUE(r.installed()) << r.tag;
    // For these two links only their presence is checked, not which handlers they carry.
    EXPECT_NE(card.link<Double>("echo_spacing"), nullptr);
    EXPECT_NE(card.link<Long>("ct_sms"), nullptr);
  }
}

// Init twice on one set of limits: every kept predecessor is the framework's, never the sequence's
// own handler, so the chains end; the TE offers and the tries answer as after one Init.
TEST_F(MarloInitCard, ASecondInitKeepsTheChainsFreeOfThemselves) {
  // The offers after a single Init are the yardstick for the card that is initialised twice.
  std::vector<MrLimit<double>> once;
  unsigned long mode = 0;
  {
    InitCard card(1);
    ASSERT_TRUE(card.bInitialised);
    ASSERT_TRUE(card.link<Double>("te.0")->getLimits(once, mode, 0));
  }
  // The first card is gone at this point, but the handlers it kept are not. Without this the
  // second card would start with predecessors from the first.
  reset();
  InitCard card(2);
  ASSERT_TRUE(card.bInitialised);
  // The TE chain has to have a real predecessor as well as one that is not the handler itself: a
  // null would also differ from the handler and pass the next check.
  EXPECT_NE(pOrgGetLimits_TE, nullptr);
  EXPECT_NE(pOrgGetLimits_TE, &_marlo_TEGetLimits);
  EXPECT_NE(pOrgGetLimits_TI, &_TIGetLimits);
  EXPECT_NE(pOrgSolve_BaseRes, &_solveBaseResConflict);
  EXPECT_NE(pOrgTry_baseResolution, &_try_baseResolution);
  EXPECT_NE(pOrgTry_sliceThick, &_try_sliceThick);
  EXPECT_NE(pOrgTry_physioMode, &_try_physioMode);
  // The turbo setter is checked for null too, because the handler needs its predecessor to write
  // the factor into the protocol.
  EXPECT_NE(cardPredecessors().pfTurboFactorSet, nullptr);
  EXPECT_NE(cardPredecessors().pfTurboFactorSet, &__turboFactorSetValueSetValue);
  EXPECT_NE(cardPredecessors().pfSliceThickLimits, &_sliceThickGetLimits);
  EXPECT_NE(cardPredecessors().pfSlicesPerSlabLimits, &_slicesPerSlabGetLimits);
  EXPECT_NE(cardPredecessors().pfPhysioModeSolve, &_solvePhysioModeConflict);
  std::vector<MrLimit<double>> twice;
  // Running the handler is the second half of the proof: a chain that led back to itself would not
  // return from this call.
  ASSERT_TRUE(card.link<Double>("te.0")->getLimits(twice, mode, 0));
  ASSERT_EQ(twice.size(), once.size());
  // The number of intervals and the start of each one are compared with the single Init.
  for (std::size_t i = 0; i < once.size(); ++i) EXPECT_DOUBLE_EQ(twice[i].first, once[i].first);
  // The tries get an unchanged copy as reference, so they have to accept the protocol as it
  // stands. The call passes through the card's handler to the one it kept.
  const MrProt reference = card.prot;
  EXPECT_TRUE(card.link<Long>("matrix")->tryProt(nullptr, &reference, 0));
  EXPECT_TRUE(card.link<Sel>("sig_mode1")->tryProt(nullptr, &reference, 0));
  // The value goes in through the link, so it reaches the protocol only if the card's handler
  // passes it on to the kept setter.
  card.link<Long>("turbo")->value(5, 0);
  EXPECT_EQ(card.prot.fastImaging().turboFactor(), 5);
}

// The site switches and the special cards follow the seeded registry.
TEST_F(MarloInitCard, SwitchesAndSpecialCardsFollowTheRegistry) {
  const std::string sorvel = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\SORVEL";
  const std::string ct = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\CT";
  const std::string kspace = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\ModalityPermanent\\Sequence\\MARLO\\TOOLTIP";
  // Each case seeds at most one switch and lists what should appear from it, so the three other
  // columns show that a switch turns on nothing besides its own card or tool tip.
  struct Case {
    const char* name;
    std::function<void()> seed;
    bool bIIR, bSorvel, bCT, bKSpaceTip;
  };
  // The same value name under the SORVEL key selects between two cards, 2 for inversion recovery
  // and 1 for rotating strips. It counts only as a number: the text "2" leaves both cards off.
  const Case cases[] = {
      {"nothing seeded", [] {}, false, false, false, false},
      {"inversion-recovery card", [&] { mrfw::reg::setDword(sorvel, "SEQ_SPECIAL_CARD", 2); }, true, false, false, false},
      {"rotating-strip card", [&] { mrfw::reg::setDword(sorvel, "SEQ_SPECIAL_CARD", 1); }, false, true, false, false},
      {"card switch as text", [&] { mrfw::reg::setString(sorvel, "SEQ_SPECIAL_CARD", "2"); }, false, false, false, false},
      {"continuous-table card", [&] { mrfw::reg::setDword(ct, "SEQ_SPECIAL_CARD", 1); }, false, false, true, false},
      {"k-space tool tip", [&] { mrfw::reg::setDword(kspace, "MARLO_kSpaceTooltip", 1); }, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mrfw::resetForTest();
    reset();
    // The seed has to come after the reset and before InitCard, because Init decides from the
    // registry which cards it installs.
    c.seed();
    InitCard card;
    ASSERT_TRUE(card.bInitialised);
    // The inversion-recovery card is recognised by two links of different types, and both have to
    // follow the switch.
    EXPECT_EQ(card.link<Sel>("seq_wip8") != nullptr, c.bIIR);
    EXPECT_EQ(card.link<Double>("seq_wip9") != nullptr, c.bIIR);
    EXPECT_EQ(card.link<Bool>("seq_wip4") != nullptr, c.bSorvel);
    // This lookup goes by tag alone, so the link's type does not matter.
    EXPECT_EQ(mrfw::ui::links(card.lim).find("ulfa_ct_reserved1") != nullptr, c.bCT);
    // The matrix link exists in all cases, so the check compares the handler on it and not its
    // presence.
    EXPECT_EQ(tipOf(card.link<Long>("matrix")) == &_kSpaceGetToolTipId, c.bKSpaceTip);
  }
}

} // namespace
