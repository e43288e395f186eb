// The host driver's reading of confirmation lists: value words of every form, and lists written
// by the card-link library itself (entry 0 of an edit and the TE/TR changes after it).
#include "host_driver/CardStep.h"

#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "uilink/UICHelpers.h"
#include "uilink/UILinkSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using mrfw::tools::decodeConfirmationList;
using mrfw::tools::decodeValueWords;
using mrfw::tools::formatConfirmationEntry;

namespace {

TEST(CardStep, ValueWordsOfEveryForm) {
  struct Case {
    std::vector<intptr_t> words;
    const char* text;
  };
  const Case cases[] = {
      {{0}, "-"},
      {{121, 12}, "12"},
      {{121, -3}, "-3"},
      {{127, 5, '.', 2, 20}, "5.20"},
      {{127, 1, '.', 3, 5}, "1.005"},  // decimals keep their leading zeros
      {{399, 0, '.', 2, 50}, "-0.50"}, // negative below one
      {{127, 12, ' ', 0, 0}, "12"},    // no decimals
      {{392}, "on"},
      {{391}, "off"},
      {{66}, "text 66"},
      {{2, reinterpret_cast<intptr_t>("120")}, "\"120\""}, // a text of its own
      {{2, 0}, "\"\""},
  };
  for (const auto& c : cases) {
    intptr_t w[6] = {};
    std::copy(c.words.begin(), c.words.end(), w);
    EXPECT_EQ(decodeValueWords(w), c.text) << "first word " << c.words[0];
  }
  // The card-link library's own number form reads back as it was written.
  intptr_t w[6] = {};
  mrfw::ui::formatValueWords(w, -12.25, 2u);
  EXPECT_EQ(decodeValueWords(w), "-12.25");
}

TEST(CardStep, EntriesFollowTheMarkersAndStopAfterFive) {
  intptr_t list[mrfw::ui::kListWords] = {};
  EXPECT_TRUE(decodeConfirmationList(list).empty()); // nothing written
  EXPECT_TRUE(decodeConfirmationList(nullptr).empty());

  for (int e = 0; e < mrfw::ui::kMaxEntries; ++e) {
    intptr_t* p = mrfw::ui::confEntry(list, e);
    p[0] = 84;
    p[4] = 121;
    p[5] = e;
    p[10] = 121;
    p[11] = e + 1;
    p[16] = 1;
    p[19] = 10; // even the last claims another follows: the list holds five
  }
  const auto entries = decodeConfirmationList(list);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(formatConfirmationEntry(entries[4]), "segments: label 84, old 4, new 5, unit 1");

  mrfw::ui::confEntry(list, 1)[19] = 0; // entry 1 is the last
  mrfw::ui::confEntry(list, 1)[1] = 7;  // a number argument of the label
  const auto two = decodeConfirmationList(list);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(formatConfirmationEntry(two[1]), "segments: label 84 (7, 0, 0), old 1, new 2, unit 1");
}

TEST(CardStep, ListWrittenByTheCardLinks) {
  SeqLim lim;
  lim.setContrasts(1, 2, 1, 1);
  lim.setTE(0, 1000, 100000, 10, 4000);
  lim.setTE(1, 1000, 100000, 10, 8000);
  lim.setTR(0, 1000, 1000000, 10, 20000);
  MrProt prot;
  prot.contrasts(2);
  prot.te()[0] = 4000;
  prot.te()[1] = 8000;
  prot.tr()[0] = 20000;
  mrfw::ui::links(lim).setProtocol(&prot);
  auto* pTR = _search<MrUILinkLimited<double>>(&lim, "tr");
  ASSERT_NE(pTR, nullptr);

  const MrProt previous = prot;
  pTR->value(30.0, 0);
  prot.te()[1] = 9500;
  intptr_t list[mrfw::ui::kListWords] = {};
  ASSERT_TRUE(pTR->formatConfirmationCause(list, &previous, 0));
  EXPECT_EQ(fUICFormatTETRTIChanges(pTR, list, nullptr, &previous, 0, 0), 2); // TE[1] and TR

  const auto entries = decodeConfirmationList(list);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].label, 2);
  EXPECT_EQ(entries[0].labelText, "tr");
  EXPECT_EQ(formatConfirmationEntry(entries[0]), "tr: label 2 \"tr\", old 20.00 ms, new 30.00 ms, unit 1");
  std::vector<std::string> changes = {entries[1].oldValue + " -> " + entries[1].newValue,
                                      entries[2].oldValue + " -> " + entries[2].newValue};
  EXPECT_EQ(changes, (std::vector<std::string>{"8.00 -> 9.50", "20.00 -> 30.00"}));
}

} // namespace
