// Turbo-spin-echo kernel run: a whole echo train played into the recorder from the kernel's own
// event steps (only the data-header labelling stubbed): block count, readout gating, the read
// moment at every echo centre and the phase moment of each readout's line; refusals.
#include "KernelRun.h"

#include "rt/MdhFlags.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sSLICE_POS.h"
#include "sequtil/GSL.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kerneltest::Train;
using kerneltest::traceSeen;
using mrfw::rt::Axis;

// Rebuilds the spin history from the recorded gradients. A run of n echoes gives n + 1 blocks and
// n + 1 pulse centres: the excitation, then one refocusing pulse per echo.
TEST(MARLOKernelRun, WholeTrainIsPlayedAndRefocused) {
  struct Row {
    const char* pszName;
    // lAcquired is max(1, lEchoes - lSkippedLeading): 8 echoes with 2 skipped leave 6 readouts,
    // and 4 with 9 skipped still leave the last one.
    long lEchoes, lSkippedLeading, lAcquired;
  };
  // Skipped leading echoes switch off inner readouts only, never the last echo's.
  const Row aRows[] = {{"one echo", 1, 0, 1},        {"one echo, skip 3", 1, 3, 1}, {"8 echoes", 8, 0, 8},
                       {"8 echoes, skip 2", 8, 2, 6}, {"4 echoes, skip 9", 4, 9, 1}};
  for (const Row& r : aRows) {
    Train t;
    ASSERT_TRUE(t.prepare(r.lEchoes, r.lSkippedLeading)) << r.pszName << std::hex << " 0x" << t.k.getNLSStatus();
    t.k.adjUpdate(1);
    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(t.run()) << r.pszName << std::hex << " 0x" << t.k.getNLSStatus();
    const auto run = rec.lastRun();
    EXPECT_EQ(run.summary().blocksWithFindings, 0) << r.pszName;
    EXPECT_EQ(run.summary().discardedBlocks + run.summary().abandonedBlocks, 0) << r.pszName;
    ASSERT_EQ(run.blockCount(), size_t(r.lEchoes + 1)) << r.pszName;
    EXPECT_EQ(run.block(0).record().adjUpdate, 1) << "the adjustment flag goes to the excitation block only";
    EXPECT_EQ(run.block(1).record().adjUpdate, 0);
    // Labelling runs once per echo, with or without a readout: 8 echoes with 2 skipped give 8
    // calls but 6 readouts.
    EXPECT_EQ(t.k.m_lMdhCalls, r.lEchoes) << r.pszName;

    // c[0] is the excitation's centre and c[e + 1] the refocusing centre before echo e. The size
    // must be asserted first, because the loops below index up to c[lEchoes].
    const std::vector<double> c = run.rfCentres();
    ASSERT_EQ(c.size(), size_t(r.lEchoes + 1)) << r.pszName;
    const auto readouts = run.readouts();
    ASSERT_EQ(readouts.size(), size_t(r.lAcquired)) << r.pszName;
    const double dDelta = fGSLGetPEDeltaMoment(&t.s.prot);
    // Time from the start of a readout to its k-space centre column, which is where the echo is
    // expected.
    const double dColumn = double(t.k.kSpaceCentreColumn()) * t.k.dwell_us();
    for (size_t i = 0; i < readouts.size(); ++i) {
      // With 8 echoes and 6 readouts, readout 0 belongs to echo 8 - 6 + 0 = 2 and readout 5 to
      // echo 7.
      const long e = r.lEchoes - long(readouts.size()) + long(i); // the acquired echoes are the last ones
      const double dEcho = readouts[i].start_us + dColumn;
      // Dephasing gathered since the excitation centre, inverted at every refocusing centre.
      double dRead = run.moment(Axis::Read, c[0], c[1]);
      double dPhase = run.moment(Axis::Phase, c[0], c[1]);
      // Each pass inverts what has gathered so far and adds the interval up to the next refocusing
      // pulse. Echo 0 skips the loop; echo 2 takes c[1] to c[2] and c[2] to c[3], and the lines
      // below add c[3] to the echo.
      for (long j = 1; j <= e; ++j) {
        dRead = -dRead + run.moment(Axis::Read, c[j], c[j + 1]);
        dPhase = -dPhase + run.moment(Axis::Phase, c[j], c[j + 1]);
      }
      dRead = -dRead + run.moment(Axis::Read, c[e + 1], dEcho);
      dPhase = -dPhase + run.moment(Axis::Phase, c[e + 1], dEcho);
      // The tolerance scales with the read moment between the last refocusing centre and the echo;
      // the added 1.0 keeps it above zero if that moment is tiny.
      const double dLargest = std::fabs(run.moment(Axis::Read, c[e + 1], dEcho)) + 1.0;
      EXPECT_NEAR(dRead, 0.0, 1e-6 * dLargest) << r.pszName << " echo " << e;
      // Signed distance from the centre line: a line below the centre needs a negative phase
      // moment, the centre line itself none.
      const long l = t.reorder.getLinNo(e) - t.reorder.getKSCenterLin();
      EXPECT_NEAR(dPhase, double(l) * dDelta, 1e-6 * (1.0 + std::fabs(double(l) * dDelta))) << r.pszName << " echo " << e;
    }
  }
}

// Ending on the value 0 does not bring the prepared state back: after a setter call the kernel has
// to be prepared again before it can run.
TEST(MARLOKernelRun, UnpreparedKernelFailsAndPlaysNothing) {
  Train t;
  ASSERT_TRUE(t.prepare(4));
  t.k.setFlowCompRO(1); // configuration clears the prepared state
  t.k.setFlowCompRO(0);
  mrfw::trace::Capture cap;
  mrfw::rt::ScopedRecorder rec;
  EXPECT_FALSE(t.run());
  EXPECT_EQ(t.k.getNLSStatus(), 0xEE14000Du);
  EXPECT_TRUE(traceSeen(cap, "can only run, if SBB is prepared"));
  EXPECT_EQ(rec.lastRun().blockCount(), 0u);
}

// The stubbed labelling returns failure on its first call, which comes after the excitation block
// has been played. That block therefore stays in the record, and no echo follows.
TEST(MARLOKernelRun, FailingHeaderEndsTheRunAndDiscardsNothingPlayed) {
  Train t;
  ASSERT_TRUE(t.prepare(4));
  t.k.m_bMdhResult = false;
  mrfw::rt::ScopedRecorder rec;
  EXPECT_FALSE(t.run());
  EXPECT_EQ(t.k.getNLSStatus(), 0xEE14000Du) << "never false with a success code";
  EXPECT_EQ(t.k.m_lMdhCalls, 1);
  const auto run = rec.lastRun();
  EXPECT_EQ(run.blockCount(), 1u) << "only the excitation block was played";
  EXPECT_TRUE(run.readouts().empty());
  EXPECT_FALSE(mrfw::rt::recorder().isOpen());
}

// Unlike a failing header, this failure hits while the excitation block is still open, so the
// block is discarded and none counts as played. The phase is changed after the preparation so that
// the run is what meets it.
TEST(MARLOKernelRun, FailingStepDiscardsItsOpenBlock) {
  Train t;
  ASSERT_TRUE(t.prepare(4));
  t.s.excite.setAdditionalPhase(180.0); // the excitation step refuses it
  mrfw::trace::Capture cap;
  mrfw::rt::ScopedRecorder rec;
  EXPECT_FALSE(t.run());
  EXPECT_EQ(t.k.getNLSStatus(), 0xEE14000Du);
  EXPECT_TRUE(traceSeen(cap, "additional phase of excitation-SBB must be zero"));
  EXPECT_FALSE(mrfw::rt::recorder().isOpen());
  EXPECT_EQ(rec.lastRun().summary().discardedBlocks, 1);
  EXPECT_EQ(rec.lastRun().blockCount(), 0u);
  EXPECT_EQ(t.k.m_lMdhCalls, 0);
}

// Bit of an evaluation flag in the header's flag words (bytes 8 and 12).
bool headerFlag(const mrfw::rt::ReadoutView& adc, int iBit) {
  // Bits 0 to 31 sit in the word at byte 8, bits 32 to 63 in the one at byte 12. Bit 11 is bit 11
  // of the first word, bit 40 would be bit 8 of the second.
  const uint32_t w = adc.word32(iBit < 32 ? 8 : 12);
  return ((w >> (iBit % 32)) & 1u) != 0;
}

TEST(MARLOKernelRun, DataHeaderOfEveryEcho) {
  for (bool bLastInMeas : {false, true}) {
    Train t;
    ASSERT_TRUE(t.prepare(8));
    // Switches from the stub to the kernel's own labelling; without it the header words checked
    // below would not be filled by the kernel.
    t.k.m_bRealMdh = true;
    // The mask is read, changed and written back so that its other flags survive. The flag is set
    // once before the run, as an acquisition loop would, and the kernel has to hold it back on
    // echoes 0 to 6.
    MrBitField<64> flags = t.k.mdh().getEvalInfoMask();
    flags.setFlags(MDH_LASTSCANINMEAS, bLastInMeas);
    t.k.mdh().setEvalInfoMask(flags);
    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(t.run()) << std::hex << t.k.getNLSStatus();
    const auto readouts = rec.lastRun().readouts();
    ASSERT_EQ(readouts.size(), 8u);
    for (long e = 0; e < 8; ++e) {
      const auto& adc = readouts[size_t(e)];
      ASSERT_NE(adc.header, nullptr);
      EXPECT_EQ(adc.word16(32), t.reorder.getLinNo(e)) << e;
      EXPECT_EQ(adc.word16(38), t.reorder.getParNo(e)) << e;
      EXPECT_EQ(adc.word16(40), t.reorder.getEcoNo(e)) << e;
      EXPECT_EQ(adc.word16(48), e) << e;
      // Word 60 carries the number of blanked columns, as the late-line test below shows; nothing
      // is blanked here.
      EXPECT_EQ(adc.word16(60), 0) << e;
      EXPECT_EQ(adc.word16(62), 0) << e;
      EXPECT_EQ(adc.word16(76), t.reorder.getKSCenterLin()) << e;
      // The loop's last-scan flag survives only on the train's last counted echo.
      EXPECT_EQ(headerFlag(adc, 11), bLastInMeas && e == 7) << e;
    }
  }
}

TEST(MARLOKernelRun, LowGainRegionNeedsToggleGainSelection) {
  struct Row {
    const char* pszName;
    long lRfas, lGain;
    bool bOk;
  };
  const Row aRows[] = {{"toggle gain, gain value set", 1, 1, true},
                       {"toggle gain, gain value 0", 1, 0, true},
                       {"other selection refused", 0, 1, false}};
  for (const Row& r : aRows) {
    Train t;
    t.k.setLowGainRegion(400, 400); // every readout in the region
    ASSERT_TRUE(t.prepare(8));
    // Selection mode and gain are set after the preparation, so the refusal in the last row has to
    // come from the run, which checks the mode when it reaches a low-gain readout.
    t.s.expo.setRfasSelMode(r.lRfas);
    t.s.prot.rxSpec().gain(r.lGain);
    mrfw::trace::Capture cap;
    mrfw::rt::ScopedRecorder rec;
    EXPECT_EQ(t.run(), r.bOk) << r.pszName;
    if (!r.bOk) {
      EXPECT_EQ(t.k.getNLSStatus(), 0xEE14000Du) << r.pszName;
      EXPECT_TRUE(traceSeen(cap, "pSeqExpo->getRfasSelMode() != SEQ::RFAS_SEL_TOGGLE_GAIN")) << r.pszName;
      // The refusal comes while a block is being built, and that block must be discarded rather
      // than left open.
      EXPECT_EQ(rec.lastRun().summary().discardedBlocks, 1) << r.pszName;
    } else {
      EXPECT_EQ(rec.lastRun().readouts().size(), 8u) << r.pszName;
    }
  }
}

// Late lines at a long first TE are blanked whole; the band leaves 0.75 of the base resolution.
TEST(MARLOKernelRun, LateLinesAreBlankedAtLongEchoTimes) {
  struct Row {
    const char* pszName;
    long lThreshold_ms, lToBeBlanked_ms;
    bool bBlanking;
  };
  const Row aRows[] = {{"TE above the threshold, band limited", 0, 100000, true},
                       {"TE below the threshold", 100000, 100000, false}};
  for (const Row& r : aRows) {
    Train t;
    t.k.setBlankingTEThreshold(r.lThreshold_ms);
    t.k.setTEToBeBlanked(r.lToBeBlanked_ms);
    ASSERT_TRUE(t.prepare(8));
    // Thresholds are in ms, the echo time in us: 50000 us is 50 ms, above the threshold 0 and
    // below 100000. It is set after the preparation, so the timing is not computed from it.
    t.s.prot.te()[0] = 50000; // first echo time of the protocol, us
    t.k.m_bRealMdh = true;
    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(t.run()) << r.pszName;
    const long lColumns = t.s.prot.kSpace().baseResolution();
    const long L = t.reorder.getHighestLinNo();
    const long b = std::max(0L, L - long(0.75 * double(lColumns)) + 1);
    const auto readouts = rec.lastRun().readouts();
    ASSERT_EQ(readouts.size(), 8u);
    bool bAnyBlanked = false;
    for (long e = 0; e < 8; ++e) {
      const bool bBlanked = r.bBlanking && L - t.reorder.getLinNo(e) < b;
      bAnyBlanked = bAnyBlanked || bBlanked;
      // A blanked line loses its whole width through word 60 alone, so word 62 stays 0 in both
      // rows.
      EXPECT_EQ(readouts[size_t(e)].word16(60), bBlanked ? lColumns : 0) << r.pszName << " echo " << e;
      EXPECT_EQ(readouts[size_t(e)].word16(62), 0) << r.pszName << " echo " << e;
    }
    // Keeps the loop above from passing emptily: the first row must contain at least one blanked
    // echo, the second none.
    EXPECT_EQ(bAnyBlanked, r.bBlanking) << r.pszName;
  }
}

} // namespace
