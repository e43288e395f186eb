// The limits as a sequence's initialisation sees them: declarations recorded in order, limit objects
// read back through their getters, display-mode words, owner and amplitude results, call context.
#include "config/System.h"
#include "limits/SeqLim.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// Turns each recorded declaration into the text of its call, so that a single vector comparison
// covers the number of calls, their order and their arguments.
std::vector<std::string> declarationTexts(const SeqLim& lim) {
  std::vector<std::string> out;
  for (const auto& d : lim.mrfw_declarations()) out.push_back(d.text());
  return out;
}

// The record keeps the arguments as they were passed, including the zeros that fill unused option
// places. Floating-point arguments keep a decimal point in the text (1.0, not 1), and the wide
// string of the last call comes out as plain characters.
TEST(SeqLimDeclarations, RecordedInCallOrderWithTheirArguments) {
  SeqLim lim;
  lim.setSequenceHintText("\n  Application: test\n");
  lim.setTE(0, 500, 60000, 10, 10000);
  lim.setTE(1, 500, 80000, 10, 15000);
  lim.setBaseResolution(64, 1024, 11, 128);
  lim.setFatSuppression(4, 1, 8, 16, 2, 0, 0);
  lim.setSliceThickness(1.0, 250.0, 0.5, 5.0);
  lim.setSlabThickness(5.0, 500.5);
  lim.setRequiredGradAmpl(1.0);
  lim.enableSliceShift();
  lim.setFlowCompensation(1, 1, 0, 0, 0, 0, 0, 0);
  lim.setPhysioModeAllowed(16, 2, 1, 1);
  lim.setSequenceOwner("OWNER");
  lim.setDefaultEVAProt(L"%ValdrinEvaDefProt%\\Breast\\Breast.evp");

  const std::vector<std::string> expected = {
      "setSequenceHintText(\"\n  Application: test\n\")",
      "setTE(0, 500, 60000, 10, 10000)",
      "setTE(1, 500, 80000, 10, 15000)",
      "setBaseResolution(64, 1024, 11, 128)",
      "setFatSuppression(4, 1, 8, 16, 2, 0, 0)",
      "setSliceThickness(1.0, 250.0, 0.5, 5.0)",
      "setSlabThickness(5.0, 500.5)",
      "setRequiredGradAmpl(1.0)",
      "enableSliceShift()",
      "setFlowCompensation(1, 1, 0, 0, 0, 0, 0, 0)",
      "setPhysioModeAllowed(16, 2, 1, 1)",
      "setSequenceOwner()", // owner bytes are never printed
      "setDefaultEVAProt(\"%ValdrinEvaDefProt%\\Breast\\Breast.evp\")",
  };
  EXPECT_EQ(declarationTexts(lim), expected);
}

TEST(SeqLimDeclarations, LimitObjectsReadBackThroughTheirGetters) {
  SeqLim lim;
  // Element 0 has its own maximum, 60000 against 80000 for the others, so a getter that returned
  // the wrong element would show. The last default is 10000 + 5000 * 11 = 65000.
  for (long i = 0; i < 12; ++i) lim.setTE(i, 500, i == 0 ? 60000 : 80000, 10, i == 0 ? 10000 : 10000 + 5000 * i);
  lim.setPELines(64, 1024, 8, 128);
  lim.setFlipAngle(1.0, 90.0, 1.0, 25.0);
  lim.setFatSuppression(4, 1, 8, 16, 2, 0, 0);
  lim.setRefScanMode(2, 4, 0, 0, 0, 0, 0, 0);
  lim.setFlowCompensation(0, 1, 4, 8, 16, 2, 0, 0);
  lim.setPhysioModeAllowed(14, 2, 1, 1);

  EXPECT_EQ(lim.getTE().size(), 12);
  EXPECT_EQ(lim.getTE()[11].getDef(), 65000);
  EXPECT_EQ(lim.getTE()[0].getMax(), 60000);
  EXPECT_EQ(lim.getTE()[3].getInc(), 10);
  EXPECT_EQ(lim.getPELines().getIncMode(), 8);
  EXPECT_EQ(lim.getPELines().getMax(), 1024);
  EXPECT_DOUBLE_EQ(lim.getFlipAngle().getDef(), 25.0);

  const auto& fat = lim.getFatSuppression();
  // Seven arguments leave five values: the two zeros are dropped and the order of the call is
  // kept. The default is the first value passed, 4, not the smallest.
  EXPECT_EQ(fat.getValues(), (std::vector<long>{4, 1, 8, 16, 2}));
  EXPECT_EQ(fat.getDef(), 4);
  EXPECT_TRUE(fat.isAllowed(16));
  EXPECT_FALSE(fat.isAllowed(32));
  EXPECT_FALSE(fat.isAllowed(0)); // zeros fill empty places
  // The mask is the union of the declared option bits, here 2 + 4 = 6.
  EXPECT_EQ(lim.getRefScanMode().getAllowedMask(), 6);
  EXPECT_EQ(lim.getFlowCompensation()[0].getDef(), 1);
  EXPECT_TRUE(lim.getFlowCompensation()[0].isAllowed(16));

  EXPECT_EQ(lim.getPhysioModes().getModes(), (std::vector<PhysioModeLimit::Mode>{{14, 2, 1, 1}}));
  EXPECT_TRUE(lim.getPhysioModes().isAllowed(4, 2, 1, 1));
  // Signal 4 with method 2 fits the declaration, but the second pair was declared as 1, 1, so 2, 2
  // there is refused.
  EXPECT_FALSE(lim.getPhysioModes().isAllowed(4, 2, 2, 2));
  EXPECT_EQ(lim.getNLS_STATUSCode(), 0x28140001u); // nothing failed
}

TEST(SeqLimDeclarations, OptionListKeepsAtMostEightValues) {
  SeqLim lim;
  // Eight non-zero values fill every place of the list, so none is dropped as an empty one.
  lim.setSequenceType(1, 2, 4, 8, 16, 32, 64, 128);
  EXPECT_EQ(lim.getSequenceType().size(), 8);
  EXPECT_EQ(lim.mrfw_declarations().back().args.size(), 8u);
}

TEST(SeqLimDeclarations, ArrayIndexOutsideTheBoundIsRecordedButNotStored) {
  SeqLim lim;
  lim.setTE(-1, 500, 1000, 10, 600);
  lim.setTE(100000, 500, 1000, 10, 600);
  // A refused index must not grow the array: storing index 100000 would otherwise create that many
  // elements. The declaration count below still goes up, because the record is kept apart from the
  // limit values.
  EXPECT_EQ(lim.getTE().size(), 0);
  EXPECT_EQ(lim.mrfw_declarations().size(), 2u);
  EXPECT_EQ(lim.getNLS_STATUSCode(), 0xEE210002u);
}

// Both word 0 and word 1 mean not shown, but they differ for a later setter: it turns 0 into 4 and
// leaves a 1 alone. That is why the display mode is set before the declaration in the second part.
TEST(ParControlWord, DeclaredShownAndHidden) {
  SeqLim lim;
  // Never declared: word 0, not shown.
  EXPECT_EQ(lim.getDixon().getDisplayMode(), 0);
  EXPECT_FALSE(lim.getDixon().isShown());
  // Declared by a setter: editable (bit value 4).
  lim.setDixon(1, 8, 2, 4);
  EXPECT_EQ(lim.getDixon().getDisplayMode(), 4);
  EXPECT_TRUE(lim.getDixon().isShown());
  // Display mode 1 hides it; a later declaration keeps the sequence's choice.
  lim.getWaterSuppression().setDisplayMode(1);
  lim.setWaterSuppression(4, 0, 0, 0);
  EXPECT_EQ(lim.getWaterSuppression().getDisplayMode(), 1);
  EXPECT_FALSE(lim.getWaterSuppression().isShown());
  // An undeclared limit given display mode 1 (the EPI factor) stays hidden.
  lim.getEPIFactor().setDisplayMode(1);
  EXPECT_FALSE(lim.getEPIFactor().isShown());
  lim.getDixon().setIsFixed(true);
  EXPECT_TRUE(lim.getDixon().isFixed());
}

TEST(SeqLimResults, OwnerAndAmplitudes) {
  SeqLim lim;
  // The longest owner accepted is 15 bytes; one byte more is refused with the same code as a null
  // pointer, so the code alone does not tell the two apart.
  EXPECT_EQ(lim.setSequenceOwner("123456789012345"), 0x28140001u); // 15 bytes
  EXPECT_EQ(lim.mrfw_sequenceOwner(), "123456789012345");
  EXPECT_EQ(lim.setSequenceOwner("1234567890123456"), 0xEE14000Du); // 16 bytes
  EXPECT_EQ(lim.setSequenceOwner(nullptr), 0xEE14000Du);
  EXPECT_EQ(lim.mrfw_sequenceOwner(), "123456789012345"); // a refused owner changes nothing

  EXPECT_EQ(lim.setTraRefAmpl(250.0), 0x28140001u);
  EXPECT_DOUBLE_EQ(lim.getTraRefAmpl(), 250.0);
  EXPECT_EQ(lim.setMaxTxAmpl(500.0), 0x28140001u);
  // NaN is in the list because it compares false with everything: a guard written as value <= 0
  // would let it through.
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(lim.setTraRefAmpl(bad), 0xEE14000Du) << bad;
    EXPECT_EQ(lim.setMaxTxAmpl(bad), 0xEE14000Du) << bad;
  }
  // The refused values in the loop have left the last accepted amplitude in place.
  EXPECT_DOUBLE_EQ(lim.getMaxTxAmpl(), 500.0);
}

// Each query tests one bit of the word, and the normal context is the absence of all four.
// Contexts can therefore overlap: 0x3 answers yes to both the binary search and the protocol
// update.
TEST(SeqLimContext, QueriesFollowTheContextWord) {
  struct Case {
    uint32_t word;
    bool normal, binarySearch, protUpdate, limitsUpdate, scanTime;
  };
  const Case cases[] = {
      {0x0, true, false, false, false, false}, {0x1, false, true, false, false, false},
      {0x2, false, false, true, false, false}, {0x4, false, false, false, true, false},
      {0x8, false, false, false, false, true}, {0x3, false, true, true, false, false},
  };
  SeqLim lim;
  for (const Case& c : cases) {
    // The same object takes every word in turn, so setting a context has to replace the previous
    // one. If bits were added up, 0x2 after 0x1 would still report the binary search.
    lim.mrfw_setContext(c.word);
    EXPECT_EQ(lim.isContextNormal(), c.normal) << c.word;
    EXPECT_EQ(lim.isContextPrepForBinarySearch(), c.binarySearch) << c.word;
    EXPECT_EQ(lim.isContextPrepForMrProtUpdate(), c.protUpdate) << c.word;
    EXPECT_EQ(lim.isContextPrepForLimitsUpdate(), c.limitsUpdate) << c.word;
    EXPECT_EQ(lim.isContextPrepForScanTimeCalculation(), c.scanTime) << c.word;
  }
}

TEST(SeqLimSystem, DebugMaskLinkedFileAndReadoutOversampling) {
  SeqLim lim;
  EXPECT_EQ(lim.getSeqDebugMode().getMask(), 0u);
  lim.mrfw_setDebugMask(0x80001);
  EXPECT_EQ(lim.getSeqDebugMode().getMask(), 0x80001u);
  lim.mrfw_setLinkedSeqFilename("kesp.so");
  EXPECT_STREQ(lim.getLinkedSeqFilename(), "kesp.so");
  EXPECT_DOUBLE_EQ(lim.getReadoutOSFactor(), 2.0);
  // The factor is changed after the limits object was built and already queried, so the getter has
  // to read the system setting on each call and must not keep a copy.
  mrfw::cfg::system().readoutOSFactor = 1.0;
  EXPECT_DOUBLE_EQ(lim.getReadoutOSFactor(), 1.0);
}

} // namespace
