// drumel's initialisation read back from the limits: the declaration rows, the limits that depend
// on the scanner (site, field of view, field strength, gradient system) and the block list.
#include "support/EntryPointSession.h"

#include "RuDaviduz/MrImaging/seq/a_drumel/a_drumel.h"
#include "config/System.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// The session records each declaration as text under the name of its call, and the rows compare
// name and arguments literally.
TEST(DrumelInit, DeclaresTheFlowSequenceLimits) {
  EntryPointSession s;
  EXPECT_EQ(s.initStatus, 0x28140001u);
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"setMyOrigFilename", "setMyOrigFilename(\"RuDaviduz\\MrImaging\\seq\\a_drumel/a_drumel\")"},
      {"setRequiredGradSlewRate", "setRequiredGradSlewRate(10.0)"},
      {"setSequenceCard", "setSequenceCard(2)"},
      {"setAsymmetricEchoMode", "setAsymmetricEchoMode(2, 1, 0)"},
      {"setBandWidthPerPixel", "setBandWidthPerPixel(0, 19.0, 1560.0, 1.0, 260.0)"},
      {"setConcatenations", "setConcatenations(1, 1, 1, 1)"},
      {"setContrasts", "setContrasts(1, 1, 1, 1)"},
      {"setSegments", "setSegments(1, 7, 1, 1)"},
      {"setPartition", "setPartition(8, 256, 2, 32)"},
      {"set3DPartThickness", "set3DPartThickness(0.1, 5.0, 0.01, 5.0)"},
      {"setTR", "setTR(0, 100, 5000000, 50, 166000)"},
      {"setFlowDir", "setFlowDir(4, 1, 2, 0, 0)"},
      {"setDimension", "setDimension(2, 0, 0)"},
      {"setReadoutFOV", "setReadoutFOV(14.0, 500.0, 1.0, 300.0)"},
      {"setPhaseFOV", "setPhaseFOV(14.0, 500.0, 1.0, 300.0)"},
      {"setRSats", "setRSats(0, 8, 1, 0)"},
      {"setTSats", "setTSats(0, 0, 1, 0)"},
      {"setMTC", "setMTC(1, 0)"},
      {"setFatSuppression", "setFatSuppression(4, 0, 0, 0, 0, 0, 0)"},
      {"setGradients", "setGradients(1, 2, 4, 17, 18, 20)"},
      {"setPhasePartialFourierFactor", "setPhasePartialFourierFactor(16, 0, 0, 0, 0, 0)"},
      {"setPCAngioFlowMode", "setPCAngioFlowMode(2, 1, 4)"},
      {"setNoOfVelocities", "setNoOfVelocities(1, 5, 1, 1)"},
      {"setVelocity", "setVelocity(2.0, 999.0, 1.0, 90.0)"},
      {"setRetroGatedImages", "setRetroGatedImages(3, 128, 1, 20)"},
      {"setRepetitions", "setRepetitions(0, 0, 1, 0)"},
  };
  // The expected list has one element, so a limit declared twice fails here even if one of the
  // texts matches.
  for (const auto& [name, text] : rows) EXPECT_EQ(s.declared(name), Texts{text}) << name;
  EXPECT_EQ(s.lim.getPhysioModes().getModes(), (std::vector<PhysioModeLimit::Mode>{{14, 8, 1, 1}}));
  EXPECT_EQ(s.lim.getDimension().getDisplayMode(), 1);
  // The limits have different types; pointers to their common base let one loop check the display
  // mode of them all.
  for (const ParControl* p : std::vector<const ParControl*>{
           &s.lim.getEPIFactor(), &s.lim.getTD(), &s.lim.getInversion(), &s.lim.getDarkBlood(), &s.lim.getTagging(),
           &s.lim.getMTC(), &s.lim.getFatSuppression(), &s.lim.getWaterSuppression(),
           &s.lim.getCompensateT2Decay(), &s.lim.getPhaseStabilisation()})
    EXPECT_EQ(p->getDisplayMode(), 1);
  // The hint text: a line end, then six lines of 90 characters (the sixth 91), each with its end.
  const std::string hint = s.lim.getSequenceHintText();
  // That is 1 + 455 + 92 = 548 characters.
  ASSERT_EQ(hint.size(), 1u + 5u * 91u + 92u);
  EXPECT_EQ(hint.substr(1, 52), "    Application: Flexible sequence for fast imaging;");
  // Position 456 is where the sixth line begins. Only its label is compared, not what follows it.
  EXPECT_EQ(hint.substr(1 + 5 * 91, 17), "      CreatedOn: ");
}

// The maximum is the site's value, but 60000 on an easy site that allows 100000. The default is
// 10000 unless the maximum is smaller: with 8000 both become 8000, while 10000 is the boundary
// where nothing is lowered.
TEST(DrumelInit, EchoTimeLimitsFollowTheSite) {
  struct Case {
    bool easy;
    long teMax;
    const char* expected;
  };
  for (const Case& c : {Case{true, 100000, "setTE(0, 500, 60000, 10, 10000)"},
                        Case{false, 100000, "setTE(0, 500, 100000, 10, 10000)"},
                        Case{false, 8000, "setTE(0, 500, 8000, 10, 8000)"},
                        Case{false, 10000, "setTE(0, 500, 10000, 10, 10000)"}}) {
    // The scanner settings must be in place before the session is constructed, because
    // construction already runs the initialisation that reads them.
    mrfw::cfg::system().easySite = c.easy;
    mrfw::cfg::system().site.teMax_us = c.teMax;
    EntryPointSession s;
    EXPECT_EQ(s.declared("setTE"), Texts{c.expected}) << c.easy << " " << c.teMax;
  }
}

// The limits are checked first directly from the function, then once through the initialisation.
TEST(DrumelInit, FieldOfViewFollowsTheGradientCoil) {
  struct Case {
    double coil, min, max, def;
  };
  // The maximum is the coil's size and the default 300, capped at the maximum. The minimum lies
  // near 14 but a whole number of millimetres below the maximum: 300.5 gives 14.5 (286 steps) and
  // 20.75 gives 13.75 (7 steps). A coil of 10 is smaller than that, so all three values become 10.
  for (const Case& c : {Case{500.0, 14.0, 500.0, 300.0}, Case{250.0, 14.0, 250.0, 250.0},
                        Case{300.5, 14.5, 300.5, 300.0}, Case{13.75, 13.75, 13.75, 13.75},
                        Case{10.0, 10.0, 10.0, 10.0}, Case{20.75, 13.75, 20.75, 20.75}}) {
    const DrumelFoVLimits f = drumelFoVLimits(64, c.coil);
    EXPECT_DOUBLE_EQ(f.dMin, c.min) << c.coil;
    EXPECT_DOUBLE_EQ(f.dMax, c.max) << c.coil;
    EXPECT_DOUBLE_EQ(f.dDefault, c.def) << c.coil;
  }
  // Same coil as the second row above, so the declared text must show its 14, 250 and 250.
  mrfw::cfg::system().fovMax_mm = 250.0;
  EntryPointSession s;
  EXPECT_EQ(s.declared("setReadoutFOV"), Texts{"setReadoutFOV(14.0, 250.0, 1.0, 250.0)"});
}

// Each restriction is tried just below its threshold and exactly on it, and the value on the
// threshold is not restricted. A restriction shows up as a second declaration after the general
// one, so the order in the list matters.
TEST(DrumelInit, LowFieldAndWeakGradientsRestrictTheLimits) {
  mrfw::cfg::system().b0_T = 0.45;
  EntryPointSession low;
  EXPECT_EQ(low.declared("setBandWidthPerPixel"),
            (Texts{"setBandWidthPerPixel(0, 19.0, 1560.0, 1.0, 260.0)", "setBandWidthPerPixel(0, 16.0, 130.0, 1.0, 130.0)"}));
  // Only the number of declarations is checked here, not their arguments.
  EXPECT_EQ(low.declared("setPELines").size(), 2u);
  mrfw::cfg::system().b0_T = 0.5;
  EntryPointSession half;
  EXPECT_EQ(half.declared("setBandWidthPerPixel").size(), 1u);

  // The field stays at 0.5 from the step before, so only the gradient amplitude can cause the
  // difference that follows.
  mrfw::cfg::system().grad.maxAmplNominal = 14.9;
  EntryPointSession weak;
  EXPECT_EQ(weak.declared("setGradients"), (Texts{"setGradients(1, 2, 4, 17, 18, 20)", "setGradients(1, 0, 0, 0, 0, 0)"}));
  EXPECT_EQ(weak.lim.getGradients().getDisplayMode(), 1);
  mrfw::cfg::system().grad.maxAmplNominal = 15.0;
  EntryPointSession strong;
  EXPECT_EQ(strong.declared("setGradients").size(), 1u);
}

// Five single blocks and eight regional ones make 13. The list is global and outlives a session,
// so the second initialisation shows that entries do not pile up to 26.
TEST(DrumelInit, SaturationBlocksAreListedAndTheKernelIsNot) {
  EntryPointSession s;
  // Fat and water saturation, MT, spoiler, travelling saturation and the eight regional ones.
  EXPECT_EQ(mySBBList.getNoOfSBBs(), 13);
  EntryPointSession again;
  EXPECT_EQ(mySBBList.getNoOfSBBs(), 13);
}

} // namespace
