// The interleaved-inversion-recovery loop's special card: the IR pulse scheme and the IR thickness.
#include "MarloCard.h"
#include "os/Registry.h"

#include <string>

namespace marloui {
namespace {

using namespace marlo_ui;
using mrfw::trace::Capture;

const std::string kSorvelKey = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\SORVEL";

// Fixture with the special card registered. Both links are found by tag, so the tests reach the
// handlers the way the framework does.
class IIRCard : public Card {
protected:
  void SetUp() override {
    Card::SetUp();
    // Has to be written before the registration, which reads it to decide whether the card is
    // wanted.
    mrfw::reg::setDword(kSorvelKey, "SEQ_SPECIAL_CARD", 2);
    ASSERT_TRUE(fIIRRegisterSpecialCard(&lim));
    pScheme = _search<LinkSel>(&lim, "seq_wip8");
    pThick = _search<LinkDouble>(&lim, "seq_wip9");
    ASSERT_NE(pScheme, nullptr);
    ASSERT_NE(pThick, nullptr);
    // Inversion 1 is the setting in which both parameters are available.
    prot.preparationPulses().inversion(static_cast<SEQ::Inversion>(1));
  }
  LinkSel* pScheme = nullptr;
  LinkDouble* pThick = nullptr;
};

// The function reports success even when it registers nothing, so the test has to look for the
// links themselves.
TEST(IIRCardSwitch, OnlyValue2RegistersTheCard) {
  struct Case {
    const char* name;
    int value; // -1 missing, 100 wrong type
    bool registered;
    bool errorTraced;
  } cases[] = {{"2", 2, true, false},
               {"1 is the strip card's", 1, false, false},
               {"0", 0, false, false},
               {"missing", -1, false, false},
               {"another type reads 0", 100, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left behind; its registry value or links would otherwise decide
    // this one.
    mrfw::resetForTest();
    SeqLim lim;
    // A missing value is simply not written. The wrong-type case stores a 2 first, so the card
    // would appear if the type were ignored.
    if (c.value >= 0) mrfw::reg::setDword(kSorvelKey, "SEQ_SPECIAL_CARD", static_cast<uint32_t>(c.value == 100 ? 2 : c.value));
    if (c.value == 100) mrfw::reg::wrongType(kSorvelKey, "SEQ_SPECIAL_CARD");
    Capture capture;
    EXPECT_TRUE(fIIRRegisterSpecialCard(&lim));
    EXPECT_EQ(mrfw::ui::links(lim).find("seq_wip8") != nullptr, c.registered);
    EXPECT_EQ(mrfw::ui::links(lim).find("seq_wip9") != nullptr, c.registered);
    // Only the wrong type leaves an error in the trace; a missing value is a normal state and
    // stays silent.
    bool traced = false;
    for (const auto& e : capture.entries()) traced = traced || e.text.find("Error at ") != std::string::npos;
    EXPECT_EQ(traced, c.errorTraced);
  }
}

TEST_F(IIRCard, SchemeCodesOptionsAndTexts) {
  // The upper 16 bits of a code hold the scheme and the lower ones are 2: 0x20002 is scheme 2,
  // 0x100002 is scheme 16, and plain 2 is scheme 0.
  EXPECT_EQ(pScheme->value(0x20002u, 0), 0x20002u);
  EXPECT_EQ(SeqLoopIIR::IIRScheme(&prot), 2);
  EXPECT_EQ(pScheme->value(0x100002u, 0), 0x100002u);
  EXPECT_EQ(SeqLoopIIR::IIRScheme(&prot), 16);
  std::vector<unsigned> options;
  unsigned long verify = 0;
  ASSERT_TRUE(pScheme->getOptions(options, verify, 0));
  EXPECT_EQ(options, (std::vector<unsigned>{2, 0x10002, 0x20002, 0x100002, 0x40002, 0x80002}));
  EXPECT_EQ(verify, 1u);
  EXPECT_TRUE(pScheme->isAvailable(0));
  prot.preparationPulses().inversion(static_cast<SEQ::Inversion>(4));
  EXPECT_FALSE(pScheme->isAvailable(0));
  EXPECT_FALSE(pThick->isAvailable(0));
  // A code can have a text without being offered: 0x200002 is not among the options above. A code
  // that matches no scheme gives null.
  struct TextCase {
    unsigned code;
    const char* text;
  } texts[] = {{2, "Auto"}, {0x20002, "I-I-E-I-...-E-E"}, {0x40002, "I-I-EE--..."}, {0x80002, "I-E-I-E--..."},
               {0x200002, "I-I-EIEI...-E-E"}, {0x300002, nullptr}};
  for (const auto& t : texts) {
    if (t.text) {
      EXPECT_STREQ(iirSchemeText(t.code), t.text);
    } else {
      EXPECT_EQ(iirSchemeText(t.code), nullptr);
    }
  }
  intptr_t args[2] = {};
  ASSERT_EQ(pScheme->labelId(args, 0), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(args[0]), "IR pulse scheme");
}

// The solver raises TR and TI to the needed times, adds an entry for each one changed and then
// prepares. A time above the card's limit, such as TR 2600 ms against 2500, is refused with
// protocol and list untouched. If the preparation fails, the result is 0, but the new TR and its
// entry remain.
TEST_F(IIRCard, SchemeSolverSetsAndListsTheNeededTimes) {
  struct Case {
    const char* name;
    long neededTR, neededTI;
    bool prepares;
    unsigned result;
    long trAfter, tiAfter;
    // The list shows whole milliseconds although the protocol keeps microseconds, so 250400
    // appears as 250.
    intptr_t entry1[3]; // label, old ms, new ms
    intptr_t entry2[3];
  } cases[] = {
      {"TR", 1200000, 0, true, 129, 1200000, 100000, {22, 500, 1200}, {0, 0, 0}},
      {"TI", 0, 250400, true, 129, 500000, 250400, {24, 100, 250}, {0, 0, 0}},
      {"TR and TI", 1200000, 250400, true, 129, 1200000, 250400, {22, 500, 1200}, {24, 100, 250}},
      {"TR above its limit", 2600000, 0, true, 0, 500000, 100000, {0, 0, 0}, {0, 0, 0}},
      {"TI above its limit", 0, 3100000, true, 0, 500000, 100000, {0, 0, 0}, {0, 0, 0}},
      {"nothing needed", 0, 0, true, 0, 500000, 100000, {0, 0, 0}, {0, 0, 0}},
      {"does not prepare", 1200000, 0, false, 0, 1200000, 100000, {22, 500, 1200}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prot.tr()[0] = 500000;
    prot.ti()[0] = 100000;
    SeqLoopIIR::IIRScheme(&prot, 2);
    MrProt prev = prot;
    // The earlier protocol holds scheme 0, so the head of the list has to read from "Auto" to
    // scheme 2.
    SeqLoopIIR::IIRScheme(&prev, 0);
    const bool prep = c.prepares;
    g_Accept = [prep](MrProt&) { return prep; };
    intptr_t list[mrfw::ui::kListWords] = {};
    EXPECT_EQ(iirSchemeSolveWith(pScheme, list, &prev, c.neededTR, c.neededTI), c.result);
    EXPECT_EQ(prot.tr()[0], c.trAfter);
    EXPECT_EQ(prot.ti()[0], c.tiAfter);
    const intptr_t* e1 = mrfw::ui::confEntry(list, 1);
    const intptr_t* e2 = mrfw::ui::confEntry(list, 2);
    EXPECT_EQ(e1[0], c.entry1[0]);
    EXPECT_EQ(e1[5], c.entry1[1]);
    EXPECT_EQ(e1[11], c.entry1[2]);
    EXPECT_EQ(e2[0], c.entry2[0]);
    EXPECT_EQ(e2[5], c.entry2[1]);
    EXPECT_EQ(e2[11], c.entry2[2]);
    if (c.entry1[0] != 0) {
      EXPECT_EQ(e1[4], 121);
      EXPECT_EQ(e1[16], 28);
      // The marker is 10 only if a second entry follows. When TI alone changes it takes entry 1,
      // so the chain has no gap.
      EXPECT_EQ(e1[19], c.entry2[0] != 0 ? 10 : 0);
    }
    // The head is checked only for a solved conflict; without a solution its content does not
    // matter.
    if (c.result == 129) {
      EXPECT_EQ(list[0], 2);
      EXPECT_STREQ(reinterpret_cast<const char*>(list[1]), "IR pulse scheme");
      EXPECT_EQ(list[4], 2);
      EXPECT_STREQ(reinterpret_cast<const char*>(list[5]), "Auto");
      EXPECT_EQ(list[10], 0x20002);
      EXPECT_STREQ(reinterpret_cast<const char*>(list[11]), "I-I-E-I-...-E-E");
      EXPECT_EQ(list[16], 1);
    }
  }
  // The standard scheme and dark blood have nothing to solve.
  const MrProt prev = prot;
  SeqLoopIIR::IIRScheme(&prot, 1);
  EXPECT_EQ(pScheme->solve(nullptr, nullptr, &prev, 0), 0u);
  SeqLoopIIR::IIRScheme(&prot, 2);
  // Scheme 2 could be solved on its own, so the 0 below is due to dark blood.
  prot.preparationPulses().darkBlood(true);
  EXPECT_EQ(pScheme->solve(nullptr, nullptr, &prev, 0), 0u);
}

TEST_F(IIRCard, ThicknessInPercentWithItsLimitsAndToolTip) {
  // The card shows percent while the protocol keeps a factor, so 250 is stored as 2.5.
  EXPECT_DOUBLE_EQ(pThick->value(250.0, 0), 250.0);
  EXPECT_DOUBLE_EQ(prot.preparationPulses().IRPulseThicknessFactor(), 2.5);
  // 0.5 to 3.0 in steps of 0.1 becomes 50 to 300 in steps of 10, which is 250 / 10 + 1 = 26
  // values. 1.0 to 1.05 is less than a step and leaves the single value 100. A zero increment or a
  // reversed range is refused.
  struct Case {
    double min, max, inc;
    bool ok;
    MrLimit<double> interval;
  } cases[] = {{0.5, 3.0, 0.1, true, {50.0, 10.0, 26, 33}},
               {1.0, 1.0, 0.1, true, {100.0, 1.0, 1, 17}},
               {1.0, 1.05, 0.1, true, {100.0, 1.0, 1, 17}},
               {1.0, 3.0, 0.0, false, {}},
               {3.0, 1.0, 0.1, false, {}}};
  for (const auto& c : cases) {
    lim.setIRPulseThicknessFactor(c.min, c.max, c.inc, c.min);
    std::vector<MrLimit<double>> list;
    unsigned long mode = 0;
    ASSERT_EQ(pThick->getLimits(list, mode, 0), c.ok) << c.min << " " << c.max << " " << c.inc;
    EXPECT_EQ(mode, 1u);
    if (!c.ok) continue;
    ASSERT_EQ(list.size(), 1u);
    // Compared with a tolerance because a step of 0.1 has no exact binary form.
    EXPECT_NEAR(list[0].first, c.interval.first, 1e-9);
    EXPECT_NEAR(list[0].inc, c.interval.inc, 1e-9);
    EXPECT_EQ(list[0].count, c.interval.count);
    EXPECT_EQ(list[0].flags, c.interval.flags);
  }
  EXPECT_TRUE(pThick->isAvailable(0));
  lim.getIRPulseThicknessFactor().setDisplayMode(1);
  EXPECT_FALSE(pThick->isAvailable(0));

  // One slice of known thickness fixes the second factor in the tool tip's text.
  prot.sliceSeries().size(1);
  prot.sliceSeries().front().thickness(5.0);
  intptr_t args[2] = {};
  // The tool tip needs a prepared protocol, so a refusal gives no text at all.
  g_Accept = [](MrProt&) { return false; };
  EXPECT_EQ(pThick->toolTipId(args, 0), 0u);
  g_Accept = nullptr;
  ASSERT_EQ(pThick->toolTipId(args, 0), 2u);
  const std::string tip = reinterpret_cast<const char*>(args[0]);
  EXPECT_EQ(tip.rfind("Actual IR thickness is: ", 0), 0u) << tip;
  EXPECT_NE(tip.find(" x 5.00 mm."), std::string::npos) << tip;
  EXPECT_EQ(pThick->unitId(args, 0), 43u);
}

} // namespace
} // namespace marloui
