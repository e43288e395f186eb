// The retrospective-gating special card after Init against a seeded registry: which parameters
// the switches create, the defaults a preparation writes, the wrapped framework parameters, the
// card's options, limits and tooltips, and the registry operator.
#include "DrumelCard.h"

#include "RuDaviduz/MrImaging/seq/a_drumel/RetroUI.h"
#include "RuDaviduz/MrImaging/seq/a_drumel/a_drumel.h"
#include "common/Context.h"
#include "os/Registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using LongLink = MrUILinkLimited<long>;
using DoubleLink = MrUILinkLimited<double>;
using SelLink = MrUILinkSelection<unsigned>;
using BoolLink = MrUILinkSelection<bool>;

// Ends in a backslash, so a key path is this string with the key's name directly behind it.
const std::string kSeqKey = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\ModalityPermanent\\Sequence\\";
// The order matches neither the tag numbers nor the block indices. The "all" row below takes the
// range kSwitchKeys to kSwitchKeys + 6, so a new entry needs that end moved as well.
const char* const kSwitchKeys[] = {"TRetroDebug",  "TRetroArrhythmiaMode", "TRetroReconMode",
                                   "TRetroCutoff", "TRetroReconAperture",  "TRetroFixedRRWindow"};
// The option value of a selection for a stored code: sel(3) is 3 x 65536 + 2 = 196610. The cast
// comes first, so the arithmetic is unsigned.
constexpr unsigned sel(long code) { return static_cast<unsigned>(code) * 65536u + 2u; }

// The handlers pass a text as a pointer in an integer argument slot. A slot of 0 reads as an empty
// string, so a handler that set nothing fails the comparison instead of crashing the test.
std::string text(intptr_t w) { return w ? reinterpret_cast<const char*>(w) : ""; }

// A flat copy of one limit record, so that a single EXPECT_EQ compares the four values together
// and a mismatch prints them in one line.
struct Limit {
  long first, inc, count;
  uint32_t kind;
};
// The list starts with three records and verify with 0, so the checks show that the handler itself
// cut the list to one record and set verify to 1. With another size the result is all zeros, which
// fails the caller's comparison without reading outside the list.
template <class L> Limit limitsOf(L* p) {
  std::vector<MrLimit<long>> list(3);
  unsigned long verify = 0;
  EXPECT_TRUE(p->getLimits(list, verify, 0));
  EXPECT_EQ(verify, 1u);
  EXPECT_EQ(list.size(), 1u);
  if (list.size() != 1) return {};
  return {list[0].first, list[0].inc, list[0].count, list[0].flags};
}
// EXPECT_EQ finds this and the stream operator below by argument-dependent lookup, so both must
// stay in the namespace of Limit. Without the stream operator a failure would show raw bytes.
bool operator==(const Limit& a, const Limit& b) {
  return a.first == b.first && a.inc == b.inc && a.count == b.count && a.kind == b.kind;
}
std::ostream& operator<<(std::ostream& os, const Limit& l) {
  return os << l.first << "+" << l.inc << "x" << l.count << " kind " << l.kind;
}

struct RetroCard : DrumelCard {
  // Every switch on: all six special-card parameters.
  void initWithAllSwitches() {
    // The switches have to be in the registry before init(), because Init decides from them which
    // parameters to create.
    for (const char* k : kSwitchKeys) mrfw::reg::setDword(kSeqKey + k, "SEQ_SPECIAL_CARD", 1);
    init();
  }
};

// Which special-card parameters each switch creates, and that a missing switch is created as 0.
TEST_F(RetroCard, SwitchesCreateTheirParameters) {
  // One registry state before Init and the tags expected after it. The created tags must be listed
  // in the order of allTags, since the result is compared as a sequence.
  struct Case {
    const char* name;
    std::vector<const char*> set; // switches seeded 1
    std::vector<const char*> created;
  };
  // In the "all" row the first pair of braces holds two pointers into kSwitchKeys, which the
  // vector takes as a range to copy, not as two strings.
  const Case cases[] = {
      {"none", {}, {}},
      {"cutoff only", {"TRetroCutoff"}, {"seq_wip11"}},
      {"all", {kSwitchKeys, kSwitchKeys + 6}, {"seq_wip1", "seq_wip2", "seq_wip3", "seq_wip6", "seq_wip10", "seq_wip11"}},
  };
  const char* const allTags[] = {"seq_wip1", "seq_wip2", "seq_wip3", "seq_wip6", "seq_wip10", "seq_wip11"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset comes before the seeding, or it would wipe the row's own switches. With the new
    // SeqLim it keeps parameters and registry values of one row out of the next.
    mrfw::resetForTest();
    SeqLim fresh;
    for (const char* k : c.set) mrfw::reg::setDword(kSeqKey + k, "SEQ_SPECIAL_CARD", 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(fSEQInit(&fresh), 0x28140001u);
    // No line of the card (the kernel's debug-mask reader may trace its own key).
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Cannot retrieve"), std::string::npos) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    // Checked for the whole table, so a row that seeds one switch also proves that Init created
    // the other five.
    for (const char* k : kSwitchKeys) EXPECT_TRUE(mrfw::reg::getDword(kSeqKey + k, "SEQ_SPECIAL_CARD").has_value()) << k;
    std::vector<std::string> made;
    for (const char* tag : allTags)
      if (mrfw::ui::links(fresh).find(tag) != nullptr) made.push_back(tag);
    EXPECT_EQ(made, std::vector<std::string>(c.created.begin(), c.created.end()));
  }
  EXPECT_EQ(mrfw::reg::openHandles(), 0);
}

// The number in a tag is not the block index: seq_wip3 edits long 7 and seq_wip11 edits long 6.
// The other tests rely on this mapping when they set a long with wip() and read it back through
// the link.
TEST_F(RetroCard, ParametersSitAtTheBlockIndexTheyEdit) {
  initWithAllSwitches();
  // Three lists because the link type differs: selections, numbers and on/off switches are looked
  // up with different template arguments.
  const std::pair<const char*, long> sels[] = {{"seq_wip1", 2}, {"seq_wip2", 3}};
  for (const auto& [tag, pos] : sels) EXPECT_EQ(link<SelLink>(tag)->position(), pos) << tag;
  const std::pair<const char*, long> nums[] = {{"seq_wip3", 7}, {"seq_wip11", 6}};
  for (const auto& [tag, pos] : nums) EXPECT_EQ(link<LongLink>(tag)->position(), pos) << tag;
  const std::pair<const char*, long> sws[] = {{"seq_wip6", 12}, {"seq_wip10", 14}};
  for (const auto& [tag, pos] : sws) EXPECT_EQ(link<BoolLink>(tag)->position(), pos) << tag;
}

// A switch that cannot be read prints its line and creates nothing.
TEST_F(RetroCard, UnreadableSwitchPrintsItsLine) {
  // Each row names the key, the complete line expected for it and the parameter that must then be
  // absent. The leading space and the line feed are part of the comparison.
  const struct {
    const char* key;
    const char* line;
    const char* tag;
  } rows[] = {
      {"TRetroDebug", " Cannot retrieve TRetroDebug-ulSeqSpecialCardDebug from registry\n", "seq_wip6"},
      {"TRetroFixedRRWindow", " Cannot retrieve TRetroFixedRRWindow-ulSeqSpecialCardFixedRRWindow from registry\n",
       "seq_wip10"},
      {"TRetroArrhythmiaMode",
       " Cannot retrieve TRetroArrhythmiaMode-ulSeqSpecialCardArrhythmiaMode from registry\n", "seq_wip1"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.key);
    mrfw::resetForTest();
    SeqLim fresh;
    // The value exists, but as a string and not as a DWORD. That is a different path from a
    // missing value, which Init creates without printing a line.
    mrfw::reg::setString(kSeqKey + r.key, "SEQ_SPECIAL_CARD", "1");
    testing::internal::CaptureStdout();
    // An unreadable switch costs its parameter only: Init still returns its normal status.
    EXPECT_EQ(fSEQInit(&fresh), 0x28140001u);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error: "), std::string::npos) << out;
    EXPECT_NE(out.find(r.line), std::string::npos) << out;
    EXPECT_EQ(mrfw::ui::links(fresh).find(r.tag), nullptr);
  }
}

TEST_F(RetroCard, PrepWritesTheDefaultsOnce) {
  init();
  // Without a signal there are no physiology windows to set.
  lim.mrfw_setContext(0x2);
  // Context 0x2 is the one in which a preparation may also set the physiology windows. With no
  // signal selected it must leave them, so the trigger window stays at 5.
  EXPECT_EQ(m_RetroUI.prep(&prot, &lim, &expo), 0x28140001u);
  EXPECT_EQ(prot.physiology().triggerWindow(SEQ::SIGNAL_NONE), 5);
  // Long 1 holds 999 once the defaults are in the block. Setting it to 0 makes the next
  // preparation write them again, this time with a signal selected.
  wip(1, 0);
  // The method is still METHOD_NONE: a selected signal is enough for the windows to be set, gating
  // is not needed.
  prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_NONE);
  testing::internal::CaptureStdout();
  EXPECT_EQ(m_RetroUI.prep(&prot, &lim, &expo), 0x28140001u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Pairs of block index and expected default. Longs 10, 15 and 16 are not checked here.
  const long expected[][2] = {{1, 999}, {2, 3},  {3, 1},  {4, 1},  {5, 2},  {6, 0},  {7, 100}, {8, 400}, {9, 2000},
                              {11, 1},  {12, 2}, {13, 2}, {14, 1}, {17, 0}, {18, 90}, {19, 1},  {20, 4}};
  for (const auto& e : expected) EXPECT_EQ(wip(e[0]), e[1]) << "long " << e[0];
  EXPECT_DOUBLE_EQ(prot.wipMemBlock().adFree(retro::kIdxPhaseIncrementDouble), 180.0);
  EXPECT_EQ(prot.physiology().scanWindow(SEQ::SIGNAL_EKG), 1000);
  EXPECT_EQ(prot.physiology().triggerWindow(SEQ::SIGNAL_EKG), 200);
  // The missing poll interval was created with 4.
  EXPECT_EQ(mrfw::reg::getDword(kSeqKey + "TRetroPMUPollInterval", "V1"), 4u);

  // A second preparation leaves what the card holds alone; longs 19 and 20 are written again.
  wip(2, 1);
  // The values set here differ from the defaults (3, 400, 1 and a window of 200), so a default
  // written over them would show. Long 1 is left at 999, which is what protects them.
  wip(8, 600);
  wip(19, 0);
  prot.physiology().triggerWindow(SEQ::SIGNAL_EKG, 50);
  // Changed between two preparations to show that the interval is read from the registry again
  // each time: long 20 goes from 4 to 9 although the other defaults are not rewritten.
  mrfw::reg::setDword(kSeqKey + "TRetroPMUPollInterval", "V1", 9);
  EXPECT_EQ(m_RetroUI.prep(&prot, &lim, &expo), 0x28140001u);
  EXPECT_EQ(wip(2), 1);
  EXPECT_EQ(wip(8), 600);
  EXPECT_EQ(wip(19), 1);
  EXPECT_EQ(wip(20), 9);
  EXPECT_EQ(prot.physiology().triggerWindow(SEQ::SIGNAL_EKG), 50);
  lim.mrfw_setContext(0);
}

// Outside a protocol update a protocol without the card's values gets them too (so that every
// stored protocol prepares), but the physiology card's windows stay as the protocol holds them.
TEST_F(RetroCard, PrepOutsideAnUpdateKeepsThePhysiologyWindows) {
  init();
  // 800 and 30 differ from the 1000 and 200 that a preparation writes in context 0x2, so an
  // unwanted write would be seen.
  prot.physiology().scanWindow(SEQ::SIGNAL_EKG, 800);
  prot.physiology().triggerWindow(SEQ::SIGNAL_EKG, 30);
  for (uint32_t context : {0u, 0x1u}) {
    SCOPED_TRACE(context);
    // Needed in both rounds: the first leaves 999 in long 1, and with that the second would write
    // no defaults and test nothing.
    wip(1, 0);
    lim.mrfw_setContext(context);
    EXPECT_EQ(m_RetroUI.prep(&prot, &lim, &expo), 0x28140001u);
    EXPECT_EQ(wip(1), 999);
    EXPECT_EQ(wip(9), 2000);
    EXPECT_EQ(prot.physiology().scanWindow(SEQ::SIGNAL_EKG), 800);
    EXPECT_EQ(prot.physiology().triggerWindow(SEQ::SIGNAL_EKG), 30);
  }
  lim.mrfw_setContext(0);
}

// The poll interval is taken from the registry only when it is a DWORD within 1..10000.
TEST_F(RetroCard, PollIntervalIsCheckedBeforeUse) {
  init();
  const std::string key = kSeqKey + "TRetroPMUPollInterval";
  // The seed is a plain function pointer, which works because the lambdas in the table capture
  // nothing; the key is therefore handed in as an argument.
  struct Row {
    const char* name;
    void (*seed)(const std::string&);
    long block;
    const char* line; // a part of the line printed, "" for none
  };
  // A rejected value gives the default 4. The DWORD 0xFFFFFFFD is taken as a signed 32-bit number,
  // so it is reported as -3 and falls below the range instead of above it. The text "7" is refused
  // for its type, although its digits would be in range.
  const Row rows[] = {
      {"seeded 7", [](const std::string& k) { mrfw::reg::setDword(k, "V1", 7); }, 7, ""},
      {"zero", [](const std::string& k) { mrfw::reg::setDword(k, "V1", 0); }, 4, " TRetroPMUPollInterval-V1 0 outside"},
      {"negative", [](const std::string& k) { mrfw::reg::setDword(k, "V1", 0xFFFFFFFDu); }, 4,
       " TRetroPMUPollInterval-V1 -3 outside"},
      {"a text", [](const std::string& k) { mrfw::reg::setString(k, "V1", "7"); }, 4,
       " Cannot retrieve TRetroPMUPollInterval-V1 from registry\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    mrfw::resetForTest();
    r.seed(key);
    // -1 is no possible result, so the value compared below must come from this preparation and
    // not from the row before.
    wip(20, -1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_RetroUI.prep(&prot, &lim, &expo), 0x28140001u);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(wip(20), r.block);
    if (*r.line == 0)
      EXPECT_EQ(out, "");
    else
      EXPECT_NE(out.find(r.line), std::string::npos) << out;
  }
}

// The framework's parameters behave as retrospective gating needs while it is selected in
// either slot, and as before otherwise.
TEST_F(RetroCard, FrameworkParametersUnderRetrospectiveGating) {
  init();
  auto* trigWin = link<LongLink>("trig_win");
  auto* acqWin = link<LongLink>("acq_win1");
  auto* capture = link<LongLink>("acq_win1_for_Capture_RR");
  auto* phases = link<LongLink>("phys_phas");
  ASSERT_TRUE(trigWin && acqWin && capture && phases);
  // Several values on a regular grid are reported as EQUIDISTANT, a single value as SINGLE. The
  // handlers have to switch the kind when the count falls to one.
  const uint32_t k33 = MrLimit<long>::EQUIDISTANT | MrLimit<long>::CLASS_1;
  const uint32_t k17 = MrLimit<long>::SINGLE | MrLimit<long>::CLASS_1;
  for (bool slot1 : {true, false}) {
    SCOPED_TRACE(slot1 ? "slot 1" : "slot 2 only");
    retro(slot1);
    intptr_t args[8] = {};
    // 2 means that the handler supplies its own text in args[0]; the same link returns 1 when the
    // framework's handler answers, as checked further down.
    EXPECT_EQ(trigWin->unitId(args, 0), 2u);
    EXPECT_EQ(text(args[0]), "[ms]");
    // 10 + 999 x 10, so the window runs from 10 to 10000 ms. The acquisition windows below reach
    // the same end in steps of 5: 5 + 1999 x 5.
    EXPECT_EQ(limitsOf(trigWin), (Limit{10, 10, 1000, k33}));
    for (LongLink* p : {acqWin, capture}) {
      EXPECT_EQ(limitsOf(p), (Limit{5, 5, 2000, k33}));
      // A marker: the label is returned as an id alone, and 77 must still be in the slot
      // afterwards.
      args[0] = 77;
      EXPECT_EQ(p->labelId(args, 0), 692u);
      EXPECT_EQ(args[0], 77);
      EXPECT_EQ(p->toolTipId(args, 0), 0u);
    }
    // The parameter is hidden, yet its limits are still worked out, so they are checked separately
    // on the next line.
    EXPECT_FALSE(phases->isAvailable(0));
    EXPECT_EQ(limitsOf(phases), (Limit{1, 1, 18, k33})); // TR 166 ms: 2 x trunc(1536 / 166)
  }
  // The method changes without another Init. The wrapped handlers must look at the protocol on
  // each call and pass on to the ones they replaced.
  prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
  intptr_t args[8] = {};
  EXPECT_EQ(trigWin->unitId(args, 0), 1u); // the card's own
  EXPECT_TRUE(phases->isAvailable(0));
  EXPECT_EQ(limitsOf(phases), (Limit{1, 1, 1, k17}));
  // The card's own limits: the declared cardiac trigger window.
  std::vector<MrLimit<long>> list;
  unsigned long verify = 1;
  EXPECT_TRUE(trigWin->getLimits(list, verify, 0));
  ASSERT_EQ(list.size(), 1u);
  // 10 + 249 x 10 gives an upper end of 2500, against 10000 under retrospective gating.
  EXPECT_EQ((Limit{list[0].first, list[0].inc, list[0].count, list[0].flags}), (Limit{10, 10, 250, k33}));
  // Without arrhythmia detection the acquisition windows are not offered.
  EXPECT_FALSE(acqWin->isAvailable(0));
  // The acquisition windows need arrhythmia detection: the same links that were refused above are
  // offered once detection is set to 2 under retrospective gating.
  retro();
  prot.physiology().arrhythmiaDetection(SEQ::SIGNAL_EKG, 2);
  EXPECT_TRUE(acqWin->isAvailable(0));
  EXPECT_TRUE(capture->isAvailable(0));
}

// Choosing a physiology mode: with retrospective gating the arrhythmia detection goes off and
// the windows take their retrospective values; otherwise only the scan window is reset.
TEST_F(RetroCard, PhysiologyModeResetsTheWindows) {
  init();
  auto* mode = link<SelLink>("sig_mode1");
  ASSERT_NE(mode, nullptr);
  // The trigger window expected after the choice: 200 is the retrospective value, 30 is the seed
  // below left untouched.
  const struct {
    long method;
    long triggerWindow;
  } rows[] = {{SEQ::METHOD_RETROGATING, 200}, {SEQ::METHOD_TRIGGERING, 30}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.method);
    prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, r.method);
    prot.physiology().arrhythmiaDetection(SEQ::SIGNAL_EKG, 4);
    prot.physiology().scanWindow(SEQ::SIGNAL_EKG, 700);
    // The seeds differ from the results to be proved. The setter is then called with the value the
    // link already shows, so the protocol's mode does not change and the resets come from the
    // handlers alone.
    prot.physiology().triggerWindow(SEQ::SIGNAL_EKG, 30);
    (void)mode->value(mode->value(0), 0);
    EXPECT_EQ(prot.physiology().method(1), r.method);
    EXPECT_EQ(prot.physiology().scanWindow(SEQ::SIGNAL_EKG), 1000);
    EXPECT_EQ(prot.physiology().triggerWindow(SEQ::SIGNAL_EKG), r.triggerWindow);
    // 1 is detection switched off; under triggering the seeded 4 has to survive.
    EXPECT_EQ(prot.physiology().arrhythmiaDetection(SEQ::SIGNAL_EKG), r.method == SEQ::METHOD_RETROGATING ? 1 : 4);
  }
}

// A second Init on the same limits rebuilds the handler chains: choosing the physiology mode
// (drumel's phase recalculation and the card's window reset on one link) and editing TR end, and
// do what they do after one Init.
TEST_F(RetroCard, ASecondInitRebuildsTheChains) {
  init();
  // The handlers keep the one they replaced and call it. If a second Init took a handler from the
  // first as its own predecessor, an edit could call itself without end, so it already matters
  // that the two setter calls below return.
  ASSERT_EQ(seq->initialize(), 0x28140001u);
  auto* mode = link<SelLink>("sig_mode1");
  auto* tr = link<DoubleLink>("tr.0");
  ASSERT_TRUE(mode && tr);
  prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
  prot.physiology().scanWindow(SEQ::SIGNAL_EKG, 700);
  prot.physiology().triggerDelay(SEQ::SIGNAL_EKG, 0);
  prot.physiology().triggerWindow(SEQ::SIGNAL_EKG, 30);
  (void)mode->value(mode->value(0), 0);
  EXPECT_EQ(prot.physiology().scanWindow(SEQ::SIGNAL_EKG), 1000);
  EXPECT_EQ(prot.physiology().triggerWindow(SEQ::SIGNAL_EKG), 30);
  // Without retrospective gating the card offers one phase: the TR edit recalculates to it.
  prot.physiology().phases(4);
  (void)tr->value(100.0, 0);
  // The link works in milliseconds and the protocol in microseconds: 100.0 becomes 100000.
  EXPECT_EQ(prot.tr()[0], 100000);
  EXPECT_EQ(prot.physiology().phases(), 1);
}

// The slots are an id, the whole seconds, a separator code, the number of decimals and the tenths.
// 9.96 rounds to 10.0 and gives 10 and 0, 12.4 gives 12 without decimals, and 3.25 gives tenths of
// 2, not 3. For -2.5 the sign is carried by the other id, 399, while the slots hold the magnitude,
// 2 and 5.
TEST(RetroCardTime, BreathholdTimeArguments) {
  const struct {
    double t;
    intptr_t args[5];
  } rows[] = {
      {9.96, {127, 10, 46, 1, 0}}, {12.4, {127, 12, 32, 0, 0}}, {3.25, {127, 3, 46, 1, 2}},
      {0.0, {127, 0, 46, 1, 0}},   {-2.5, {399, 2, 46, 1, 5}},
  };
  for (const auto& r : rows) {
    intptr_t args[5] = {};
    formatBreathholdTime(r.t, args);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(args[i], r.args[i]) << r.t << " [" << i << "]";
  }
}

// The "time" tooltip prepares the protocol under breath-hold accounting and retrospective
// gating; otherwise it answers as before.
TEST_F(RetroCard, TimeToolTipPreparesUnderBreathholdAccounting) {
  init();
  auto* time = link<MrUILinkString>("time");
  ASSERT_NE(time, nullptr);
  intptr_t args[8] = {};
  EXPECT_EQ(time->toolTipId(args, 0), 0u);
  retro();
  EXPECT_EQ(time->toolTipId(args, 0), 0u);
  // The second condition. The call just above shows that retrospective gating alone does not bring
  // up the tooltip.
  prot.NavigatorParam().mode(16);
  // The counter is compared before and after, which proves that one tooltip request runs exactly
  // one preparation.
  const long before = seq->mrfw_prepareCount();
  const unsigned id = time->toolTipId(args, 0);
  EXPECT_EQ(seq->mrfw_prepareCount(), before + 1);
  // Whether this protocol can be prepared is not what is tested, so both outcomes are covered. A
  // status below 0x40000000, such as 0x28140001, counts as success and gives the formatted time;
  // otherwise the tooltip must stay empty.
  if (seq->mrfw_lastStatus() < 0x40000000u) {
    EXPECT_EQ(id, 609u);
    EXPECT_EQ(args[0], 127);
  } else {
    EXPECT_EQ(id, 0u);
  }
}

// The selections: options in retrospective gating in slot 1 only, value coding, tooltips.
TEST_F(RetroCard, SelectionOptionsAndValues) {
  initWithAllSwitches();
  m_RetroUI.prep(&prot, &lim, &expo);
  auto* arrhythmia = link<SelLink>("seq_wip1");
  auto* recon = link<SelLink>("seq_wip2");
  ASSERT_TRUE(arrhythmia && recon);
  intptr_t args[4] = {};
  EXPECT_EQ(arrhythmia->labelId(args, 0), 2u);
  EXPECT_EQ(text(args[0]), "Arrhythmia Handling");
  EXPECT_EQ(recon->labelId(args, 0), 2u);
  EXPECT_EQ(text(args[0]), "Image Recon");

  // The mode function sets up the protocol; arrhythmiaAfter is what long 2 must hold once the
  // options have been asked for.
  struct Case {
    const char* name;
    void (*mode)(MrProt&);
    std::vector<unsigned> arrhythmiaOptions;
    std::vector<unsigned> reconOptions;
    long arrhythmiaAfter;
  };
  const Case cases[] = {
      {"retro in slot 1", [](MrProt& p) { p.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_RETROGATING); },
       {sel(1), sel(2), sel(3)}, {sel(1), sel(2)}, 3},
      {"retro in slot 2 only",
       [](MrProt& p) {
         p.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_NONE, SEQ::SIGNAL_EKG, SEQ::METHOD_RETROGATING);
       },
       {sel(1)}, {sel(2)}, 1},
      {"no gating", [](MrProt& p) { p.physiology().setPhysioMode(SEQ::SIGNAL_NONE, SEQ::METHOD_NONE); }, {sel(1)},
       {sel(2)}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.mode(prot);
    wip(2, 3);
    wip(3, 2);
    // One list serves both links, so the second call must replace the contents left by the first
    // and not add to them.
    std::vector<unsigned> options;
    unsigned long verify = 0;
    EXPECT_TRUE(arrhythmia->getOptions(options, verify, 0));
    EXPECT_EQ(verify, 1u);
    EXPECT_EQ(options, c.arrhythmiaOptions);
    // Asking for the options can change the protocol: when only code 1 is offered, the stored 3 is
    // brought to 1. With retrospective gating in slot 1 the 3 is a valid option and stays.
    EXPECT_EQ(wip(2), c.arrhythmiaAfter);
    EXPECT_TRUE(recon->getOptions(options, verify, 0));
    EXPECT_EQ(options, c.reconOptions);
  }
  // Values are code x 65536 + 2 over the low byte of the block.
  EXPECT_EQ(arrhythmia->value(sel(2), 0), sel(2));
  EXPECT_EQ(wip(2), 2);
  // 0x101 has the low byte 1, so the link must show sel(1) = 65538 and ignore the higher bits.
  wip(3, 0x101);
  EXPECT_EQ(recon->value(0), sel(1));
}

TEST_F(RetroCard, ArrhythmiaToolTipPrintsTheMinimumRR) {
  initWithAllSwitches();
  auto* arrhythmia = link<SelLink>("seq_wip1");
  auto* recon = link<SelLink>("seq_wip2");
  ASSERT_TRUE(arrhythmia && recon);
  const std::string head = "  None: The measurement proceeds without regarding RR durations"
                           "\nIgnore: Spurious ECG triggers are ignored when the RR period is less than ";
  const std::string mid = " ms\nRepeat: Data acquired within any RR interval is reacquired when the RR period is "
                          "less than ";
  // The number is padded to at least three characters and longer ones are printed in full. The
  // last value is the smallest 32-bit number, at eleven characters the longest text; it is written
  // as a difference because 2147483648 itself does not fit a 32-bit long.
  for (const auto& [minRR, shown] : std::vector<std::pair<long, std::string>>{
           {400, "400"}, {5, "  5"}, {12345, "12345"}, {-2147483647 - 1, "-2147483648"}}) {
    wip(8, minRR);
    intptr_t args[4] = {};
    EXPECT_EQ(arrhythmia->toolTipId(args, 0), 2u);
    EXPECT_EQ(text(args[0]), head + shown + mid + shown + " ms");
  }
  intptr_t args[4] = {};
  EXPECT_EQ(recon->toolTipId(args, 0), 2u);
  EXPECT_EQ(text(args[0]), "Algorithm used for interpolation of raw data");
}

// The numbers: limits with retrospective gating in slot 1, else the stored value only.
TEST_F(RetroCard, NumberLimitsAndValues) {
  initWithAllSwitches();
  m_RetroUI.prep(&prot, &lim, &expo);
  auto* cutoff = link<LongLink>("seq_wip11");
  auto* aperture = link<LongLink>("seq_wip3");
  ASSERT_TRUE(cutoff && aperture);
  const uint32_t k33 = MrLimit<long>::EQUIDISTANT | MrLimit<long>::CLASS_1;
  const uint32_t k17 = MrLimit<long>::SINGLE | MrLimit<long>::CLASS_1;
  retro();
  EXPECT_EQ(limitsOf(cutoff), (Limit{0, 1, 1601, k33})); // 0.8 x maximum RR 2000
  // 100 + 12 x 25, so the aperture runs from 100 to 400.
  EXPECT_EQ(limitsOf(aperture), (Limit{100, 25, 13, k33}));
  // 0.8 x 1 is cut to 0, which leaves 0 as the one value, and the kind must change to SINGLE.
  wip(9, 1);
  EXPECT_EQ(limitsOf(cutoff), (Limit{0, 1, 1, k17}));
  wip(9, -100); // the maximum below the minimum: the record as the resize left it
  EXPECT_EQ(limitsOf(cutoff), (Limit{0, 1, 1, k17}));
  // With gating in slot 2 only, each parameter offers just what is stored: the 250 set here for
  // the cutoff, and for the aperture the 100 that the preparation wrote to long 7.
  retro(false);
  wip(6, 250);
  EXPECT_EQ(limitsOf(cutoff), (Limit{250, 1, 1, k17}));
  EXPECT_EQ(limitsOf(aperture), (Limit{100, 1, 1, k17}));

  // The limits offer only 250 at this point, yet 321 is stored: the setter does not hold a value
  // to the limits.
  EXPECT_EQ(cutoff->value(321, 0), 321);
  EXPECT_EQ(wip(6), 321);
  intptr_t args[4] = {};
  EXPECT_EQ(cutoff->labelId(args, 0), 2u);
  EXPECT_EQ(text(args[0]), "Cutoff Time");
  EXPECT_EQ(cutoff->unitId(args, 0), 2u);
  EXPECT_EQ(text(args[0]), "[ms]");
  EXPECT_EQ(aperture->unitId(args, 0), 2u);
  // The text handed over holds two percent signs, not one.
  EXPECT_EQ(text(args[0]), "%%");
  EXPECT_EQ(aperture->toolTipId(args, 0), 2u);
  EXPECT_EQ(text(args[0]), "Not yet defined");
  EXPECT_TRUE(cutoff->isAvailable(0));
}

// On is stored as 1 and off as 2. The preparation has to run first, because the two states read at
// the start are its defaults in longs 12 and 14.
TEST_F(RetroCard, SwitchesStoreOneAndTwo) {
  initWithAllSwitches();
  m_RetroUI.prep(&prot, &lim, &expo);
  auto* trace = link<BoolLink>("seq_wip6");
  auto* fixed = link<BoolLink>("seq_wip10");
  ASSERT_TRUE(trace && fixed);
  EXPECT_FALSE(trace->value(0)); // default 2
  EXPECT_TRUE(fixed->value(0));  // default 1
  EXPECT_TRUE(trace->value(true, 0));
  EXPECT_EQ(wip(12), 1);
  (void)fixed->value(false, 0);
  EXPECT_EQ(wip(14), 2);
  wip(14, 7); // anything but 2 reads as on
  EXPECT_TRUE(fixed->value(0));
  intptr_t args[4] = {};
  EXPECT_EQ(trace->labelId(args, 0), 2u);
  EXPECT_EQ(text(args[0]), "Quarnel Trace");
  EXPECT_EQ(fixed->toolTipId(args, 0), 2u);
  // The text is long, so only its beginning and its end are compared; a text cut short would fail
  // at the end.
  const std::string tip = text(args[0]);
  EXPECT_EQ(tip.rfind("If selected, a fixed RR window is calculated for arrhythmia detection.  The window limits "
                      "are:\nRRMean +/- 0.5 * n * RRStdDev",
                      0),
            0u);
  const std::string tail = "algorithm, but with the immediate values of RRMean and RRStdDev.";
  // Must stop the test: with a shorter text the subtraction in the next line would wrap around and
  // substr would throw.
  ASSERT_GT(tip.size(), tail.size());
  EXPECT_EQ(tip.substr(tip.size() - tail.size()), tail);
}

// The registry operator on a stored 5 with 3 as argument, and its failures.
TEST(RegIntOperatorTest, Operations) {
  const char* const key = "SOFTWARE\\Test\\Retro";
  struct Row {
    long operation;
    bool ok;
    long valueAfter;
    uint32_t storedAfter;
    const char* line;
  };
  // Starting from a stored 5 and an argument of 3: operation 1 reads, 2 writes, 3 adds and returns
  // the sum 8, and 4 adds too but returns the 5 from before. An unknown operation changes neither
  // the argument nor the registry.
  const Row rows[] = {
      {1, true, 5, 5, ""},
      {2, true, 3, 3, ""},
      {3, true, 8, 8, ""},
      {4, true, 5, 8, ""},
      {7, false, 3, 5, "RegIntOperator: ERROR: Unknown argument # 4: 7\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.operation);
    mrfw::resetForTest();
    mrfw::reg::setDword(key, "Value", 5);
    // The same variable is operand and result, so it is set afresh for each row.
    long v = 3;
    testing::internal::CaptureStdout();
    EXPECT_EQ(RegIntOperator(false, HKEY_LOCAL_MACHINE, key, "Value", r.operation, &v, 0), r.ok);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.line);
    EXPECT_EQ(v, r.valueAfter);
    EXPECT_EQ(mrfw::reg::getDword(key, "Value"), r.storedAfter);
    EXPECT_EQ(mrfw::reg::openHandles(), 0);
  }
}

TEST(RegIntOperatorTest, MissingValuesAndKeys) {
  const char* const key = "SOFTWARE\\Test\\Retro";
  // The key exists without values, which separates a missing value from a missing key.
  mrfw::reg::createKey(key);
  long v = 0;
  // A read of a missing value writes the default; an add starts from it.
  EXPECT_TRUE(RegIntOperator(false, HKEY_LOCAL_MACHINE, key, "Missing", 1, &v, 6));
  EXPECT_EQ(v, 6);
  EXPECT_EQ(mrfw::reg::getDword(key, "Missing"), 6u);
  v = 2;
  // The last argument is the default: the missing value counts as 10, and adding 2 gives 12.
  EXPECT_TRUE(RegIntOperator(false, HKEY_LOCAL_MACHINE, key, "Other", 3, &v, 10));
  EXPECT_EQ(v, 12);
  // A key created by the call, volatile when asked; sums wrap at 32 bits.
  v = 0;
  EXPECT_TRUE(RegIntOperator(true, HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\New", "X", 1, &v, 4));
  EXPECT_EQ(v, 4);
  EXPECT_TRUE(mrfw::reg::isVolatile("SOFTWARE\\Test\\New"));
  // 0xFFFFFFFF + 2 exceeds 32 bits and wraps to 1; the call still reports success.
  mrfw::reg::setDword(key, "Big", 0xFFFFFFFFu);
  v = 2;
  EXPECT_TRUE(RegIntOperator(false, HKEY_LOCAL_MACHINE, key, "Big", 3, &v, 0));
  EXPECT_EQ(v, 1);
  EXPECT_EQ(mrfw::reg::openHandles(), 0);
}

TEST(RegIntOperatorTest, Failures) {
  const char* const key = "SOFTWARE\\Test\\Retro";
  mrfw::reg::setString(key, "Text", "5");
  mrfw::reg::setDword(key, "Short", 5);
  mrfw::reg::shortSize(key, "Short");
  long v = 1;
  // Failures of the registry access begin with "Error: ", refused arguments with the function's
  // own name. A null path or value name is turned down with a message.
  const struct {
    const char* name;
    const char* path;
    const char* value;
    const char* line;
  } rows[] = {
      {"a text", key, "Text", "Error: "},
      {"a short value", key, "Short", "Error: "},
      {"no key path", nullptr, "Text", "RegIntOperator: ERROR: Invalid argument\n"},
      {"no value name", key, nullptr, "RegIntOperator: ERROR: Invalid argument\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(RegIntOperator(false, HKEY_LOCAL_MACHINE, r.path, r.value, 1, &v, 0));
    // A search with position 0 can match only at the very start, so this tests the beginning of
    // the output and leaves the rest of the message open.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind(r.line, 0), 0u);
  }
  // From here on the user may not write, so operation 2 fails at the registry and not on its
  // arguments.
  mrfw::reg::setReadOnlyUser(true);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(RegIntOperator(false, HKEY_LOCAL_MACHINE, key, "Text", 2, &v, 0));
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Error: ", 0), 0u);
  // None of the failed calls, reads or write, may touch the caller's variable, which still holds
  // its initial 1.
  EXPECT_EQ(v, 1);
  // The error paths must close what they opened as well.
  EXPECT_EQ(mrfw::reg::openHandles(), 0);
}

} // namespace
