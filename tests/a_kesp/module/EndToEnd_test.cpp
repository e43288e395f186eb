// kesp end to end in one process: Init, the default protocol, Prep, Check and Run with the
// event-block recorder; TE at the echo centres, TR between excitations and the readouts played.
#include "KespFixture.h"
#include "rt/MdhFlags.h"
#include "config/System.h"
#include "rt/mrfw/Recorder.h"
#ifndef SEQ_REALTIME
#include "uthook/cSeqUT.h"
#endif

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace kesptest {
namespace {

// Readouts start on whole microseconds and sample at the dwell the bandwidth gives, so an echo
// lies within a fraction of a microsecond of its TE.
constexpr double kEchoTolerance_us = 0.5;

class KespEndToEnd : public KespSessionTest {
protected:
  struct Adc {
    double echo_us;
    long line;
    long partition;
    long echo;
    bool patRef;
    bool patRefAndIma;
  };
  // Imaging readouts played (enabled, not the phase-stabilisation scan).
  static std::vector<Adc> imagingReadouts(const mrfw::rt::RunView& run) {
    std::vector<Adc> out;
    for (const auto& adc : run.readouts()) {
      if (!adc.event->adc.enabled) continue;
      MrBitField<64> mask;
      mask.mrfw_setWord(0, adc.word32(8));
      mask.mrfw_setWord(1, adc.word32(12));
      if (mask.containsFlags(MDH_PHASESTABSCAN)) continue;
      out.push_back({run.echoCentre(adc), adc.word16(32), adc.word16(38), adc.word16(40),
                     mask.containsFlags(MDH_PATREFSCAN), mask.containsFlags(MDH_PATREFANDIMASCAN)});
    }
    return out;
  }
  // k-space parallel imaging with integrated reference lines, and a second receiver channel so
  // that the coil has enough channels for the acceleration.
  void integratedParallelImaging(long accelPE, long refLinesPE, long accel3D, long refLines3D) {
    prot.coilInfo()[1].CoilElementID("HeadMatrix");
    prot.coilInfo()[1].selected(true);
    prot.coilInfo()[1].rxChannel(2);
    prot.PAT().PATMode(SEQ::PAT_MODE_KSPACE);
    prot.PAT().AccelFactPE(accelPE);
    prot.PAT().RefLinesPE(refLinesPE);
    prot.PAT().AccelFact3D(accel3D);
    prot.PAT().RefLines3D(refLines3D);
    prot.PAT().RefScanMode(SEQ::PAT_REF_SCAN_INPLACE);
  }
};

TEST_F(KespEndToEnd, DefaultProtocolRunsWithItsTEAndTR) {
  ASSERT_TRUE(prepare());
  mrfw::rt::ScopedRecorder rec;
  ASSERT_EQ(fSEQRun(&prot, &lim, &expo), kOk);
  const auto run = rec.lastRun();
  EXPECT_EQ(run.summary().abandonedBlocks, 0);
  EXPECT_EQ(run.summary().findings, 0u);

  const auto rf = run.rfCentres();
  const auto adcs = imagingReadouts(run);
  ASSERT_FALSE(adcs.empty());
  EXPECT_EQ(static_cast<long>(adcs.size()), lLinesToMeasure * prot.contrasts());
  EXPECT_EQ(run.summary().readoutsAcquired, static_cast<int64_t>(adcs.size()));

  // TR: from excitation to excitation.
  ASSERT_GE(rf.size(), 2u);
  for (size_t k = 1; k < rf.size(); ++k) ASSERT_NEAR(rf[k] - rf[k - 1], prot.tr()[0], 1e-6) << k;
  // TE: from the excitation before each readout to its echo centre.
  size_t k = 0;
  for (const Adc& a : adcs) {
    while (k + 1 < rf.size() && rf[k + 1] < a.echo_us) ++k;
    ASSERT_NEAR(a.echo_us - rf[k], prot.te()[a.echo], kEchoTolerance_us) << "line " << a.line;
  }
}

TEST_F(KespEndToEnd, TwoContrastsPlayEachEchoAtItsTE) {
  prot.contrasts(2);
  prot.te()[0] = 5000;
  prot.te()[1] = 15000;
  ASSERT_TRUE(prepare());
  mrfw::rt::ScopedRecorder rec;
  ASSERT_EQ(fSEQRun(&prot, &lim, &expo), kOk);
  const auto run = rec.lastRun();
  const auto rf = run.rfCentres();
  const auto adcs = imagingReadouts(run);
  ASSERT_EQ(static_cast<long>(adcs.size()), 2 * lLinesToMeasure);
  size_t k = 0;
  for (const Adc& a : adcs) {
    while (k + 1 < rf.size() && rf[k + 1] < a.echo_us) ++k;
    ASSERT_NEAR(a.echo_us - rf[k], prot.te()[a.echo], kEchoTolerance_us) << "line " << a.line << " echo " << a.echo;
  }
}

TEST_F(KespEndToEnd, CheckPlaysTheCornersOfKSpace) {
  ASSERT_TRUE(prepare());
  {
    mrfw::rt::ScopedRecorder rec;
    ASSERT_EQ(fSEQCheck(&prot, &lim, &expo, nullptr), kOk);
    const auto adcs = imagingReadouts(rec.lastRun());
    ASSERT_EQ(adcs.size(), 8u * prot.contrasts());
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(adcs[i * prot.contrasts()].line, i % 2 == 0 ? 0 : lLinesToMeasureMax - 1) << i;
      EXPECT_EQ(adcs[i * prot.contrasts()].partition, 0) << i;
    }
  }
  // Elliptical scanning: the four edge midpoints, twice.
  prot.kSpace().ellipticalScanning(true);
  mrfw::rt::ScopedRecorder rec;
  ASSERT_EQ(fSEQCheck(&prot, &lim, &expo, nullptr), kOk);
  const auto adcs = imagingReadouts(rec.lastRun());
  ASSERT_EQ(adcs.size(), 8u * prot.contrasts());
  const long expectedLines[4] = {0, lLinesToMeasureMax - 1, lKSpaceCenterLine, lKSpaceCenterLine};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(adcs[i * prot.contrasts()].line, expectedLines[i % 4]) << i;
}

TEST_F(KespEndToEnd, ThreeDCheckAndRun) {
  prot.kSpace().dimension(SEQ::DIM_3);
  prot.kSpace().partitions(16);
  prot.kSpace().imagesPerSlab(16);
  ASSERT_TRUE(prepare());
  {
    mrfw::rt::ScopedRecorder rec;
    ASSERT_EQ(fSEQCheck(&prot, &lim, &expo, nullptr), kOk);
    const auto adcs = imagingReadouts(rec.lastRun());
    ASSERT_EQ(adcs.size(), 8u * prot.contrasts());
    const long last = lLinesToMeasureMax - 1, lastPar = lPartitionsToMeasureMax - 1;
    const long pairs[4][2] = {{0, 0}, {0, lastPar}, {last, 0}, {last, lastPar}};
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(adcs[i * prot.contrasts()].line, pairs[i % 4][0]) << i;
      EXPECT_EQ(adcs[i * prot.contrasts()].partition, pairs[i % 4][1]) << i;
    }
  }
  mrfw::rt::ScopedRecorder rec;
  ASSERT_EQ(fSEQRun(&prot, &lim, &expo), kOk);
  const auto adcs = imagingReadouts(rec.lastRun());
  EXPECT_EQ(static_cast<long>(adcs.size()), lLinesToMeasure * lPartitionsToMeasure * prot.contrasts());
}

// Parallel imaging with factor 2 and 24 integrated reference lines: the run plays exactly the lines
// the reordering lists, in its order, once each; the reference lines carry the reference flag, and
// those on the lattice also the reference-and-image flag.
TEST_F(KespEndToEnd, ParallelImagingPlaysTheLinesOfTheReordering) {
  prot.kSpace().phaseEncodingLines(64);
  prot.sliceSeries().size(1);
  integratedParallelImaging(2, 24, 1, 24);
  ASSERT_TRUE(prepare());
  ASSERT_EQ(lLinesToMeasure, 44);
  ASSERT_EQ(lLinesToMeasureMax, 64);
  mrfw::rt::ScopedRecorder rec;
  ASSERT_EQ(fSEQRun(&prot, &lim, &expo), kOk);
  const auto adcs = imagingReadouts(rec.lastRun());
  ASSERT_EQ(static_cast<long>(adcs.size()), lLinesToMeasure * prot.contrasts());
  std::vector<long> played, listed;
  long refOnly = 0, refAndIma = 0;
  for (size_t k = 0; k < adcs.size(); k += static_cast<size_t>(prot.contrasts())) {
    const Adc& a = adcs[k];
    played.push_back(a.line);
    const bool onLattice = (a.line - lKSpaceCenterLine) % 2 == 0;
    const bool inBand = a.line >= lKSpaceCenterLine - 12 && a.line < lKSpaceCenterLine + 12;
    EXPECT_EQ(a.patRef, inBand) << a.line;
    EXPECT_EQ(a.patRefAndIma, inBand && onLattice) << a.line;
    refOnly += a.patRef && !a.patRefAndIma ? 1 : 0;
    refAndIma += a.patRefAndIma ? 1 : 0;
  }
  for (long i = 0; i < lLinesToMeasure; ++i) listed.push_back(Reorder.getLinNo(i));
  EXPECT_EQ(played, listed);
  std::vector<long> sorted = played;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a line played twice";
  for (long line : played) {
    const bool inBand = line >= lKSpaceCenterLine - 12 && line < lKSpaceCenterLine + 12;
    EXPECT_TRUE(inBand || (line - lKSpaceCenterLine) % 2 == 0) << line;
  }
  EXPECT_EQ(refOnly, 12);
  EXPECT_EQ(refAndIma, 12);
}

// Triggered measurements: the reported measurement time and RF energy are what the run plays,
// trigger waits and the respiratory passes while waiting included; the host reports the trigger
// halts the run plays to the unit-test hook and adds their waits beyond the acquisition window to
// the estimated measurement time.
TEST_F(KespEndToEnd, TriggeredMeasurementTimeAndEnergyAreWhatTheRunPlays) {
  struct Case {
    const char* name;
    long signal;
    long scanWindow_ms;
    long delay_us;
    long slices;
    SEQ::MultiSliceMode multiSlice;
    long segments;
    bool quickFatSat;
  };
  const Case cases[] = {
      {"ECG", SEQ::SIGNAL_EKG, 0, 50000, 3, SEQ::MSM_SEQUENTIAL, 1, false},
      {"ECG quick fat saturation", SEQ::SIGNAL_EKG, 0, 50000, 3, SEQ::MSM_SEQUENTIAL, 1, true},
      {"respiratory", SEQ::SIGNAL_RESPIRATION, 3000, 0, 2, SEQ::MSM_INTERLEAVED, 1, false},
      {"respiratory segments", SEQ::SIGNAL_RESPIRATION, 3000, 0, 2, SEQ::MSM_INTERLEAVED, 2, false},
      {"respiratory quick fat saturation", SEQ::SIGNAL_RESPIRATION, 3000, 0, 3, SEQ::MSM_INTERLEAVED, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    prot.kSpace().phaseEncodingLines(32);
    prot.sliceSeries().size(c.slices);
    prot.kSpace().multiSliceMode(c.multiSlice);
    prot.fastImaging().segments(c.segments);
    prot.physiology().setPhysioMode(c.signal, SEQ::METHOD_TRIGGERING);
    prot.physiology().triggerDelay(c.signal, c.delay_us);
    if (c.scanWindow_ms > 0) prot.physiology().scanWindow(c.signal, c.scanWindow_ms);
    if (c.quickFatSat) {
      prot.preparationPulses().fatSuppression(SEQ::FAT_SATURATION_QUICK);
      prot.preparationPulses().fatSatMode(1);
    }
#ifndef SEQ_REALTIME
    SeqUT.mrfw_clear();
#endif
    ASSERT_TRUE(prepare());
    mrfw::rt::ScopedRecorder rec;
    ASSERT_EQ(fSEQRun(&prot, &lim, &expo), kOk);
    const auto run = rec.lastRun();
    EXPECT_EQ(run.summary().findings, 0u);
    long waits = 0;
    long saturations = 0;
    for (const auto& b : run.blocks()) {
      waits += b.kind() == mrfw::rt::BlockKind::TriggerWait ? 1 : 0;
      saturations += b.kind() == mrfw::rt::BlockKind::Kernel && b.record().readouts == 0 && b.record().rfEnergy_Ws > 0.0;
    }
    ASSERT_GT(waits, 1);
    EXPECT_EQ(saturations > 0, c.quickFatSat);
    EXPECT_DOUBLE_EQ(expo.getMeasureTimeUsec(), static_cast<double>(run.summary().playedTime_us));
    EXPECT_NEAR(expo.getRFEnergyInSequence_Ws(), run.summary().rfEnergy_Ws, 1e-9 * run.summary().rfEnergy_Ws);
#ifndef SEQ_REALTIME
    const auto& records = SeqUT.mrfw_records();
    const auto halts = std::find_if(records.begin(), records.end(),
                                    [](const cSeqUT::Record& r) { return r.name == "setExpectedPhysioHalts"; });
    ASSERT_NE(halts, records.end());
    EXPECT_EQ(halts->args, std::to_string(waits));
    // Each halt waits for the rest of the physiological cycle after the acquisition window
    // (trigger delay + TR for each segment).
    const double cycle_us = mrfw::cfg::system().pmu.find(c.signal)->period_ms * 1000.0;
    const double window_us = static_cast<double>(c.delay_us + prot.tr()[0] * c.segments);
    EXPECT_NEAR(expo.getEstimatedMeasureTimeUsec() - expo.getTotalMeasureTimeUsec(),
                static_cast<double>(waits) * std::max(0.0, cycle_us - window_us), 1e-3);
    // Preparing the same protocol again reports the same estimate.
    const double estimate = expo.getEstimatedMeasureTimeUsec();
    ASSERT_TRUE(prepare());
    EXPECT_DOUBLE_EQ(expo.getEstimatedMeasureTimeUsec(), estimate);
#endif
  }
}

// 3D with acceleration 2 in partition direction (the reordering's index is the loop's line
// counter): the run plays each line/partition pair the reordering lists, in its order, once.
TEST_F(KespEndToEnd, ThreeDParallelImagingPlaysThePairsOfTheReordering) {
  prot.kSpace().dimension(SEQ::DIM_3);
  prot.kSpace().partitions(16);
  prot.kSpace().imagesPerSlab(16);
  integratedParallelImaging(1, 24, 2, 8);
  ASSERT_TRUE(prepare());
  ASSERT_EQ(lPartitionsToMeasureMax, 16);
  ASSERT_LT(lPartitionsToMeasure, 16);
  mrfw::rt::ScopedRecorder rec;
  ASSERT_EQ(fSEQRun(&prot, &lim, &expo), kOk);
  const auto adcs = imagingReadouts(rec.lastRun());
  std::vector<std::pair<long, long>> played, listed;
  for (size_t k = 0; k < adcs.size(); k += static_cast<size_t>(prot.contrasts()))
    played.emplace_back(adcs[k].line, adcs[k].partition);
  ASSERT_EQ(static_cast<long>(played.size()), lLinesToMeasure * lPartitionsToMeasure);
  for (long i = 0; i < static_cast<long>(played.size()); ++i) listed.emplace_back(Reorder.getLinNo(i), Reorder.getParNo(i));
  EXPECT_EQ(played, listed);
  std::sort(played.begin(), played.end());
  EXPECT_EQ(std::adjacent_find(played.begin(), played.end()), played.end()) << "a pair played twice";
}

// Segmented inversion recovery: every shot sweeps k-space, so the centre line is measured by the
// shot's middle kernel, and its excitation falls at TI from the centre of the inversion pulse; each
// line is measured once per slice.
TEST_F(KespEndToEnd, SegmentedInversionExcitesTheCentreLineAtTI) {
  struct Case {
    long segments, ti_us, slices, tr_us;
  };
  const Case cases[] = {
      {8, 100000, 2, 20000}, {4, 100000, 1, 40000}, {8, 60000, 1, 20000}, {16, 150000, 1, 20000}, {2, 30000, 1, 30000}};
  for (const auto& c : cases) {
    SCOPED_TRACE("segments " + std::to_string(c.segments) + ", TI " + std::to_string(c.ti_us));
    SetUp();
    prot.kSpace().multiSliceMode(SEQ::MSM_SEQUENTIAL);
    prot.kSpace().baseResolution(128);
    prot.kSpace().phaseEncodingLines(64);
    prot.sliceSeries().size(c.slices);
    prot.fastImaging().segments(c.segments);
    prot.preparationPulses().inversion(SEQ::SLICE_SELECTIVE);
    prot.te()[0] = 4000;
    prot.tr()[0] = c.tr_us;
    prot.ti()[0] = c.ti_us;
    ASSERT_TRUE(prepare());
    mrfw::rt::ScopedRecorder rec;
    ASSERT_EQ(fSEQRun(&prot, &lim, &expo), kOk);
    const auto run = rec.lastRun();
    EXPECT_EQ(run.summary().blocksWithFindings, 0);
    double inversion = -1.0, excitation = -1.0;
    long centreLines = 0, kernelInShot = 0;
    std::set<std::pair<long, long>> seen;
    for (const auto& b : run.blocks()) {
      for (const auto& e : b.events()) {
        const double t = double(b.start_us() + e.time_us);
        if (e.kind == mrfw::rt::EventKind::RF && std::string(e.identText()) == "IRselRF") {
          inversion = t + double(e.rf.asymmetry) * e.rf.duration_us;
          kernelInShot = -1;
        } else if (e.kind == mrfw::rt::EventKind::RF && std::string(e.identText()) == "SRFExcit") {
          excitation = t + double(e.rf.asymmetry) * e.rf.duration_us;
          ++kernelInShot;
        } else if (e.kind == mrfw::rt::EventKind::Readout && e.adc.enabled) {
          const long line = b.record().kind == mrfw::rt::BlockKind::Kernel
                                ? long(rec->header(e.adc.header)[32] | rec->header(e.adc.header)[33] << 8)
                                : -1;
          const long slice = long(rec->header(e.adc.header)[36] | rec->header(e.adc.header)[37] << 8);
          EXPECT_TRUE(seen.insert({slice, line}).second) << "line " << line << " slice " << slice;
          if (line != lKSpaceCenterLine) continue;
          ++centreLines;
          EXPECT_EQ(kernelInShot, c.segments / 2);
          EXPECT_NEAR(excitation - inversion, double(c.ti_us), 1e-6);
        }
      }
    }
    EXPECT_EQ(centreLines, c.slices);
    EXPECT_EQ(static_cast<long>(seen.size()), 64 * c.slices);
  }
}

// Partial Fourier in phase and partition direction, 2D and 3D: the run plays each line (and
// partition) that the reordering holds exactly once per slice, contrast and average (no enabled
// readout repeats the header counters of another), and the measurement time falls with the number
// of lines as the run plays it.
TEST_F(KespEndToEnd, PartialFourierPlaysEachMeasuredLineOnce) {
  struct Case {
    const char* what;
    bool b3D;
    SEQ::PartialFourierFactor phasePF, slicePF;
    long lines, partitions; // the reordering's lines and partitions
  };
  const Case cases[] = {
      {"2D, phase 6/8", false, SEQ::PF_6_8, SEQ::PF_OFF, 48, 1},
      {"2D, phase 5/8", false, SEQ::PF_5_8, SEQ::PF_OFF, 40, 1},
      {"3D, phase 6/8, partitions 6/8", true, SEQ::PF_6_8, SEQ::PF_6_8, 48, 12},
      {"3D, partitions 7/8", true, SEQ::PF_OFF, SEQ::PF_7_8, 64, 14},
      {"3D, phase 4/8", true, SEQ::PF_HALF, SEQ::PF_OFF, 32, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto measure = [&](SEQ::PartialFourierFactor phasePF, SEQ::PartialFourierFactor slicePF, long lLines,
                       long lPartitions, long* pReadouts) {
      SetUp();
      prot.kSpace().phaseEncodingLines(64);
      prot.sliceSeries().size(c.b3D ? 1 : 2);
      if (c.b3D) {
        prot.kSpace().dimension(SEQ::DIM_3);
        prot.kSpace().partitions(16);
        prot.kSpace().imagesPerSlab(16);
      }
      prot.kSpace().phasePartialFourierFactor(phasePF);
      prot.kSpace().slicePartialFourierFactor(slicePF);
      EXPECT_TRUE(prepare());
      mrfw::rt::ScopedRecorder rec;
      EXPECT_EQ(fSEQRun(&prot, &lim, &expo), kOk);
      const auto run = rec.lastRun();
      EXPECT_EQ(run.summary().blocksWithFindings, 0);
      std::set<std::tuple<long, long, long, long, long, long>> seen;
      long imaging = 0;
      for (const auto& adc : run.readouts()) {
        if (!adc.event->adc.enabled) continue;
        MrBitField<64> mask;
        mask.mrfw_setWord(0, adc.word32(8));
        mask.mrfw_setWord(1, adc.word32(12));
        if (mask.containsFlags(MDH_PHASESTABSCAN) || mask.containsFlags(MDH_PHASCOR)) continue;
        ++imaging;
        const auto key = std::make_tuple(long(adc.word16(32)), long(adc.word16(38)), long(adc.word16(36)),
                                         long(adc.word16(34)), long(adc.word16(40)), long(adc.word16(44)));
        EXPECT_TRUE(seen.insert(key).second)
            << "line " << std::get<0>(key) << " partition " << std::get<1>(key) << " played twice";
        EXPECT_GE(adc.word16(32), 64 - lLines) << "a line the reordering omits";
        EXPECT_GE(adc.word16(38), c.b3D ? 16 - lPartitions : 0) << "a partition the reordering omits";
      }
      *pReadouts = imaging;
      EXPECT_EQ(static_cast<double>(expo.getMeasureTimeUsec()), static_cast<double>(run.summary().playedTime_us));
      return static_cast<double>(expo.getMeasureTimeUsec());
    };
    long lFull = 0, lPartial = 0;
    const double dFull = measure(SEQ::PF_OFF, SEQ::PF_OFF, 64, 16, &lFull);
    const double dPartial = measure(c.phasePF, c.slicePF, c.lines, c.partitions, &lPartial);
    const long lPerLine = prot.contrasts() * prot.averages() * (c.b3D ? 1 : 2);
    EXPECT_EQ(lPartial, c.lines * c.partitions * lPerLine);
    EXPECT_EQ(lFull, 64 * (c.b3D ? 16 : 1) * lPerLine);
    EXPECT_LT(dPartial, dFull);
    EXPECT_NEAR(dPartial / dFull, double(lPartial) / double(lFull), 0.02);
  }
}

} // namespace
} // namespace kesptest
