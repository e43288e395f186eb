// kesp's initialisation read back from the limits: the declaration table in order, the limits
// that depend on the scanner, the display modes, the owner and the card handlers.
#include "support/EntryPointSession.h"

#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp_prep.h"
#include "RuDaviduz/MrImaging/seq/common/TamrixCommon.h"
#include "config/System.h"
#include "trace/mrfw/TraceCapture.h"
#include "uilink/UILinkSearch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the sequence's initialisation and compares what it declared, as ordered text and through
// the limit objects, with expectations written out here. An EntryPointSession has already made the
// call once it is constructed, so scanner values in mrfw::cfg::system() must be changed before the
// session is created. The whole table is checked for the default scanner; the scanner-dependent
// tests look at single rows by name. The last test calls fSEQInit itself, because it has to
// register a handler beforehand.
std::vector<std::string> declarationTexts(const SeqLim& lim) {
  std::vector<std::string> texts;
  for (const auto& d : lim.mrfw_declarations()) texts.push_back(d.text());
  return texts;
}

// Keeps the order of declaration and returns an empty list for a name that was not declared, which
// is how the tests prove that a row is left out or count its contrasts.
std::vector<std::string> withName(const SeqLim& lim, const std::string& name) {
  std::vector<std::string> texts;
  for (const auto& d : lim.mrfw_declarations())
    if (d.name == name) texts.push_back(d.text());
  return texts;
}

// The format must contain exactly one %ld, since i is the only value passed. Text beyond 127
// characters would be cut off by snprintf and then fail the comparison.
std::string at(const char* fmt, long i) {
  char t[128];
  std::snprintf(t, sizeof t, fmt, i);
  return t;
}

// Compared character by character, so the padding blanks and the line breaks count as much as the
// words.
const char* const kHint =
    "\n            Application: Gradient echo sequence for T1 and T2* weighted imaging.                  "
    "\n                 Basics: 2D and 3D imaging; up to 2 contrasts; segmentation; inversion pulse      "
    "\n                 Build : Nov 20 2009                                                               "
    "\n";

// The whole declaration list on the default scanner (1.494 T, 40 mT/m, field of view 500 mm), with
// the parallel-imaging defaults where Init calls them.
std::vector<std::string> expectedDefaultScanner() {
  // The rows stand in the order of the calls, because comparing the vectors also compares
  // positions: a declaration that merely moves makes the test fail.
  std::vector<std::string> e = {std::string("setSequenceHintText(\"") + kHint + "\")",
                                "setMyOrigFilename(\"RuDaviduz/MrImaging/seq/a_kesp/a_kesp\")",
                                "setSequenceOwner()",
                                "setSequenceType(1, 0, 0, 0, 0, 0, 0)",
                                "setAllowedFrequency(8000000, 500000000)",
                                "setRequiredGradAmpl(1.0)",
                                "setRequiredGradSlewRate(5.0)",
                                "setGradients(1, 2, 4, 17, 18, 20)",
                                "setDimension(2, 4, 0)",
                                "setBaseResolution(64, 1024, 11, 128)"};
  // One row for each of the 12 contrasts, 0 to 11, all with the same limits on this scanner.
  for (long i = 0; i < 12; ++i) e.push_back(at("setBandWidthPerPixel(%ld, 30.0, 2000.0, 10.0, 260.0)", i));
  for (const char* s : {"setAsymmetricEcho(1, 2)", "setReadOutMode(2, 1)", "setPELines(64, 1024, 8, 128)",
                        "setSegments(1, 127, 2, 1)", "setPhaseOversampling(0.0, 1.0, 0.01, 0.0)",
                        "setPhasePartialFourierFactor(16, 8, 4, 0, 0, 0)", "setPartition(16, 256, 2, 32)",
                        "setImagesPerSlab(16, 512, 2, 32)", "setSliceOversampling(0.0, 1.0, 0.01, 0.0)",
                        "setSlicePartialFourierFactor(16, 8, 4, 0, 0)", "setTE(0, 500, 60000, 10, 10000)"})
    e.push_back(s);
  // Contrast 0 has its own row above with a maximum of 60000; the others go up to 80000 and their
  // default rises by 5000 each: 15000 for contrast 1 and 65000 for contrast 11. Two numbers vary
  // per row, so at() cannot build it.
  for (long i = 1; i < 12; ++i) {
    char t[128];
    std::snprintf(t, sizeof t, "setTE(%ld, 500, 80000, 10, %ld)", i, 10000 + 5000 * i);
    e.push_back(t);
  }
  for (const char* s :
       {"setContrasts(1, 16, 1, 1)", "setTI(0, 1000, 8000000, 1000, 300000)", "setTR(0, 1000, 10000000, 100, 100000)",
        "setTD(0, 0, 30000000, 1000, 0)", "setSlices(1, 128, 1, 1)", "setSliceThickness(1.0, 250.0, 0.5, 5.0)",
        "setConcatenations(1, 128, 1, 1)", "setSlabThickness(5.0, 500.0)",
        "setSliceDistanceFactor(0.0, 8.0, 0.01, 0.2)", "set3DPartThickness(0.05, 5.0, 0.01, 2.0)",
        "setMinSliceResolution(0.5)", "setReadoutFOV(20.0, 500.0, 1.0, 300.0)",
        "setPhaseFOV(20.0, 500.0, 1.0, 300.0)", "setMultiSliceMode(2, 1, 0)", "setSliceSeriesMode(4, 1, 2)",
        "enableSliceShift()", "enableMSMA()", "enableOffcenter()", "setAllowedSliceOrientation(4, 0, 0)",
        "setFlipAngle(1.0, 90.0, 1.0, 25.0)", "setExtSrfFilename(\"%MEASDAT%/extrf.dat\")", "setRFSpoiling(2, 1)",
        "setRFPulseType(2, 1, 0)", "setExcitationPulse(1, 2)", "setIntro(2, 1)", "setAveragingMode(1, 2)",
        "setEllipticalScanning(1, 2)", "setRSatMode(1, 2)", "setRSats(0, 8, 1, 0)",
        "setRSatThickness(3.0, 150.0, 1.0, 50.0)", "setTSats(0, 1, 1, 0)", "setTSatThickness(3.0, 150.0, 1.0, 40.0)",
        "setTSatGapToSlice(0.0, 50.0, 1.0, 10.0)", "setPSatMode(1, 2, 4, 8, 16)",
        "setPSatThickness(3.0, 150.0, 1.0, 50.0)", "setPSatGapToSlice(5.0, 50.0, 0.1, 10.0)",
        "setFatSuppression(4, 1, 8, 16, 2, 0, 0)", "setWaterSuppression(4, 1, 8, 2)", "setFatSatMode(2, 1)",
        "setMTC(1, 2)", "setInversion(4, 2, 1, 0, 0)", "setSaturationRecovery(1, 2, 4, 1)", "setDarkBlood(1, 2)",
        "setTagging(1, 2, 4)", "setGridTagDistance(4.0, 20.0, 1.0, 8.0)", "setLineTagDistance(4.0, 150.0, 1.0, 20.0)",
        "setAverages(1, 32, 1, 1)", "setRepetitionsDelayTime(0, 2100000000, 100000, 0)", "setPhases(1, 128, 1, 1)",
        "setCardiacScanWindowDialog(2, 1)", "setPhysioModeAllowed(1, 1, 1, 1)", "setPhysioModeAllowed(14, 2, 1, 1)",
        "setPhysioModeAllowed(16, 2, 1, 1)", "enableCaptureCycle()", "setRepetitions(0, 511, 1, 0)",
        "setReconstructionMode(1, 2, 8, 0, 0, 0)", "set2DInterpolation(1, 2)", "setSWI(1, 2)",
        "setDistortionCorrMode(1, 2, 4, 0)", "setPhaseStabilisation(1, 2)",
        "setFlowCompensation(0, 1, 4, 8, 16, 2, 0, 0)"})
    e.push_back(s);
  // Only contrast 0, in the list above, offers a choice of flow compensation; contrasts 1 to 11
  // are limited to the single value 1.
  for (long i = 1; i < 12; ++i) e.push_back(at("setFlowCompensation(%ld, 1, 0, 0, 0, 0, 0, 0)", i));
  SeqLim pat;
  // The parallel-imaging rows are taken from the shared routine, run on a separate limits object.
  // This checks that they appear complete and in the right place, while their values may change
  // with the routine without an edit here.
  fPATSetDefaultSeqLim(&pat, true);
  for (const auto& d : pat.mrfw_declarations()) e.push_back(d.text());
  // The last two rows, parametric mapping and the evaluation protocol, are declared by the host
  // build only, so the list as a whole fits that build.
  for (const char* s : {"setRefScanMode(2, 4, 0, 0, 0, 0, 0, 0)", "setAdjShim(1, 2, 0, 0, 0, 0)",
                        "setMultipleSeriesMode(4, 1, 0, 0)", "setAdjMDS(1, 2, 0, 0)", "setMDSMode(1, 4, 0)",
                        "setMdsRangeExtension(0.0, 2000.0, 1.0, 500.0)", "setApplicationDetails(4, 0, 0, 0, 0, 0)",
                        "setMdsAllowedSliceOrientation(4, 0, 0)", "setTableSpeedNumerator(1, 2, 1, 2)",
                        "setLinesPerSegment(1, 127, 1, 15)", "setDixon(1, 8, 2, 4)",
                        "setBreathHoldDuration_us(1000000, 100000000, 100000, 15000000)",
                        "setBreathHoldRepeatedSegments(0, 128, 1, 2)", "setParametricMapping(1, 8, 0, 0)",
                        "setDefaultEVAProt(\"%ValdrinEvaDefProt%\\Breast\\Breast.evp\")"})
    e.push_back(s);
  return e;
}

TEST(KespInit, DeclaresTheLimitsTableInOrder) {
  EntryPointSession s;
  EXPECT_EQ(s.initStatus, 0u);
  EXPECT_EQ(declarationTexts(s.lim), expectedDefaultScanner());
  EXPECT_EQ(s.lim.getSequenceHintText(), kHint);
}

TEST(KespInit, LimitObjectsReadBack) {
  EntryPointSession s;
  SeqLim& lim = s.lim;
  EXPECT_EQ(lim.getTE().size(), 12);
  EXPECT_EQ(lim.getTE()[0].getMax(), 60000);
  // The default of the last contrast follows the rule of the table: 10000 + 5000 * 11 = 65000.
  EXPECT_EQ(lim.getTE()[11].getDef(), 65000);
  EXPECT_EQ(lim.getBandWidthPerPixel().size(), 12);
  EXPECT_DOUBLE_EQ(lim.getBandWidthPerPixel()[11].getDef(), 260.0);
  // The increment mode is the third number of the declared row: 8 for the phase-encoding lines and
  // 11 for the base resolution.
  EXPECT_EQ(lim.getPELines().getIncMode(), 8);
  EXPECT_EQ(lim.getBaseResolution().getIncMode(), 11);
  EXPECT_DOUBLE_EQ(lim.getReadoutFOV().getMin(), 20.0);
  EXPECT_DOUBLE_EQ(lim.getPhaseFOV().getDef(), 300.0);
  EXPECT_EQ(lim.getTR()[0].getInc(), 100);
  EXPECT_TRUE(lim.getPhysioModes().isAllowed(16, 2, 1, 1));
  // ECG triggering is one of the signals of (14, 2); gating is not declared.
  EXPECT_TRUE(lim.getPhysioModes().isAllowed(2, 2, 1, 1));
  EXPECT_FALSE(lim.getPhysioModes().isAllowed(2, 4, 1, 1));
  // Display mode 1 on the sequence type and on the two limits the sequence does not use.
  EXPECT_EQ(lim.getSequenceType().getDisplayMode(), 1);
  EXPECT_EQ(lim.getEPIFactor().getDisplayMode(), 1);
  EXPECT_EQ(lim.getAdjMDS().getDisplayMode(), 1);
  // Water suppression keeps another display mode here; it changes to 1 at low field, where the
  // sequence offers no choice for it.
  EXPECT_NE(lim.getWaterSuppression().getDisplayMode(), 1);
}

// The scanner-dependent rows: field strength, gradient amplitude, field of view.
TEST(KespInit, LowFieldRestrictsResolutionBandwidthAndSuppression) {
  // Just below the boundary of 0.5, which itself already counts as high field in the next test.
  mrfw::cfg::system().b0_T = 0.45;
  EntryPointSession s;
  EXPECT_EQ(withName(s.lim, "setBaseResolution"), std::vector<std::string>{"setBaseResolution(64, 512, 11, 128)"});
  EXPECT_EQ(withName(s.lim, "setPELines"), std::vector<std::string>{"setPELines(64, 512, 8, 128)"});
  // Two contrasts get a bandwidth row instead of twelve, and the range shrinks to 20 to 130 with
  // the default at its upper end.
  EXPECT_EQ(withName(s.lim, "setBandWidthPerPixel"),
            (std::vector<std::string>{"setBandWidthPerPixel(0, 20.0, 130.0, 10.0, 130.0)",
                                      "setBandWidthPerPixel(1, 20.0, 130.0, 10.0, 130.0)"}));
  EXPECT_EQ(withName(s.lim, "setFatSuppression"), std::vector<std::string>{"setFatSuppression(4, 2, 0, 0, 0, 0, 0)"});
  EXPECT_EQ(withName(s.lim, "setWaterSuppression"), std::vector<std::string>{"setWaterSuppression(4, 0, 0, 0)"});
  EXPECT_EQ(s.lim.getWaterSuppression().getDisplayMode(), 1);
  // At low field the mode is not declared at all, so the row must be missing and not just reduced
  // to one choice.
  EXPECT_TRUE(withName(s.lim, "setFatSatMode").empty());
  EXPECT_EQ(withName(s.lim, "setPhaseStabilisation"), std::vector<std::string>{"setPhaseStabilisation(2, 1)"});
}

TEST(KespInit, HalfTeslaCountsAsHighField) {
  // The boundary value itself: twelve bandwidth rows and the fat saturation mode show that the
  // low-field limits apply strictly below 0.5.
  mrfw::cfg::system().b0_T = 0.5;
  EntryPointSession s;
  EXPECT_EQ(withName(s.lim, "setBandWidthPerPixel").size(), 12u);
  EXPECT_EQ(withName(s.lim, "setFatSatMode"), std::vector<std::string>{"setFatSatMode(2, 1)"});
}

TEST(KespInit, MeasurementPauseOnlyNearTwoPointNineTesla) {
  // The values on both sides of 2.89 matter: since 3.0 must not declare the pause, a plain lower
  // bound on the field strength would not pass.
  for (const auto& [b0, declared] : std::vector<std::pair<double, bool>>{{2.89, true}, {3.0, false}, {2.8, false}}) {
    mrfw::cfg::system().b0_T = b0;
    // A new session for each field strength, because the declarations are made during the
    // initialisation and do not follow a later change of the scanner.
    EntryPointSession s;
    EXPECT_EQ(withName(s.lim, "setMeasPause").size(), declared ? 1u : 0u) << b0;
  }
}

TEST(KespInit, GradientModesFollowTheNominalAmplitude) {
  mrfw::cfg::system().grad.maxAmplNominal = 15.0;
  EntryPointSession strong;
  EXPECT_EQ(withName(strong.lim, "setGradients"), std::vector<std::string>{"setGradients(1, 2, 4, 17, 18, 20)"});
  // 15.0 still counts as strong and 14.9 does not, which cuts the six gradient modes down to two.
  // The value is changed between the two sessions so that each is initialised with its own
  // amplitude.
  mrfw::cfg::system().grad.maxAmplNominal = 14.9;
  EntryPointSession weak;
  EXPECT_EQ(withName(weak.lim, "setGradients"), std::vector<std::string>{"setGradients(1, 17, 0, 0, 0, 0)"});
}

TEST(KespInit, FieldOfViewLimitsFollowTheCoil) {
  struct Case {
    double max, expMin, expDef;
  };
  // For 500.5 the minimum moves to 20.5, so that 480 whole steps of 1.0 end exactly on the
  // maximum; from 20.0 they would stop at 500.0. For 250 the default of 300 is lowered to the
  // maximum. For 15, below the usual minimum of 20, minimum, maximum and default all become 15.
  for (const Case& c : {Case{500.5, 20.5, 300.0}, Case{250.0, 20.0, 250.0}, Case{15.0, 15.0, 15.0}}) {
    const KespFoVLimits f = kespFoVLimits(c.max);
    EXPECT_DOUBLE_EQ(f.dMin, c.expMin) << c.max;
    EXPECT_DOUBLE_EQ(f.dMax, c.max) << c.max;
    EXPECT_DOUBLE_EQ(f.dInc, 1.0) << c.max;
    EXPECT_DOUBLE_EQ(f.dDef, c.expDef) << c.max;
  }
  // The same small coil taken through the initialisation: its maximum also caps the slab
  // thickness, whose minimum stays at 5.
  mrfw::cfg::system().fovMax_mm = 15.0;
  EntryPointSession s;
  EXPECT_EQ(withName(s.lim, "setReadoutFOV"), std::vector<std::string>{"setReadoutFOV(15.0, 15.0, 1.0, 15.0)"});
  EXPECT_EQ(withName(s.lim, "setSlabThickness"), std::vector<std::string>{"setSlabThickness(5.0, 15.0)"});
}

// The owner comes from the build, is stored and is never printed.
TEST(KespInit, OwnerIsStoredAndNotPrinted) {
  mrfw::trace::Capture capture;
  // Both captures have to be running before the session is constructed, since the initialisation
  // does its printing there.
  testing::internal::CaptureStdout();
  EntryPointSession s;
  const std::string out = testing::internal::GetCapturedStdout();
  // Confirms that an owner is really stored; without it, the two checks for its absence from the
  // output would prove nothing.
  EXPECT_EQ(s.lim.mrfw_sequenceOwner(), "MRSEQ");
  EXPECT_THAT(out, testing::Not(testing::HasSubstr("MRSEQ")));
  EXPECT_THAT(capture.console(), testing::Not(testing::HasSubstr("MRSEQ")));
}

// Calls of the "segments" handler that was there before Init.
int g_segmentsCalls = 0;
// The handler is a plain function with no argument for extra state, so the handler it replaced and
// its call counter live at file scope.
MrUILinkLimited<long>::SetValueHandler g_segmentsDefault = nullptr;
// Counts the call and passes it on, so the value still reaches the protocol. g_segmentsDefault
// must be set before the first call; the test asserts this right after registering.
long countingSegments(MrUILinkLimited<long>* p, long v, long i) {
  ++g_segmentsCalls;
  return g_segmentsDefault(p, v, i);
}

// A second Init on the same limits installs each handler once: the parallel-imaging handler
// still forwards to the handler it replaced the first time, exactly once, and never to itself.
TEST(KespInit, SecondInitDoesNotChainAHandlerToItself) {
  SeqLim lim;
  MrProt prot;
  // Links the protocol to the limits, so that the value set through the parameter at the end can
  // be read back from prot.
  mrfw::ui::links(lim).setProtocol(&prot);
  auto* pSegments = _search<MrUILinkLimited<long>>(&lim, "segments");
  ASSERT_NE(pSegments, nullptr);
  g_segmentsCalls = 0;
  // Registered before the first Init, so this is the handler that Init finds and replaces;
  // registering returns the previous one, which countingSegments needs.
  g_segmentsDefault = pSegments->registerSetValueHandler(countingSegments);
  ASSERT_NE(g_segmentsDefault, nullptr);
  EXPECT_EQ(fSEQInit(&lim), 0u);
  EXPECT_EQ(fSEQInit(&lim), 0u);
  EXPECT_EQ(pSegments->value(3, 0), 3);
  EXPECT_EQ(prot.fastImaging().segments(), 3);
  // The value 3 passes through Init's handler to the counting one and on to the default. A count
  // of 0 would mean the forwarding was lost and 2 that it was doubled; a handler chained to itself
  // would call itself without end.
  EXPECT_EQ(g_segmentsCalls, 1);
}

} // namespace
