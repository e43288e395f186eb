// ulmrik's work-in-progress card handlers, called as a card would call them on links of the
// limits: labels, tool tips and availability per parameter, the option lists with their card
// values and texts, values kept in the longs of the work-in-progress block, and the number limits.
#include "RuDaviduz/MrImaging/seq/a_ulmrik/a_ulmrik_WIP_helpers.h"

#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "uilink/UILinkSearch.h"
#include "uilink/mrfw/LinkRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace wip = SEQ_ULMRIK::wip;

// The code goes above the low 16 bits, which hold 2 throughout: card(48) is 48 * 65536 + 2 =
// 0x300002. Expected values in the tests below are built with it, so they stay readable as plain
// codes.
constexpr unsigned card(unsigned code) { return (code << 16) + 2; }

// googletest builds a new fixture for each test, so limits, protocol and links start fresh and no
// stored value carries over. The two link pointers are only borrowed; nothing here deletes them.
struct WipCard : testing::Test {
  SeqLim lim;
  MrProt prot;
  wip::SelLink* sel = nullptr;
  wip::NumLink* num = nullptr;

  void SetUp() override {
    // The handlers receive a link and no protocol, so the protocol is bound to the links of these
    // limits first; the tests then look for stored values in prot.
    mrfw::ui::links(lim).setProtocol(&prot);
    sel = _create<wip::SelLink>(&lim, "wip_selection", 0).link();
    num = _create<wip::NumLink>(&lim, "wip_number", 0).link();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use both links
    // without checking them again.
    ASSERT_NE(sel, nullptr);
    ASSERT_NE(num, nullptr);
    // selSetValue is expected to return the value read back, so the selection link gets its get
    // handler here. The number link is used without one.
    sel->registerGetValueHandler(&wip::selGetValue);
  }
  // The text a label, unit or tool-tip handler delivers, with its result.
  template <class L, class F> std::pair<unsigned, std::string> textOf(F f, L* link, long index) {
    intptr_t args[4] = {};
    const unsigned id = f(link, args, index);
    return {id, args[0] != 0 ? reinterpret_cast<const char*>(args[0]) : "<none>"};
  }
};

TEST_F(WipCard, LabelsToolTipsAndAvailabilityPerParameter) {
  struct Row {
    long index;
    bool selection;
    const char* label;
    const char* tip; // null: none
    bool available;
  };
  // Parameters 6, 9 and 10 are numbers, the others selections. The flag picks which set of
  // handlers must know the label; 3, 4 and 10 are known but not available.
  const Row rows[] = {
      {0, true, "Flow comp phase", "Type of flow comp in phase encoding direction", true},
      {1, true, "Flow comp slice", "Type of flow comp in slice encoding direction", true},
      {2, true, "POCS", "Partial fourier reco", true},
      {3, true, "Slab overlap mode", "Slab overlap mode - defines how data in overlapping regions are handled", false},
      {4, true, "Reordering mode", "Reordering mode - defines trajectory through k-space ", false},
      {5, true, "TONE pulse type", "Type of the TONE pulse", true},
      {6, false, "TONE ramp", "TONE ramp in percent", true},
      {7, true, "TONE pulse duration", "Duration of the TONE pulse", true},
      {8, true, "Echo asymmetry",
       "Echo asymmetry, given as ratio between number of points before the echo and total number of points", true},
      {9, false, "Exc. slab thickness",
       "Excitation slab thickness, given as percentage of the nominal slab thickness. Recommended values are 120% "
       "for default pulses and 90% for user pulses",
       true},
      {10, false, "RF spoiling angle", "RF spoiling increment angle", false},
      {11, true, "Flow Comp Read", nullptr, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    const auto label = r.selection ? textOf(&wip::selGetLabelId, sel, r.index) : textOf(&wip::numGetLabelId, num, r.index);
    EXPECT_EQ(label, std::make_pair(2u, std::string(r.label)));
    // The other set does not know the parameter.
    const auto other = r.selection ? textOf(&wip::numGetLabelId, num, r.index) : textOf(&wip::selGetLabelId, sel, r.index);
    // The refusal differs by set: the number handler answers "NotSupported" for a selection, the
    // selection handler "Invalid" for a number. Only the text is compared, not the result.
    EXPECT_EQ(other.second, r.selection ? "NotSupported" : "Invalid");
    // Unlike the labels, tool tips come from both sets for each parameter, so both handlers must
    // give the same answer whatever the parameter's kind.
    for (const auto& tip : {textOf(&wip::selGetToolTipId, sel, r.index), textOf(&wip::numGetToolTipId, num, r.index)}) {
      if (r.tip == nullptr) {
        EXPECT_EQ(tip, std::make_pair(0u, std::string("<none>")));
      } else {
        EXPECT_EQ(tip, std::make_pair(2u, std::string(r.tip)));
      }
    }
    EXPECT_EQ(r.selection ? wip::selIsAvailable(sel, r.index) : wip::numIsAvailable(num, r.index), r.available);
  }
  EXPECT_EQ(textOf(&wip::selGetLabelId, sel, 12).second, "Invalid");
  EXPECT_EQ(textOf(&wip::numGetLabelId, num, -1).second, "NotSupported");
}

TEST_F(WipCard, ToolTipComesInTheCardBufferEmptiedFirst) {
  intptr_t args[1] = {};
  ASSERT_EQ(wip::selGetToolTipId(sel, args, 2), 2u);
  // This address is kept over the following calls on purpose: the later checks read through it to
  // see the same storage emptied and then filled again.
  const char* buffer = reinterpret_cast<const char*>(args[0]);
  EXPECT_STREQ(buffer, "Partial fourier reco");
  // A parameter without a tool tip leaves the buffer empty.
  intptr_t none[1] = {};
  EXPECT_EQ(wip::selGetToolTipId(sel, none, 11), 0u);
  // Without a tool tip the handler returns 0 and does not write an address, yet the next check
  // shows that it has still cleared the buffer.
  EXPECT_EQ(none[0], 0);
  EXPECT_STREQ(buffer, "");
  ASSERT_EQ(wip::numGetToolTipId(num, args, 6), 2u);
  EXPECT_EQ(reinterpret_cast<const char*>(args[0]), buffer);
  EXPECT_STREQ(buffer, "TONE ramp in percent");
}

TEST_F(WipCard, OptionListsOfferTheirCodesInOrder) {
  struct Row {
    long index;
    std::vector<unsigned> codes;
  };
  // The order is part of the expectation and does not follow the code numbers: parameter 8 goes
  // 39, 51, 50, 49, 47, 46 and then 40 to 43.
  const Row rows[] = {{0, {1, 3}},
                      {1, {1, 5, 6, 48}},
                      {2, {7, 8, 9}},
                      {3, {10, 11, 12, 13, 14}},
                      {4, {15, 16, 17}},
                      {5, {20, 22, 23, 24, 45}},
                      {7, {36, 37, 38}},
                      {8, {39, 51, 50, 49, 47, 46, 40, 41, 42, 43}},
                      {11, {2, 52}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    // The 99 stands for options left from an earlier call; the comparison fails if the handler
    // appends to the list instead of replacing it.
    std::vector<unsigned> options{99};
    unsigned long verify = 0;
    ASSERT_TRUE(wip::selGetOptions(sel, options, verify, r.index));
    std::vector<unsigned> expected;
    for (unsigned c : r.codes) expected.push_back(card(c));
    EXPECT_EQ(options, expected);
    EXPECT_EQ(verify, 1u);
  }
  // Number parameters and indices outside the card are refused with false, and neither the list
  // nor the verify value is filled.
  for (long index : {6L, 9L, 10L, 12L, -1L}) {
    std::vector<unsigned> options;
    unsigned long verify = 0;
    EXPECT_FALSE(wip::selGetOptions(sel, options, verify, index)) << index;
    EXPECT_TRUE(options.empty());
    EXPECT_EQ(verify, 0u);
  }
}

TEST_F(WipCard, OptionTextsIncludeCodesThatAreNotOffered) {
  struct Row {
    unsigned code;
    const char* text;
  };
  // Codes 4, 21, 35, 44, 18 and 19 are in none of the option lists above but still have a text.
  // The doubled percent signs are compared as two characters.
  const Row rows[] = {{4, "Tripolar"},      {21, "ProductMod"}, {35, " 768 us"}, {44, "11%%"},
                      {18, "Centr (Rad)"},  {19, "Centr (Segm)"}, {48, "Full"},  {51, "50%%"},
                      {17, "Centr (Index)"}, {52, "Slow"},       {39, "Default"}};
  for (const Row& r : rows) {
    intptr_t args[1] = {};
    EXPECT_EQ(wip::selGetOptionText(sel, card(r.code), args, 0), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(args[0]), r.text) << r.code;
  }
  // Bits outside 16..23 do not change the code; a code without a text leaves the text alone.
  intptr_t args[1] = {};
  // The argument is 0x7F2D0002; bits 16..23 give 0x2D = 45, so the set top byte has no effect.
  EXPECT_EQ(wip::selGetOptionText(sel, card(45) | 0x7F000000u, args, 0), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(args[0]), "User32");
  // args still holds the address from the call before, which is why the old text is expected. The
  // result is 1 here too, so it does not tell whether a text was found.
  EXPECT_EQ(wip::selGetOptionText(sel, card(25), args, 0), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(args[0]), "User32");
}

TEST_F(WipCard, SelectionValuesLiveInTheBlock) {
  // The value is the long's low 8 bits as a card value.
  prot.wipMemBlock().alFree(8, 0x12F);
  // 0x12F is 303; its low 8 bits are 0x2F = 47, so the card value is 0x2F0002 and the higher bit
  // is dropped.
  EXPECT_EQ(wip::selGetValue(sel, 8), card(0x2F));
  // Setting stores the code and returns the value read back.
  EXPECT_EQ(wip::selSetValue(sel, card(48), 1), card(48));
  // The block holds the bare code 48, not the card value 0x300002.
  EXPECT_EQ(prot.wipMemBlock().alFree(1), 48);
  // The reordering mode switches elliptical scanning with "Centr (Index)".
  EXPECT_EQ(wip::selSetValue(sel, card(17), 4), card(17));
  EXPECT_TRUE(prot.kSpace().ellipticalScanning());
  // Choosing another mode must also clear the flag: code 17 has just set it, and 16 takes it back.
  EXPECT_EQ(wip::selSetValue(sel, card(16), 4), card(16));
  EXPECT_FALSE(prot.kSpace().ellipticalScanning());
  prot.kSpace().ellipticalScanning(true);
  wip::selSetValue(sel, card(17), 5);
  EXPECT_TRUE(prot.kSpace().ellipticalScanning()) << "only the reordering mode switches it";
}

TEST_F(WipCard, NumbersUnitsValuesAndLimits) {
  EXPECT_EQ(textOf(&wip::numGetUnitId, num, 6), std::make_pair(2u, std::string("%%")));
  EXPECT_EQ(textOf(&wip::numGetUnitId, num, 9), std::make_pair(2u, std::string("%%")));
  // The unit is the single byte 0xB0, the degree sign in Latin-1; a UTF-8 degree sign has two
  // bytes and would not compare equal.
  EXPECT_EQ(textOf(&wip::numGetUnitId, num, 10), std::make_pair(2u, std::string("\xB0")));
  EXPECT_EQ(textOf(&wip::numGetUnitId, num, 0), std::make_pair(2u, std::string("")));

  EXPECT_EQ(wip::numSetValue(num, 70, 6), 70);
  EXPECT_EQ(prot.wipMemBlock().alFree(6), 70);
  EXPECT_EQ(wip::numGetValue(num, 6), 70);
  // 360 does not fit in 8 bits (360 - 256 = 104), so this shows that numbers are stored whole,
  // unlike the selections' low byte.
  EXPECT_EQ(wip::numSetValue(num, 360, 10), 360);
  EXPECT_EQ(prot.wipMemBlock().alFree(10), 360);
  prot.wipMemBlock().alFree(11, 5);
  // Parameter 11 is a selection: the number setter returns 0 and leaves the 5 stored just before
  // in place.
  EXPECT_EQ(wip::numSetValue(num, 7, 11), 0) << "not a number parameter";
  EXPECT_EQ(prot.wipMemBlock().alFree(11), 5);

  struct Row {
    long index;
    long first, inc;
    int32_t count;
    uint32_t flags;
  };
  // With count taken as the number of values, the last one is first + (count - 1) * inc: 20 + 8 *
  // 10 = 100 for parameter 6, 30 + 170 = 200 for 9 and 1 + 359 = 360 for 10. Selections 0 and 11
  // still get a list, with the single value 0 and other flags.
  const Row rows[] = {{6, 20, 10, 9, 33}, {9, 30, 1, 171, 33}, {10, 1, 1, 360, 33}, {0, 0, 1, 1, 17}, {11, 0, 1, 1, 17}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    // The list starts with an unrelated entry, so a size of 1 together with the values below
    // proves that it was replaced.
    std::vector<MrLimit<long>> list{MrLimit<long>(5, 5, 5, 33)};
    unsigned long verify = 0;
    ASSERT_TRUE(wip::numGetLimits(num, list, verify, r.index));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].first, r.first);
    EXPECT_EQ(list[0].inc, r.inc);
    EXPECT_EQ(list[0].count, r.count);
    EXPECT_EQ(list[0].flags, r.flags);
  }
}

} // namespace
