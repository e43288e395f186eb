// sarvik's object made by its factory: the fresh object, the limits that follow the scanner
// (field strength, gradient system, largest field of view) and the rows of its limits table.
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"
#include "common/Context.h"
#include "common/DefaultProtocol.h"
#include "config/System.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/EntryPoints.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace {

// Builds the sequence through its factory, initializes it against a SeqLim and checks the limits
// it declares, read back as recorded calls. A session does all of this while it is being
// constructed, so the scanner configuration has to be set before one is created; a later change
// would not be in its declarations. The tests then look either for the whole text of a
// declaration, for its numbers, or just for its name. One parameterized test repeats this for
// different field strengths, gradient systems and largest fields of view.
struct SarvikSession {
  SeqLim lim;
  std::unique_ptr<SeqIF> seq{fSEQCreateInstance()};
  Quendo* q = dynamic_cast<Quendo*>(seq.get());
  // Members are initialized in the order they are declared, so lim and seq exist by the time this
  // runs. Without an object the status is 0, which fails the tests' comparison with 0x28140002.
  NLS_STATUS initStatus = seq ? seq->initialize(&lim).getCode() : 0;

  std::vector<std::string> texts() const {
    std::vector<std::string> all;
    for (const auto& d : lim.mrfw_declarations()) all.push_back(d.text());
    return all;
  }
  // Takes the first declaration of that name and returns its long and double arguments in order,
  // all as double; arguments of another type are skipped. An undeclared name gives an empty
  // vector, so callers check the size before indexing.
  std::vector<double> numbersOf(const std::string& name) const {
    std::vector<double> v;
    for (const auto& d : lim.mrfw_declarations()) {
      if (d.name != name) continue;
      for (const auto& a : d.args) {
        if (const long* l = std::get_if<long>(&a)) v.push_back(static_cast<double>(*l));
        if (const double* x = std::get_if<double>(&a)) v.push_back(*x);
      }
      break;
    }
    return v;
  }
  bool declares(const std::string& name) const {
    for (const auto& d : lim.mrfw_declarations())
      if (d.name == name) return true;
    return false;
  }
};

TEST(SarvikObject, FreshObjectRunsTheBreathHoldType) {
  mrfw::resetForTest();
  // Made without a session because initialize must not run here: the values checked below are
  // those the object has straight from the factory.
  std::unique_ptr<SeqIF> seq{fSEQCreateInstance()};
  Quendo* q = dynamic_cast<Quendo*>(seq.get());
  ASSERT_NE(q, nullptr);
  EXPECT_NE(dynamic_cast<SeqRunKernel*>(seq.get()), nullptr);
  EXPECT_EQ(q->getSequenceType(), 1);
  EXPECT_EQ(static_cast<int>(q->getReorderMode()), 4);
  EXPECT_EQ(q->getpUI(), nullptr);
  EXPECT_EQ(q->getRFSpoilPhaseIncDelta(), 50.0);
  EXPECT_EQ(q->getReadoutAsymControl(), Quendo::ReadoutAsymDefault);
  EXPECT_TRUE(q->isInlineImageFilter());
  EXPECT_EQ(q->createUI(nullptr), 0x28140001u);
}

TEST(SarvikObject, InitializeSucceedsAndHandsTheLoopTheKernelInterface) {
  mrfw::resetForTest();
  SarvikSession s;
  ASSERT_NE(s.q, nullptr);
  EXPECT_EQ(s.initStatus, 0x28140002u);
  // The default protocol the limits give is one the sequence declares.
  const MrProt prot = mrfw::tools::buildDefaultProtocol(s.lim);
  // The default is the first entry of the declared list, as in setTOM(2, 32, 64, 1, 0, 0, 0),
  // while for a range it is the last number, as in setContrasts(1, 2, 1, 1).
  EXPECT_EQ(prot.TOM(), 2);
  EXPECT_EQ(prot.contrasts(), 1);
  // The default protocol asks for the minimum TE, which it does not hold yet: it does not
  // prepare, and what did not prepare is not run.
  MrProt p = prot;
  SeqExpo expo;
  EXPECT_EQ(s.seq->prepare(&p, &s.lim, &expo).getCode(), 0xee14000du);
  EXPECT_EQ(s.seq->run(&p, &s.lim, &expo).getCode(), 0xee14000du);
}

// Entries in expected are complete declaration texts, numbers included, whereas absent holds bare
// names, because it is checked with declares(). An absent entry with arguments would never match
// and so would prove nothing.
struct ScannerCase {
  const char* name;
  double b0_T, gradNominal, fovMax_mm;
  std::vector<std::string> expected;
  std::vector<std::string> absent;
  double fovMin, fovMaxExpected, fovDef;
};

class SarvikScanner : public testing::TestWithParam<ScannerCase> {};

TEST_P(SarvikScanner, LimitsFollowTheScanner) {
  const ScannerCase& c = GetParam();
  mrfw::resetForTest();
  // These three values are what a case varies; they have to be in place before the session below
  // runs initialize.
  mrfw::cfg::system().b0_T = c.b0_T;
  mrfw::cfg::system().grad.maxAmplNominal = c.gradNominal;
  mrfw::cfg::system().fovMax_mm = c.fovMax_mm;
  SarvikSession s;
  ASSERT_EQ(s.initStatus, 0x28140002u);
  const auto all = s.texts();
  for (const auto& e : c.expected) EXPECT_THAT(all, testing::Contains(e));
  for (const auto& a : c.absent) EXPECT_FALSE(s.declares(a)) << a;
  for (const char* fov : {"setReadoutFOV", "setPhaseFOV"}) {
    const auto v = s.numbersOf(fov);
    // An ASSERT, since the four reads below would run past the end of a shorter vector.
    ASSERT_EQ(v.size(), 4u) << fov;
    // The numbers are minimum, maximum, step and default. The minimum lies a whole number of 1 mm
    // steps below the maximum: 450.7 gives 50.7, which is 400 steps. With a maximum of 45.5 the
    // minimum and the default both become 45.5.
    EXPECT_NEAR(v[0], c.fovMin, 1e-3) << fov;
    EXPECT_NEAR(v[1], c.fovMaxExpected, 1e-3) << fov;
    EXPECT_EQ(v[2], 1.0) << fov;
    EXPECT_NEAR(v[3], c.fovDef, 1e-3) << fov;
  }
  // Hidden (display mode 1) below 0.5 T only.
  EXPECT_EQ(s.lim.getFatSuppression().getDisplayMode() == 1, c.b0_T < 0.5);
}

// Expected from 0.5 T upwards; at 0.35 T the next list applies, which keeps only the value 4.
const std::string kFat = "setFatSuppression(4, 8, 2, 16, 32, 0, 0)";
const std::string kFatLow = "setFatSuppression(4, 0, 0, 0, 0, 0, 0)";
const std::string kSixModes = "setGradients(1, 2, 4, 17, 18, 20)";
// The leading number is the contrast index, then come minimum, maximum, step and default: 130 to
// 1560 in steps of 10 is 143 steps, with 490 as the default.
const std::string kBw0 = "setBandWidthPerPixel(0, 130.0, 1560.0, 10.0, 490.0)";
const std::string kBw1 = "setBandWidthPerPixel(1, 130.0, 1560.0, 10.0, 490.0)";

// Cases sit close to the switching points: 14.9 against 15 for the gradient modes, 0.35 against
// 0.5 T for fat suppression. The last argument turns the case name into the test name, where
// GoogleTest accepts only letters, digits and underscores, hence Gradient14_9.
INSTANTIATE_TEST_SUITE_P(
    Cases, SarvikScanner,
    testing::Values(
        ScannerCase{"Default", 1.494, 40.0, 500.0,
                    {"setBaseResolution(64, 1024, 12, 128)", kBw0, kBw1, "setPELines(64, 1024, 1, 128)", kSixModes, kFat},
                    {"setMeasPause"}, 50.0, 500.0, 300.0},
        ScannerCase{"HalfTesla", 0.5, 40.0, 500.0, {"setBaseResolution(64, 1024, 12, 128)", kBw0, kFat},
                    {"setMeasPause"}, 50.0, 500.0, 300.0},
        ScannerCase{"LowField", 0.35, 40.0, 500.0,
                    {"setBaseResolution(64, 512, 12, 128)", "setBandWidthPerPixel(0, 130.0, 520.0, 10.0, 260.0)",
                     "setPELines(64, 512, 1, 128)", kFatLow},
                    {"setMeasPause"}, 50.0, 500.0, 300.0},
        ScannerCase{"ThreeTesla", 2.89, 40.0, 500.0, {"setMeasPause(0, 180000000, 1000000, 0)", kFat}, {}, 50.0, 500.0,
                    300.0},
        ScannerCase{"AboveThreeTesla", 3.01, 40.0, 500.0, {kFat}, {"setMeasPause"}, 50.0, 500.0, 300.0},
        ScannerCase{"Gradient15", 1.494, 15.0, 500.0, {kSixModes}, {}, 50.0, 500.0, 300.0},
        ScannerCase{"Gradient14_9", 1.494, 14.9, 500.0, {"setGradients(1, 17, 0, 0, 0, 0)"}, {}, 50.0, 500.0, 300.0},
        ScannerCase{"FieldOfView45_5", 1.494, 40.0, 45.5, {"setSlabThickness(5.0, 45.5)"}, {}, 45.5, 45.5, 45.5},
        ScannerCase{"FieldOfView450_7", 1.494, 40.0, 450.7, {}, {}, 50.7, 450.7, 300.0},
        ScannerCase{"FieldOfView4", 1.494, 40.0, 4.0, {"setSlabThickness(4.0, 4.0)"}, {}, 4.0, 4.0, 4.0}),
    [](const testing::TestParamInfo<ScannerCase>& i) { return std::string(i.param.name); });

TEST(SarvikLimits, RowsOfTheBreathHoldType) {
  mrfw::resetForTest();
  SarvikSession s;
  const auto all = s.texts();
  // Each string must equal a whole declaration, so one changed number fails it. setLinesPerShot,
  // for example, runs from 1 to 256 in steps of 1 and defaults to 40.
  for (const char* e :
       {"setSequenceType(1, 0, 0, 0, 0, 0, 0)", "setAllowedFrequency(8000000, 500000000)", "setDimension(4, 0, 0)",
        "setAsymmetricEcho(2, 1)", "setAsymmetricEchoMode(1, 2, 0)", "setReadOutMode(2, 1)",
        "setSegments(1, 1, 2, 1)", "setLinesPerShot(1, 256, 1, 40)", "setPhasePartialFourierFactor(16, 8, 4, 0, 0, 0)",
        "setReorderMode(2, 1, 0, 0, 0, 0, 0, 0)", "setPartition(8, 256, 2, 32)", "setImagesPerSlab(8, 512, 2, 32)",
        "setSlicePartialFourierFactor(4, 8, 16, 0, 0)", "setTOM(2, 32, 64, 1, 0, 0, 0)",
        "setTE(0, 500, 50000, 10, 5000)", "setTE(1, 500, 100000, 10, 15000)", "setContrasts(1, 2, 1, 1)",
        "setTR(0, 1000, 50000, 10, 20000)", "setSliceThickness(1.0, 20.0, 1.0, 10.0)",
        "set3DPartThickness(0.1, 5.0, 0.01, 2.0)", "setFlipAngle(1.0, 90.0, 0.5, 25.0)", "setRFPulseType(2, 1, 0)",
        "setReduceMotionSens(2, 1)", "setRSatThickness(3.0, 150.0, 1.0, 50.0)", "setInversion(4, 0, 0, 0, 0)",
        "setDixon(1, 8, 2, 4)", "setPOCS(1, 4, 0)", "setRefScanMode(2, 4, 0, 0, 0, 0, 0, 0)",
        "setMultipleSeriesMode(4, 1, 0, 0)"})
    EXPECT_THAT(all, testing::Contains(std::string(e)));
  for (const char* a : {"setTI", "setTimeToCenter", "setViewSharing"}) EXPECT_FALSE(s.declares(a)) << a;
  // Segments are declared above, yet hidden from display.
  EXPECT_EQ(s.lim.getSegments().getDisplayMode(), 1);
  // Compares the complete list, so an additional mode or another order fails as well.
  EXPECT_EQ(s.lim.getPhysioModes().getModes(),
            (std::vector<PhysioModeLimit::Mode>{{1, 1, 1, 1}, {14, 2, 1, 1}}));
}

} // namespace
