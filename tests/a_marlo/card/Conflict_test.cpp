// The decimal value form and the further entries of a confirmation list.
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace marlo_ui;

namespace {

struct FormatCase {
  const char* name;
  double value;
  long decimals;
  intptr_t words[5]; // tag, integer, separator, decimals, digits
};

// Tag 127 marks a value shown without a sign, 399 one that is still negative after rounding, and 0
// a refused value whose words are all zero. For 2.537 with two decimals the rounded 2.54 gives
// integer 2, separator 46 and digits 54. 123456789.123456 would need 9 + 1 + 6 = 16 characters, so
// one decimal is dropped and the digits round to 12346.
TEST(MarloConflict, DecimalValueFormKeepsSignAndStaysWithinItsBuffer) {
  const FormatCase cases[] = {
      {"two decimals", 2.537, 2, {127, 2, 46, 2, 54}},
      {"no decimals: blank separator", 3.0, 0, {127, 3, 32, 0, 0}},
      {"rounding up carries", 9.996, 2, {127, 10, 46, 2, 0}},
      {"value in (-1, 0) keeps its sign", -0.5, 1, {399, 0, 46, 1, 5}},
      {"negative value", -12.25, 2, {399, 12, 46, 2, 25}},
      {"negative zero shows unsigned", -0.0, 1, {127, 0, 46, 1, 0}},
      {"rounds to zero shows unsigned", -0.004, 2, {127, 0, 46, 2, 0}},
      {"decimals capped at 9", 1.5, 40, {127, 1, 46, 9, 500000000}},
      {"negative decimals count as 0", 7.4, -3, {127, 7, 32, 0, 0}},
      {"too long for 16 characters: fewer decimals", 123456789.123456, 6, {127, 123456789, 46, 5, 12346}},
      {"largest integer part", 2147483647.0, 0, {127, 2147483647, 32, 0, 0}},
      {"integer part too large", 2147483648.0, 0, {0, 0, 0, 0, 0}},
      {"rounding past the range", 2147483647.9, 0, {0, 0, 0, 0, 0}},
      {"huge value", 1e300, 2, {0, 0, 0, 0, 0}},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), 2, {0, 0, 0, 0, 0}},
      {"infinite", -std::numeric_limits<double>::infinity(), 2, {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // The -1 values show that a refused value really zeroes its five words, and the sixth word is
    // a guard behind them.
    intptr_t w[6] = {-1, -1, -1, -1, -1, -7};
    EXPECT_EQ(fFormatLimitValue(w, c.value, c.decimals), c.words[0]) << c.name;
    for (int k = 0; k < 5; ++k) EXPECT_EQ(w[k], c.words[k]) << c.name << " word " << k;
    EXPECT_EQ(w[5], -7) << c.name << ": wrote past the value words";
  }
  EXPECT_EQ(fFormatLimitValue(nullptr, 1.0, 1), 0);
}

ConflictEntry entryWithLabel(intptr_t label) {
  ConflictEntry e;
  e.label[0] = label;
  e.oldValue[0] = 392;
  e.newValue[0] = 391;
  return e;
}

// The bound is the highest index that may be written: with entries 1 to 3 filled and bound 4 the
// new one goes to index 4, with 4 filled nothing is added.
TEST(MarloConflict, AppendWalksToTheLastEntryAndStopsAtTheBound) {
  struct Case {
    const char* name;
    int filled; // further entries already filled (the first counts as filled)
    int bound;
    bool appended;
    int at; // entry written
  } cases[] = {
      {"after the first", 1, 4, true, 2},
      {"after the third", 3, 4, true, 4},
      {"four used: nothing", 4, 4, false, 0},
      {"bound 2 reached", 2, 2, false, 0},
      {"bound 2 with one filled", 1, 2, true, 2},
      {"bound 1: never", 1, 1, false, 0},
  };
  for (const auto& c : cases) {
    intptr_t list[mrfw::ui::kListWords] = {};
    // Builds a proper chain: each entry but the last carries the marker that leads on to the next.
    for (int k = 1; k <= c.filled; ++k) {
      writeConflictEntry(list, k, entryWithLabel(100 + k), k < c.filled ? kMarkerNext : 0);
    }
    // The whole list is compared after a refusal, so a marker changed on the way is noticed too.
    intptr_t before[mrfw::ui::kListWords];
    std::copy(std::begin(list), std::end(list), before);
    EXPECT_EQ(appendConflictEntry(list, entryWithLabel(77), c.bound), c.appended) << c.name;
    if (!c.appended) {
      EXPECT_TRUE(std::equal(std::begin(list), std::end(list), before)) << c.name << ": list changed";
      continue;
    }
    const intptr_t* prev = mrfw::ui::confEntry(list, c.at - 1);
    const intptr_t* e = mrfw::ui::confEntry(list, c.at);
    // Appending has to change two places: the former last entry now points on, and the new one
    // ends the chain with 0.
    EXPECT_EQ(prev[19], kMarkerNext) << c.name;
    EXPECT_EQ(e[0], 77) << c.name;
    EXPECT_EQ(e[4], 392) << c.name;
    EXPECT_EQ(e[10], 391) << c.name;
    EXPECT_EQ(e[16], 1) << c.name;
    EXPECT_EQ(e[19], 0) << c.name;
  }
  EXPECT_FALSE(appendConflictEntry(nullptr, entryWithLabel(1)));
}

// A further entry written at its position makes the entry before it point on to it, so a host that
// follows the markers reads it; the entry itself keeps the marker it is given.
TEST(MarloConflict, AWrittenEntryIsReachedFromTheOneBefore) {
  for (int k = 1; k <= kMaxFurtherEntries; ++k) {
    SCOPED_TRACE(k);
    // A fresh list for each position, so the marker in the entry before can only come from this
    // one write.
    intptr_t list[mrfw::ui::kListWords] = {};
    ConflictEntry e;
    e.label[0] = 48;
    writeConflictEntry(list, k, e, 0);
    EXPECT_EQ(mrfw::ui::confEntry(list, k - 1)[19], kMarkerNext);
    EXPECT_EQ(mrfw::ui::confEntry(list, k)[0], 48);
    EXPECT_EQ(mrfw::ui::confEntry(list, k)[19], 0);
  }
  // Entry 0 has no entry before it to mark, and its own marker stays the 0 it was given.
  intptr_t list[mrfw::ui::kListWords] = {};
  writeConflictEntry(list, 0, ConflictEntry{}, 0);
  EXPECT_EQ(mrfw::ui::confEntry(list, 0)[19], 0);
}

// A result of 129 survives only if entry 1 is filled or there is no list to inspect; a result of 0
// stays 0 even with entries present.
TEST(MarloConflict, ChangeListCheckZeroesAResultWithoutFurtherEntries) {
  intptr_t empty[mrfw::ui::kListWords] = {};
  intptr_t filled[mrfw::ui::kListWords] = {};
  writeConflictEntry(filled, 1, entryWithLabel(5), 0);
  EXPECT_EQ(changeListCheck(129, empty), 0u);
  EXPECT_EQ(changeListCheck(129, filled), 129u);
  EXPECT_EQ(changeListCheck(129, nullptr), 129u);
  EXPECT_EQ(changeListCheck(0, filled), 0u);
}

} // namespace
