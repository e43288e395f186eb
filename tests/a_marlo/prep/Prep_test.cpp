// marlo's preparation entry on the default protocol of its limits: the failure routes (status,
// what is written, the needed-time flag), the protocol-update write-back of the needed TE and TR,
// and the RF energy split into time blocks.
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"

#include "common/DefaultProtocol.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/mrfw/Recorder.h"
#include "trace/mrfw/TraceCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>

namespace {

constexpr NLS_STATUS kOk = 0x28140001;
constexpr NLS_STATUS kError = 0xEE14000D;

class MarloPrep : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(fSEQInit(&lim), NLS_STATUS(0x28140002));
    prot = mrfw::tools::buildDefaultProtocol(lim);
    prot.te()[0] = 11000;
  }
  NLS_STATUS prep(uint32_t context = 0) {
    lim.mrfw_setContext(context);
    expo.mrfw_reset();
    testing::internal::CaptureStdout();
    const NLS_STATUS s = fSEQPrep(&prot, &lim, &expo);
    printed = testing::internal::GetCapturedStdout();
    return s;
  }
  SeqLim lim;
  MrProt prot;
  SeqExpo expo;
  std::string printed;
};

TEST_F(MarloPrep, FailureRoutes) {
  struct Row {
    const char* name;
    std::function<void(MrProt&)> change;
    uint32_t context;
    NLS_STATUS status;
    bool needOther;
    const char* printedText; // a line on the standard output ("": no failure line)
  };
  const Row rows[] = {
      {"Measurable", [](MrProt&) {}, 0, kOk, false, ""},
      {"CheckRefused", [](MrProt& p) { p.fastImaging().turboFactor(16); p.compensateT2Decay(true); }, 0, kError, false,
       "fSEQPrep Error from fSeqPrep_CheckProtocolParameters() called in fSeqPrep() failed! \n"},
      // A binary search writes none of the failure lines.
      {"CheckRefusedInBinarySearch", [](MrProt& p) { p.fastImaging().turboFactor(16); p.compensateT2Decay(true); }, 1,
       kError, false, ""},
      {"DarkBloodInterleaved", [](MrProt& p) {
         p.preparationPulses().darkBlood(true);
         p.kSpace().multiSliceMode(SEQ::MSM_INTERLEAVED);
       },
       0, kError, false, "fSEQPrep Error from DB, >1 slice only possible with slices=concatenations \n"},
      // Sequential dark blood passes the slice rule, but no dark-blood inversion would play.
      {"DarkBloodSequential", [](MrProt& p) {
         p.preparationPulses().darkBlood(true);
         p.kSpace().multiSliceMode(SEQ::MSM_SEQUENTIAL);
       },
       0, kError, false, "fSEQPrep Error from ERROR: dark blood preparation not available \n"},
      {"SliceSelectiveIRSequentialConcatenations", [](MrProt& p) {
         p.preparationPulses().inversion(SEQ::SLICE_SELECTIVE);
         p.sliceSeries().size(3);
         p.concatenations(2);
         p.sliceSeries().mode(SEQ::SO_MODE_ASCENDING);
       },
       0, kError, false,
       "fSEQPrep Error from slice selective IR, slices!=concatenations only possible with interleaved excitation order \n"},
      // The wanted TE and TR cannot be met: refused with the flag after a full preparation.
      {"TEBelowTheNeeded", [](MrProt& p) { p.te()[0] = 1000; }, 0, kError, true,
       "fSEQPrep: ContrastNr: 0 WantedTE(=   1000) !=  NeededTE(=  11220)+-  50\n"},
      {"TRBelowTheNeeded", [](MrProt& p) { p.tr()[0] = 50000; }, 0, kError, true,
       "fSEQPrep: WantedTR(=  50000) !=  NeededTR(= 121000)\n"},
  };
  for (const Row& r : rows) {
    SetUp();
    r.change(prot);
    bNeedOtherTETITR = !r.needOther; // the preparation decides it afresh
    EXPECT_EQ(prep(r.context), r.status) << r.name;
    EXPECT_EQ(bNeedOtherTETITR, r.needOther) << r.name;
    if (*r.printedText != '\0') {
      EXPECT_THAT(printed, testing::HasSubstr(r.printedText)) << r.name;
    } else {
      EXPECT_THAT(printed, testing::Not(testing::HasSubstr("Error from"))) << r.name;
    }
  }
}

// Phase cycling across averages is decided per protocol: a protocol without reference lines from
// the averages gets it back after one with them switched it off.
TEST_F(MarloPrep, PhaseCyclingAcrossAveragesPerProtocol) {
  bDoPhaseCyclingAcrossAverages = false;
  EXPECT_EQ(prep(), kOk);
  EXPECT_TRUE(bDoPhaseCyclingAcrossAverages);
  prot.PAT().PATMode(SEQ::PAT_MODE_KSPACE);
  prot.PAT().RefScanMode(SEQ::PAT_REF_SCAN_INTRINSIC_AVE);
  prep();
  EXPECT_FALSE(bDoPhaseCyclingAcrossAverages);
}

// The check plays trains of at most 10 echoes and gives the kernel its whole train back, whether
// the check succeeds or fails.
TEST_F(MarloPrep, CheckShortensTheTrainAndRestoresIt) {
  prot.fastImaging().turboFactor(25);
  prot.kSpace().phaseEncodingLines(250);
  lim.mrfw_setContext(0x2);
  ASSERT_EQ(fSEQPrep(&prot, &lim, &expo), kOk);
  lim.mrfw_setContext(0);
  ASSERT_EQ(prep(), kOk) << printed;
  ASSERT_EQ(MyMARLOKernel.getEchoTrainLength(), 25);
  {
    mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
    EXPECT_EQ(fSEQCheck(&prot, &lim, &expo, nullptr), NLS_STATUS(0x28140002));
    const auto run = rec.lastRun();
    EXPECT_EQ(run.readouts().size(), 10u);
  }
  EXPECT_EQ(MyMARLOKernel.getEchoTrainLength(), 25);
  EXPECT_FALSE(REOInfo.isCheckMode());
  // A failing check restores them too: an unprepared spoiler ends the first kernel call.
  SpoilBef.resetPrepared();
  EXPECT_NE(fSEQCheck(&prot, &lim, &expo, nullptr), NLS_STATUS(0x28140002));
  EXPECT_EQ(MyMARLOKernel.getEchoTrainLength(), 25);
  EXPECT_FALSE(REOInfo.isCheckMode());
}

TEST_F(MarloPrep, EntryAndAbortTracesInOrder) {
  prot.fastImaging().turboFactor(16);
  prot.compensateT2Decay(true);
  lim.getSeqDebugMode().setMask(0x203);
  mrfw::trace::Capture capture;
  EXPECT_EQ(prep(), kError);
  const std::string console = capture.console();
  const auto running = console.find("fSEQPrep: running");
  const auto aborted = console.find("fSEQPrep: aborted!");
  ASSERT_NE(running, std::string::npos) << console;
  ASSERT_NE(aborted, std::string::npos) << console;
  EXPECT_LT(running, aborted);
  EXPECT_EQ(console.find("finished"), std::string::npos);
}

TEST_F(MarloPrep, ProtocolUpdateWritesTheNeededTimesBack) {
  prot.te()[0] = 1000;
  prot.tr()[0] = 50000;
  ASSERT_EQ(prep(2), kOk);
  EXPECT_FALSE(bNeedOtherTETITR);
  EXPECT_EQ(prot.te()[0], getMyTE(alNeededTE[0]));
  EXPECT_EQ(prot.tr()[0], lNeededTR);
  EXPECT_GT(lNeededTR, 50000);
  EXPECT_EQ(lNeededTR % 100, 0) << "rounded up to the TR increment";
  // The written-back protocol is measurable as it stands.
  EXPECT_EQ(prep(0), kOk);
  EXPECT_FALSE(bNeedOtherTETITR);
}

TEST_F(MarloPrep, EnergySplitIntoTimeBlocks) {
  struct Row {
    const char* name;
    long slices, concats, repetitions;
    bool intro;
    std::vector<double> energyShares; // of the energy, per block with energy (in order)
    long blocks;
    long td_us = 0; // the pause between concatenations
  };
  const Row rows[] = {
      {"OneConcatenation", 3, 1, 0, false, {}, 0},
      {"SlicesDividedByConcatenations", 6, 3, 0, false, {}, 0},
      {"FiveSlicesInTwoConcatenations", 5, 2, 0, false, {0.6, 0.4}, 2},
      // A pause block between the concatenations, of TD and without energy.
      {"FiveSlicesInTwoConcatenationsWithPause", 5, 2, 0, false, {0.6, 0.4}, 3, 3000000},
      {"SevenSlicesInThreeConcatenationsWithPauses", 7, 3, 0, false, {3.0 / 7.0, 2.0 / 7.0, 2.0 / 7.0}, 5, 500000},
      // With repetitions the split is not made: one imaging block.
      {"FiveSlicesWithRepetitions", 5, 2, 1, false, {}, 0},
      {"Intro", 1, 1, 0, true, {1.0}, 2},
  };
  for (const Row& r : rows) {
    SetUp();
    prot.sliceSeries().size(r.slices);
    prot.concatenations(r.concats);
    prot.repetitions(r.repetitions);
    prot.intro(r.intro);
    prot.td()[0] = r.td_us;
    prot.tr()[0] = 5000000;
    ASSERT_EQ(prep(), kOk) << r.name << " " << printed;
    const auto& blocks = expo.mrfw_rfBlocks();
    ASSERT_EQ(static_cast<long>(blocks.size()), r.blocks) << r.name;
    if (blocks.empty()) continue;
    const double total_s = expo.getTotalMeasureTimeUsec() * 1e-6;
    const double time = std::accumulate(blocks.begin(), blocks.end(), 0.0,
                                        [](double t, const SeqExpo::RFBlockInfo& b) { return t + b.duration_s; });
    EXPECT_NEAR(time, total_s, 1e-6) << r.name;
    std::vector<double> shares;
    for (const auto& b : blocks)
      if (b.energy_Ws > 0.0) shares.push_back(b.energy_Ws / expo.getRFEnergyInSequence_Ws());
    ASSERT_EQ(shares.size(), r.energyShares.size()) << r.name;
    for (size_t i = 0; i < shares.size(); ++i) EXPECT_NEAR(shares[i], r.energyShares[i], 1e-9) << r.name;
    if (r.td_us > 0) {
      // concatenation, pause, concatenation, ...: the concatenations share the time without pauses
      for (size_t i = 1; i < blocks.size(); i += 2) {
        EXPECT_DOUBLE_EQ(blocks[i].duration_s, double(r.td_us) * 1e-6) << r.name << " block " << i;
        EXPECT_EQ(blocks[i].energy_Ws, 0.0) << r.name << " block " << i;
      }
      const double perConcat = (total_s - double(r.concats - 1) * double(r.td_us) * 1e-6) / double(r.concats);
      for (size_t i = 0; i < blocks.size(); i += 2) EXPECT_NEAR(blocks[i].duration_s, perConcat, 1e-9) << r.name;
    }
    if (r.intro) {
      EXPECT_DOUBLE_EQ(blocks[0].duration_s, double(prot.getTokTokTokTime()) * 1e-6) << r.name;
    }
  }
}

} // namespace
