// marlo's module-level objects and its protocol accessors: preparing scans, flip angles kept in
// the flip-angle array, and the body-coil test.
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "config/System.h"
#include "protocol/MrProt.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Reads the module-wide objects as they are, with no fixture to reset them. A test that ran
// earlier in the same process and left one of these values changed would make this one fail.
TEST(MarloModule, ObjectsExistWithTheirStartValues) {
  // Compares addresses, so the accessor has to hand out the module's own loop object and not a
  // copy.
  EXPECT_EQ(theSeqLoopIIR(), &mySeqLoop);
  EXPECT_STREQ(sSRF01.getIdent(), "SRFExcit");
  EXPECT_FALSE(bNeedOtherTETITR);
  EXPECT_EQ(lGSRFPolarity, 1);
  EXPECT_EQ(lKernelAcqLoopLength, 1);
  EXPECT_EQ(lBlankingTEThreshold, 400);
  EXPECT_EQ(lTEToBeBlanked, 400);
  EXPECT_EQ(lMaxSpoilNullDuration, 10000);
  EXPECT_TRUE(bEnableInlineImageFilter);
  EXPECT_TRUE(bDoPhaseCyclingAcrossAverages);
  EXPECT_DOUBLE_EQ(dMinRefocAngle_deg, 90.0);
  EXPECT_FALSE(bOverstrainRFPA);
  EXPECT_FALSE(bIgnoreMinRefocAngle);
  EXPECT_EQ(cSequenceHintText[0], '\0');
}

// One row: a field strength, a change laid over the protocol from spairProtocol(), and the two
// outputs expected from fGetPrepScans.
struct PrepScansCase {
  const char* name;
  double b0_T;
  std::function<void(MrProt&)> set;
  bool bPhaseCor;
  long lPreparing_us;
};

// Baseline in which SPAIR preparation applies: the row "1.5 T SPAIR" changes nothing and expects
// 200000 us. The rows after it alter one or a few settings, so a result of 0 points to the setting
// that switched the preparation off.
MrProt spairProtocol() {
  MrProt p;
  p.preparationPulses().fatSuppression(SEQ::FAT_SUPPRESSION_SPAIR);
  p.physiology().setPhysioMode(SEQ::SIGNAL_NONE, SEQ::METHOD_NONE);
  p.NavigatorParam().firstNavigatorMode(4);
  // TR is in microseconds. The rotating-strips row multiplies these 3000000 by 3 phases to get its
  // 9000000.
  p.tr()[0] = 3000000;
  return p;
}

TEST(MarloModule, PreparingScansFollowTheFirstRuleThatApplies) {
  const std::vector<PrepScansCase> cases = {
      {"move during scan wins over rotating strips", 1.5,
       [](MrProt& p) { p.MDS().mode(MDS_ONCO); p.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS); },
       false, 0},
      {"rotating strips: phases x TR", 1.5,
       [](MrProt& p) { p.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS); p.physiology().phases(3); },
       false, 9000000},
      {"3 T, 200 mm readout, magnitude", 3.0,
       [](MrProt& p) { p.sliceSeries().chronological(0).readoutFOV(200.0); }, false, 200000},
      {"3 T, 199 mm falls through to SPAIR", 3.0,
       [](MrProt& p) { p.sliceSeries().chronological(0).readoutFOV(199.0); }, true, 200000},
      {"3 T, 200 mm, phase image falls through", 3.0,
       [](MrProt& p) { p.sliceSeries().chronological(0).readoutFOV(200.0); p.reconstructionMode(2); }, true,
       200000},
      {"1.5 T SPAIR", 1.5, [](MrProt&) {}, true, 200000},
      {"fat saturation 1", 1.5, [](MrProt& p) { p.preparationPulses().fatSuppression(SEQ::FAT_SATURATION); },
       true, 200000},
      {"fat suppression off", 1.5,
       [](MrProt& p) { p.preparationPulses().fatSuppression(SEQ::FAT_SUPPRESSION_OFF); }, true, 0},
      {"navigator mode other than 4", 1.5, [](MrProt& p) { p.NavigatorParam().firstNavigatorMode(2); }, true, 0},
      {"triggered", 1.5, [](MrProt& p) { p.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING); },
       true, 0},
      {"user start", 1.5, [](MrProt& p) { p.setWaitForUserStart(true); }, true, 0},
      {"pre-sound", 1.5, [](MrProt& p) { p.setPreSoundEnabled(true); }, true, 0},
      {"slice-selective IR, long TR, 2 concatenations", 1.5,
       [](MrProt& p) {
         p.preparationPulses().inversion(SEQ::SLICE_SELECTIVE);
         // Just above the 7 s limit. The inversion rows show that long TR and more than one
         // concatenation are needed together: dropping either brings back 200000.
         p.tr()[0] = 7000010;
         p.concatenations(2);
       },
       true, 0},
      {"slice-selective IR, TR exactly 7 s", 1.5,
       [](MrProt& p) {
         p.preparationPulses().inversion(SEQ::SLICE_SELECTIVE);
         // The limit itself still counts as short, so the comparison has to be strict.
         p.tr()[0] = 7000000;
         p.concatenations(2);
       },
       true, 200000},
      {"slice-selective IR, long TR, one concatenation", 1.5,
       [](MrProt& p) {
         p.preparationPulses().inversion(SEQ::SLICE_SELECTIVE);
         p.tr()[0] = 8000000;
       },
       true, 200000},
  };
  for (const auto& c : cases) {
    mrfw::cfg::system().b0_T = c.b0_T;
    MrProt prot = spairProtocol();
    c.set(prot);
    // Both outputs start at values the row doesn't expect, the flag inverted and the time at -1,
    // so a function that leaves one unwritten fails.
    bool bPhaseCor = !c.bPhaseCor;
    long lPreparing = -1;
    fGetPrepScans(bPhaseCor, lPreparing, &prot);
    EXPECT_EQ(bPhaseCor, c.bPhaseCor) << c.name;
    EXPECT_EQ(lPreparing, c.lPreparing_us) << c.name;
  }
}

// While moving during scan, the array holds the difference from a base angle, not the angle. At 3
// T, 160 is stored as 160 - 150 = 10 and an inversion of 380 as 380 - 360 = 20. At 1.5 T the bases
// are 90 and 240, so 200 is stored as -40. In the other mode the setter ignores its input and
// returns a fixed angle.
TEST(MarloModule, FlipAnglesLiveInTheArrayOnlyWhileMovingDuringScan) {
  struct Case {
    double b0_T;
    bool bCorsa;
    bool bOnco;
    double dExcitIn, dExcitOut, dStoredExcit;
    double dIRIn, dIROut, dStoredIR;
  };
  const std::vector<Case> cases = {
      {3.0, false, true, 160.0, 160.0, 10.0, 380.0, 380.0, 20.0},
      {1.5, false, true, 100.0, 100.0, 10.0, 200.0, 200.0, -40.0},
      {1.5, false, false, 120.0, 90.0, 7.0, 200.0, 240.0, 7.0},
      {3.0, false, false, 120.0, 90.0, 7.0, 200.0, 360.0, 7.0},
      {3.0, true, false, 120.0, 90.0, 7.0, 200.0, 240.0, 7.0},
  };
  for (const auto& c : cases) {
    // The system settings are shared by all tests, so each row writes both the field strength and
    // the Corsa flag.
    mrfw::cfg::system().b0_T = c.b0_T;
    mrfw::cfg::system().corsa = c.bCorsa;
    MrProt prot;
    // A marker value: the rows without move during scan expect to find 7.0 again, which proves
    // that the setters left the array alone.
    prot.flipAngleArray()[1] = 7.0;
    prot.flipAngleArray()[2] = 7.0;
    if (c.bOnco) prot.MDS().mode(MDS_ONCO);
    const std::string name = std::to_string(c.b0_T) + (c.bOnco ? " onco" : " off") + (c.bCorsa ? " corsa" : "");
    EXPECT_DOUBLE_EQ(fSetExcitFlipAngle_deg(&prot, c.dExcitIn), c.dExcitOut) << name;
    // The getter runs after the setter, so it has to rebuild the full angle from the stored
    // difference, or return the fixed angle when nothing was stored.
    EXPECT_DOUBLE_EQ(fGetExcitFlipAngle_deg(&prot), c.dExcitOut) << name;
    EXPECT_DOUBLE_EQ(prot.flipAngleArray()[1], c.dStoredExcit) << name;
    EXPECT_DOUBLE_EQ(fSetIRFlipAngle_deg(&prot, c.dIRIn), c.dIROut) << name;
    EXPECT_DOUBLE_EQ(fGetIRFlipAngle_deg(&prot), c.dIROut) << name;
    EXPECT_DOUBLE_EQ(prot.flipAngleArray()[2], c.dStoredIR) << name;
  }
}

// Two conditions have to hold together: exactly one entry is selected, and its name is "Body" in
// that spelling. The position of the entry doesn't matter, as the row with entry 5 shows.
TEST(MarloModule, BodyCoilOnlyWhenItIsTheOneSelectedEntry) {
  struct Case {
    const char* name;
    std::vector<std::pair<long, const char*>> selected; // entry, coil name
    bool bBody;
  };
  const std::vector<Case> cases = {
      {"body alone in entry 0", {{0, "Body"}}, true},
      {"body alone in entry 5", {{5, "Body"}}, true},
      {"body and a head coil", {{0, "Body"}, {3, "HeadMatrix"}}, false},
      {"a head coil alone", {{4, "HeadMatrix"}}, false},
      {"name compared exactly", {{0, "body"}}, false},
      {"nothing selected", {}, false},
  };
  for (const auto& c : cases) {
    MrProt prot;
    // Clears the selection in every entry first, so that the row alone decides what is selected.
    // Entry 0 gets another coil's name, which a row selecting entry 0 overwrites below.
    for (long i = 0; i < MrCoilSelect::size(); ++i) {
      prot.coilInfo()[i].selected(false);
      prot.coilInfo()[i].CoilElementID(i == 0 ? "Spine" : "");
    }
    for (const auto& [entry, coil] : c.selected) {
      prot.coilInfo()[entry].selected(true);
      prot.coilInfo()[entry].CoilElementID(coil);
    }
    EXPECT_EQ(fBodyCoilRXselected(&prot), c.bBody) << c.name;
  }
}

} // namespace
