// ulmrik's host build: the field-of-view rule of its limits, the bandwidth limits by field, the
// physiology modes the debug switch offers, the conversion of older protocols and the card object.
#include "UlmrikSession.h"

#include "config/System.h"
#include "os/Registry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The declaration of a setter as the limits recorded it ("setReadoutFOV(85, 500, 1, 300)").
std::string declaration(const SeqLim& lim, const std::string& setter) {
  std::string found;
  // The loop does not stop at a match, so the last declaration of a setter wins. A setter that was
  // never recorded gives an empty string, which fails the comparison in the tests below.
  for (const auto& d : lim.mrfw_declarations())
    if (d.name == setter) found = d.text();
  return found;
}

TEST(UlmrikInit, FieldOfViewRule) {
  struct Row {
    double fovMax;
    const char* readout;
  };
  // The arguments are minimum, maximum, increment and default. With a maximum of 500.5 the minimum
  // moves from 85 to 85.5, so the range stays a whole number of 1 mm steps (415). A maximum of 250
  // pulls the default of 300 down to 250, and one of 80, below the usual minimum, collapses all
  // three values to 80.
  for (const Row& r : {Row{500.0, "setReadoutFOV(85.0, 500.0, 1.0, 300.0)"},
                       Row{500.5, "setReadoutFOV(85.5, 500.5, 1.0, 300.0)"},
                       Row{250.0, "setReadoutFOV(85.0, 250.0, 1.0, 250.0)"}, Row{80.0, "setReadoutFOV(80.0, 80.0, 1.0, 80.0)"}}) {
    mrfw::resetForTest();
    mrfw::cfg::system().fovMax_mm = r.fovMax;
    UlmrikSession s;
    EXPECT_EQ(declaration(s.lim, "setReadoutFOV"), r.readout) << r.fovMax;
    // Characters 3 to 9 of the expected text are "Readout", so the swap gives "setPhaseFOV(" with
    // the same numbers: both directions must follow one rule.
    EXPECT_EQ(declaration(s.lim, "setPhaseFOV"), std::string(r.readout).replace(3, 7, "Phase")) << r.fovMax;
  }
}

TEST(UlmrikInit, BandwidthLimitsByField) {
  struct Row {
    double b0;
    const char* limits;
  };
  for (const Row& r : {Row{0.4, "setBandWidthPerPixel(0, 16.0, 130.0, 1.0, 78.0)"},
                       Row{0.5, "setBandWidthPerPixel(0, 65.0, 1560.0, 1.0, 78.0)"}}) {
    mrfw::resetForTest();
    // The field has to be set before the session is constructed, because the declarations are read
    // right afterwards with no further call.
    mrfw::cfg::system().b0_T = r.b0;
    UlmrikSession s;
    EXPECT_EQ(declaration(s.lim, "setBandWidthPerPixel"), r.limits) << r.b0;
  }
}

// The gated mode (respiration gating) is offered only with the debug mask exactly 16.
TEST(UlmrikInit, PhysiologyModesFollowTheDebugSwitch) {
  struct Row {
    long mask; // -1: no key
    bool gating;
  };
  // Mask 17 contains bit 16 as well, so this row fails if the switch is ever tested as a bit
  // instead of by equality.
  for (const Row& r : {Row{16, true}, Row{17, false}, Row{0, false}, Row{-1, false}}) {
    mrfw::resetForTest();
    if (r.mask >= 0)
      mrfw::reg::setDword("SOFTWARE\\Valdrin\\Orrelin4\\Config\\Modality\\Sequence\\DEBUG_SEQ_CARDIAC", "V1",
                          static_cast<uint32_t>(r.mask));
    UlmrikSession s;
    EXPECT_EQ(s.u->isDebugSeqCardiac(), r.gating) << r.mask;
    // Counting, rather than stopping at the first hit, also catches the mode being declared twice.
    long gated = 0;
    for (const auto& d : s.lim.mrfw_declarations())
      if (d.text() == "setPhysioModeAllowed(16, 4, 1, 1)") ++gated;
    EXPECT_EQ(gated, r.gating ? 1 : 0) << r.mask;
  }
}

TEST(UlmrikConvProt, InflowModeAndStoredRamp) {
  struct Row {
    long version, wip6, inflow;
    NLS_STATUS code;
    long ramp; // -1: unchanged
    bool wipCleared;
  };
  // With slot 6 empty the inflow mode sets the ramp: 1 gives 40, 2 gives 60, 4 gives 100, and 3 is
  // an error that leaves the ramp alone. A stored 50 takes precedence over mode 2, but only from
  // version 21510009; in 21410000 it stays put and the ramp is not touched. Version 21510010 is
  // not converted.
  for (const Row& r : {Row{21510009, 0, 1, 0x28140001u, 40, false}, Row{21510009, 0, 2, 0x28140001u, 60, false},
                       Row{21410000, 0, 4, 0x28140001u, 100, false}, Row{21510009, 0, 3, 0xee14000du, -1, false},
                       Row{21510009, 50, 2, 0x28140001u, 50, true}, Row{21510009, 55, 2, 0x28140001u, 60, true},
                       Row{21410000, 50, 4, 0x28140001u, -1, false},
                       Row{21510010, 0, 2, 0x28140001u, -1, false}}) {
    mrfw::resetForTest();
    UlmrikSession s;
    MrProt oldProt = s.prot;
    oldProt.setConvFromVersion(r.version);
    oldProt.wipMemBlock().alFree()[6] = r.wip6;
    oldProt.wipMemBlock().alFree()[2] = 7;
    oldProt.angio().inflowMode(r.inflow);
    MrProt newProt = oldProt;
    // No converting row expects 70, so an untouched ramp cannot be mistaken for a converted one.
    newProt.angio().TONERamp(70);
    EXPECT_EQ(quietly([&] { return s.seq->convProt(oldProt, newProt).getCode(); }), r.code) << r.version << " " << r.wip6;
    EXPECT_EQ(newProt.angio().TONERamp(), r.ramp < 0 ? 70 : r.ramp) << r.version << " " << r.wip6;
    EXPECT_EQ(newProt.wipMemBlock().alFree()[6], r.wipCleared ? 0 : r.wip6);
    EXPECT_EQ(newProt.wipMemBlock().alFree()[2], r.wipCleared ? 0 : 7);
  }
}

TEST(UlmrikInit, CreateUITwiceKeepsOneCardObject) {
  mrfw::resetForTest();
  UlmrikSession s;
  ASSERT_NE(s.u->getUI(), nullptr);
  EXPECT_EQ(s.u->createUI(&s.lim), 0x28140001u);
  EXPECT_EQ(s.u->createUI(&s.lim), 0x28140001u);
  EXPECT_NE(s.u->getUI(), nullptr);
}

} // namespace
