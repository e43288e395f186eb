// marlo's protocol consistency checks: every rule refuses in table order, the message rules write
// only in the normal context (the separate-reference-scan rule whenever no binary search runs),
// the largest rotating-strip base resolution comes from the registry once per load.
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"

#include "common/Context.h"
#include "config/System.h"
#include "limits/SeqLim.h"
#include "os/Registry.h"
#include "protocol/MrProt.h"
#include "trace/mrfw/TraceCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The seeds in the registry test write MATRIX_MAX_SIZE under this path; it has to match the path
// the check reads, or a seeded limit would go unnoticed and the default would hold.
const std::string kSorvelKey = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\SORVEL";

// A 2D turbo-spin-echo protocol every rule accepts.
MrProt goodProtocol() {
  // Refusal rows change this protocol as little as they can, so a refusal can be put down to the
  // change. A new rule that refuses these values would make the rows pass for the wrong reason;
  // the "Plain" row of AcceptedCombinations guards against that.
  MrProt p;
  p.kSpace().dimension(SEQ::DIM_2);
  p.kSpace().baseResolution(256);
  p.kSpace().phaseEncodingLines(256);
  p.kSpace().phaseResolution(1.0);
  p.kSpace().phasePartialFourierFactor(SEQ::PF_OFF);
  p.kSpace().slicePartialFourierFactor(SEQ::PF_OFF);
  p.kSpace().trajectory(SEQ::TRAJECTORY_CARTESIAN);
  // The factor 7 is above 1, so the turbo flip angle rule applies (180 passes, 110 does not), and
  // it is odd, so T2 decay compensation does not trip over the rule on even factors.
  p.fastImaging().turboFactor(7);
  p.fastImaging().segmentationMode(1);
  p.flipAngle(180.0);
  p.preparationPulses().fatSuppression(SEQ::FAT_SUPPRESSION_OFF);
  p.preparationPulses().inversion(SEQ::INVERSION_OFF);
  p.PAT().PATMode(SEQ::PAT_MODE_NONE);
  p.PAT().RefScanMode(SEQ::PAT_REF_SCAN_INPLACE);
  p.MDS().mode(1);
  // Pulse type 2 stays clear of both 3D pulse rules: type 1 is refused at 1.494 T and type 4 at
  // 2.89 T.
  p.txSpec().rfPulseType(2);
  p.flowComp()[0] = 1;
  p.sliceSeries().front().thickness(5.0);
  return p;
}

// A rotating-strip protocol every rule accepts.
MrProt goodStripProtocol() {
  MrProt p = goodProtocol();
  p.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
  // 16 lines would be refused on a Cartesian trajectory, where 31 are too few and 32 pass; strips
  // are exempt from that minimum. The base resolution of 256 stays below the strip limit.
  p.kSpace().phaseEncodingLines(16);
  return p;
}

// Context 0 is the normal one, in which message rules write. Bit 0 marks a running binary search.
void limits(SeqLim& lim, uint32_t context = 0) {
  lim.getBaseResolution().set(64, 512, 32, 256);
  lim.mrfw_setContext(context);
}

// One refusal case: the change is applied to a fresh accepted protocol, and the check must then
// return false. Field strength and polarity come last with defaults, so a row names them only
// where its rule depends on them.
struct Rule {
  const char* name;
  bool strip;                    // start from the rotating-strip protocol
  std::function<void(MrProt&)> change;
  const char* message;           // "" for a silent rule
  double b0 = 1.494;
  long polarity = 1;
};

class CheckRule : public testing::TestWithParam<Rule> {};

TEST_P(CheckRule, RefusesWithItsMessageInTheNormalContextOnly) {
  const Rule& r = GetParam();
  // The strip limit is kept after its first read, so a value left by an earlier test would
  // otherwise decide the large matrix row.
  marlo::forgetSorvelMaxBaseResolution();
  // Field strength belongs to the global system configuration, not to the protocol, so it has to
  // be set for each case.
  mrfw::cfg::system().b0_T = r.b0;
  for (uint32_t context : {0u, 1u, 2u}) {
    MrProt p = r.strip ? goodStripProtocol() : goodProtocol();
    r.change(p);
    // Copied after the change and compared after the call: a refusing check must leave the
    // protocol as it was.
    const MrProt before = p;
    SeqLim lim;
    limits(lim, context);
    // A new capture for each context keeps the text of context 0 from being counted in the silent
    // ones.
    mrfw::trace::Capture capture;
    EXPECT_FALSE(fSeqPrep_CheckProtocolParameters(&p, &lim, r.polarity)) << r.name << " context " << context;
    EXPECT_EQ(p, before) << r.name;
    // A silent rule takes the else branch in context 0 as well, so a message added to it would
    // fail here.
    if (context == 0 && *r.message != '\0')
      EXPECT_THAT(capture.console(), testing::HasSubstr(r.message)) << r.name;
    else
      EXPECT_EQ(capture.console(), "") << r.name << " context " << context;
  }
}

// The text ends at the opening bracket, so whatever follows it in the trace is not compared. Rows
// that share this prefix prove that a rule wrote, but not which one.
const char* const kAt = "Error at RuDaviduz/MrImaging/seq/a_marlo/a_marlo(";

// The row name becomes part of the gtest name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Rules, CheckRule,
    testing::Values(
        Rule{"ThreeDWithContrasts", false,
             [](MrProt& p) {
               p.kSpace().dimension(SEQ::DIM_3);
               p.contrasts(2);
               // These two settings are the breach of the next row. If that rule were tested first
               // and returned, the 3D message would be missing.
               p.preparationPulses().fatSuppression(SEQ::FAT_SUPPRESSION_SPAIR); // later rules broken too
               p.preparationPulses().inversion(SEQ::SLICE_SELECTIVE);
             },
             "ERROR: 3D not allowed with multiple contrasts"},
        Rule{"SpairWithInversion", false,
             [](MrProt& p) {
               p.preparationPulses().fatSuppression(SEQ::FAT_SUPPRESSION_SPAIR);
               p.preparationPulses().inversion(SEQ::SLICE_SELECTIVE);
             },
             "ERROR: SPAIR not allowed with inversion pulse"},
        Rule{"RealPartWithoutInversion", false, [](MrProt& p) { p.calcRealPartImages(true); },
             "ERROR: RealPartReconstruction not allowed without inversion pulse"},
        Rule{"RealPartWithHalfFourier", false,
             [](MrProt& p) {
               // Inversion is switched on because real-part images without it are already refused
               // with another message. Phase partial Fourier stays off, which keeps the rule on
               // both directions out of play.
               p.calcRealPartImages(true);
               p.preparationPulses().inversion(SEQ::SLICE_SELECTIVE);
               p.kSpace().slicePartialFourierFactor(SEQ::PF_5_8);
             },
             "ERROR: RealPartReconstruction not allowed with partialFourier half or 5/8"},
        Rule{"HalfFourierTwice", false,
             [](MrProt& p) {
               p.kSpace().phasePartialFourierFactor(SEQ::PF_HALF);
               p.kSpace().slicePartialFourierFactor(SEQ::PF_5_8);
             },
             "ERROR: PartialFourierFactor HALF or 5/8 not allowed in phase and slice simultaneously"},
        Rule{"PhaseResolutionAboveOne", false, [](MrProt& p) { p.kSpace().phaseResolution(1.2); },
             "ERROR: PhaseRes > 1 AND Interpolation=false AND SegmentationMode!=shots"},
        Rule{"TableMoveWith3D", false,
             [](MrProt& p) {
               p.MDS().mode(4);
               p.kSpace().dimension(SEQ::DIM_3);
             },
             kAt},
        Rule{"TableMoveWithT2DecayCompensation", false,
             [](MrProt& p) {
               // The turbo factor is still 7, so the rule on even factors cannot be the one that
               // refuses.
               p.MDS().mode(4);
               p.compensateT2Decay(true);
             },
             kAt},
        Rule{"StripsIn3D", true, [](MrProt& p) { p.kSpace().dimension(SEQ::DIM_3); }, kAt},
        Rule{"StripsWithAverages", true, [](MrProt& p) { p.averages(2); }, kAt},
        Rule{"StripsWithKSpacePATWithoutInplaceReference", true,
             [](MrProt& p) {
               p.PAT().PATMode(SEQ::PAT_MODE_KSPACE);
               p.PAT().RefScanMode(SEQ::PAT_REF_SCAN_EXTRA);
             },
             kAt},
        Rule{"StripsWithRespiratoryCode", true, [](MrProt& p) { p.NavigatorParam().mode(128); }, kAt},
        Rule{"StripsWithLargeMatrix", true, [](MrProt& p) { p.kSpace().baseResolution(512); }, kAt},
        Rule{"StripsWithContrasts", true, [](MrProt& p) { p.contrasts(2); }, kAt},
        Rule{"StripsWithEllipticalFilter", true, [](MrProt& p) { p.ellipticalFilter().on(true); }, kAt},
        Rule{"CartesianWith31Lines", false, [](MrProt& p) { p.kSpace().phaseEncodingLines(31); }, kAt},
        Rule{"SeparateReferenceWithRespiratoryCode", false,
             [](MrProt& p) {
               // The same PAT settings as in the strip row, but on a Cartesian trajectory. The
               // empty message also shows that no writing rule got there first.
               p.PAT().PATMode(SEQ::PAT_MODE_KSPACE);
               p.PAT().RefScanMode(SEQ::PAT_REF_SCAN_EXTRA);
               p.NavigatorParam().mode(64);
             },
             ""},
        Rule{"WaterExcitationAt3TWithoutLowSarPulse", false,
             [](MrProt& p) { p.preparationPulses().fatSuppression(SEQ::WATER_EXCITATION); }, "", 2.89},
        Rule{"WaterExcitationAt3TThinSlice", false,
             [](MrProt& p) {
               p.preparationPulses().fatSuppression(SEQ::WATER_EXCITATION);
               // Type 4 satisfies the pulse demand that the row above breaks, which leaves the 1.5
               // slice thickness as the reason; the base protocol has 5.0.
               p.txSpec().rfPulseType(4);
               p.sliceSeries().front().thickness(1.5);
             },
             "", 2.89},
        Rule{"TurboWithLowFlipAngle", false, [](MrProt& p) { p.flipAngle(110.0); }, ""},
        Rule{"TurboHyperechoBelowSixty", false,
             [](MrProt& p) {
               // At 2.89 T the low-field hyperecho rule stays quiet; at the default 1.494 T it
               // would refuse this protocol too. With hyperecho a flip angle of 110 is accepted,
               // so the lower bound differs from the plain turbo one.
               p.hyperecho(true);
               p.flipAngle(59.0);
             },
             "", 2.89},
        Rule{"SpinEchoAbove130", false,
             [](MrProt& p) {
               // A turbo factor of 1 selects the spin echo rule, which bounds the flip angle from
               // above: 140 is refused here, while 180 passes with factor 7.
               p.fastImaging().turboFactor(1);
               p.flipAngle(140.0);
             },
             ""},
        Rule{"HyperechoWithContrasts", false,
             [](MrProt& p) {
               p.hyperecho(true);
               p.contrasts(2);
             },
             "", 2.89},
        Rule{"StereotaxisWithHyperecho", false,
             [](MrProt& p) {
               p.hyperecho(true);
               p.stereotaxis(true);
             },
             "ERROR: Stereotaxis support AND hyperecho not allowed ", 2.89},
        Rule{"HyperechoAtLowField", false, [](MrProt& p) { p.hyperecho(true); },
             "ERROR: Hyperecho at 1.5T not allowd, if not UlfaCT mode MDS_ONCO"},
        Rule{"NegativePolarityWithSliceFlowCompensation", false, [](MrProt& p) { p.flowComp()[0] = 8; }, "", 1.494,
             -1},
        Rule{"ThreeDWithFastPulseAtLowField", false,
             [](MrProt& p) {
               p.kSpace().dimension(SEQ::DIM_3);
               p.txSpec().rfPulseType(1);
             },
             ""},
        Rule{"ThreeDWithLowSarPulseAt3T", false,
             [](MrProt& p) {
               p.kSpace().dimension(SEQ::DIM_3);
               p.txSpec().rfPulseType(4);
             },
             "", 2.89},
        Rule{"T2DecayCompensationWithEvenTurboFactor", false,
             [](MrProt& p) {
               p.compensateT2Decay(true);
               p.fastImaging().turboFactor(16);
             },
             ""}),
    [](const testing::TestParamInfo<Rule>& i) { return std::string(i.param.name); });

// Counterparts to the refusals, several of them just across a border: 32 lines against 31, an odd
// turbo factor of 15 against 16. They catch a rule that has become too strict, and an accepted
// protocol must not write anything.
TEST(CheckProtocol, AcceptedCombinations) {
  struct Row {
    const char* name;
    bool strip;
    std::function<void(MrProt&)> change;
    double b0;
  };
  const Row rows[] = {
      {"Plain", false, [](MrProt&) {}, 1.494},
      {"Strips", true, [](MrProt&) {}, 1.494},
      {"CartesianWith32Lines", false, [](MrProt& p) { p.kSpace().phaseEncodingLines(32); }, 1.494},
      {"PhaseResolutionAboveOneWithShots", false,
       [](MrProt& p) {
         p.kSpace().phaseResolution(1.2);
         p.fastImaging().segmentationMode(2);
       },
       1.494},
      {"TurboHyperechoAt110", false,
       [](MrProt& p) {
         p.hyperecho(true);
         p.flipAngle(110.0);
       },
       2.89},
      {"HyperechoInTableMoveAtLowField", false,
       [](MrProt& p) {
         // Table move mode 4 lifts the low-field hyperecho rule, which refuses the same protocol
         // in mode 1. It stays 2D, since table move with 3D is refused.
         p.hyperecho(true);
         p.MDS().mode(4);
       },
       1.494},
      {"T2DecayCompensationOddTurboFactor", false,
       [](MrProt& p) {
         p.compensateT2Decay(true);
         p.fastImaging().turboFactor(15);
       },
       1.494},
      {"ThreeDFastPulseAt3T", false,
       [](MrProt& p) {
         p.kSpace().dimension(SEQ::DIM_3);
         p.txSpec().rfPulseType(1);
       },
       2.89},
      {"SliceFlowCompensationWithPositivePolarity", false, [](MrProt& p) { p.flowComp()[0] = 8; }, 1.494},
  };
  for (const Row& r : rows) {
    marlo::forgetSorvelMaxBaseResolution();
    mrfw::cfg::system().b0_T = r.b0;
    MrProt p = r.strip ? goodStripProtocol() : goodProtocol();
    r.change(p);
    SeqLim lim;
    limits(lim);
    mrfw::trace::Capture capture;
    EXPECT_TRUE(fSeqPrep_CheckProtocolParameters(&p, &lim, 1)) << r.name;
    EXPECT_EQ(capture.console(), "") << r.name;
  }
}

TEST(CheckProtocol, SeparateReferenceWithImageSpacePATWritesOutsideBinarySearchOnly) {
  const char* const kMessage = "ERROR: PATMode 'Veltra' not allowed in combination with ref.scan mode 'separate'.";
  // Contexts 0, 2 and 8 have bit 0 clear and must write. Context 3 is 2 with bit 0 added and must
  // be silent, so that bit alone decides. The message rules in the table above are silent in
  // context 2 already.
  for (uint32_t context : {0u, 2u, 8u, 1u, 3u}) {
    MrProt p = goodProtocol();
    p.PAT().PATMode(SEQ::PAT_MODE_IMAGE_SPACE);
    p.PAT().RefScanMode(SEQ::PAT_REF_SCAN_EXTRA);
    SeqLim lim;
    limits(lim, context);
    mrfw::trace::Capture capture;
    EXPECT_FALSE(fSeqPrep_CheckProtocolParameters(&p, &lim, 1));
    if ((context & 1u) == 0)
      EXPECT_THAT(capture.console(), testing::HasSubstr(kMessage)) << context;
    else
      EXPECT_EQ(capture.console(), "") << context;
  }
}

TEST(CheckProtocol, StripMatrixLimitIsReadFromTheRegistryOncePerLoad) {
  struct Row {
    const char* name;
    std::function<void()> seed;
    bool b512;
  };
  // The limit is inclusive: 512 passes with a registry value of 512 and fails with 448.
  const Row rows[] = {
      {"Absent", [] {}, false},
      {"Registry512", [] { mrfw::reg::setDword(kSorvelKey, "MATRIX_MAX_SIZE", 512); }, true},
      {"Registry448", [] { mrfw::reg::setDword(kSorvelKey, "MATRIX_MAX_SIZE", 448); }, false},
      // A value that is not a 4-byte DWORD is not read: the default holds.
      {"StoredAsText", [] { mrfw::reg::setString(kSorvelKey, "MATRIX_MAX_SIZE", "1024"); }, false},
  };
  for (const Row& r : rows) {
    // Both resets come before the seed, so the first check of each row reads the limit afresh and
    // finds what the row has stored.
    mrfw::resetForTest();
    marlo::forgetSorvelMaxBaseResolution();
    r.seed();
    MrProt p = goodStripProtocol();
    p.kSpace().baseResolution(512);
    SeqLim lim;
    limits(lim);
    EXPECT_EQ(fSeqPrep_CheckProtocolParameters(&p, &lim, 1), r.b512) << r.name;
    // This second call uses the limit already kept. 384 passes in every row, also without a
    // readable value, so the default lies at 384 or above but below 512.
    p.kSpace().baseResolution(384);
    EXPECT_TRUE(fSeqPrep_CheckProtocolParameters(&p, &lim, 1)) << r.name;
  }
  // Once read, a later registry change is not seen until the module is loaded again.
  mrfw::resetForTest();
  marlo::forgetSorvelMaxBaseResolution();
  MrProt p = goodStripProtocol();
  p.kSpace().baseResolution(512);
  SeqLim lim;
    limits(lim);
  EXPECT_FALSE(fSeqPrep_CheckProtocolParameters(&p, &lim, 1));
  mrfw::reg::setDword(kSorvelKey, "MATRIX_MAX_SIZE", 512);
  EXPECT_FALSE(fSeqPrep_CheckProtocolParameters(&p, &lim, 1));
  // Dropping the kept value stands in for a new load. Protocol and registry are unchanged since
  // the refusal above, so the fresh read alone turns the result.
  marlo::forgetSorvelMaxBaseResolution();
  EXPECT_TRUE(fSeqPrep_CheckProtocolParameters(&p, &lim, 1));
}

TEST(CheckProtocol, BodyCoilAloneWithStereotaxisOnCorsaAndIdrun) {
  // Model 0 is neither scanner, 1 is Corsa and 2 is Idrun. Both flags are assigned in each pass,
  // so Corsa is off again when Idrun is tested.
  for (int model = 0; model < 3; ++model) {
    mrfw::cfg::system().corsa = model == 1;
    mrfw::cfg::system().idrun = model == 2;
    MrProt p = goodProtocol();
    p.stereotaxis(true);
    p.coilInfo()[0].CoilElementID("Body");
    p.coilInfo()[0].selected(true);
    // The other elements are deselected explicitly, because the rule holds only while the body
    // coil is the sole selected one.
    for (long i = 1; i < MrCoilSelect::size(); ++i) p.coilInfo()[i].selected(false);
    SeqLim lim;
    limits(lim);
    mrfw::trace::Capture capture;
    EXPECT_EQ(fSeqPrep_CheckProtocolParameters(&p, &lim, 1), model == 0) << model;
    if (model != 0) {
      EXPECT_THAT(capture.console(),
                  testing::HasSubstr("ERROR: On Corsa/Idrun scanners: Stereotaxisframe support not allowed if bodycoil "
                                     "(as receive coil) selected"));
    }
    // A second selected coil lifts the rule.
    p.coilInfo()[3].selected(true);
    // The body coil is still selected here; element 3 joins it, and the same protocol passes on
    // all three models.
    EXPECT_TRUE(fSeqPrep_CheckProtocolParameters(&p, &lim, 1)) << model;
  }
}

} // namespace
