// quendo's object and initialisation: a fresh object, the limits that depend on the scanner
// (field strength, gradient system, largest field of view) in a table of cases, and the rows of
// the limits table that carry the sequence's choices.
#include "MekanoSession.h"

#include "config/System.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

namespace {

// Returns the matching declarations in the order they were recorded. An empty result means that
// the setter was not called, which is how the absence checks work.
std::vector<std::string> withName(const SeqLim& lim, const std::string& name) {
  std::vector<std::string> texts;
  for (const auto& d : lim.mrfw_declarations())
    if (d.name == name) texts.push_back(d.text());
  return texts;
}

// Reads the first declaration of that name and ignores later ones. An unknown name gives an empty
// vector, so callers check the size before indexing.
std::vector<double> numbersOf(const SeqLim& lim, const std::string& name) {
  std::vector<double> v;
  for (const auto& d : lim.mrfw_declarations()) {
    if (d.name != name) continue;
    for (const auto& a : d.args) {
      // An argument holds one type at a time, so at most one of the two tests adds a number.
      // Arguments of other types are skipped, and positions in the result then no longer match
      // positions in the call.
      if (const long* l = std::get_if<long>(&a)) v.push_back(static_cast<double>(*l));
      if (const double* x = std::get_if<double>(&a)) v.push_back(*x);
    }
    break;
  }
  return v;
}

TEST(MekanoObject, FreshObjectRunsTheAngiographyType) {
  // The session has already run the initialisation, so these are the values after it and not just
  // those of the constructor.
  MekanoSession s;
  ASSERT_NE(s.m, nullptr);
  EXPECT_EQ(s.m->getSequenceType(), 0);
  EXPECT_EQ(s.m->getMaxKyKzImages(), 0);
  EXPECT_EQ(s.m->getscanWindowNeeded_us(), 0);
  EXPECT_EQ(s.initStatus, 0x28140002u);
  // Kernel and loop both report -1.0 at the start, a value no elapsed time can have, whereas the
  // lead time starts at a plain 0.
  EXPECT_EQ(s.m->getpKernel()->getdLastTimeToCenterPlayedOutSec(), -1.0);
  EXPECT_FALSE(s.m->getpKernel()->getbLeadTime());
  EXPECT_EQ(s.m->getpKernel()->getdLeadTimeMSec(), 0.0);
  const SeqLoopAdvMRA& loop = *s.m->getpRunLoop();
  EXPECT_TRUE(loop.getFullMatrixAfterDelay());
  EXPECT_FALSE(loop.getReverseOrder());
  EXPECT_FALSE(loop.getAllMeasurementsPartial());
  EXPECT_FALSE(loop.isMekanoActive());
  EXPECT_EQ(loop.getn3dEMiddle(), 0);
  EXPECT_EQ(loop.getdLastTimeToCenterPlayedOutSec(), -1.0);
}

struct ScannerCase {
  const char* name;
  double b0_T, gradNominal, fovMax_mm;
  // Full texts with arguments are compared here, while the absent list holds bare setter names, so
  // that a call with any arguments counts as a failure.
  std::vector<std::string> expected; // declaration texts that must appear
  std::vector<std::string> absent;   // setters that must not be called
  double fovMin, fovMaxExpected, fovDef;
};

class MekanoScanner : public testing::TestWithParam<ScannerCase> {};

TEST_P(MekanoScanner, LimitsFollowTheScanner) {
  const ScannerCase& c = GetParam();
  // The scanner has to be described before the session is built, because the limits are worked out
  // during its initialisation. Changing it afterwards would leave the declarations as they were.
  mrfw::cfg::system().b0_T = c.b0_T;
  mrfw::cfg::system().grad.maxAmplNominal = c.gradNominal;
  mrfw::cfg::system().fovMax_mm = c.fovMax_mm;
  MekanoSession s;
  ASSERT_EQ(s.initStatus, 0x28140002u);
  std::vector<std::string> all;
  for (const auto& d : s.lim.mrfw_declarations()) all.push_back(d.text());
  for (const auto& e : c.expected) EXPECT_THAT(all, testing::Contains(e));
  for (const auto& a : c.absent) EXPECT_THAT(withName(s.lim, a), testing::IsEmpty()) << a;
  // Both directions must carry the same four numbers: minimum, maximum, step and default. The size
  // is asserted first because the lines below index the vector.
  for (const char* fov : {"setReadoutFOV", "setPhaseFOV"}) {
    const auto v = numbersOf(s.lim, fov);
    ASSERT_EQ(v.size(), 4u) << fov;
    EXPECT_NEAR(v[0], c.fovMin, 1e-3) << fov;
    EXPECT_NEAR(v[1], c.fovMaxExpected, 1e-3) << fov;
    EXPECT_EQ(v[2], 1.0) << fov;
    EXPECT_NEAR(v[3], c.fovDef, 1e-3) << fov;
  }
}

// Value 4 leads both lists. Below 0.5 T it is the one choice left, and the remaining places are
// filled with 0.
const std::string kFat = "setFatSuppression(4, 1, 16, 0, 0, 0, 0)";
const std::string kFatLow = "setFatSuppression(4, 0, 0, 0, 0, 0, 0)";
const std::string kSixModes = "setGradients(1, 2, 4, 17, 18, 20)";

// With a maximum of 500.3 the minimum moves from 50 to 50.3, so that the range is 450 whole steps
// of 1 mm. A maximum of 250 pulls the default down from 300 to 250 and leaves the minimum at 50. A
// maximum of 40 is below the usual minimum, so minimum, maximum and default all become 40. Low
// field halves the largest resolution and line count to 512 and cuts the bandwidth limit to 520.
INSTANTIATE_TEST_SUITE_P(
    Cases, MekanoScanner,
    testing::Values(
        ScannerCase{"Default", 1.494, 40.0, 500.0,
                    {"setBaseResolution(64, 1024, 11, 128)", "setBandWidthPerPixel(0, 130.0, 5000.0, 10.0, 490.0)",
                     "setPELines(64, 1024, 8, 128)", kSixModes, kFat},
                    {"setMeasPause"}, 50.0, 500.0, 300.0},
        // 0.5 T is not below 0.5 T.
        ScannerCase{"HalfTesla", 0.5, 40.0, 500.0,
                    {"setBaseResolution(64, 1024, 11, 128)", "setBandWidthPerPixel(0, 130.0, 5000.0, 10.0, 490.0)", kFat},
                    {"setMeasPause"}, 50.0, 500.0, 300.0},
        ScannerCase{"LowField", 0.35, 40.0, 500.0,
                    {"setBaseResolution(64, 512, 11, 128)", "setBandWidthPerPixel(0, 130.0, 520.0, 10.0, 260.0)",
                     "setPELines(64, 512, 8, 128)", kFatLow},
                    {"setMeasPause"}, 50.0, 500.0, 300.0},
        // 2.5 T sets no measurement pause, 3 T does.
        ScannerCase{"TwoAndAHalfTesla", 2.5, 40.0, 500.0, {kFat}, {"setMeasPause"}, 50.0, 500.0, 300.0},
        ScannerCase{"ThreeTesla", 2.89, 40.0, 500.0, {"setMeasPause(0, 180000000, 1000000, 0)"}, {}, 50.0, 500.0, 300.0},
        // A nominal maximum of exactly 15 mT/m gets the six modes, below it two.
        ScannerCase{"Gradient15", 1.494, 15.0, 500.0, {kSixModes}, {}, 50.0, 500.0, 300.0},
        ScannerCase{"Gradient14", 1.494, 14.9, 500.0, {"setGradients(1, 17, 0, 0, 0, 0)"}, {}, 50.0, 500.0, 300.0},
        // The field-of-view range is a whole number of millimetres below the maximum.
        ScannerCase{"FieldOfView500_3", 1.494, 40.0, 500.3, {}, {}, 50.3, 500.3, 300.0},
        ScannerCase{"FieldOfView40", 1.494, 40.0, 40.0, {}, {}, 40.0, 40.0, 40.0},
        ScannerCase{"FieldOfView250", 1.494, 40.0, 250.0, {}, {}, 50.0, 250.0, 250.0}),
    [](const testing::TestParamInfo<ScannerCase>& i) { return std::string(i.param.name); });

TEST(MekanoLimits, RowsOfTheAngiographyType) {
  MekanoSession s;
  std::vector<std::string> all;
  // The comparison is on exact text, so the number format matters: a double prints as 5.0 and a
  // long as 5. Declarations beyond the list are allowed, since each entry is just searched for.
  for (const auto& d : s.lim.mrfw_declarations()) all.push_back(d.text());
  for (const char* e :
       {"setSequenceType(1, 0, 0, 0, 0, 0, 0)", "setAllowedFrequency(8000000, 130000000)", "setDimension(4, 2, 0)",
        "setAsymmetricEcho(2, 0)", "setSegments(1, 127, 2, 1)", "setPhasePartialFourierFactor(4, 8, 16, 0, 0, 0)",
        "setReorderMode(2, 1, 0, 0, 0, 0, 0, 0)", "setPartition(4, 256, 2, 32)", "setImagesPerSlab(4, 512, 2, 32)",
        "setSlicePartialFourierFactor(4, 8, 16, 0, 0)", "setMinSliceResolution(0.6)", "setTimeToCenter(2, 1)",
        "setTOM(8, 2, 1, 0, 0, 0, 0)", "setTE(0, 100, 50000, 10, 5000)", "setTI(0, 100, 1500000, 1000, 300000)",
        "setTR(0, 100, 2000000, 10, 20000)", "setTD(0, 0, 30000000, 1000, 0)", "setSlices(1, 128, 1, 1)",
        "setSlabThickness(5.0, 400.0)", "set3DPartThickness(0.1, 20.0, 0.01, 2.0)", "setFlipAngle(5.0, 90.0, 1.0, 25.0)",
        "setRFPulseType(2, 1, 4)", "setExtSrfFilename(\"%MEASDAT%/extrf.dat\")", "setRFSpoiling(2, 0)",
        "setPhaseEncRE(2, 1)", "setExcitationPulse(1, 2)", "setIntro(1, 2)", "setEllipticalScanning(1, 2)",
        "setRSats(0, 2, 1, 0)", "setInversion(4, 2, 1, 0, 0)", "setAverages(1, 32, 1, 1)",
        "setRepetitions(0, 511, 1, 0)", "setHeskBolus(1, 2)", "setPhases(1, 1, 1, 1)",
        "setRefScanMode(2, 4, 0, 0, 0, 0, 0, 0)", "setAdjustWithTolerance(2, 0, 0, 0)",
        "setAdjustWithToleranceValid(2, 0, 0, 0)"})
    EXPECT_THAT(all, testing::Contains(std::string(e)));
  // Only the view-sharing type declares view sharing.
  EXPECT_THAT(withName(s.lim, "setViewSharing"), testing::IsEmpty());
  // Display modes are read from the limit objects themselves, because the declaration texts
  // searched above do not check them.
  EXPECT_EQ(s.lim.getTOM().getDisplayMode(), 2);
  EXPECT_EQ(s.lim.getPhases().getDisplayMode(), 1);
  EXPECT_EQ(s.lim.getConcatenations().getDisplayMode(), 1);
  // Physiology: none, and ECG-type triggering.
  EXPECT_EQ(s.lim.getPhysioModes().getModes(),
            (std::vector<PhysioModeLimit::Mode>{{1, 1, 1, 1}, {14, 2, 1, 1}}));
  // The default protocol the limits give is the default the sequence offers.
  EXPECT_EQ(s.prot.TOM(), 8);
  // The default is the value listed first in the setter: setTOM(8, 2, 1, ...) gives TOM 8 above,
  // and reordering such a list would change the default protocol.
  EXPECT_EQ(s.prot.adjustment().withTolerance(), SEQ::ADJ_TOLERANCE_MAXIMUM);
  EXPECT_TRUE(s.prot.adjustment().valid());
  EXPECT_TRUE(s.prot.fastImaging().PERewinder());
}

} // namespace
