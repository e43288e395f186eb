// fPATPrepPost: each check's failure with its code and traced message, the silence during the
// host's binary search, the protocol changes of the protocol-update context and the results.
#include "RuDaviduz/MrImaging/seq/common/TamrixCommon.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "reorder/ReorderInfo.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using mrfw::trace::Capture;
using mrfw::trace::Sink;

// Success, the general refusal, and the separate code used when the coil has too few channels.
constexpr NLS_STATUS kOk = 0x28140001u;
constexpr NLS_STATUS kErr = 0xEE14000Du;
constexpr NLS_STATUS kChannels = 0xEF1403EDu;

// A protocol that passes every check: 2D, 128 lines, k-space parallel imaging with factor 2 and 24
// integrated reference lines, a 4-channel coil.
struct Env {
  MrProt prot;
  SeqLim lim;
  SeqExpo expo;
  ReorderInfo reorder{0x20000, -1};
  // Kept apart from the object so that a case can pass null to fPATPrepPost. It points into this
  // same Env, so a copied Env would still refer to the reordering of its source.
  ReorderInfo* pRI = &reorder;

  // Each case starts from this passing state and alters only what it needs, so a failure can be
  // traced to that change.
  Env() {
    prot.kSpace().phaseEncodingLines(128);
    prot.PAT().PATMode(SEQ::PAT_MODE_KSPACE);
    prot.PAT().AccelFactPE(2);
    prot.PAT().AccelFact3D(1);
    prot.PAT().RefLinesPE(24);
    prot.PAT().RefLines3D(24);
    prot.PAT().RefScanMode(SEQ::PAT_REF_SCAN_INPLACE);
    setChannels(4);
    EXPECT_EQ(fPATSetDefaultSeqLim(&lim, true), kOk);
  }
  // Rewrites all 33 elements: the first n get channels 1 to n, the others 0, which doesn't count
  // as a channel. A later call with a smaller n therefore takes channels away; setChannels(3)
  // after the constructor's 4 leaves three.
  void setChannels(long n) {
    for (long i = 0; i < 33; ++i) prot.coilInfo()[i].rxChannel(i < n ? i + 1 : 0);
  }
  // Images per slab follow the partitions, so the slab passes the slice checks unless a case
  // changes it further. RefLines3D keeps the constructor's 24, a multiple of both factors used
  // here, 2 and 3.
  void threeD(long lPartitions, long lAccel3D) {
    prot.kSpace().dimension(SEQ::DIM_3);
    prot.kSpace().partitions(lPartitions);
    prot.kSpace().imagesPerSlab(lPartitions);
    prot.PAT().AccelFact3D(lAccel3D);
  }
  // Image-space mode requires noise adjustment, so it is switched on here; otherwise every SENSE
  // case would fail for that reason instead of its own.
  void sense() {
    prot.PAT().PATMode(SEQ::PAT_MODE_IMAGE_SPACE);
    prot.noiseAdjust(true);
  }
  NLS_STATUS run() { return fPATPrepPost(&prot, &lim, &expo, pRI); }
};

struct FailCase {
  std::string name;
  std::function<void(Env&)> setUp;
  NLS_STATUS code;
  std::string message; // the traced text
  // Concerns the trace only: the failure code is the same in both contexts.
  bool alwaysTraced;   // also during the binary search
};

std::string prep(const std::string& s) { return "fPATPrepPost: " + s; }

class PrepPostFailure : public ::testing::TestWithParam<FailCase> {};

// Runs each case twice, each time on a new Env, because fPATPrepPost can alter the protocol. The
// first run checks code, text and export record, the second only code and number of traces during
// the binary search.
TEST_P(PrepPostFailure, CodeMessageAndBinarySearchSilence) {
  const FailCase& c = GetParam();
  {
    Env env;
    c.setUp(env);
    // A marker that none of the expected results uses: if a failing call wrote the first reference
    // line before returning, 77 would be gone.
    env.expo.setFirstRefLine(77);
    // Created after the case's preparation, so only messages from the call under test are
    // collected. The comparison expects exactly one, which means the first failing check has to
    // end the function.
    Capture capture;
    EXPECT_EQ(env.run(), c.code);
    EXPECT_EQ(capture.texts(Sink::MrTrace), std::vector<std::string>{c.message});
    EXPECT_EQ(env.expo.getFirstRefLine(), 77) << "a failure leaves the export record alone";
  }
  {
    Env env;
    c.setUp(env);
    // Bit 0 of the context marks the host's binary search, in which a refusal is an ordinary
    // answer and most checks stay silent.
    env.lim.mrfw_setContext(0x1u);
    Capture capture;
    EXPECT_EQ(env.run(), c.code);
    EXPECT_EQ(capture.texts(Sink::MrTrace).size(), c.alwaysTraced ? 1u : 0u);
  }
}

// Values lie just beyond a bound where there is one: 7 reference lines against 2 x 4 = 8, 25 lines
// in the third direction with factor 2, and 1025 measured lines, since 1025 x 2 = 2050 exceeds
// 2048. A new case must not trip an earlier check, or that check's message appears instead.
INSTANTIATE_TEST_SUITE_P(
    Checks, PrepPostFailure,
    ::testing::Values(
        FailCase{"noReordering", [](Env& e) { e.pRI = nullptr; }, kErr,
                 prep("fPATPrepPost() failed: function call without pointer to ReorderInfo class"), true},
        // A factor of 0 fails even with parallel imaging off.
        FailCase{"factorZero",
                 [](Env& e) {
                   // With parallel imaging off the function otherwise succeeds, so this failure
                   // shows that the zero check comes before the mode is looked at.
                   e.prot.PAT().PATMode(SEQ::PAT_MODE_NONE);
                   e.prot.PAT().AccelFact3D(0);
                 },
                 kErr, prep("fPATPrepPost() failed: Accel.PE or Accel3D == 0, this must never happen!"), true},
        FailCase{"aboveSequenceLimits",
                 [](Env& e) {
                   e.prot.PAT().AccelFactPE(9);
                   // 40 reference lines cover 9 x 4 = 36 and 12 channels cover factor 9, so only
                   // the sequence limit is violated.
                   e.prot.PAT().RefLinesPE(40);
                   e.setChannels(12);
                 },
                 kErr,
                 prep("PAT accel.factor exceeds SequenceLimits; obviously this protocol was set up with a "
                      "locally changed (via registry) max.accel factor."),
                 true},
        FailCase{"senseUncombined", [](Env& e) { e.sense(); e.prot.uncombImages(true); }, kErr,
                 prep("fPATPrepPost() failed: Tamrix mode 'SENSE' not allowed with 'save uncombined images'"), false},
        FailCase{"senseReconMode", [](Env& e) { e.sense(); e.prot.reconstructionMode(2); }, kErr,
                 prep("fPATPrepPost() failed: Tamrix mode 'SENSE' only allowed with recon.mode magnitude"), false},
        FailCase{"senseUnfiltered", [](Env& e) { e.sense(); e.prot.normalizeFilter().saveUnfiltered(true); }, kErr,
                 prep("fPATPrepPost() failed: Tamrix mode 'SENSE' not allowed with 'save unfiltered images'"), false},
        FailCase{"senseNoiseAdjust", [](Env& e) { e.sense(); e.prot.noiseAdjust(false); }, kErr,
                 prep("fPATPrepPost() failed: Tamrix mode 'SENSE' requires noise adjust"), false},
        FailCase{"senseAdaptiveCombine", [](Env& e) { e.sense(); e.prot.coilCombineMode(2); }, kErr,
                 prep("fPATPrepPost() failed: Tamrix mode 'SENSE' not allowed with CoilCombineMode 'ADAPTIVE_COMBINE'"),
                 false},
        FailCase{"refLinesIntegrated", [](Env& e) { e.prot.PAT().RefLinesPE(7); }, kErr,
                 prep("fPATPrepPost failed. RefLines < Accel * 4"), false},
        FailCase{"refLinesSeparate",
                 [](Env& e) {
                   // A separate reference scan needs six lines per factor: 2 x 6 = 12, so 11
                   // fails, though it would satisfy the 8 of the integrated mode.
                   e.prot.PAT().RefScanMode(SEQ::PAT_REF_SCAN_EXTRA);
                   e.prot.PAT().RefLinesPE(11);
                 },
                 kErr, prep("fPATPrepPost failed. RefLines < Accel * 6"), false},
        FailCase{"refLinesRotatingStrips",
                 [](Env& e) {
                   // Rotating strips need only two lines per factor: 2 x 2 = 4, so 3 is one too
                   // few.
                   e.prot.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
                   e.prot.PAT().RefLinesPE(3);
                 },
                 kErr, prep("fPATPrepPost failed. RefLines < Accel * 2"), false},
        FailCase{"tooFewChannels",
                 [](Env& e) {
                   // The 24 reference lines still satisfy 4 x 4 = 16, which leaves the three
                   // channels as the only reason to refuse factor 4.
                   e.prot.PAT().AccelFactPE(4);
                   e.setChannels(3);
                 },
                 kChannels, prep("fPATPrepPost() failed: number of coil channels lower than acceleration factor"),
                 false},
        FailCase{"bothFactorsOne", [](Env& e) { e.prot.PAT().AccelFactPE(1); }, kErr,
                 prep("fPATPrepPost failed. Both accel.factorPE and accel.factor3D are set to 1"), false},
        // 63 partitions in a slab of 63 at 100 % round to 64: not a multiple of 3.
        FailCase{"partitionsNotMultiple", [](Env& e) { e.threeD(63, 3); e.prot.PAT().RefLines3D(24); }, kErr,
                 prep("fPATPrepPost failed. Number of partitions must be multiple of accel.factor3D"), false},
        FailCase{"imagesPerSlabZero", [](Env& e) { e.prot.kSpace().imagesPerSlab(0); }, kErr,
                 prep("fPATPrepPost failed. Images per slab or slice resolution is 0"), false},
        FailCase{"sliceResolutionZero", [](Env& e) { e.prot.kSpace().sliceResolution(0.0); }, kErr,
                 prep("fPATPrepPost failed. Images per slab or slice resolution is 0"), false},
        FailCase{"sliceResolutionAbove100", [](Env& e) { e.threeD(64, 2); e.prot.kSpace().sliceResolution(1.2); },
                 kErr,
                 prep("fPATPrepPost failed. Slice resolution > 100% not allowed in combination with Tamrix accel.3D"),
                 false},
        FailCase{"margosian", [](Env& e) { e.threeD(64, 2); e.expo.setPCAlgorithm(3); }, kErr,
                 prep("fPATPrepPost failed. Margosian phase correction not allowd in combination with Tamrix accel.3D"),
                 false},
        FailCase{"refLines3DNotMultiple", [](Env& e) { e.threeD(64, 2); e.prot.PAT().RefLines3D(25); }, kErr,
                 prep("fPATPrepPost failed. Number of ref.lines3D must be multiple of accel.factor3D"), false},
        FailCase{"measuredLines", [](Env& e) { e.threeD(64, 2); e.expo.setMeasuredPELines(1025); }, kErr,
                 prep("fPATPrepPost failed. pSeqExpo->getMeasuredPELines() * AccelFact3D > 2048"), false},
        FailCase{"intrinsicTooFewAverages",
                 [](Env& e) { e.prot.PAT().RefScanMode(SEQ::PAT_REF_SCAN_INTRINSIC_AVE); }, kErr,
                 prep("fPATPrepPost failed. In mode PAT_REF_SCAN_INTRINSIC_AVE the number of averages must not be "
                      "smaller than the total acceleration factor"),
                 false},
        FailCase{"intrinsicRequired",
                 [](Env& e) {
                   e.lim.setRefScanMode(SEQ::PAT_REF_SCAN_INPLACE, SEQ::PAT_REF_SCAN_INTRINSIC_AVE);
                   // Equality is enough: 2 averages against factor 2 demand intrinsic averaging,
                   // while the mode is still the integrated one from the constructor.
                   e.prot.averages(2);
                 },
                 kErr,
                 prep("fPATPrepPost failed. If the number of averages is greater or equal than the total "
                      "acceleration factor, the refScanMode must be PAT_REF_SCAN_INTRINSIC_AVE if allowed by the "
                      "sequence"),
                 false}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return info.param.name; });

struct PassCase {
  std::string name;
  std::function<void(Env&)> setUp;
};

// A second fixture class is needed because a value-parameterised suite has one parameter type.
class PrepPostPass : public ::testing::TestWithParam<PassCase> {};

// Success must also be silent: a traced message fails the case even if the code is right.
TEST_P(PrepPostPass, Succeeds) {
  Env env;
  GetParam().setUp(env);
  Capture capture;
  EXPECT_EQ(env.run(), kOk);
  EXPECT_TRUE(capture.texts(Sink::MrTrace).empty());
}

// Mostly the accepted side of the bounds tested above: 8, 12 and 4 reference lines pass where 7,
// 11 and 3 failed. 63 partitions round to 64, which factor 2 divides although factor 3 doesn't.
INSTANTIATE_TEST_SUITE_P(
    Checks, PrepPostPass,
    ::testing::Values(
        PassCase{"base", [](Env&) {}},
        // Parallel imaging off ends before the both-factors-1 check.
        PassCase{"offWithFactorsOne",
                 [](Env& e) {
                   e.prot.PAT().PATMode(SEQ::PAT_MODE_NONE);
                   e.prot.PAT().AccelFactPE(1);
                   // Without any channel the channel check would refuse too, so the case also
                   // shows that it is skipped when parallel imaging is off.
                   e.setChannels(0);
                 }},
        PassCase{"sense", [](Env& e) { e.sense(); }},
        PassCase{"refLinesIntegrated", [](Env& e) { e.prot.PAT().RefLinesPE(8); }},
        PassCase{"refLinesSeparate",
                 [](Env& e) {
                   e.prot.PAT().RefScanMode(SEQ::PAT_REF_SCAN_EXTRA);
                   e.prot.PAT().RefLinesPE(12);
                 }},
        PassCase{"refLinesRotatingStrips",
                 [](Env& e) {
                   e.prot.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
                   e.prot.PAT().RefLinesPE(4);
                 }},
        PassCase{"channelsEqualFactor",
                 [](Env& e) {
                   e.prot.PAT().AccelFactPE(4);
                   e.prot.PAT().RefLinesPE(16);
                   // As many channels as the factor are sufficient; only fewer are refused.
                   e.setChannels(4);
                 }},
        PassCase{"partitionsRoundedToMultiple", [](Env& e) { e.threeD(63, 2); }},
        PassCase{"intrinsicRequiredButT2Compensated",
                 [](Env& e) {
                   e.lim.setRefScanMode(SEQ::PAT_REF_SCAN_INPLACE, SEQ::PAT_REF_SCAN_INTRINSIC_AVE);
                   e.prot.averages(2);
                   // The same protocol without T2 compensation is refused in the intrinsicRequired
                   // case; the compensation lifts the demand for intrinsic averaging.
                   e.prot.compensateT2Decay(true);
                 }},
        // Averages are compared with the phase-encoding factor alone.
        PassCase{"intrinsicWithAveragesOfPEFactor",
                 [](Env& e) {
                   e.threeD(64, 2);
                   e.prot.averages(2);
                   e.prot.PAT().RefScanMode(SEQ::PAT_REF_SCAN_INTRINSIC_AVE);
                 }}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return info.param.name; });

TEST(PrepPost, ProtocolUpdateSwitchesNoiseAdjustmentOn) {
  Env env;
  env.sense();
  env.prot.noiseAdjust(false);
  // Bit 1 marks the protocol-update context. The same protocol is refused in the senseNoiseAdjust
  // case; here the function corrects it and succeeds.
  env.lim.mrfw_setContext(0x2u);
  EXPECT_EQ(env.run(), kOk);
  EXPECT_TRUE(env.prot.noiseAdjust());
}

TEST(PrepPost, ProtocolUpdateSwitchesParallelImagingOffForTooFewChannels) {
  Env env;
  env.prot.PAT().AccelFactPE(4);
  env.prot.PAT().RefLinesPE(16);
  env.setChannels(3);
  env.lim.mrfw_setContext(0x2u);
  Capture capture;
  // Not kChannels: in this context the missing channel leads to a correction instead of a direct
  // refusal. The correction sets both factors to 1, and the later check on exactly that refuses
  // the protocol with the general code.
  EXPECT_EQ(env.run(), kErr);
  // The cause comes before the refusal it leads to.
  EXPECT_EQ(
      capture.texts(Sink::MrTrace),
      (std::vector<std::string>{
          prep("number of coil channels (3) lower than acceleration factor (PE 4, 3D 1): parallel imaging "
               "switched off"),
          prep("fPATPrepPost failed. Both accel.factorPE and accel.factor3D are set to 1")}));
  const CPat& pat = env.prot.PAT();
  // 1 is the number of the switched-off mode. The corrected values stay in the protocol although
  // the call itself fails.
  EXPECT_EQ(static_cast<long>(pat.PATMode()), 1);
  EXPECT_EQ(pat.AccelFactPE(), 1);
  EXPECT_EQ(pat.RefLinesPE(), 0);
  EXPECT_EQ(pat.AccelFact3D(), 1);
  EXPECT_EQ(pat.RefLines3D(), 0);
  EXPECT_EQ(static_cast<long>(pat.RefScanMode()), 1);
}

TEST(PrepPost, ResultsOfA2DProtocol) {
  Env env;
  env.prot.kSpace().phasePartialFourierFactor(SEQ::PF_6_8); // lines 32..127
  // The reordering must know this protocol's measured range before fPATPrepPost exports line
  // numbers taken from it.
  ASSERT_TRUE(env.reorder.prepareCalculation(&env.prot, &env.lim));
  env.expo.setVEXAProgramParam(25, 0x1B); // bit 3 set, elliptical scanning off: cleared
  EXPECT_EQ(fPATPrepPost(&env.prot, &env.lim, &env.expo, &env.reorder), kOk);
  EXPECT_EQ(env.expo.getFirstFourierLine(), 32);
  EXPECT_EQ(env.expo.getFirstRefLine(), 64 - 12);
  EXPECT_EQ(env.expo.getFirstFourierPartition(), 0);
  // A 2D protocol has no reference partitions, which is exported as -1, while the first Fourier
  // partition is simply 0.
  EXPECT_EQ(env.expo.getFirstRefPartition(), -1);
  // Only bit 3, worth 8, changes: 0x1B - 0x08 = 0x13.
  EXPECT_EQ(env.expo.getVEXAProgramParam(25), 0x13);
}

TEST(PrepPost, ResultsOfA3DProtocolWithEllipticalScanning) {
  Env env;
  env.threeD(64, 2);
  env.prot.PAT().AccelFactPE(3);
  // An odd count that isn't a multiple of 3 is accepted in this direction; half of 25 is cut to
  // 12, so the band starts at 52. RefLines3D, in contrast, must be a multiple of its factor, as 16
  // is of 2.
  env.prot.PAT().RefLinesPE(25);
  env.prot.PAT().RefLines3D(16);
  env.prot.kSpace().slicePartialFourierFactor(SEQ::PF_7_8); // partitions 8..63
  env.prot.kSpace().ellipticalScanning(true);
  ASSERT_TRUE(env.reorder.prepareCalculation(&env.prot, &env.lim));
  // Starts with bit 3 clear, so the 0x1B expected below proves that elliptical scanning sets it.
  env.expo.setVEXAProgramParam(25, 0x13);
  EXPECT_EQ(fPATPrepPost(&env.prot, &env.lim, &env.expo, &env.reorder), kOk);
  // 64 leaves remainder 1 when divided by 3, so the lowest line of the lattice is 1, not 0.
  EXPECT_EQ(env.expo.getFirstFourierLine(), 1); // lattice of every third line through 64
  EXPECT_EQ(env.expo.getFirstRefLine(), 64 - 12);
  EXPECT_EQ(env.expo.getFirstFourierPartition(), 8);
  EXPECT_EQ(env.expo.getFirstRefPartition(), 32 - 8);
  EXPECT_EQ(env.expo.getVEXAProgramParam(25), 0x1B);

  // Another reference-scan mode has no reference lines in the imaging scan; bit 3 is cleared.
  env.prot.PAT().RefScanMode(SEQ::PAT_REF_SCAN_EXTRA);
  env.prot.PAT().RefLinesPE(24);
  EXPECT_EQ(fPATPrepPost(&env.prot, &env.lim, &env.expo, &env.reorder), kOk);
  EXPECT_EQ(env.expo.getFirstRefLine(), -1);
  EXPECT_EQ(env.expo.getFirstRefPartition(), -1);
  // Elliptical scanning is still on; the change of reference-scan mode alone clears the bit.
  EXPECT_EQ(env.expo.getVEXAProgramParam(25), 0x13);
}

TEST(PrepPost, ParallelImagingOffResults) {
  Env env;
  env.prot.PAT().PATMode(SEQ::PAT_MODE_NONE);
  // Non-zero start values show that the success path with parallel imaging off really writes its
  // results, unlike a failure, which leaves the record as it was.
  env.expo.setFirstFourierLine(5);
  env.expo.setFirstFourierPartition(5);
  env.expo.setVEXAProgramParam(25, 0xFF);
  EXPECT_EQ(fPATPrepPost(&env.prot, &env.lim, &env.expo, &env.reorder), kOk);
  EXPECT_EQ(env.expo.getFirstFourierLine(), 0);
  EXPECT_EQ(env.expo.getFirstRefLine(), -1);
  EXPECT_EQ(env.expo.getFirstFourierPartition(), 0);
  EXPECT_EQ(env.expo.getFirstRefPartition(), -1);
  // Bit 3 is cleared in this mode too, and the other seven bits set beforehand survive: 0xFF
  // becomes 0xF7.
  EXPECT_EQ(env.expo.getVEXAProgramParam(25), 0xF7);
}

} // namespace
