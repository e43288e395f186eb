// A seeded sweep over the kernel's protocol space (2D, 3D and single-slab 3D, flow compensation off, readout or
// slice, pair or fast form, VERSE refocusing pulses, echo-train length, matrix, bandwidth): the
// timing, the preparation and the run always end, and either all succeed and play a train without
// recorder findings, or the timing or the preparation refuses with a failure code and the run plays
// nothing.
#include "KernelRun.h"

#include "common/NLSStatus.h"
#include "rt/mrfw/Recorder.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using kerneltest::Train;

TEST(MARLOKernelSweep, TimingPreparationAndRunEndInATrainOrAFailureCode) {
  enum Flow { kNone, kRO, kROFast, kSS, kSSFast };
  const long alEchoes[] = {1, 2, 3, 4, 8, 16};
  const long alMatrix[] = {128, 256, 512};
  const double adBandwidth[] = {130.0, 260.0, 390.0, 520.0, 780.0}; // Hz/pixel
  const double adVerse[] = {0.0, 2.0, 3.0};
  std::mt19937 rng(20261227u);
  const auto pick = [&rng](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
  long lPlayed = 0, lRefused = 0;
  for (int iDraw = 0; iDraw < 120; ++iDraw) {
    const long lPartitions = pick(3) == 0 ? 0 : (pick(2) == 0 ? 8 : 16);
    const bool bSingleSlab = lPartitions > 0 && pick(3) == 0;
    const Flow eFlow = Flow(pick(5));
    const double dVerse = adVerse[pick(3)];
    const long lEchoes = alEchoes[pick(6)];
    const long lMatrix = alMatrix[pick(3)];
    const double dBandwidth = adBandwidth[pick(5)];
    SCOPED_TRACE(::testing::Message() << "draw " << iDraw << ": partitions " << lPartitions
                                      << (bSingleSlab ? " (single slab)" : "") << ", flow " << int(eFlow)
                                      << ", VERSE " << dVerse << ", echoes " << lEchoes << ", matrix " << lMatrix
                                      << ", " << dBandwidth << " Hz/pixel");
    Train t;
    t.dVerseFactor = dVerse;
    if (lPartitions > 0) {
      t.s.prot.kSpace().dimension(SEQ::DIM_3);
      t.s.prot.kSpace().partitions(lPartitions);
    }
    if (bSingleSlab) {
      t.k.applySINGLE_SLAB_3D(true);
      t.k.setPhaseEncodeConstSpoilMoment(1.0);
    }
    t.s.prot.kSpace().baseResolution(lMatrix);
    t.s.prot.kSpace().phaseEncodingLines(lMatrix);
    // Dwell of the oversampled readout (oversampling 2) for the bandwidth, on a 100 ns raster.
    const long lDwell = 100 * long(1e9 / (dBandwidth * double(lMatrix) * 2.0) / 100.0 + 0.5);
    t.s.prot.rxSpec().effDwellTime()[0] = lDwell;
    t.s.prot.rxSpec().realDwellTime()[0] = lDwell;
    const bool bRO = eFlow == kRO || eFlow == kROFast, bSS = eFlow == kSS || eFlow == kSSFast;
    t.s.prot.flowComp()[0] = bRO ? SEQ::FLOW_COMPENSATION_READOUT_ONLY
                                 : (bSS ? SEQ::FLOW_COMPENSATION_SLICESEL_ONLY : SEQ::FLOW_COMPENSATION_NO);
    t.k.setFlowCompRO(bRO ? 1 : 0);
    t.k.setFlowCompROFast(eFlow == kROFast ? 1 : 0);
    t.k.setFlowCompSS(bSS ? 1 : 0);
    t.k.setFlowCompSSFast(eFlow == kSSFast ? 1 : 0);

    mrfw::rt::ScopedRecorder rec;
    const bool bPrepared = t.prepare(lEchoes);
    if (!bPrepared) {
      // The kernel's steps leave their failure code; a reordering that refuses leaves its own.
      EXPECT_TRUE(mrfw::isFailure(t.k.getNLSStatus()) || !t.k.isPrepared()) << std::hex << "0x" << t.k.getNLSStatus();
      EXPECT_FALSE(t.run()) << "an unprepared kernel plays nothing";
      EXPECT_TRUE(mrfw::isFailure(t.k.getNLSStatus())) << std::hex << "0x" << t.k.getNLSStatus();
      EXPECT_EQ(rec.lastRun().blockCount(), 0u);
      ++lRefused;
      continue;
    }
    const bool bRun = t.run();
    const auto run = rec.lastRun();
    // A prepared train plays: the timing and the preparation keep it within the limits it plays under.
    EXPECT_TRUE(bRun) << std::hex << "0x" << t.k.getNLSStatus();
    if (!bRun) {
      EXPECT_TRUE(mrfw::isFailure(t.k.getNLSStatus())) << std::hex << "0x" << t.k.getNLSStatus();
      ++lRefused;
      continue;
    }
    EXPECT_FALSE(mrfw::isFailure(t.k.getNLSStatus())) << std::hex << "0x" << t.k.getNLSStatus();
    EXPECT_EQ(run.summary().blocksWithFindings, 0) << std::hex << "0x" << run.summary().findings;
    EXPECT_EQ(run.blockCount(), size_t(lEchoes + 1));
    EXPECT_EQ(run.readouts().size(), size_t(lEchoes));
    ++lPlayed;
  }
  // Most of the space plays: the sweep is not one of refusals.
  EXPECT_GT(lPlayed, 3 * lRefused) << lPlayed << " played, " << lRefused << " refused";
}

} // namespace
