// One request of the flow-compensated kernel played into the recorder: the blocks of segments x
// passes, each on the raster and within its limits, with the echo at TE, no read or slice moment
// and no first moment at the echo, the phase and partition encoding of each line and their
// rewinders, the TR fill, the RF-spoil phases and the data-header labels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "FlowKernelRig.h"
#include "common/Raster.h"
#include "rt/MdhFlags.h"
#include "sbb/Saturation.h"
#include "sbb/SeqBuildBlockSpoilGrad.h"
#include "sequtil/GSL.h"

using namespace drumeltest;

namespace {

using Kernel = SeqBuildBlockKESPFCKernel;

bool flagSet(const mrfw::rt::ReadoutView& adc, const MrBitField<64>& flag) {
  MrBitField<64> mask;
  mask.mrfw_setWord(0, adc.word32(8));
  mask.mrfw_setWord(1, adc.word32(12));
  return mask.containsFlags(flag);
}

const Case kRunCases[] = {
    {"2D one segment", 2, 1, 0, 1},
    {"2D three segments two prep scans", 2, 3, 2, 1},
    {"2D two passes", 2, 1, 0, 2},
    {"2D two segments two passes", 2, 2, 0, 2},
    {"3D", 4, 1, 0, 1},
    {"2D flow-compensated phase table", 2, 2, 0, 1, 1, true},
    {"2D two contrasts", 2, 1, 0, 1, 2},
};

TEST(FlowCompKernelRun, OneRequestOnTheTimeline) {
  for (const auto& c : kRunCases) {
    SCOPED_TRACE(c.name);
    Rig rig(c);
    Kernel k;
    const long te = rig.prepareAtShortestTE(k);
    ASSERT_GT(te, 0);
    const double dPE = fGSLGetPEDeltaMoment(&rig.prot);
    const double d3D = fGSLGet3DDeltaMoment(&rig.prot);
    const double dReadMoment = std::fabs(k.m_RO.getAmplitude()) * k.m_Readout.getDuration();
    const long lRequests = k.getLinesToMeasure() / c.segments;
    const long lCentreLine = drumeltest::kLines / 2;
    const long lPartitions = c.dimension == 4 ? drumeltest::kPartitions3D : 1;
    for (long lPartition : {0L, lPartitions - 1}) {
      for (long lLoopLine : {0L, lRequests / 2, lRequests - 1}) {
        SCOPED_TRACE(testing::Message() << "loop line " << lLoopLine << " partition " << lPartition);
        ScopedRecorder rec(mrfw::rt::Mode::Full);
        ASSERT_TRUE(rig.request(k, lLoopLine, lPartition)) << std::hex << k.getNLSStatus();
        const auto run = rec.lastRun();
        EXPECT_EQ(run.summary().blocksWithFindings, 0);
        ASSERT_EQ(run.blockCount(), static_cast<size_t>((c.segments + c.prepScans) * c.passes));
        long lBlock = 0;
        for (long s = -c.prepScans; s < c.segments; ++s) {
          for (long j = 0; j < c.passes; ++j, ++lBlock) {
            const auto b = run.block(lBlock);
            EXPECT_EQ(b.duration_us() % 10, 0);
            const double rf = drumeltest::rfCentreInBlock(b);
            ASSERT_GT(rf, 0.0);
            if (s < 0) {
              EXPECT_EQ(b.record().readouts, 0u) << "prep scan " << s;
              EXPECT_TRUE(b.hasIdent("01KespFCE"));
              continue;
            }
            EXPECT_EQ(b.record().readouts, static_cast<uint32_t>(c.contrasts));
            const double echo = drumeltest::echoInBlock(b);
            EXPECT_DOUBLE_EQ(echo - rf, static_cast<double>(te));
            // Read: no moment and no first moment at the echo (flow compensated).
            EXPECT_NEAR(b.moment(Axis::Read, 0.0, echo), 0.0, 1e-6 * dReadMoment);
            EXPECT_NEAR(b.firstMoment(Axis::Read, 0.0, echo, echo), 0.0, 1e-6 * dReadMoment * te);
            if (c.contrasts == 2) {
              const double echo2 = drumeltest::echoInBlock(b, 1);
              EXPECT_DOUBLE_EQ(echo2 - rf, static_cast<double>(te + drumeltest::kSecondEchoDelay_us));
              EXPECT_NEAR(b.moment(Axis::Read, 0.0, echo2), 0.0, 1e-6 * dReadMoment);
              EXPECT_NEAR(b.firstMoment(Axis::Read, 0.0, echo2, echo2), 0.0, 1e-6 * dReadMoment * echo2);
            }
            const long lLine = lLoopLine * c.segments + s;
            const long lPar = lPartition;
            // Phase: the line's moment at the echo, rewound by the end of the block.
            EXPECT_NEAR(b.moment(Axis::Phase, 0.0, echo), (lLine - lCentreLine) * dPE, 1e-6 * 32 * dPE) << lLine;
            EXPECT_NEAR(b.moment(Axis::Phase, 0.0, 1e9), 0.0, 1e-6 * 32 * dPE);
            if (c.dimension == 2) {
              // Slice: the excitation's slice moment refocused and its first moment nulled.
              EXPECT_NEAR(b.moment(Axis::Slice, rf, echo), 0.0, 1e-4 * std::fabs(k.m_SBBExcitation[0].getGSData().getdRequiredRefocusingMoment()));
              EXPECT_NEAR(b.firstMoment(Axis::Slice, rf, echo, echo), 0.0,
                          1e-4 * std::fabs(k.m_SBBExcitation[0].getGSData().getdRequiredRefocusingMoment()) * te);
            } else {
              const long lCentrePar = drumeltest::kPartitions3D / 2;
              EXPECT_NEAR(b.moment(Axis::Slice, rf, echo), (lPar - lCentrePar) * d3D, 1e-4 * 8 * d3D);
            }
          }
        }
        // Labels: line, partition and echo counters, time after the RF centre.
        long lReadout = 0;
        for (const auto& adc : drumeltest::sortedReadouts(run)) {
          const long s = lReadout / (c.passes * c.contrasts);
          const long lEcho = lReadout % c.contrasts;
          ++lReadout;
          EXPECT_EQ(adc.word16(32), lLoopLine * c.segments + s);
          EXPECT_EQ(adc.word16(38), c.dimension == 4 ? lPartition : 0);
          EXPECT_EQ(adc.word16(40), lEcho);
          EXPECT_EQ(adc.word32(72), static_cast<uint32_t>(lEcho == 0 ? te : te + drumeltest::kSecondEchoDelay_us));
          EXPECT_EQ(adc.word16(76), lCentreLine);
        }
      }
    }
  }
}

TEST(FlowCompKernelRun, TRFillOnTheRaster) {
  Case c{"2D two segments two passes", 2, 2, 0, 2};
  Rig rig(c);
  Kernel k;
  ASSERT_GT(rig.prepareAtShortestTE(k), 0);
  const struct {
    long inner, outer;
  } fills[] = {{0, 0}, {0, 1234}, {333, 1234}, {340, 0}};
  for (const auto& f : fills) {
    SCOPED_TRACE(testing::Message() << "inner " << f.inner << " outer " << f.outer);
    k.setlInnerTRFillTime(f.inner);
    k.setlOuterTRFillTime(f.outer);
    ScopedRecorder rec(mrfw::rt::Mode::Full);
    ASSERT_TRUE(rig.request(k, 1));
    const auto run = rec.lastRun();
    ASSERT_EQ(run.blockCount(), 4u);
    for (size_t b = 0; b + 1 < run.blockCount(); ++b)
      EXPECT_EQ(run.block(b).duration_us(), k.getRFSpacing() + mrfw::R10(f.inner));
    EXPECT_EQ(run.block(3).duration_us(), k.getKernelTimeBasic() + mrfw::R10(f.outer));
    for (size_t b = 0; b < run.blockCount(); ++b) EXPECT_EQ(run.block(b).duration_us() % 10, 0);
  }
}

TEST(FlowCompKernelRun, RFSpoilPhasesStep) {
  Case c{"2D three segments", 2, 3, 0, 1};
  Rig rig(c);
  Kernel k;
  ASSERT_GT(rig.prepareAtShortestTE(k), 0);
  EXPECT_DOUBLE_EQ(k.getSpoilPhaseNextRF(&rig.prot), 50.0);
  ScopedRecorder rec(mrfw::rt::Mode::Full);
  ASSERT_TRUE(rig.request(k, 0));
  const auto run = rec.lastRun();
  // Increment +50, phase + increment, in hundredths of a degree: 50, 150, 300.
  const double expected[] = {50.0, 150.0, 300.0};
  for (size_t b = 0; b < 3; ++b) {
    const auto blk = run.block(b);
    bool bSeen = false;
    for (const auto& e : blk.events()) {
      if (e.kind != EventKind::FreqPhase || e.time_us != 0) continue;
      EXPECT_NEAR(e.fp.phase_deg, expected[b] / 100.0, 1e-9) << b;
      bSeen = true;
    }
    EXPECT_TRUE(bSeen) << b;
    // The receiver follows the excitation's phase.
    const auto set = drumeltest::eventsNamed(blk, "m_ADC01zSet");
    ASSERT_EQ(set.size(), 1u);
  }
  EXPECT_DOUBLE_EQ(k.m_RFSpoilIncrement, 150.0);
  EXPECT_DOUBLE_EQ(k.m_RFSpoilPhase, 300.0);
  EXPECT_DOUBLE_EQ(k.getSpoilPhaseNextRF(&rig.prot), 500.0);
  rig.prot.fastImaging().RFSpoiling(0);
  EXPECT_DOUBLE_EQ(k.getSpoilPhaseNextRF(&rig.prot), 0.0);
}

TEST(FlowCompKernelRun, SliceFlagsAndOscillators) {
  Case c{"2D two segments two passes", 2, 2, 0, 2};
  Rig rig(c);
  Kernel k;
  ASSERT_GT(rig.prepareAtShortestTE(k), 0);
  const long lLast = k.getLinesToMeasure() / c.segments - 1;
  for (long lLoopLine : {0L, lLast}) {
    ScopedRecorder rec(mrfw::rt::Mode::Full);
    ASSERT_TRUE(rig.request(k, lLoopLine));
    const auto run = rec.lastRun();
    const auto adcs = drumeltest::sortedReadouts(run);
    ASSERT_EQ(adcs.size(), 4u);
    EXPECT_EQ(flagSet(adcs[0], MDH_FIRSTSCANINSLICE), lLoopLine == 0);
    EXPECT_FALSE(flagSet(adcs[3], MDH_FIRSTSCANINSLICE));
    EXPECT_EQ(flagSet(adcs[3], MDH_LASTSCANINSLICE), lLoopLine == lLast);
    EXPECT_FALSE(flagSet(adcs[0], MDH_LASTSCANINSLICE));
    EXPECT_TRUE(flagSet(adcs[0], MDH_ONLINE));
    // Only the last block of the request ends with the oscillator event.
    for (size_t b = 0; b < run.blockCount(); ++b)
      EXPECT_EQ(run.block(b).hasIdent("RTEIDENT_Osc1"), b + 1 == run.blockCount()) << b;
  }
}

// The late phase-stabilisation scan: one more readout per block after the imaging readout,
// labelled as such, and the block still on the raster within its limits.
TEST(FlowCompKernelRun, PhaseStabilisationScan) {
  Case c{"2D two segments", 2, 2, 0, 1};
  Rig rig(c);
  Kernel k;
  k.setPhaseStabilization(true);
  ASSERT_GT(rig.prepareAtShortestTE(k), 0) << std::hex << k.getNLSStatus();
  EXPECT_FALSE(k.getPhaseStabilizationBeforeROSelected());
  EXPECT_EQ(rig.expo.getPhaseStabScanPosition(), 1);
  ScopedRecorder rec(mrfw::rt::Mode::Full);
  ASSERT_TRUE(rig.request(k, 1)) << std::hex << k.getNLSStatus();
  const auto run = rec.lastRun();
  EXPECT_EQ(run.summary().blocksWithFindings, 0);
  const auto adcs = drumeltest::sortedReadouts(run);
  ASSERT_EQ(adcs.size(), 4u);
  for (size_t i = 0; i < adcs.size(); ++i) EXPECT_EQ(flagSet(adcs[i], MDH_PHASESTABSCAN), i % 2 == 1) << i;
}

} // namespace

// Travelling saturation before every block; with the first-segment offset the prep scan's slab
// lies at the other gap, every later block's at the protocol's gap.
TEST(FlowCompKernelRun, TravellingSaturationFirstSegmentGap) {
  Case c{"2D two segments one prep scan", 2, 2, 1, 1};
  Rig rig(c);
  rig.prot.tSat().on(true);
  rig.prot.tSat().gap(10.0);
  SeqBuildBlockTSat tsat;
  SeqBuildBlockSpoilGrad spoil;
  ASSERT_TRUE(tsat.prep(&rig.prot, &rig.lim, &rig.expo));
  ASSERT_TRUE(spoil.prep(&rig.prot, &rig.lim, &rig.expo));
  Kernel k;
  k.setPointerToTSat(&tsat);
  k.setPointerToSpoilGrad(&spoil);
  EXPECT_TRUE(k.isTSatRequired());
  k.setFirstTSatOffset(true);
  k.setFirstTSatGap(30.0);
  ASSERT_GT(rig.prepareAtShortestTE(k), 0);
  // Blocks played inside a request: RF spacing = kernel time, saturation in the duration.
  EXPECT_EQ(k.getRFSpacing(), k.getKernelTimeBasic());
  EXPECT_EQ(k.getDurationPerRequest(), 3 * k.getKernelTimeBasic() + 3 * tsat.getDurationPerRequest() +
                                           3 * spoil.getDurationPerRequest());
  ScopedRecorder rec(mrfw::rt::Mode::Full);
  ASSERT_TRUE(rig.request(k, 0));
  const auto run = rec.lastRun();
  EXPECT_EQ(run.summary().blocksWithFindings, 0);
  std::vector<double> freq;
  for (const auto& b : run.blocks())
    for (const auto& e : b.events())
      if (e.kind == EventKind::RF && std::string(e.identText()) == "TSatRF") freq.push_back(e.rf.freq_Hz);
  ASSERT_EQ(freq.size(), 3u);
  EXPECT_NE(freq[0], freq[1]);
  EXPECT_DOUBLE_EQ(freq[1], freq[2]);
}
