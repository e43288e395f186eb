// Continuous table movement: the move-during-scan kernel callback on a prepared kesp module, called
// as the loop calls it and through fSEQRun. The loop's clock advances by exactly what was played;
// dummy kernels play without readouts; the readout switch is left as found, also on failures.
#include "KespFixture.h"
#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp_prep.h"
#include "common/DefaultProtocol.h"
#include "rt/MdhFlags.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"
#include "trace/mrfw/TraceCapture.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace kesptest {
namespace {

constexpr NLS_STATUS kInternalOk = 0x28140001u;
constexpr long kImaging = 0x4;

class KespMoveDuringScan : public ::testing::Test {
protected:
  void SetUp() override {
    mrfw::trace::setEcho(false);
    resetModuleValues();
    ASSERT_FALSE(mrfw::isFailure(fSEQInit(&lim)));
    prot = mrfw::tools::buildDefaultProtocol(lim);
    prot.MDS().mode(4);
    prot.MDS().slices(1);
    prot.MDS().segments(1);
    prot.NavigatorParam().mode(4);
  }

  ::testing::AssertionResult prepare() {
    const NLS_STATUS s = fSEQPrep(&prot, &lim, &expo);
    if (mrfw::isFailure(s)) return ::testing::AssertionFailure() << "fSEQPrep 0x" << std::hex << s;
    return ::testing::AssertionSuccess();
  }

  // The loop walks 2 lines of 10 partitions for 15 lines to measure: 5 dummy kernels.
  ::testing::AssertionResult prepareWithDummyKernels() {
    if (auto r = prepare(); !r) return r;
    RunLoop.setlReorderEntries(0);
    RunLoop.setLinesToMeasure(2);
    RunLoop.setPartitionsToMeasure(10);
    if (!RunLoop.prep(&prot, &lim, &expo)) return ::testing::AssertionFailure() << "loop prep";
    lLinesToMeasure = 15;
    return ::testing::AssertionSuccess();
  }

  NLS_STATUS call(long line, long partition, long mode = kImaging) {
    return fSEQRunKernel_ct(&prot, &lim, &expo, mode, 0, partition, line);
  }

  MrProt prot;
  SeqLim lim;
  SeqExpo expo;
};

long playedTime(const mrfw::rt::RunView& run) {
  long t = 0;
  for (const auto& b : run.blocks()) t += b.duration_us();
  return t;
}

TEST_F(KespMoveDuringScan, ClockAdvancesByExactlyWhatIsPlayed) {
  // Regional saturation bands and a fat saturation on every call: three blocks before the kernel.
  prot.satList().size(2);
  prot.satList()[0].position({0.0, 60.0, 0.0});
  prot.satList()[0].normal({0.0, 1.0, 0.0});
  prot.satList()[1].position({0.0, -60.0, 0.0});
  prot.satList()[1].normal({0.0, 1.0, 0.0});
  prot.preparationPulses().fatSuppression(SEQ::FAT_SATURATION);
  ASSERT_TRUE(prepare());
  ASSERT_GT(lNumberOfRegularPRSats, 0);

  for (long line : {0L, 1L, lLinesToMeasure / 2, lLinesToMeasure - 1}) {
    mrfw::rt::ScopedRecorder rec;
    const long before = RunLoop.getRTClock_us();
    ASSERT_EQ(call(line, 0), kInternalOk) << line;
    const auto run = rec.lastRun();
    EXPECT_EQ(run.blockCount(), 4u) << "two regional saturations, the fat saturation, the kernel";
    EXPECT_EQ(RunLoop.getRTClock_us() - before, playedTime(run)) << line;
    EXPECT_EQ(run.summary().abandonedBlocks, 0);
  }
}

TEST_F(KespMoveDuringScan, KernelAloneAdvancesTheClockByItsTR) {
  ASSERT_TRUE(prepare());
  mrfw::rt::ScopedRecorder rec;
  const long before = RunLoop.getRTClock_us();
  for (long line = 0; line < 5; ++line) ASSERT_EQ(call(line, 0), kInternalOk);
  EXPECT_EQ(rec.lastRun().blockCount(), 5u);
  EXPECT_EQ(RunLoop.getRTClock_us() - before, 5 * prot.tr()[0]);
  EXPECT_EQ(RunLoop.getRTClock_us() - before, playedTime(rec.lastRun()));
}

TEST_F(KespMoveDuringScan, QuickFatSaturationPlaysOnItsLineOnly) {
  prot.preparationPulses().fatSuppression(SEQ::FAT_SATURATION_QUICK);
  ASSERT_TRUE(prepare());
  s_i32ZSeg = 12;
  s_i32CSatShift = 2;
  // The other calls wait for the fat saturation's time instead: every call lasts the same.
  for (long line = 0; line < 16; ++line) {
    mrfw::rt::ScopedRecorder rec;
    const long before = RunLoop.getRTClock_us();
    ASSERT_EQ(call(line, 0), kInternalOk) << line;
    EXPECT_EQ(rec.lastRun().blockCount(), 2u) << line;
    EXPECT_EQ(rec.lastRun().blocksByIdent("CSatFatRF").size(), line == 10 ? 1u : 0u) << line;
    EXPECT_EQ(rec.lastRun().block(0).kind(), line == 10 ? mrfw::rt::BlockKind::Kernel : mrfw::rt::BlockKind::Fill)
        << line;
    EXPECT_EQ(RunLoop.getRTClock_us() - before, playedTime(rec.lastRun())) << line;
    EXPECT_EQ(playedTime(rec.lastRun()), prot.tr()[0]) << line;
  }
}

struct SpoilCase {
  const char* what;
  long scheme; // GRAD_SPOIL_SCHEME
  bool rsats;
  double front[3], back[3]; // read, phase, slice moments of the fat saturation (mT/m x us)
};

TEST_F(KespMoveDuringScan, FatSaturationPlaysItsOwnSpoilerMomentsOncePerCall) {
  // 1.5 T without quick saturations: the cycling moments are 15000 each; the block's own spoiler
  // is 15000 on read and phase.
  const SpoilCase table[] = {
      {"cycling back spoiler", 0, false, {0.0, 0.0, 0.0}, {30000.0, 15000.0, 15000.0}},
      {"fixed front spoiler after regional saturations", 1, true, {14400.0, 14400.0, 14400.0}, {15000.0, 15000.0, 0.0}},
      {"fixed scheme without regional saturations: nothing added", 1, false, {0.0, 0.0, 0.0}, {15000.0, 15000.0, 0.0}},
  };
  const mrfw::rt::Axis axes[3] = {mrfw::rt::Axis::Read, mrfw::rt::Axis::Phase, mrfw::rt::Axis::Slice};
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    prot.satList().size(row.rsats ? 1 : 0);
    if (row.rsats) {
      prot.satList()[0].position({0.0, 60.0, 0.0});
      prot.satList()[0].normal({0.0, 1.0, 0.0});
    }
    prot.preparationPulses().fatSuppression(SEQ::FAT_SATURATION);
    GRAD_SPOIL_SCHEME(&prot, row.scheme);
    ASSERT_TRUE(prepare());
    for (long line = 0; line < 2; ++line) {
      mrfw::rt::ScopedRecorder rec;
      const long before = RunLoop.getRTClock_us();
      ASSERT_EQ(call(line, 0), kInternalOk);
      const auto run = rec.lastRun();
      ASSERT_EQ(run.blockCount(), row.rsats ? 3u : 2u);
      const auto fat = run.block(row.rsats ? 1 : 0);
      long rf = -1;
      for (const auto& e : fat.events())
        if (e.kind == mrfw::rt::EventKind::RF) rf = e.time_us;
      ASSERT_GE(rf, 0);
      const double rfEnd = double(rf + SeqBuildBlockCSat::kRFDuration_us);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(fat.moment(axes[i], 0.0, double(rf)), row.front[i], 1e-3) << "front axis " << i << " line " << line;
        EXPECT_NEAR(fat.moment(axes[i], rfEnd, double(fat.duration_us()) + 1e4), row.back[i], 1e-3)
            << "back axis " << i << " line " << line;
      }
      EXPECT_EQ(fat.findings(), 0u);
      EXPECT_EQ(RunLoop.getRTClock_us() - before, playedTime(run));
    }
  }
}

struct TableCase {
  double refTablePosition; // scan region at 0
  long slices, segments;   // the table moves `slices` pitches per `segments` TRs
  double pitchesPerTR;     // signed, transverse
};

TEST_F(KespMoveDuringScan, SlicePositionFollowsTheTable) {
  const TableCase table[] = {
      {100.0, 1, 1, -1.0},  // reference position in front of the scan region
      {-100.0, 1, 1, 1.0},  // behind it: the other way
      {0.0, 2, 4, -0.5},    // two pitches per four TRs
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.refTablePosition);
    prot.MDS().refTablePosition(row.refTablePosition);
    prot.MDS().slices(row.slices);
    prot.MDS().segments(row.segments);
    prot.scanRegionPos({0.0, 0.0, 0.0});
    ASSERT_TRUE(prepare());
    const Slice rSlice = prot.sliceSeries().aAt(asSLC[0].getSliceIndex());
    ASSERT_DOUBLE_EQ(rSlice.normal().dTra, 1.0) << "a transverse slice";
    const double dPitch = rSlice.thickness() * (1.0 + prot.sliceGroupList()[0].distanceFactor());
    mrfw::rt::ScopedRecorder rec;
    std::vector<long> clocks;
    for (long line = 0; line < 4; ++line) {
      clocks.push_back(RunLoop.getRTClock_us());
      ASSERT_EQ(call(line, 0), kInternalOk);
    }
    ASSERT_GT(clocks[1], 0);
    const auto adcs = rec.lastRun().readouts();
    ASSERT_EQ(adcs.size(), 4u * prot.contrasts());
    auto sliceData = [](const mrfw::rt::ReadoutView& adc, int i) {
      const uint32_t bits = adc.word32(96 + 4 * i);
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return static_cast<double>(f);
    };
    for (size_t k = 0; k < clocks.size(); ++k) {
      const auto& adc = adcs[k * static_cast<size_t>(prot.contrasts())];
      const double dShift = row.pitchesPerTR * dPitch / static_cast<double>(prot.tr()[0]) * static_cast<double>(clocks[k]);
      EXPECT_NEAR(sliceData(adc, 0), rSlice.position().dSag, 1e-3) << k;
      EXPECT_NEAR(sliceData(adc, 1), rSlice.position().dCor, 1e-3) << k;
      EXPECT_NEAR(sliceData(adc, 2), rSlice.position().dTra + dShift, 1e-3) << k;
      // Rows phase (0, 1, 0), read (-1, 0, 0), slice (0, 0, 1): a quarter turn about the slice axis.
      const double h = std::sqrt(0.5);
      EXPECT_NEAR(sliceData(adc, 3), h, 1e-6) << k;
      EXPECT_NEAR(sliceData(adc, 4), 0.0, 1e-6) << k;
      EXPECT_NEAR(sliceData(adc, 5), 0.0, 1e-6) << k;
      EXPECT_NEAR(sliceData(adc, 6), h, 1e-6) << k;
    }
    // The protocol keeps the slice where it was.
    EXPECT_DOUBLE_EQ(prot.sliceSeries().aAt(asSLC[0].getSliceIndex()).position().dTra, rSlice.position().dTra);
  }
}

TEST_F(KespMoveDuringScan, SlicePositionFailureStopsTheCall) {
  // A slice entry outside the protocol's series: the position cannot be prepared.
  ASSERT_TRUE(prepare());
  const long lIndex = asSLC[0].getSliceIndex();
  asSLC[0].setSliceIndex(prot.sliceSeries().size());
  mrfw::rt::ScopedRecorder rec;
  mrfw::trace::Capture cap;
  EXPECT_EQ(call(0, 0), 0xE8250021u);
  EXPECT_TRUE(traced(cap, "Error at "));
  EXPECT_EQ(rec.lastRun().blockCount(), 0u);
  asSLC[0].setSliceIndex(lIndex);
}

struct DummyCase {
  long line, partition;
  NLS_STATUS status;
  long index; // -1: dummy kernel at the centre line, readouts off
};

TEST_F(KespMoveDuringScan, DummyKernelsAndTheReorderingIndex) {
  ASSERT_TRUE(prepareWithDummyKernels());
  const DummyCase table[] = {
      {0, 0, kInternalOk, -1}, {0, 4, kInternalOk, -1}, {0, 5, kInternalOk, 0},  {0, 9, kInternalOk, 4},
      {1, 0, kInternalOk, 5},  {1, 9, kInternalOk, 14}, {1, 10, kError, 15},
  };
  for (const auto& row : table) {
    mrfw::rt::ScopedRecorder rec;
    mrfw::trace::Capture cap;
    EXPECT_EQ(call(row.line, row.partition), row.status) << row.line << "/" << row.partition;
    EXPECT_EQ(fRTIsReadoutEnabled(), 1) << "the switch is as the call found it";
    const auto adcs = rec.lastRun().readouts();
    if (row.status != kInternalOk) {
      EXPECT_TRUE(adcs.empty());
      EXPECT_TRUE(traced(cap, "Error at "));
      continue;
    }
    ASSERT_EQ(adcs.size(), 1u);
    const auto& adc = adcs[0];
    MrBitField<64> mask;
    mask.mrfw_setWord(0, adc.word32(8));
    mask.mrfw_setWord(1, adc.word32(12));
    if (row.index < 0) {
      EXPECT_FALSE(adc.event->adc.enabled) << row.partition;
      EXPECT_EQ(adc.word16(32), lKSpaceCenterLine);
    } else {
      EXPECT_TRUE(adc.event->adc.enabled) << row.index;
      EXPECT_EQ(adc.word16(32), Reorder.getLinNo(row.index)) << row.index;
      EXPECT_EQ(mask.containsFlags(MDH_FIRSTSCANINSLICE), row.index == 0) << row.index;
      EXPECT_EQ(mask.containsFlags(MDH_LASTSCANINSLICE), row.index == 14) << row.index;
      EXPECT_EQ(mask.containsFlags(MDH_PHASEFFT), row.index == 14) << row.index;
    }
  }
}

TEST_F(KespMoveDuringScan, ReadoutSwitchIsRestoredOnEveryExit) {
  ASSERT_TRUE(prepareWithDummyKernels());
  // A dummy kernel switches the readouts off; the kernel then fails (its centre line lies outside
  // the phase-encoding table).
  lKSpaceCenterLine = 100000;
  for (long found : {1L, 0L}) {
    fRTSetReadoutEnable(found);
    mrfw::trace::Capture cap;
    EXPECT_TRUE(mrfw::isFailure(call(0, 0)));
    EXPECT_TRUE(traced(cap, "Error at "));
    EXPECT_EQ(fRTIsReadoutEnabled(), found);
    // An index outside the lines to measure.
    EXPECT_EQ(call(1, 10), kError);
    EXPECT_EQ(fRTIsReadoutEnabled(), found);
  }
  fRTSetReadoutEnable(1);
}

TEST_F(KespMoveDuringScan, RunPlaysEveryLineOnce) {
  ASSERT_TRUE(prepare());
  mrfw::rt::ScopedRecorder rec;
  ASSERT_EQ(fSEQRun(&prot, &lim, &expo), kOk);
  const auto run = rec.lastRun();
  EXPECT_EQ(run.summary().abandonedBlocks, 0);
  std::vector<int> seen(static_cast<size_t>(lLinesToMeasureMax), 0);
  long acquired = 0;
  for (const auto& adc : run.readouts()) {
    if (!adc.event->adc.enabled) continue;
    ++acquired;
    const long line = adc.word16(32);
    ASSERT_LT(line, lLinesToMeasureMax);
    ++seen[static_cast<size_t>(line)];
  }
  EXPECT_EQ(acquired, lLinesToMeasure * prot.contrasts());
  EXPECT_EQ(RunLoop.getRTClock_us(), run.summary().playedTime_us) << "the clock is the time played";
  std::vector<int> expected(static_cast<size_t>(lLinesToMeasureMax), 0);
  for (long i = 0; i < lLinesToMeasure; ++i) expected[static_cast<size_t>(Reorder.getLinNo(i))] += static_cast<int>(prot.contrasts());
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(fRTIsReadoutEnabled(), 1);
}

// The protocol's adjustment-update bits (stored XOR 15) reach the first event block of each call
// and only that one; the blocks after it start with 0. Outside move-during-scan mode 4 no block
// carries them.
TEST_F(KespMoveDuringScan, AdjustmentUpdateReachesTheFirstBlockOfEachCall) {
  struct Case {
    long stored;     // the protocol's stored long
    long value;      // what the first block of a call carries
    bool fatSat;     // fat saturation and a regional band before the kernel
    long mdsMode;
  };
  const Case cases[] = {
      {0, 15, true, 4},  {7, 8, true, 4}, {14, 1, true, 4}, {15, 0, true, 4},
      {6, 9, false, 4},  {0, 0, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("stored " + std::to_string(c.stored) + ", mode " + std::to_string(c.mdsMode));
    SetUp();
    prot.MDS().mode(c.mdsMode);
    prot.MDS().adjustmentUpdate(c.stored);
    if (c.fatSat) {
      prot.preparationPulses().fatSuppression(SEQ::FAT_SATURATION);
      prot.satList().size(1);
      prot.satList()[0].position({0.0, 60.0, 0.0});
      prot.satList()[0].normal({0.0, 1.0, 0.0});
    }
    ASSERT_TRUE(prepare());
    EXPECT_EQ(RunLoop.ct_adjUpdate(&prot), c.value);
    mrfw::rt::ScopedRecorder rec;
    ASSERT_EQ(fSEQRun(&prot, &lim, &expo), kOk);
    const auto run = rec.lastRun();
    long firsts = 0, carried = 0;
    bool previousWasKernel = true; // a kernel block ends a call
    for (const auto& b : run.blocks()) {
      if (b.kind() != mrfw::rt::BlockKind::Kernel) continue;
      const bool kernel = b.hasIdent("SRFExcit");
      if (previousWasKernel) {
        ++firsts;
        EXPECT_EQ(b.record().adjUpdate, c.value) << "block " << b.index();
      } else {
        EXPECT_EQ(b.record().adjUpdate, 0) << "block " << b.index();
      }
      carried += b.record().adjUpdate != 0 ? 1 : 0;
      previousWasKernel = kernel;
    }
    EXPECT_EQ(firsts, lLinesToMeasure);
    EXPECT_EQ(carried, c.value != 0 ? lLinesToMeasure : 0);
  }
}

// Every saturation mode the move-during-scan callback plays: the reported measurement time and RF
// energy are what the run plays, and the excitations follow each other at the TR the operator set
// (a call that plays fewer saturations than another gives their time to its TR fill).
TEST_F(KespMoveDuringScan, EverySaturationModeKeepsTheTRAndReportsWhatItPlays) {
  struct Case {
    const char* what;
    SEQ::FatSuppression fat;
    long regions;    // regional saturation bands
    bool quickBands; // the bands are quick ones
    long spoilScheme;
    long fatSats;    // fat saturations the run plays
  };
  const long lLines = 128; // the default protocol's lines, one call each
  const Case cases[] = {
      {"no saturation", SEQ::FAT_SUPPRESSION_OFF, 0, false, 0, 0},
      {"fat saturation", SEQ::FAT_SATURATION, 0, false, 0, lLines},
      {"quick fat saturation", SEQ::FAT_SATURATION_QUICK, 0, false, 0, 1},
      {"regional saturation bands", SEQ::FAT_SUPPRESSION_OFF, 2, false, 0, 0},
      {"quick regional saturation bands", SEQ::FAT_SUPPRESSION_OFF, 2, true, 0, 0},
      {"quick bands and quick fat saturation", SEQ::FAT_SATURATION_QUICK, 2, true, 0, 1},
      {"bands and fat saturation, fixed front spoiler", SEQ::FAT_SATURATION, 2, false, 1, lLines},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    prot.preparationPulses().fatSuppression(c.fat);
    prot.preparationPulses().fatSatMode(1);
    prot.MDS().slices(8);
    GRAD_SPOIL_SCHEME(&prot, c.spoilScheme);
    prot.satList().size(c.regions);
    for (long k = 0; k < c.regions; ++k) {
      prot.satList()[k].position({0.0, k == 0 ? 60.0 : -60.0, 0.0});
      prot.satList()[k].normal({0.0, 1.0, 0.0});
      prot.satList()[k].quick(c.quickBands);
    }
    ASSERT_TRUE(prepare());
    ASSERT_EQ(lLinesToMeasure, lLines);
    mrfw::rt::ScopedRecorder rec;
    ASSERT_EQ(fSEQRun(&prot, &lim, &expo), kOk);
    const auto run = rec.lastRun();
    EXPECT_EQ(run.summary().blocksWithFindings, 0);
    EXPECT_EQ(expo.getMeasureTimeUsec(), run.summary().playedTime_us);
    EXPECT_NEAR(expo.getRFEnergyInSequence_Ws(), run.summary().rfEnergy_Ws, 1e-6 * run.summary().rfEnergy_Ws);
    long fatSats = 0;
    std::vector<double> excitations;
    for (const auto& b : run.blocks())
      for (const auto& e : b.events()) {
        if (e.kind != mrfw::rt::EventKind::RF) continue;
        if (std::strcmp(e.identText(), "SRFExcit") == 0) excitations.push_back(double(b.start_us() + e.time_us));
        if (std::strcmp(e.identText(), "CSatFatRF") == 0) ++fatSats;
      }
    EXPECT_EQ(fatSats, c.fatSats);
    ASSERT_EQ(static_cast<long>(excitations.size()), lLines);
    for (size_t i = 1; i < excitations.size(); ++i)
      ASSERT_DOUBLE_EQ(excitations[i] - excitations[i - 1], double(prot.tr()[0])) << "excitation " << i;
  }
}

} // namespace
} // namespace kesptest
