// marlo's card handlers: transmitter amplitude and tool tip, "hyperecho", "angle_array" and the
// generic solvers' own rules.
#include "MarloCard.h"
#include "uilink/mrfw/LimitSearch.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace marloui {
namespace {

using namespace marlo_ui;
using mrfw::trace::Capture;

// Searches for a part of the text, so whatever the trace puts around the message does not matter.
bool traced(const Capture& c, const std::string& text) {
  for (const auto& e : c.entries()) {
    if (e.text.find(text) != std::string::npos) return true;
  }
  return false;
}

// ---- transmitter amplitude ----------------------------------------------------------------------

struct TXSeen {
  // The switches as they stood inside the last preparation. The getter puts them back before it
  // returns, so they can't be observed from outside.
  bool overstrain = false;
  bool override = false;
  long preps = 0;
};
TXSeen g_tx;
// The label handler is a plain function without captures, so a test passes it the pulse name and
// label through these globals.
const char* g_pszTXPulse = "SRFExcit";
unsigned g_uTXLabel = 549;

// Plays the framework's label handler: the amplitude getter finds the pulse name as a pointer in
// the second argument and checks the returned label.
unsigned txLabel(LinkDouble*, intptr_t* pArgs, long) {
  pArgs[0] = 1;
  pArgs[1] = reinterpret_cast<intptr_t>(g_pszTXPulse);
  return g_uTXLabel;
}

// Fixture for the amplitude getter and its tool tip, with a link whose label handler the test
// controls and a preparation that fills the pulse list.
class TXAmplitude : public Card {
protected:
  void SetUp() override {
    Card::SetUp();
    // Globals outlive a test, so each one starts again from the label and name that the getter
    // accepts.
    g_tx = {};
    g_pszTXPulse = "SRFExcit";
    g_uTXLabel = 549;
    pLink = _create<LinkDouble>(&lim, "marlo_tx_probe", 0).link();
    ASSERT_NE(pLink, nullptr);
    pLink->registerGetLabelIdHandler(&txLabel);
  }
  // A preparation that lists the excitation pulse at the given amplitude and notes the switches.
  void prepareWith(double dAmplitude_V, int iOutcome /* 1 ok, 0 refused, -1 throws */) {
    // Captured by value because the rule is stored in g_Accept and runs after prepareWith has
    // returned.
    g_Accept = [=](MrProt& p) -> bool {
      ++g_tx.preps;
      g_tx.overstrain = bOverstrainRFPA;
      g_tx.override = bIgnoreMinRefocAngle;
      // Throws before the pulse is listed, but after the switches have been noted, so the test can
      // still check them.
      if (iOutcome < 0) throw std::runtime_error("prep");
      RFPulse* pEntry = nullptr;
      if (p.txSpec().rfPulse().create("SRFExcit", pEntry)) pEntry->amplitude(dAmplitude_V);
      // The reference amplitude depends on the override, which lets the tool tip test tell the two
      // preparations apart: 250 with it, 240 without.
      p.txSpec().referenceAmplitude(bIgnoreMinRefocAngle ? 250.0f : 240.0f);
      return iOutcome > 0;
    };
  }
  LinkDouble* pLink = nullptr;
};

// The getter prepares with both switches on, reads the amplitude of the pulse named by the label
// and rounds it to three decimals, so 123.4567 becomes 123.457. An unlisted pulse, a refusal and
// an exception all yield 0 after one preparation. An unexpected label or a null name yields 0
// without preparing, and leaves a trace.
TEST_F(TXAmplitude, ValueOfTheNamedPulseWithTheSwitchesRestoredOnEveryExit) {
  struct Case {
    const char* name;
    unsigned label;
    const char* pulse;
    int outcome;
    bool overstrainBefore;
    double expected;
    long preps;
    const char* trace;
  } cases[] = {
      {"three decimals", 549, "SRFExcit", 1, false, 123.457, 1, nullptr},
      {"overstrain on before stays on", 549, "SRFExcit", 1, true, 123.457, 1, nullptr},
      {"pulse not listed", 549, "SRFRefoc", 1, false, 0.0, 1, nullptr},
      {"preparation refused", 549, "SRFExcit", 0, true, 0.0, 1, nullptr},
      {"preparation throws", 549, "SRFExcit", -1, false, 0.0, 1, nullptr},
      {"another label", 550, "SRFExcit", 1, false, 0.0, 0, "Unexpected change of default implementation (1)"},
      {"no pulse name", 549, nullptr, 1, false, 0.0, 0, "Unexpected change of default implementation (2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_tx = {};
    g_uTXLabel = c.label;
    g_pszTXPulse = c.pulse;
    prepareWith(123.4567, c.outcome);
    // Starting once with the switch on and once with it off shows that the earlier value is
    // restored, not just cleared.
    bOverstrainRFPA = c.overstrainBefore;
    bIgnoreMinRefocAngle = false;
    Capture capture;
    EXPECT_DOUBLE_EQ(_TXAmplitudeGetValue(pLink, 0), c.expected);
    EXPECT_EQ(g_tx.preps, c.preps);
    // If nothing was prepared, the noted switches are only their start values and say nothing.
    if (c.preps > 0) {
      EXPECT_TRUE(g_tx.overstrain) << "prepared without overstrain allowed";
      EXPECT_TRUE(g_tx.override) << "prepared without the minimum-angle override";
    }
    EXPECT_EQ(bOverstrainRFPA, c.overstrainBefore);
    EXPECT_FALSE(bIgnoreMinRefocAngle);
    // The preparation lists the pulse in the protocol it is given. Finding none here shows that
    // this was a copy.
    EXPECT_TRUE(prot.txSpec().rfPulse().getbyName("SRFExcit") == nullptr) << "the card's protocol was prepared";
    if (c.trace) {
      EXPECT_TRUE(traced(capture, c.trace));
    }
  }
}

TEST_F(TXAmplitude, ToolTipShowsBothColumnsAndEndsWithoutASecondRefocusingPulse) {
  prepareWith(100.0, 1);
  // The module's pulse pointers are shared with other tests, so they are saved here and put back
  // at the end.
  sRF_PULSE* const saved[3] = {pSRF_Excite, pSRF_Refoc0, pSRF_Refoc1};
  pSRF_Excite = &sSRF01;
  pSRF_Refoc0 = &sSRF02;
  sSRF02.setIdent("SRFRefoc");
  sSRF12.setIdent("SRFRefoc2");
  auto* pArray = _create<MrUILinkArray>(&lim, "marlo_tx_tip", 0).link();
  ASSERT_NE(pArray, nullptr);
  // First without and then with a second refocusing pulse; the null pointer has to end the table
  // after the first one.
  for (sRF_PULSE* pSecond : {static_cast<sRF_PULSE*>(nullptr), static_cast<sRF_PULSE*>(&sSRF12)}) {
    pSRF_Refoc1 = pSecond;
    intptr_t args[4] = {};
    ASSERT_EQ(_TXAmplitudeGetToolTipId(pArray, args, 0), 2u);
    const std::string text = reinterpret_cast<const char*>(args[0]);
    SCOPED_TRACE(text);
    // rfind from position 0 compared with 0 is a test for a prefix. The first column comes from
    // the preparation with the override, the second from the one without.
    EXPECT_EQ(text.rfind("Ref. amplitude [V]:\t250.0\t240.0\nMax. voltage [V]:\t", 0), 0u);
    EXPECT_NE(text.find("\nSRFExcit\t"), std::string::npos);
    EXPECT_NE(text.find("\nSRFRefoc\t"), std::string::npos);
    EXPECT_EQ(text.find("SRFRefoc2") != std::string::npos, pSecond != nullptr);
    // The second refocusing pulse adds exactly one line break.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), pSecond ? 5 : 4);
    EXPECT_FALSE(bIgnoreMinRefocAngle);
    EXPECT_FALSE(bOverstrainRFPA);
  }
  pSRF_Excite = saved[0];
  pSRF_Refoc0 = saved[1];
  pSRF_Refoc1 = saved[2];
}

// ---- "hyperecho" ------------------------------------------------------------------------------

class Hyperecho : public Card {
protected:
  // Sets up a system on which hyperecho is available: 3 T, both switch values allowed and a
  // refocusing angle between 60 and 180 degrees. The handlers are registered on the links
  // themselves because the solvers read labels and values through them.
  void SetUp() override {
    Card::SetUp();
    mrfw::cfg::system().b0_T = 3.0;
    lim.setHyperEcho(1, 2);
    lim.setFlipAngle(60.0, 180.0, 1.0, 150.0);
    // Limits found under another test's acceptance rule must not be reused here.
    mrfw::ui::clearLimitSearchCache();
    pHyper = _create<LinkBool>(&lim, "hyperecho", 0).link();
    ASSERT_NE(pHyper, nullptr);
    pHyper->registerGetValueHandler(&_hyperechoGetValue);
    pHyper->registerSetValueHandler(&_hyperechoSetValue);
    pHyper->registerTryHandler(&_hyperechoTry);
    pHyper->registerIsAvailableHandler(&_hyperechoIsAvailable);
    pHyper->registerGetLabelIdHandler(&_hyperechoGetLabelId);
    pAngle = link<LinkDouble>("angle_array");
    ASSERT_NE(pAngle, nullptr);
    pAngle->registerGetLabelIdHandler(&_angleArrayGetLabelId);
    pAngle->registerGetValueHandler(&_angleArrayGetValue);
    pAngle->registerSetValueHandler(&_angleArraySetValue);
    // The sequence refuses a refocusing angle above 120 degrees with hyperecho on, and below 120
    // without.
    g_Accept = [](MrProt& p) { return p.hyperecho() ? p.flipAngle() <= 120.0 : p.flipAngle() >= 120.0; };
  }
  void TearDown() override {
    // The field strength is global, so it is put back for the tests that follow.
    mrfw::cfg::system().b0_T = 1.5;
    Card::TearDown();
  }
  LinkBool* pHyper = nullptr;
  LinkDouble* pAngle = nullptr;
};

TEST_F(Hyperecho, TryOptionsAndAvailability) {
  struct TryCase {
    bool on;
    double angle;
    bool accepted;
  } tries[] = {{true, 130.0, false}, {true, 120.0, true}, {false, 130.0, true}};
  // With every protocol accepted, a refusal can only come from the handler's own angle check:
  // hyperecho on refuses 130 degrees and takes 120, while off takes 130.
  g_Accept = nullptr;
  for (const auto& c : tries) {
    prot.hyperecho(c.on);
    prot.flipAngle(c.angle);
    EXPECT_EQ(_hyperechoTry(pHyper, nullptr, &prot, 0), c.accepted) << c.on << " " << c.angle;
  }
  // The opposite case: 100 degrees would pass the angle check, so the refusal has to come from the
  // preparation.
  g_Accept = [](MrProt&) { return false; };
  prot.flipAngle(100.0);
  EXPECT_FALSE(_hyperechoTry(pHyper, nullptr, &prot, 0)) << "the standard try refuses";

  // The limit holds 1 for off and 2 for on, while the options are 0 and 1. A limit with a single
  // value offers just that one.
  struct OptionCase {
    std::vector<long> allowed;
    std::vector<unsigned> options;
  } options[] = {{{1, 2}, {0, 1}}, {{2}, {1}}, {{1}, {0}}};
  for (const auto& c : options) {
    if (c.allowed.size() == 2) lim.setHyperEcho(c.allowed[0], c.allowed[1]);
    else lim.setHyperEcho(c.allowed[0]);
    // The leftover 99 has to disappear, which shows that the handler replaces the list and does
    // not append to it.
    std::vector<unsigned> got{99};
    unsigned long verify = 0;
    EXPECT_TRUE(_hyperechoGetOptions(pHyper, got, verify, 0));
    EXPECT_EQ(got, c.options);
    EXPECT_EQ(verify, 1u);
  }

  // Either 3 T or MDS_ONCO is enough to offer the switch, but display mode 1 hides it even at 3 T.
  struct AvailableCase {
    double b0;
    long mds;
    long display;
    bool available;
  } avail[] = {{3.0, MDS_OFF, 4, true}, {1.5, MDS_OFF, 4, false}, {1.5, MDS_ONCO, 2, true}, {3.0, MDS_OFF, 1, false}};
  for (const auto& c : avail) {
    mrfw::cfg::system().b0_T = c.b0;
    prot.MDS().mode(c.mds);
    lim.getHyperEcho().setDisplayMode(c.display);
    EXPECT_EQ(_hyperechoIsAvailable(pHyper, 0), c.available) << c.b0 << " " << c.mds << " " << c.display;
  }
  EXPECT_EQ(_hyperechoGetLabelId(pHyper, nullptr, 0), 719u);
}

TEST_F(Hyperecho, SwitchingOffWithASmallAngleSetsTheAngleTo120) {
  prot.hyperecho(true);
  prot.flipAngle(100.0);
  // The solver takes the old values for its list from this copy, so it has to be made before the
  // switch is changed.
  const MrProt prev = prot;
  prot.hyperecho(false);
  intptr_t list[mrfw::ui::kListWords] = {};
  // With hyperecho off the rule refuses 100 degrees, and 120 is the smallest angle it accepts.
  ASSERT_EQ(_hyperechoSolve(pHyper, list, nullptr, &prev, 0), 129u);
  EXPECT_DOUBLE_EQ(prot.flipAngle(), 120.0);
  EXPECT_FALSE(prot.hyperecho());
  // The head of the list describes the user's own change, here from on (392) to off (391).
  EXPECT_EQ(list[0], 719);
  EXPECT_EQ(list[4], 392);
  EXPECT_EQ(list[10], 391);
  // The first further entry is the change the solver made. Tag 2 says that the word after it
  // points to text, so the angles are compared as strings.
  const intptr_t* e = mrfw::ui::confEntry(list, 1);
  EXPECT_EQ(e[0], 7) << "the flip angle's label";
  EXPECT_EQ(e[4], 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(e[5]), "100");
  EXPECT_EQ(e[10], 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(e[11]), "120");
  EXPECT_EQ(e[16], 8);
  EXPECT_EQ(e[19], 0);
}

// Here the angle goes from 150 down to 100 degrees with hyperecho off. The rule refuses that, and
// the solver keeps the new angle and switches hyperecho on.
TEST_F(Hyperecho, FlipAngleAbove120SwitchesHyperechoOn) {
  prot.hyperecho(false);
  prot.flipAngle(150.0);
  const MrProt prev = prot;
  // With hyperecho on only angles up to 120 play; without, the sequence refuses 100 degrees.
  prot.flipAngle(100.0);
  intptr_t list[mrfw::ui::kListWords] = {};
  ASSERT_EQ(_solveFlipAngleConflict(pAngle, list, nullptr, &prev, 0), 129u);
  EXPECT_TRUE(prot.hyperecho());
  EXPECT_DOUBLE_EQ(prot.flipAngle(), 100.0);
  EXPECT_EQ(list[0], 7);
  EXPECT_STREQ(reinterpret_cast<const char*>(list[5]), "150");
  EXPECT_STREQ(reinterpret_cast<const char*>(list[11]), "100");
  EXPECT_EQ(list[16], 8);
  // In this list the switch is named by text (label 2) and not by its own label 719, and its
  // values go from off (391) to on (392).
  const intptr_t* e = mrfw::ui::confEntry(list, 1);
  EXPECT_EQ(e[0], 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(e[1]), "Hyperecho");
  EXPECT_EQ(e[4], 391);
  EXPECT_EQ(e[10], 392);
  EXPECT_EQ(e[19], 0);
  // Without the switch on the card the conflict has no solution.
  prot = prev;
  prot.flipAngle(100.0);
  // Display mode 1 takes the switch off the card, and the solver must not change a setting the
  // user cannot see.
  lim.getHyperEcho().setDisplayMode(1);
  EXPECT_EQ(_solveFlipAngleConflict(pAngle, list, nullptr, &prev, 0), 0u);
}

// ---- "angle_array" ----------------------------------------------------------------------------

TEST_F(Card, AngleArraySizeLabelsAndValues) {
  auto* pAngle = link<LinkDouble>("angle_array");
  auto* pArray = _create<MrUILinkArray>(&lim, "marlo_angles", 0).link();
  ASSERT_NE(pAngle, nullptr);
  ASSERT_NE(pArray, nullptr);
  // Only MDS_ONCO shows more than the refocusing angle: it adds the excitation angle, and with
  // inversion 1 the inversion angle as well. Element 2's availability depends on the inversion
  // alone, so it holds even where the size is 1.
  struct SizeCase {
    long mds;
    long inversion;
    long size;
  } sizes[] = {{MDS_OFF, 1, 1}, {MDS_OFF, 4, 1}, {MDS_ONCO, 1, 3}, {MDS_ONCO, 4, 2}};
  for (const auto& c : sizes) {
    prot.MDS().mode(c.mds);
    prot.preparationPulses().inversion(static_cast<SEQ::Inversion>(c.inversion));
    EXPECT_EQ(_angleArraySize(pArray, 0), c.size) << c.mds << " " << c.inversion;
    EXPECT_EQ(_angleArrayIsAvailable(pAngle, 2), c.inversion == 1);
  }
  EXPECT_TRUE(_angleArrayIsAvailable(pAngle, 0));
  EXPECT_TRUE(_angleArrayIsAvailable(pAngle, 1));

  intptr_t args[4] = {};
  // Element 0 has its own label 7, and elements 1 and 2 are named by text. Later elements use
  // label 26 with the flip angle's label and a number counted from 1, so index 4 is shown as 5.
  EXPECT_EQ(_angleArrayGetLabelId(pAngle, args, 0), 7u);
  EXPECT_EQ(_angleArrayGetLabelId(pAngle, args, 1), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(args[0]), "Excit. flip angle");
  EXPECT_EQ(_angleArrayGetLabelId(pAngle, args, 2), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(args[0]), "IR flip angle");
  EXPECT_EQ(_angleArrayGetLabelId(pAngle, args, 4), 26u);
  EXPECT_EQ(args[0], 7);
  EXPECT_EQ(args[1], 5);

  mrfw::cfg::system().b0_T = 1.5;
  prot.MDS().mode(MDS_ONCO);
  EXPECT_DOUBLE_EQ(_angleArraySetValue(pAngle, 140.0, 0), 140.0);
  EXPECT_DOUBLE_EQ(prot.flipAngle(), 140.0);
  EXPECT_DOUBLE_EQ(_angleArraySetValue(pAngle, 100.0, 1), 100.0);
  EXPECT_DOUBLE_EQ(_angleArrayGetValue(pAngle, 1), 100.0);
  EXPECT_DOUBLE_EQ(prot.flipAngleArray()[1], 10.0) << "stored as the offset from the base of 90 degrees";
  EXPECT_DOUBLE_EQ(_angleArraySetValue(pAngle, 200.0, 2), 200.0);
  EXPECT_DOUBLE_EQ(_angleArrayGetValue(pAngle, 2), 200.0);
  // From element 3 on, a value is read back as it was set, without the base of 90 degrees that
  // element 1 uses.
  EXPECT_DOUBLE_EQ(_angleArraySetValue(pAngle, 33.0, 5), 33.0);
  EXPECT_DOUBLE_EQ(_angleArrayGetValue(pAngle, 5), 33.0);
  EXPECT_DOUBLE_EQ(_angleArrayGetValue(pAngle, 16), 0.0) << "beyond the protocol's array";
}

TEST_F(Card, AngleArrayLimitsPerElement) {
  auto* pAngle = link<LinkDouble>("angle_array");
  ASSERT_NE(pAngle, nullptr);
  // The count is the number of selectable values: 0 to 10 in steps of 3 gives 0, 3, 6 and 9, hence
  // 4. A range shorter than one step leaves only its minimum, with increment 1 and flag 17 in
  // place of 33. A zero increment or a reversed range returns false, yet still leaves a single
  // interval at 0.
  struct Case {
    const char* name;
    long index;
    double min, max, inc; // flip-angle-array limit of the element (index >= 3)
    bool result;
    unsigned long mode;
    MrLimit<double> interval;
  } cases[] = {
      {"excitation", 1, 0, 0, 0, true, 1, {0.0, 1.0, 181, 33}},
      {"inversion: 0 to 720", 2, 0, 0, 0, true, 1, {0.0, 1.0, 721, 33}},
      {"0..10 step 3", 3, 0.0, 10.0, 3.0, true, 4, {0.0, 3.0, 4, 33}},
      {"range below one step", 3, 5.0, 6.0, 3.0, true, 4, {5.0, 1.0, 1, 17}},
      {"zero increment", 3, 0.0, 10.0, 0.0, false, 4, {0.0, 1.0, 1, 17}},
      {"maximum below minimum", 3, 10.0, 2.0, 1.0, false, 4, {0.0, 1.0, 1, 17}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Elements 1 and 2 have fixed ranges, so only the later ones read the protocol's limits.
    if (c.index >= 3) lim.setFlipAngleArray(c.index, c.min, c.max, c.inc, c.min);
    // The list starts with an unrelated interval to show that the handler replaces what it finds.
    std::vector<MrLimit<double>> list{MrLimit<double>(9.0, 9.0, 9, 9)};
    unsigned long mode = 0;
    EXPECT_EQ(_angleArrayGetLimits(pAngle, list, mode, c.index), c.result);
    // The mode is checked for refused limits as well, because the handler sets it in both cases.
    EXPECT_EQ(mode, c.mode);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_DOUBLE_EQ(list[0].first, c.interval.first);
    EXPECT_DOUBLE_EQ(list[0].inc, c.interval.inc);
    EXPECT_EQ(list[0].count, c.interval.count);
    EXPECT_EQ(list[0].flags, c.interval.flags);
  }
  // Element 0: the kept predecessor's limits with search mode 1.
  setRefocAngleGetLimitsPredecessor(+[](LinkDouble*, std::vector<MrLimit<double>>& l, unsigned long& m, long) {
    // This predecessor reports mode 2, so the 1 expected below has to be set by the element's
    // handler after the call.
    l.assign(1, MrLimit<double>(60.0, 1.0, 121, 33));
    m = 2;
    return true;
  });
  std::vector<MrLimit<double>> list;
  unsigned long mode = 0;
  EXPECT_TRUE(_angleArrayGetLimits(pAngle, list, mode, 0));
  EXPECT_EQ(mode, 1u);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].count, 121);
  setRefocAngleGetLimitsPredecessor(&_refocAngleGetLimits);
  EXPECT_TRUE(_angleArrayGetLimits(pAngle, list, mode, 0)) << "registering itself keeps the predecessor";
  // Without a predecessor element 0 has no limits to offer, but the search mode is still set to 1.
  setRefocAngleGetLimitsPredecessor(nullptr);
  EXPECT_FALSE(_angleArrayGetLimits(pAngle, list, mode, 0));
  EXPECT_EQ(mode, 1u);
}

// ---- generic solvers --------------------------------------------------------------------------

TEST_F(Card, LongSolverNeedsThePreparedProtocolAndFurtherEntries) {
  // Two averages need TR 800 ms; the preparation reports it as the needed TR.
  lim.setTR(0, 100000, 2500000, 10000, 500000);
  // Limits cached from an earlier test would not match the rule installed below.
  mrfw::ui::clearLimitSearchCache();
  auto* pAvg = link<LinkLong>("avg");
  ASSERT_NE(pAvg, nullptr);
  bool bRefuseAll = false;
  // Captured by reference, so setting bRefuseAll later changes the rule already installed.
  g_Accept = [&](MrProt& p) {
    if (bRefuseAll) return false;
    const long needed = p.averages() > 1 ? 800000 : 100000;
    // A refusal has to leave the needed TR in the module values, because the solver learns from
    // them how far to raise TR.
    bNeedOtherTETITR = p.tr()[0] < needed;
    lNeededTR = needed;
    return p.tr()[0] >= needed;
  };
  prot.tr()[0] = 500000;
  const MrProt prev = prot;
  prot.averages(2);
  intptr_t list[mrfw::ui::kListWords] = {};
  // Two averages at 500 ms are refused with 800 ms reported as needed. That lies within the TR
  // limit, so the solver raises TR and the protocol prepares.
  ASSERT_EQ(_solveLongParamConflict(pAvg, list, nullptr, &prev, 0), 129u);
  EXPECT_EQ(prot.averages(), 2);
  EXPECT_EQ(prot.tr()[0], 800000);
  // The first further entry starts one entry length into the list.
  EXPECT_NE(list[mrfw::ui::kEntryWords], 0) << "TR's change is listed";

  // A value that the framework solver accepts without further changes has no entries: no solution.
  prot = prev;
  prot.averages(1);
  // Entries left from the solve above would otherwise be taken for changes made by this one.
  std::fill(std::begin(list), std::end(list), 0);
  EXPECT_EQ(_solveLongParamConflict(pAvg, list, nullptr, &prev, 0), 0u);

  // Nothing prepares: no solution, TR as it was.
  bRefuseAll = true;
  prot = prev;
  prot.averages(2);
  std::fill(std::begin(list), std::end(list), 0);
  EXPECT_EQ(_solveLongParamConflict(pAvg, list, nullptr, &prev, 0), 0u);
  EXPECT_EQ(prot.tr()[0], 500000);
}

} // namespace
} // namespace marloui
