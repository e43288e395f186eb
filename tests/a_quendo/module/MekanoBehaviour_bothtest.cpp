// quendo's preparation helpers and run against the stand-in: TOM verification by TOM and call
// context, the in-phase period, the reordering rows, the check's line counts and the kernel's
// header time stamps (words 80, 82, 84) with the 16-bit cap of the lead time.
#include "MekanoSession.h"

#include "config/System.h"
#include "rt/RTController.h"
#include "rt/mrfw/Recorder.h"
#include "trace/mrfw/TraceCapture.h"
#ifndef SEQ_REALTIME
#include "uthook/cSeqUT.h"
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr NLS_STATUS kSeqError = 0xee14000d;

// ---- TOM verification ----

struct TomCase {
  const char* name;
  long tom;
  long dTE, dTR; // protocol TE/TR minus the minima (us)
  uint32_t context;
  NLS_STATUS result;
  long dTEAfter, dTRAfter; // protocol TE/TR minus the minima afterwards
};

class MekanoTOM : public testing::TestWithParam<TomCase> {};

TEST_P(MekanoTOM, ConsistentOrCorrectedOrRefused) {
  const TomCase& c = GetParam();
  MekanoSession s;
  s.small3d();
  ASSERT_EQ(s.prep(), 0u);
  const long lTEMin = s.m->getpKernel()->getalTEMin()[0];
  const long lTRMin = s.m->getpRunLoop()->getlMinTRKernel_us();
  ASSERT_GT(lTEMin, 0);
  ASSERT_GT(lTRMin, 0);
  s.prot.TOM(c.tom);
  s.prot.te()[0] = lTEMin + c.dTE;
  s.prot.tr()[0] = lTRMin + c.dTR;
  s.lim.mrfw_setContext(c.context);
  mrfw::trace::Capture capture;
  EXPECT_EQ(s.m->fVerifyTOM(&s.prot, &s.lim), c.result);
  EXPECT_EQ(s.prot.te()[0] - lTEMin, c.dTEAfter);
  EXPECT_EQ(s.prot.tr()[0] - lTRMin, c.dTRAfter);
  std::string texts; // console (host) or real-time trace service
  for (const auto& e : capture.entries()) texts += e.text + "\n";
  if (c.tom == 4) {
    EXPECT_THAT(texts, testing::HasSubstr("cMekano::fVerifyTOM: Undefined TOM mode = 4  "));
  } else if (c.result == kSeqError && (c.context & 1u) == 0) {
    // A refusal outside the update says which times the mode needs.
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "cMekano::fVerifyTOM: TE %ld us / TR %ld us do not fit TOM mode %ld (minimum TE %ld us, minimum TR %ld us)",
                  lTEMin + c.dTE, lTRMin + c.dTR, c.tom, lTEMin, lTRMin);
    EXPECT_THAT(texts, testing::HasSubstr(expected));
  } else {
    EXPECT_THAT(texts, testing::Not(testing::HasSubstr("do not fit TOM mode")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MekanoTOM,
    testing::Values(TomCase{"OffLongerTR", 1, 500, 10, 0, 0, 500, 10},
                    TomCase{"OffShortTR", 1, 0, -10, 0, kSeqError, 0, -10},
                    TomCase{"OffShortTRUpdated", 1, 0, -10, 2, 0, 0, 0},
                    TomCase{"MinTELongerTR", 2, 0, 100, 0, 0, 0, 100},
                    TomCase{"MinTEShortTR", 2, 0, -10, 0, kSeqError, 0, -10},
                    TomCase{"MinTEShortTRUpdated", 2, 0, -10, 2, 0, 0, 0},
                    TomCase{"MinTELongerTEUpdated", 2, 20, 100, 2, 0, 0, 100},
                    TomCase{"MinTETRExact", 8, 0, 0, 0, 0, 0, 0},
                    TomCase{"MinTETRLongerTR", 8, 0, 10, 0, kSeqError, 0, 10},
                    TomCase{"MinTETRLongerTEInBinarySearch", 8, 20, 0, 1, kSeqError, 20, 0},
                    TomCase{"MinTETRUpdated", 8, 30, 10, 2, 0, 0, 0},
                    TomCase{"MinTETRUpdatedInBinarySearchToo", 8, 30, -20, 3, 0, 0, 0},
                    TomCase{"Undefined", 4, 0, 0, 2, kSeqError, 0, 0}),
    [](const testing::TestParamInfo<TomCase>& i) { return std::string(i.param.name); });

// In phase: TE must be the first multiple of the in-phase period at or above the minimum TE.
TEST(MekanoTOMInPhase, OnlyTheFirstMultipleOfThePeriodAtOrAboveTheMinimum) {
  MekanoSession s;
  s.small3d();
  ASSERT_EQ(s.prep(), 0u);
  const long d = s.m->getlInPhaseDuration(&s.prot);
  ASSERT_GT(d, 0);
  const long lTEMin = s.m->getpKernel()->getalTEMin()[0];
  const long lInPhase = ((lTEMin - 1) / d + 1) * d;
  s.prot.TOM(32);
  s.prot.tr()[0] = 100000;
  for (long te : {lInPhase - 10, lInPhase, lInPhase + 10, lInPhase + d}) {
    s.prot.te()[0] = te;
    for (uint32_t ctx : {0u, 2u}) {
      s.lim.mrfw_setContext(ctx);
      EXPECT_EQ(s.m->fVerifyTOM(&s.prot, &s.lim), te == lInPhase ? 0u : kSeqError) << te << " ctx " << ctx;
      EXPECT_EQ(s.prot.te()[0], te); // never corrected
    }
  }
}

struct InPhaseCase {
  double b0_T;
  long expected_us;
};

class MekanoInPhase : public testing::TestWithParam<InPhaseCase> {};

// 1e6 / (3.3 x B0 x gamma) us cut down to whole 10 us; no period without a field.
TEST_P(MekanoInPhase, PeriodFromTheFieldAndTheNucleus) {
  mrfw::cfg::system().b0_T = GetParam().b0_T;
  MekanoSession s;
  EXPECT_EQ(s.m->getlInPhaseDuration(&s.prot), GetParam().expected_us);
  // Computed once for the object's life.
  mrfw::cfg::system().b0_T = 3.0;
  EXPECT_EQ(s.m->getlInPhaseDuration(&s.prot), GetParam().expected_us);
}

INSTANTIATE_TEST_SUITE_P(Fields, MekanoInPhase,
                         testing::Values(InPhaseCase{1.5, 4740}, InPhaseCase{3.0, 2370}, InPhaseCase{0.0, 0},
                                         InPhaseCase{1e-9, 0}));

TEST(MekanoInPhaseNucleus, ANucleusWithoutLarmorConstantHasNoPeriod) {
  MekanoSession s;
  s.prot.txSpec().nucleusInfoArray()[0].nucleus("99Zz");
  EXPECT_EQ(s.m->getlInPhaseDuration(&s.prot), 0);
}

// ---- reordering rows ----

struct ReorderRow {
  const char* name;
  bool bolus;
  long dimension, fat, bands, segments, method1, reorderingMode;
  NLS_STATUS status;
  long scheme, second, third, method;
};

class MekanoReorderRows : public testing::TestWithParam<ReorderRow> {};

TEST_P(MekanoReorderRows, SchemeAndMethodOrRefusal) {
  const ReorderRow& r = GetParam();
  MekanoSession s;
  s.prot.kSpace().bolus(r.bolus);
  s.prot.kSpace().dimension(static_cast<SEQ::Dimension>(r.dimension));
  s.prot.preparationPulses().fatSuppression(static_cast<SEQ::FatSuppression>(r.fat));
  s.prot.satList().size(r.bands);
  s.prot.fastImaging().segments(r.segments);
  s.prot.physiology().signal(1, r.method1 == 1 ? 1 : 2);
  s.prot.physiology().method(1, r.method1);
  s.prot.kSpace().reordering(static_cast<SEQ::ReorderingScheme>(r.reorderingMode));
  EXPECT_EQ(s.m->ConfigureReordering(&s.prot, &s.lim), r.status);
  if (r.status != 0x28140002u) return;
  const ReorderInfoAdvMRA& reo = *s.m->getpReorder();
  EXPECT_EQ(reo.getBasicScanningScheme(), r.scheme);
  EXPECT_EQ(reo.getSecondScanningScheme(), r.second);
  EXPECT_EQ(reo.getThirdScanningScheme(), r.third);
  EXPECT_EQ(reo.getReorderMethod(), r.method);
  EXPECT_EQ(reo.getSchemeFlag(0), 1);
  EXPECT_EQ(reo.getSchemeFlag(1), 0);
}

constexpr NLS_STATUS kOk = 0x28140002;

INSTANTIATE_TEST_SUITE_P(
    Rows, MekanoReorderRows,
    testing::Values(ReorderRow{"BolusWithQuickSat", true, 4, 1, 0, 1, 1, 1, kSeqError, 0, 0, 0, 0},
                    ReorderRow{"BolusWithBand", true, 4, 4, 1, 1, 1, 1, kSeqError, 0, 0, 0, 0},
                    ReorderRow{"Bolus", true, 4, 4, 0, 4, 1, 1, kOk, 203, 1, 1, 2},
                    ReorderRow{"BolusTriggered", true, 4, 4, 0, 1, 2, 1, kSeqError, 0, 0, 0, 0},
                    // Bolus timing in 2D takes the rows without it.
                    ReorderRow{"BolusIn2D", true, 2, 4, 0, 1, 1, 1, kOk, 1, 2, 1, 2},
                    ReorderRow{"QuickSatSegmented", false, 4, 1, 0, 4, 1, 1, kOk, 1, 10, 1, 3},
                    ReorderRow{"QuickSat", false, 4, 1, 0, 1, 1, 1, kOk, 2, 3, 2, 2},
                    ReorderRow{"QuickSatTriggered", false, 4, 1, 0, 1, 2, 1, kSeqError, 0, 0, 0, 0},
                    ReorderRow{"BandSegmentedTriggered", false, 4, 4, 2, 4, 2, 1, kOk, 1, 10, 1, 3},
                    ReorderRow{"SegmentedLinear", false, 4, 4, 0, 4, 1, 1, kOk, 1, 8, 1, 3},
                    ReorderRow{"SegmentedCentric", false, 4, 4, 0, 4, 1, 2, kOk, 1, 10, 1, 3},
                    ReorderRow{"Plain", false, 4, 4, 0, 1, 1, 1, kOk, 1, 2, 1, 2},
                    ReorderRow{"PlainTriggered", false, 4, 4, 0, 1, 2, 1, kOk, 1, 2, 1, 2}),
    [](const testing::TestParamInfo<ReorderRow>& i) { return std::string(i.param.name); });

// ---- check ----

struct CheckCase {
  const char* name;
  long dimension, lines, partitions, segments;
  long calls; // kernel calls the check plays
  SEQ::PartialFourierFactor phasePF = SEQ::PF_OFF, slicePF = SEQ::PF_OFF;
};

class MekanoCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(MekanoCheck, LinesCheckedAndCheckModeLeft) {
  const CheckCase& c = GetParam();
  MekanoSession s;
  s.small3d(c.lines, c.partitions);
  s.prot.kSpace().dimension(static_cast<SEQ::Dimension>(c.dimension));
  s.prot.fastImaging().segments(c.segments);
  s.prot.kSpace().phasePartialFourierFactor(c.phasePF);
  s.prot.kSpace().slicePartialFourierFactor(c.slicePF);
  ASSERT_EQ(s.prep(), 0u);
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  SEQCheckMode mode;
  EXPECT_EQ(s.seq->check(&s.prot, &s.lim, &s.expo, &mode).getCode(), 0x28140002u);
  const auto readouts = rec.lastRun().readouts();
  EXPECT_EQ(static_cast<long>(readouts.size()), c.calls * c.segments);
  const ReorderInfoAdvMRA& reo = *s.m->getpReorder();
  EXPECT_FALSE(reo.isCheckMode());
  EXPECT_EQ(reo.getlSkipLines(), 1);
  if (c.segments <= 1) return;
  // The extreme shots of the table the loop plays: its first and its last entry are read.
  std::set<std::pair<long, long>> read;
  for (const auto& r : readouts) read.insert({r.word16(32), r.word16(38)});
  const long last = reo.getNoOfReorderIndices() - 1;
  EXPECT_EQ(read.count({reo.getLinNo(0), reo.getParNo(0)}), 1u);
  EXPECT_EQ(read.count({reo.getLinNo(last), reo.getParNo(last)}), 1u)
      << "line " << reo.getLinNo(last) << " partition " << reo.getParNo(last) << " of entry " << last;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MekanoCheck,
    testing::Values(CheckCase{"Unsegmented3D", 4, 64, 16, 1, 128},
                    // 2 x 384 = 768 keeps every line; 2 x 385 = 770 checks every second: 385.
                    CheckCase{"At768", 4, 384, 16, 1, 768}, CheckCase{"Above768", 4, 392, 16, 1, 392},
                    CheckCase{"Unsegmented2D", 2, 128, 1, 1, 256},
                    // More partitions than lines: twice the partitions.
                    CheckCase{"MorePartitionsThanLines", 4, 32, 64, 1, 128},
                    CheckCase{"Segmented2D", 2, 128, 1, 8, 2}, CheckCase{"Segmented3D", 4, 64, 16, 4, 4},
                    // Partial Fourier: the table holds fewer lines and partitions than the protocol.
                    CheckCase{"Segmented2DPartialFourier", 2, 64, 1, 8, 2, SEQ::PF_6_8},
                    CheckCase{"Segmented3DPartialFourier", 4, 64, 16, 8, 4, SEQ::PF_6_8, SEQ::PF_6_8}),
    [](const testing::TestParamInfo<CheckCase>& i) { return std::string(i.param.name); });

// ---- segments ----

// Every segment count prepares a segmented inversion protocol of 64 lines: the loop plays
// lines / segments shots of one line per segment, each entry of the reordering once, one shot per
// TR; more segments than lines are refused with a message naming them.
TEST(MekanoSegments, EveryCountPreparesWholeShotsOrIsRefusedByName) {
  for (long S = 2; S <= 127; ++S) {
    SCOPED_TRACE("segments " + std::to_string(S));
    MekanoSession s;
    s.small3d(64, 1);
    s.prot.kSpace().dimension(SEQ::DIM_2);
    s.prot.fastImaging().segments(S);
    s.prot.preparationPulses().inversion(SEQ::VOLUME_SELECTIVE);
    s.prot.tr()[0] = 600000;
    s.prot.ti()[0] = 300000;
    mrfw::trace::setEcho(false);
    mrfw::trace::Capture capture;
    const NLS_STATUS status = s.prep();
    if (S > 64) {
      EXPECT_EQ(status, kSeqError);
      const std::string text = std::to_string(S) + " segments need at least as many lines to measure (64 lines)";
      EXPECT_TRUE(std::any_of(capture.entries().begin(), capture.entries().end(),
                              [&](const auto& e) { return e.text.find(text) != std::string::npos; }));
      continue;
    }
    ASSERT_EQ(status, 0u);
    EXPECT_EQ(s.m->getpRunLoop()->getLinesToMeasure(), 64 / S);
    EXPECT_EQ(s.m->getpReorder()->getNoOfReorderIndices(), 64 / S * S);
    EXPECT_EQ(s.expo.getMeasureTimeUsec(), 600000.0 * static_cast<double>(64 / S));
  }
}

// The phase correction: every partial-Fourier factor the limits offer (0.8, 0.9, 1.0) measures
// more than 0.74 of the lines, so the export selects algorithm 1 and sets no phase-correction
// lines.
TEST(MekanoExport, PhaseCorrectionAlgorithmForEveryPartialFourierFactor) {
  for (const SEQ::PartialFourierFactor code : {SEQ::PF_6_8, SEQ::PF_7_8, SEQ::PF_OFF}) {
    SCOPED_TRACE(static_cast<int>(code));
    MekanoSession s;
    s.small3d();
    s.prot.kSpace().phasePartialFourierFactor(code);
    ASSERT_EQ(s.prep(), 0u);
    EXPECT_EQ(s.expo.getPCAlgorithm(), 1);
    EXPECT_EQ(s.expo.getNoOfPhaseCorrLines(), 0);
  }
}

// ---- run ----

// quendo's object switched to another sequence type after its preparation (no protocol of this
// plug-in selects one), recording the real-time controller's switch at every kernel call.
class TypedMekano : public cMekano {
public:
  void setType(long lType, long lFillBeforeRun_us) {
    m_SequenceType = lType;
    m_lFillTimeBeforeRun_us = lFillBeforeRun_us;
  }
  NLS_STATUS runKernel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lMode, long lSlice, long lPartition,
                       long lLine) override {
    switchStates.insert(RTController::getInstance().getSwitch());
    trTimes.insert(RTController::getInstance().getTRTime_s());
    return cMekano::runKernel(pMrProt, pSeqLim, pSeqExpo, lMode, lSlice, lPartition, lLine);
  }
  std::set<bool> switchStates;
  std::set<double> trTimes;
};

// Triggered view sharing holds the real-time controller's switch on for the run with the TR in
// seconds, plays the fill before the run first and restores the switch after it; with the unit-test
// debug bit it disables the undersampling cases and the relevant-readout case. Untriggered view
// sharing and the angiography type leave the controller and the hook alone.
TEST(MekanoRun, TriggeredViewSharingHoldsTheControllerSwitchAfterTheFillBeforeTheRun) {
  struct Row {
    const char* name;
    long type;
    bool triggered;
    bool switchOn;
  };
  const Row rows[] = {{"view sharing, triggered", 2, true, true},
                      {"view sharing, untriggered", 2, false, false},
                      {"angiography, triggered", 0, true, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MekanoSession s(std::make_unique<TypedMekano>());
    auto* pTyped = dynamic_cast<TypedMekano*>(s.m);
    s.small3d(16, 4);
    if (row.triggered) {
      s.prot.physiology().signal(1, 2);
      s.prot.physiology().method(1, 2);
      s.prot.physiology().scanWindow(2, 800);
    }
    ASSERT_EQ(s.prep(), 0u);
    pTyped->setType(row.type, 5000);
#ifndef SEQ_REALTIME
    SeqUT.mrfw_clear();
#endif
    s.lim.getSeqDebugMode().setMask(0x1000000u);
    RTController::getInstance().setSwitch(false);
    RTController::getInstance().setTRTime_s(0.0);
    mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
    ASSERT_EQ(s.seq->run(&s.prot, &s.lim, &s.expo).getCode(), 0x28140002u);
    EXPECT_EQ(pTyped->switchStates, std::set<bool>{row.switchOn});
    EXPECT_EQ(pTyped->trTimes, std::set<double>{row.switchOn ? 0.005 : 0.0});
    EXPECT_FALSE(RTController::getInstance().getSwitch());
    // The fill plays before the loop's run starts.
    ASSERT_EQ(rec.lastRun().id(), 1u);
    const auto before = mrfw::rt::recorder().run(0).blocks();
    ASSERT_EQ(before.size(), row.switchOn ? 1u : 0u);
    if (row.switchOn) {
      EXPECT_EQ(before.front().kind(), mrfw::rt::BlockKind::Fill);
      EXPECT_EQ(before.front().duration_us(), 5000);
    }
#ifndef SEQ_REALTIME
    std::vector<cSeqUT::Record> expected;
    if (row.type == 2) {
      expected.push_back({"DisableTestCase", "91, 12, Intentional undersampling of the raw data matrix"});
      expected.push_back({"DisableTestCase", "96, 12, Intentional undersampling of the raw data matrix"});
      if (row.triggered) expected.push_back({"DisableTestCase", "64, 12, Triggered mekano uses NO relevant ADCs"});
    }
    std::vector<cSeqUT::Record> disabled;
    for (const auto& r : SeqUT.mrfw_records())
      if (r.name == "DisableTestCase") disabled.push_back(r);
    EXPECT_EQ(disabled, expected);
#endif
  }
}

// ---- header time stamps ----

// Every readout of the run carries the lead time (the clock of the first kernel with readout, ms),
// the whole seconds since it and the remaining milliseconds.
TEST(MekanoTimeStamps, HeaderWordsCountFromTheFirstKernel) {
  MekanoSession s;
  s.small3d(64, 16);
  s.prot.tr()[0] = 20000; // 1024 calls of 20 ms: about 20 s
  ASSERT_EQ(s.prep(), 0u);
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  ASSERT_EQ(s.seq->run(&s.prot, &s.lim, &s.expo).getCode(), 0x28140002u);
  const auto readouts = rec.lastRun().readouts();
  ASSERT_EQ(readouts.size(), 1024u);
  const double lead_ms = static_cast<double>(readouts.front().block->start_us) / 1000.0;
  EXPECT_EQ(s.m->getpKernel()->getdLeadTimeMSec(), lead_ms);
  std::set<long> seconds;
  for (const auto& r : readouts) {
    const double elapsed = static_cast<double>(r.block->start_us) / 1000.0 - lead_ms;
    const long sec = static_cast<long>(std::floor(elapsed * 0.001));
    ASSERT_EQ(r.word16(80), static_cast<uint16_t>(static_cast<long>(lead_ms + 0.5)));
    ASSERT_EQ(r.word16(82), static_cast<uint16_t>(sec));
    ASSERT_EQ(r.word16(84), static_cast<uint16_t>(static_cast<long>(elapsed - static_cast<double>(sec) * 1000.0)));
    seconds.insert(sec);
  }
  EXPECT_EQ(*seconds.rbegin(), 20);
  // The k-space centre's play time is kept (s): the centric order measures it first.
  EXPECT_EQ(s.m->getpKernel()->getdLastTimeToCenterPlayedOutSec(), lead_ms * 1e-3);
}

// A first kernel later than 65530 ms gets the capped lead time, traced once.
TEST(MekanoTimeStamps, LeadTimeCappedAt65530) {
  MekanoSession s;
  s.small3d(64, 4);
  s.prot.physiology().signal(1, 2);
  s.prot.physiology().method(1, 2);
  s.prot.physiology().triggerDelay(2, 70000000); // the first kernel waits 70 s
  s.prot.physiology().scanWindow(2, 72000);
  ASSERT_EQ(s.prep(), 0u);
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  mrfw::trace::Capture capture;
  ASSERT_EQ(s.seq->run(&s.prot, &s.lim, &s.expo).getCode(), 0x28140002u);
  const auto readouts = rec.lastRun().readouts();
  ASSERT_FALSE(readouts.empty());
  EXPECT_EQ(s.m->getpKernel()->getdLeadTimeMSec(), 65530.0);
  for (const auto& r : readouts) ASSERT_EQ(r.word16(80), 65530);
  // The first readout plays about 4.5 s after the cap: seconds 4 or more.
  EXPECT_GE(readouts.front().word16(82), 4);
  long messages = 0;
  for (const auto& e : capture.entries())
    if (e.text.find("too large for 16-bit integer; truncated to 65530.000000") != std::string::npos) ++messages;
  EXPECT_GE(messages, 1);
  EXPECT_LE(messages, 3); // once, through each sink at most
}

} // namespace

namespace {

// The lead time stays that of the object's first kernel with readout; a later run whose clock
// restarted below it counts no elapsed time (words 82 and 84 are 0), never a negative one.
TEST(MekanoTimeStamps, RestartedClockCountsNoNegativeTime) {
  MekanoSession s;
  s.small3d(64, 4);
  s.prot.physiology().signal(1, 2);
  s.prot.physiology().method(1, 2);
  s.prot.physiology().triggerDelay(2, 500000); // the first kernel waits 0.5 s + the rest of the beat
  ASSERT_EQ(s.prep(), 0u);
  {
    mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
    ASSERT_EQ(s.seq->run(&s.prot, &s.lim, &s.expo).getCode(), 0x28140002u);
  }
  const double lead_ms = s.m->getpKernel()->getdLeadTimeMSec();
  ASSERT_GT(lead_ms, 400.0);
  // The second run: no trigger delay, so the first kernels play before the lead time.
  s.prot.physiology().triggerDelay(2, 0);
  ASSERT_EQ(s.prep(), 0u);
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  ASSERT_EQ(s.seq->run(&s.prot, &s.lim, &s.expo).getCode(), 0x28140002u);
  EXPECT_EQ(s.m->getpKernel()->getdLeadTimeMSec(), lead_ms);
  long early = 0;
  for (const auto& r : rec.lastRun().readouts()) {
    ASSERT_EQ(r.word16(80), static_cast<uint16_t>(static_cast<long>(lead_ms + 0.5)));
    if (static_cast<double>(r.block->start_us) / 1000.0 >= lead_ms) continue;
    ++early;
    ASSERT_EQ(r.word16(82), 0);
    ASSERT_EQ(r.word16(84), 0);
  }
  EXPECT_GT(early, 0);
}

} // namespace

// ---- RF spoiling ----

// With RF spoiling the excitation phase (the frequency/phase event before each excitation) grows
// by an increment that grows by 50 degrees a kernel; phase and increment wrap at 360000 degrees,
// not at 360: the phases reach beyond 300000 and come back below it.
TEST(MekanoRFSpoiling, PhaseSeriesWrapsAt360000) {
  MekanoSession s;
  s.small3d();
  s.prot.fastImaging().RFSpoiling(1);
  ASSERT_EQ(s.prep(), 0u);
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  ASSERT_EQ(s.seq->run(&s.prot, &s.lim, &s.expo).getCode(), 0x28140002u);
  std::vector<double> phases;
  for (const auto& b : rec.lastRun().blocks()) {
    double set = 0.0;
    for (const auto& e : b.events()) {
      if (e.kind == mrfw::rt::EventKind::FreqPhase && e.fp.reset == 0) set = e.fp.phase_deg;
      if (e.kind == mrfw::rt::EventKind::RF && e.axis == static_cast<uint8_t>(mrfw::rt::RFRole::Excitation))
        phases.push_back(set);
    }
  }
  ASSERT_GE(phases.size(), 1000u);
  long wraps = 0;
  double dPrevious = -1.0;
  for (size_t k = 1; k < phases.size(); ++k) {
    ASSERT_GE(phases[k], 0.0);
    ASSERT_LT(phases[k], 360000.0);
    wraps += phases[k] < phases[k - 1] ? 1 : 0;
    const double d = std::fmod(phases[k] - phases[k - 1] + 360000.0, 360000.0);
    if (dPrevious >= 0.0) {
      ASSERT_EQ(std::fmod(d - dPrevious + 360000.0, 360000.0), 50.0) << "kernel " << k;
    }
    dPrevious = d;
  }
  EXPECT_GT(*std::max_element(phases.begin(), phases.end()), 300000.0);
  EXPECT_GT(wraps, 0);
}

// ---- export ----

// The sequence string tells an inversion ("tfl") from none ("fl"); a coil element with the
// "BREAST" application property makes a 3D angiography protocol restrict the repetitions of the
// reconstruction's memory calculation (parameter 35 = 2, with a warning outside the binary
// search); 2D or no breast coil leaves it 0.
TEST(MekanoExport, SequenceStringAndBreastCoilParameter) {
  mrfw::cfg::system().coils.push_back({"BreastCoil", {"BREAST"}, 4});
  struct Row {
    const char* name;
    bool breast;
    long dimension;
    uint32_t context;
    long param35;
    bool warned;
  };
  const Row rows[] = {
      {"breast 3D", true, 4, 0, 2, true},
      {"breast 3D in binary search", true, 4, 1, 2, false},
      {"breast 2D", true, 2, 0, 0, false},
      {"no breast coil", false, 4, 0, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MekanoSession s;
    s.small3d();
    s.prot.kSpace().dimension(static_cast<SEQ::Dimension>(row.dimension));
    if (row.breast) {
      s.prot.coilInfo()[1].CoilElementID("BreastCoil");
      s.prot.coilInfo()[1].selected(true);
      s.prot.coilInfo()[1].rxChannel(2);
    }
    mrfw::trace::setEcho(false);
    mrfw::trace::Capture capture;
    ASSERT_EQ(s.prep(row.context), 0u);
    EXPECT_EQ(s.expo.getVEXAProgramParam(35), row.param35);
    bool warned = false;
    for (const auto& e : capture.entries())
      warned = warned || e.text.find("cMekano::prepare: Warning: restricted number of repetitions for memory "
                                     "calculation used") != std::string::npos;
    EXPECT_EQ(warned, row.warned);
  }
}

// The sequence string starts "tfl" with an inversion, "fl" without.
TEST(MekanoExport, SequenceStringTellsTheInversion) {
  for (const long inversion : {4L, 2L}) {
    MekanoSession s;
    s.small3d();
    s.prot.kSpace().dimension(SEQ::DIM_2);
    s.prot.fastImaging().segments(8);
    s.prot.preparationPulses().inversion(static_cast<SEQ::Inversion>(inversion));
    s.prot.tr()[0] = 600000;
    s.prot.ti()[0] = 300000;
    ASSERT_EQ(s.prep(), 0u) << inversion;
    EXPECT_EQ(std::string(s.expo.getSequenceString()).rfind(inversion == 4 ? "fl" : "tfl", 0), 0u)
        << s.expo.getSequenceString();
  }
}
