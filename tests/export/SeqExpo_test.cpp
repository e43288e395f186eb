// The export record: results read back, bounded parameter arrays, RF blocks and the reset.
#include "export/SeqExpo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Covers one value of each storage kind: plain numbers, a string, indexed arrays, a bit mask and a
// growing list.
TEST(SeqExpo, ResultsReadBackAndResetClearsThem) {
  SeqExpo expo;
  expo.setMeasureTimeUsec(1.5e6);
  expo.setMeasuredPELines(128);
  expo.setFirstRefLine(-1);
  expo.setVEXAProgramFilename("%ValdrinVexaProgs%\\VexaProgram3D");
  expo.setVEXAProgramParam(25, 8);
  // Unsetting clears just the bits it is given: 0x11 without 0x1 leaves 0x10, as expected below.
  expo.setVEXAMode(0x11);
  expo.unsetVEXAMode(0x1);
  expo.setAsymmetricEcho(1, 0.25);
  expo.setMaxwellCoefficients(19, 2.5f);
  // Each call appends, so the list keeps both entries in call order.
  expo.addtoSequenceVariant("sp");
  expo.addtoSequenceVariant("mp");

  EXPECT_DOUBLE_EQ(expo.getMeasureTimeUsec(), 1.5e6);
  EXPECT_EQ(expo.getMeasuredPELines(), 128);
  EXPECT_EQ(expo.getFirstRefLine(), -1);
  EXPECT_STREQ(expo.getVEXAProgramFilename(), "%ValdrinVexaProgs%\\VexaProgram3D");
  EXPECT_EQ(expo.getVEXAProgramParam(25), 8);
  EXPECT_EQ(expo.getVEXAMode(), 0x10);
  EXPECT_DOUBLE_EQ(expo.getAsymmetricEcho(1), 0.25);
  EXPECT_FLOAT_EQ(expo.getMaxwellCoefficients(19), 2.5f);
  EXPECT_EQ(expo.getSequenceVariant(), (std::vector<std::string>{"sp", "mp"}));

  expo.mrfw_reset();
  EXPECT_DOUBLE_EQ(expo.getMeasureTimeUsec(), 0.0);
  EXPECT_EQ(expo.getVEXAProgramParam(25), 0);
  EXPECT_STREQ(expo.getVEXAProgramFilename(), "");
  EXPECT_TRUE(expo.getSequenceVariant().empty());
}

TEST(SeqExpo, IndexedValuesOutsideTheirArraysAreIgnored) {
  SeqExpo expo;
  // One below the first index, one past the last parameter index (63), and one far outside.
  // Setters must drop these, and getters must return 0 without reading the array.
  for (long i : {-1L, 64L, 1000L}) {
    expo.setVEXAProgramParam(i, 5);
    EXPECT_EQ(expo.getVEXAProgramParam(i), 0) << i;
    expo.setAsymmetricEcho(i, 0.5);
    EXPECT_DOUBLE_EQ(expo.getAsymmetricEcho(i), 0.0) << i;
  }
  expo.setMaxwellCoefficients(20, 1.0f);
  EXPECT_FLOAT_EQ(expo.getMaxwellCoefficients(20), 0.0f);
  // The last valid slot must still be 0; a setter that clamped 64 or 1000 to the end would have
  // left 5 here.
  EXPECT_EQ(expo.getVEXAProgramParam(63), 0);
}

TEST(SeqExpo, AtMostSixtyFourRFBlocks) {
  SeqExpo expo;
  // The nucleus is passed as a MeasNucleus here, and as a literal and a std::string below, so all
  // three forms must keep compiling.
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(expo.addRFBlockInfo(0.5, 1, MeasNucleus("1H"), 2.0, 1, 0, 0, 0)) << i;
  // The 65th block is refused through the return value, and the stored 64 stay as they were.
  EXPECT_FALSE(expo.addRFBlockInfo(0.5, 1, "1H", 2.0, 1, 0, 0, 0));
  ASSERT_EQ(expo.mrfw_rfBlocks().size(), 64u);
  EXPECT_EQ(expo.mrfw_rfBlocks()[0].nucleus, "1H");
  EXPECT_DOUBLE_EQ(expo.mrfw_rfBlocks()[63].energy_Ws, 2.0);
  EXPECT_TRUE(expo.resetAllRFBlockInfos());
  EXPECT_TRUE(expo.mrfw_rfBlocks().empty());
  // Emptying the list also frees its capacity, so adding works again after the refusal.
  EXPECT_TRUE(expo.addRFBlockInfo(1.0, 1, std::string("23Na"), 0.0, 1, 0, 0, 0));
}

TEST(SeqExpo, PhaseCorrectionAndEchoSpacingDisplay) {
  SeqExpo expo;
  EXPECT_TRUE(expo.isEchoSpacingDisplayed());
  expo.displayEchoSpacing(false);
  expo.setOnlinePhaseCorrectionAlgo(19);
  expo.setNoOfPhaseCorrPartitions(12);
  expo.setParSlopeLength(12);
  EXPECT_FALSE(expo.isEchoSpacingDisplayed());
  EXPECT_EQ(expo.getOnlinePhaseCorrectionAlgo(), 19);
  EXPECT_EQ(expo.getNoOfPhaseCorrPartitions(), 12);
  EXPECT_EQ(expo.getParSlopeLength(), 12);
  expo.mrfw_reset();
  // The reset restores the initial true, not a zeroed flag.
  EXPECT_TRUE(expo.isEchoSpacingDisplayed());
  EXPECT_EQ(expo.getOnlinePhaseCorrectionAlgo(), 0);
  EXPECT_EQ(expo.getNoOfPhaseCorrPartitions(), 0);
}

} // namespace
