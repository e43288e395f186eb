// marlo's conversion of stored protocols: the loop converts first (its failure ends the
// conversion), then the variant marker of the WIP block picks the fields that move.
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"

#include "loops/SeqLoopBH.h"
#include "protocol/MrProt.h"
#include "trace/mrfw/TraceCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs fSEQConvProt on an old and a new protocol and compares the returned status with what is
// left in the new one. Each table row fills the old protocol through its callable, while the
// marker goes into the new protocol, so the case is picked from one and the values come from the
// other. A second test makes the loop's conversion fail and compares the whole new protocol with a
// copy taken before the call.
struct Row {
  const char* name;
  long marker;
  std::function<void(MrProt&)> old;
  SEQ::PartialFourierFactor pff;
  bool reduceMotion;
  SEQ::FatSuppression fat;
};

TEST(ConvProt, VariantMarkersAndOldVersions) {
  const Row rows[] = {
      {"Marker1Converts", 1,
       [](MrProt& o) {
         // Slots 15 and 2 carry partial Fourier and motion, slot 14 the fat code. Rows that leave
         // 15 and 2 unset expect PF_OFF and false.
         o.wipMemBlock().alFree(15, 2);
         o.wipMemBlock().alFree(2, 1);
         o.wipMemBlock().alFree(14, 4);
       },
       SEQ::PF_AUTO, true, SEQ::FAT_SUPPRESSION_SPAIR},
      {"Marker1FatSat", 1, [](MrProt& o) { o.wipMemBlock().alFree(14, 2); }, SEQ::PF_OFF, false, SEQ::FAT_SATURATION},
      {"Marker1FatOff", 1, [](MrProt& o) { o.wipMemBlock().alFree(14, 1); }, SEQ::PF_OFF, false,
       SEQ::FAT_SUPPRESSION_OFF},
      // Another fat code leaves the mode as it is; partial Fourier and motion still convert.
      {"Marker1OtherFatCode", 1, [](MrProt& o) { o.wipMemBlock().alFree(14, 3); }, SEQ::PF_OFF, false,
       SEQ::WATER_EXCITATION},
      {"Marker2Spair", 2, [](MrProt& o) { o.wipMemBlock().alFree(5, 2); }, SEQ::PF_7_8, true,
       SEQ::FAT_SUPPRESSION_SPAIR},
      {"Marker2Other", 2, [](MrProt& o) { o.wipMemBlock().alFree(5, 1); }, SEQ::PF_7_8, true, SEQ::WATER_EXCITATION},
      {"OldVersionFactorOff", 0,
       [](MrProt& o) {
         o.setConvFromVersion(21500000);
         o.kSpace().phasePartialFourierFactor(SEQ::PF_OFF);
       },
       SEQ::PF_7_8, false, SEQ::WATER_EXCITATION},
      {"OldVersionFactor7_8", 0,
       [](MrProt& o) {
         o.setConvFromVersion(21500000);
         o.kSpace().phasePartialFourierFactor(SEQ::PF_7_8);
       },
       SEQ::PF_AUTO, false, SEQ::WATER_EXCITATION},
      {"CurrentVersion", 0,
       [](MrProt& o) {
         // The old factor is the same as in the row above, but from this version on nothing is
         // rewritten: PF_7_8 and true are the starting values.
         o.setConvFromVersion(21510000);
         o.kSpace().phasePartialFourierFactor(SEQ::PF_7_8);
       },
       SEQ::PF_7_8, true, SEQ::WATER_EXCITATION},
  };
  for (const Row& r : rows) {
    MrProt oldProt;
    r.old(oldProt);
    // The new protocol starts as the loop's conversion leaves it.
    MrProt newProt;
    newProt.wipMemBlock().alFree(63, r.marker);
    newProt.kSpace().phasePartialFourierFactor(SEQ::PF_7_8);
    newProt.reduceMotionSens(true);
    // No conversion in the table yields WATER_EXCITATION, so finding it afterwards means the fat
    // mode was not touched.
    newProt.preparationPulses().fatSuppression(SEQ::WATER_EXCITATION);
    EXPECT_EQ(fSEQConvProt(oldProt, newProt), NLS_STATUS(0x28140001)) << r.name;
    EXPECT_EQ(newProt.kSpace().phasePartialFourierFactor(), r.pff) << r.name;
    EXPECT_EQ(newProt.reduceMotionSens(), r.reduceMotion) << r.name;
    EXPECT_EQ(newProt.preparationPulses().fatSuppression(), r.fat) << r.name;
  }
}

TEST(ConvProt, LoopFailureEndsTheConversion) {
  SeqLoopBH::mrfw_failConvProt(true);
  MrProt oldProt, newProt;
  // Fat code 4 with marker 1 would give SPAIR, so a conversion that carried on after the loop's
  // failure would show in the comparison.
  oldProt.wipMemBlock().alFree(14, 4);
  newProt.wipMemBlock().alFree(63, 1);
  const MrProt before = newProt;
  mrfw::trace::Capture capture;
  EXPECT_EQ(fSEQConvProt(oldProt, newProt), NLS_STATUS(0xEE14000D));
  EXPECT_EQ(newProt, before);
  EXPECT_THAT(capture.console(), testing::HasSubstr("fSEQConvProt: SLFB::convProt failed"));
}

} // namespace
