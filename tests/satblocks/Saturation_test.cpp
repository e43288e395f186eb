// Preparation blocks: each on/off with duration, energy and what it plays; the spoiler's duration
// rule and calculation modes; the fill runs.
#include "sbb/Saturation.h"
#include "sbb/SeqBuildBlockSpoilGrad.h"
#include "sbb/FillRuns.h"
#include "sbb/SBBList.h"

#include "common/Raster.h"
#include "config/System.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "loops/SeqLoopBH.h"
#include "protocol/MrProt.h"
#include "rt/mrfw/Codes.h"
#include "rt/mrfw/ProtPhysics.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sSLICE_POS.h"

#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using mrfw::rt::EventKind;

// Prepares and plays the saturation, tagging and spoiler blocks and the fill runs, then judges
// them by what the recorder captured: event blocks with their durations, RF events, gradients and
// moments. A test sets options in prot, builds a block and usually hands it to play(), which calls
// prep and then run; a run without a preparation is expected to fail. The protocol, limits, export
// object and slice are fixture members, built anew for each test but shared by all blocks inside
// one.
class BlockFixture : public ::testing::Test {
protected:
  void SetUp() override {
    Slice slice;
    slice.thickness(5.0);
    // A fatal failure here makes the test body be skipped, so no block is run with an unprepared
    // slice.
    ASSERT_TRUE(slc.prep(&prot, &lim, slice, 0));
  }
  // Prepares and runs the block; returns the recorded run.
  mrfw::rt::RunView play(SeqBuildBlock& block) {
    // These checks cannot be ASSERTs because the function returns a value. After a failed
    // preparation the run is still tried.
    EXPECT_TRUE(block.prep(&prot, &lim, &expo)) << std::hex << block.getNLSStatus();
    rec->beginRun();
    EXPECT_TRUE(block.run(&prot, &lim, &expo, &slc)) << std::hex << block.getNLSStatus();
    return rec.lastRun();
  }
  static long count(const mrfw::rt::BlockView& b, EventKind kind) {
    long n = 0;
    for (const auto& e : b.events()) n += e.kind == kind ? 1 : 0;
    return n;
  }

  // Declared first, so it is constructed before the other members and destroyed after them.
  mrfw::rt::ScopedRecorder rec{mrfw::rt::Mode::Full};
  MrProt prot;
  SeqLim lim;
  SeqExpo expo;
  sSLICE_POS slc;
};

// Ramp of a slab gradient for a pulse of the given duration and slab thickness.
long slabRamp(const MrProt& prot, long duration, double thickness, double bwt) {
  // The pulse bandwidth is bwt divided by the duration in seconds, for example 2.7 / 0.003 s = 900
  // Hz. Dividing by g in Hz/T times the thickness in metres gives T/m, and the last factor 1e3
  // turns that into mT/m.
  const double g = mrfw::rt::larmorConst(prot);
  const double a = bwt / (double(duration) * 1e-6) / (g * thickness * 1e-3) * 1e3;
  SeqBuildBlock probe;
  // The ramp is the amplitude times the minimum rise time per unit of amplitude, passed through
  // R10. The probe block serves only to ask for that rise time.
  return mrfw::R10(a * probe.getMinRiseTime(SEQ::GRAD_NORMAL, 0));
}

TEST_F(BlockFixture, EachBlockOnPlaysItsOwnEventBlock) {
  // Describes one kind of block: how the protocol enables it, how a new one is made and what it
  // should play. The factory lets each row make two separate blocks, one for the off case and one
  // for the on case.
  struct Row {
    const char* name;
    std::function<void(MrProt&)> switchOn;
    std::function<std::unique_ptr<SeqBuildBlock>()> make;
    long rfEvents;
    long minDuration;      // the pulses alone
    long gradients;
  };
  const Row rows[] = {
      {"regional saturation", [](MrProt& p) { p.satList().size(1); },
       [] {
         auto b = std::make_unique<SeqBuildBlockRSat>();
         b->mrfw_setRegionIndex(0);
         return std::unique_ptr<SeqBuildBlock>(std::move(b));
       },
       1, 3000, 1},
      {"fat saturation", [](MrProt& p) { p.preparationPulses().fatSuppression(SEQ::FAT_SATURATION); },
       [] { return std::unique_ptr<SeqBuildBlock>(new SeqBuildBlockCSat()); }, 1, 8000, 2},
      {"water saturation (quick)",
       [](MrProt& p) { p.preparationPulses().waterSuppression(SEQ::WATER_SATURATION_QUICK); },
       [] {
         // Water saturation needs its mode set on the block as well as the option in the protocol;
         // the fat row above leaves the mode at its default.
         auto b = std::make_unique<SeqBuildBlockCSat>();
         b->setCSatMode(1);
         return std::unique_ptr<SeqBuildBlock>(std::move(b));
       },
       1, 8000, 2},
      {"magnetization transfer", [](MrProt& p) { p.preparationPulses().MTC(true); },
       [] { return std::unique_ptr<SeqBuildBlock>(new SeqBuildBlockMSat()); }, 1, 10000, 0},
      {"travelling saturation", [](MrProt& p) { p.tSat().on(true); },
       [] { return std::unique_ptr<SeqBuildBlock>(new SeqBuildBlockTSat()); }, 1, 3000, 1},
      {"line tagging", [](MrProt& p) { p.lineTag().on(true); },
       [] { return std::unique_ptr<SeqBuildBlock>(new SeqBuildBlockLineTag()); }, 5, 5000, 4},
      {"grid tagging", [](MrProt& p) { p.gridTag().on(true); },
       [] { return std::unique_ptr<SeqBuildBlock>(new SeqBuildBlockGridTag()); }, 10, 10000, 8},
  };
  // prot outlives a row, so it is reset at the top of each one. Otherwise the options of earlier
  // rows would stay on and the off case would no longer be off.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Off: nothing prepared but the prepared state, nothing played.
    prot = MrProt();
    auto off = row.make();
    auto run = play(*off);
    EXPECT_EQ(off->getDurationPerRequest(), 0);
    EXPECT_EQ(off->getEnergyPerRequest(), 0.0);
    EXPECT_EQ(run.blockCount(), 0u);

    row.switchOn(prot);
    // A second block, made after the option was switched on, so nothing prepared for the off case
    // can carry over.
    auto on = row.make();
    run = play(*on);
    ASSERT_EQ(run.blockCount(), 1u);
    const auto block = run.block(0);
    // The same status word that the fill runs return on success.
    EXPECT_EQ(block.status(), 0x28140001u);
    EXPECT_EQ(block.findings(), 0u);
    EXPECT_EQ(block.duration_us(), on->getDurationPerRequest());
    // Only a lower limit, since ramps and spoilers come on top of the pulses.
    EXPECT_GE(on->getDurationPerRequest(), row.minDuration);
    EXPECT_EQ(count(block, EventKind::RF), row.rfEvents);
    EXPECT_EQ(count(block, EventKind::Gradient), row.gradients);
    EXPECT_GT(on->getEnergyPerRequest(), 0.0);
    // The energy a block announces after its preparation must match what the recorder found in the
    // pulses played.
    EXPECT_NEAR(block.record().rfEnergy_Ws, on->getEnergyPerRequest(), 1e-12);
  }
}

TEST_F(BlockFixture, RegionalSaturationFollowsItsRegion) {
  prot.satList().size(2);
  prot.satList()[1].quick(true);
  prot.satList()[1].thickness(40.0);
  SeqBuildBlockRSat rsat[3];
  SeqLoopBH loop;
  // Has to come before prep: it hands the regions to the blocks. With two regions for three
  // blocks, the last one gets number 0 and stays off.
  ASSERT_TRUE(loop.adaptRSatPos(rsat, 3));
  for (auto& b : rsat) ASSERT_TRUE(b.prep(&prot, &lim, &expo));
  EXPECT_EQ(rsat[0].getSATNumber(), 1);
  // SAT numbers count from 1, so region index 1 has number 2.
  EXPECT_EQ(rsat[1].getSATNumber(), 2);
  EXPECT_EQ(rsat[2].getSATNumber(), 0);
  EXPECT_FALSE(rsat[0].isQuickSat());
  EXPECT_TRUE(rsat[1].isQuickSat());
  EXPECT_EQ(rsat[2].getDurationPerRequest(), 0);

  // Slab pulse on its flat top: duration = 2 ramps + 3000; the spoiler adds its gradients.
  const long u = slabRamp(prot, 3000, 40.0, 2.7);
  EXPECT_EQ(rsat[1].getDurationPerRequest(), 2 * u + 3000);
  // Both settings follow the first preparation and take effect because play() prepares the block
  // again.
  rsat[1].setGradSpoiling(true);
  rsat[1].setPhaseInc(30.0);
  auto run = play(rsat[1]);
  EXPECT_GT(rsat[1].getDurationPerRequest(), 2 * u + 3000);
  ASSERT_EQ(run.blockCount(), 1u);
  for (const auto& e : run.block(0).events()) {
    if (e.kind == EventKind::RF) {
      // The pulse starts when the ramp-up is over, at the beginning of the flat top.
      EXPECT_EQ(e.time_us, u);
      EXPECT_FLOAT_EQ(e.rf.phase_deg, 30.0f);
    }
  }
  // The slab gradient plus two from the spoiler.
  EXPECT_EQ(count(run.block(0), EventKind::Gradient), 3);
}

TEST_F(BlockFixture, ChemicalSaturationFrequencyAndRFPhase) {
  prot.preparationPulses().fatSuppression(SEQ::FAT_SATURATION);
  SeqBuildBlockCSat fat;
  fat.setRFPhase(45.0);
  auto run = play(fat);
  ASSERT_EQ(run.blockCount(), 1u);
  // An offset of -3.3 ppm of the resonance frequency. At 1.5 T and about 42.58 MHz/T this comes to
  // roughly -211 Hz.
  const double expected = -3.3e-6 * mrfw::cfg::system().b0_T * mrfw::rt::larmorConst(prot);
  // Without this flag the test would pass even if the block played no RF at all, because the
  // checks sit inside the loop.
  bool sawRF = false;
  for (const auto& e : run.block(0).events()) {
    if (e.kind != EventKind::RF) continue;
    sawRF = true;
    EXPECT_NEAR(e.rf.freq_Hz, expected, 1e-2);
    EXPECT_FLOAT_EQ(e.rf.phase_deg, 45.0f);
    EXPECT_NEAR(e.rf.flip_deg, 110.0, 1e-9);
  }
  EXPECT_TRUE(sawRF);
  // The pulse starts at 0 and lasts 8000, so its centre lies at half of that.
  EXPECT_DOUBLE_EQ(fat.getdTimeToRFCenter_us(), 4000.0);
  // A new flip angle changes the energy after a new preparation.
  const double e110 = fat.getEnergyPerRequest();
  fat.setFlipAngle(90.0);
  ASSERT_TRUE(fat.prep(&prot, &lim, &expo));
  // For the same pulse shape and duration the energy goes with the square of the flip angle:
  // (90/110) squared is about 0.669.
  EXPECT_NEAR(fat.getEnergyPerRequest() / e110, (90.0 / 110.0) * (90.0 / 110.0), 1e-9);
}

// Fat saturation and binomial water excitation need the field: without one they fail and say so
// (the fat offset would be 0 Hz, the sub-pulses would lose their spacing).
TEST_F(BlockFixture, FieldStrengthZeroFailsThePreparationsThatNeedIt) {
  mrfw::cfg::system().b0_T = 0.0;
  prot.preparationPulses().fatSuppression(SEQ::FAT_SATURATION);
  SeqBuildBlockCSat fat;
  // Has to exist before prep, so that the trace written by the failing call is captured.
  mrfw::trace::Capture cap;
  EXPECT_FALSE(fat.prep(&prot, &lim, &expo));
  EXPECT_EQ(fat.getNLSStatus(), mrfw::rt::kInvalidNumber);
  // Fatal, because back() on an empty list would be undefined.
  ASSERT_FALSE(cap.texts(mrfw::trace::Sink::MrTrace).empty());
  EXPECT_EQ(cap.texts(mrfw::trace::Sink::MrTrace).back(),
            "SeqBuildBlockCSat::prep field strength (b0_T) is not positive:_NLS_0xe8250006");
}

TEST_F(BlockFixture, ChemicalSaturationAddedSpoilerMomentsPlayOnce) {
  using mrfw::rt::Axis;
  prot.preparationPulses().fatSuppression(SEQ::FAT_SATURATION);
  SeqBuildBlockCSat fat;
  // What one run played: its duration, the start of the RF pulse, and the gradient moment per axis
  // before and after the pulse.
  struct Played {
    long duration, rf;
    double front[3], back[3]; // read, phase, slice
  };
  const Axis axes[3] = {Axis::Read, Axis::Phase, Axis::Slice};
  auto played = [&](const mrfw::rt::RunView& run) {
    // Zeroed, so that rf has a defined value even if no RF event is found.
    Played p{};
    EXPECT_EQ(run.blockCount(), 1u);
    const auto block = run.block(0);
    p.duration = block.duration_us();
    EXPECT_EQ(block.findings(), 0u);
    for (const auto& e : block.events())
      if (e.kind == EventKind::RF) p.rf = e.time_us;
    for (int i = 0; i < 3; ++i) {
      // The window ends where the pulse starts. With the pulse at 0 it is empty, and the front
      // moment is 0.
      p.front[i] = block.moment(axes[i], 0.0, double(p.rf));
      // Starts at the end of the pulse and runs 10 ms beyond the block's duration, so a gradient
      // tail reaching past that end is counted too.
      p.back[i] = block.moment(axes[i], double(p.rf + SeqBuildBlockCSat::kRFDuration_us), double(p.duration) + 1e4);
    }
    return p;
  };
  // Runs without preparing. play() would not do here, since its prep drops the added moments.
  auto playAgain = [&] {
    rec->beginRun();
    EXPECT_TRUE(fat.run(&prot, &lim, &expo, &slc)) << std::hex << fat.getNLSStatus();
    return rec.lastRun();
  };
  auto expectPlayed = [&](const Played& p, long rf, const double (&front)[3], const double (&back)[3]) {
    EXPECT_EQ(p.rf, rf);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(p.front[i], front[i], 1e-3) << "front axis " << i;
      EXPECT_NEAR(p.back[i], back[i], 1e-3) << "back axis " << i;
    }
  };

  const Played standard = played(play(fat));
  const long prepared = fat.getDurationPerRequest();
  EXPECT_EQ(standard.duration, prepared);
  // The standard spoiler puts 15000 on read and phase and nothing on slice, and the pulse starts
  // at once.
  expectPlayed(standard, 0, {0.0, 0.0, 0.0}, {15000.0, 15000.0, 0.0});

  // Front lobes before the pulse; two back additions add up on top of the standard spoiler.
  ASSERT_TRUE(fat.addRTSpoilMomFront(14400.0, 14400.0, 14400.0));
  ASSERT_TRUE(fat.addRTSpoilMomBack(1000.0, 0.0, 1000.0));
  // Additions sum per axis with their signs. Read becomes 15000 + 1000 = 16000, phase 15000 - 2000
  // = 13000, and slice 1000 + 2000 = 3000.
  ASSERT_TRUE(fat.addRTSpoilMomBack(0.0, -2000.0, 2000.0));
  // The longer duration is reported as soon as moments are added, before any run or new
  // preparation.
  const long request = fat.getDurationPerRequest();
  EXPECT_GT(request, prepared);
  const Played added = played(playAgain());
  EXPECT_EQ(added.duration, request);
  EXPECT_EQ(fat.getDurationPerRequest(), request) << "the request just played";
  EXPECT_GT(added.rf, 0);
  // The start of the pulse is not predicted, only known to be later than 0, so the measured value
  // is passed as its own expectation.
  expectPlayed(added, added.rf, {14400.0, 14400.0, 14400.0}, {16000.0, 13000.0, 3000.0});

  // The next play is the standard one again.
  const Played again = played(playAgain());
  EXPECT_EQ(again.duration, prepared);
  // The reported duration falls back only with the next play; right after the play with additions
  // it still describes that one.
  EXPECT_EQ(fat.getDurationPerRequest(), prepared);
  expectPlayed(again, 0, {0.0, 0.0, 0.0}, {15000.0, 15000.0, 0.0});

  // A moment that is not a number is refused and adds nothing; a preparation drops what was added.
  EXPECT_FALSE(fat.addRTSpoilMomBack(std::nan(""), 0.0, 0.0));
  EXPECT_EQ(fat.getNLSStatus(), mrfw::rt::kInvalidNumber);
  EXPECT_EQ(fat.getDurationPerRequest(), prepared);
  // Never played: play() prepares first, and the result must equal the standard run.
  ASSERT_TRUE(fat.addRTSpoilMomBack(30000.0, 0.0, 0.0));
  const Played reprepared = played(play(fat));
  EXPECT_EQ(reprepared.duration, prepared);
  expectPlayed(reprepared, 0, {0.0, 0.0, 0.0}, {15000.0, 15000.0, 0.0});
}

TEST_F(BlockFixture, RunBeforePrepFails) {
  SeqBuildBlockMSat msat;
  // An unprepared block is an error, unlike one that was prepared while switched off, which runs
  // successfully and plays nothing.
  EXPECT_FALSE(msat.run(&prot, &lim, &expo, &slc));
  EXPECT_EQ(msat.getNLSStatus(), mrfw::rt::kRFInvalid);
}

TEST_F(BlockFixture, BlocksJoinTheListAndSumTheirEnergy) {
  prot.preparationPulses().MTC(true);
  prot.tSat().on(true);
  SBBList list;
  // Passing the list to the constructor is what enters the block; there is no separate call to add
  // it.
  SeqBuildBlockMSat msat(&list);
  SeqBuildBlockTSat tsat(&list);
  SeqBuildBlockLineTag tag(&list); // off
  msat.setRequestsPerMeasurement(3);
  tsat.setRequestsPerMeasurement(2);
  tag.setRequestsPerMeasurement(5);
  double energy = 0.0;
  ASSERT_TRUE(list.prepSBBAll(&prot, &lim, &expo, &energy));
  // Each block counts with its energy per request times its requests per measurement. The tagging
  // block is off and adds nothing, despite its five requests.
  EXPECT_NEAR(energy, 3 * msat.getEnergyPerRequest() + 2 * tsat.getEnergyPerRequest(), 1e-12);
}

// ---------------------------------------------------------------------------------------------
// Spoiler

TEST_F(BlockFixture, SpoilerDurationRule) {
  SeqBuildBlockSpoilGrad spoil;
  // Durations are cut down to a multiple of 10 and are at least 20: 47 becomes 40 and 1234 becomes
  // 1230, while 15 would give 10 and is raised to 20.
  const long cases[][2] = {{0, 20}, {15, 20}, {25, 20}, {40, 40}, {47, 40}, {1234, 1230}};
  for (const auto& c : cases) {
    spoil.setDuration(c[0]);
    EXPECT_EQ(spoil.getDuration(), c[1]) << c[0];
  }
  // Shortest mode: the longest axis, at least the set duration.
  spoil.setMoments(0.0, 20000.0, 5000.0);
  spoil.setCalcMode(0);
  // The smallest duration possible, so that the moments and not this setting decide the length.
  spoil.setDuration(20);
  ASSERT_TRUE(spoil.prep(&prot, &lim, &expo));
  // Axes are numbered read 0, phase 1, slice 2. Phase has the largest moment and therefore sets
  // the duration.
  const long shortest = spoil.getGradient(1).getTotalTime();
  EXPECT_EQ(spoil.getDurationPerRequest(), shortest);
  EXPECT_GE(shortest, spoil.getGradient(2).getTotalTime());
  EXPECT_NEAR(spoil.getGradient(1).getMomentumTOT(), 20000.0, 1e-6);
  // Now the set duration exceeds the longest axis and wins.
  spoil.setDuration(shortest + 500);
  ASSERT_TRUE(spoil.prep(&prot, &lim, &expo));
  EXPECT_EQ(spoil.getDurationPerRequest(), shortest + 500);
  EXPECT_EQ(spoil.getEnergyPerRequest(), 0.0);

  auto run = play(spoil);
  ASSERT_EQ(run.blockCount(), 1u);
  EXPECT_EQ(run.block(0).duration_us(), shortest + 500);
  EXPECT_EQ(count(run.block(0), EventKind::Gradient), 2); // the read moment is 0
  EXPECT_NEAR(run.block(0).moment(mrfw::rt::Axis::Phase, 0, shortest + 500), 20000.0, 1e-6);
  EXPECT_NEAR(run.block(0).moment(mrfw::rt::Axis::Slice, 0, shortest + 500), 5000.0, 1e-6);

  // A start time in the event block plays a fill before the gradients: the block lasts start +
  // duration and holds the moments after the fill only.
  spoil.setStartTimeInEventBlock(3000);
  auto late = play(spoil);
  ASSERT_EQ(late.blockCount(), 1u);
  EXPECT_EQ(late.block(0).duration_us(), 3000 + shortest + 500);
  EXPECT_NEAR(late.block(0).moment(mrfw::rt::Axis::Phase, 0, 3000), 0.0, 1e-9);
  EXPECT_NEAR(late.block(0).moment(mrfw::rt::Axis::Phase, 3000, 3000 + shortest + 500), 20000.0, 1e-6);
  // Back to no leading fill before the fixed-time checks.
  spoil.setStartTimeInEventBlock(0);

  // Fixed time: every axis exactly in the available time; too short a time fails.
  spoil.setCalcMode(1);
  // In mode 1 this value decides, and the longer duration set earlier no longer counts.
  spoil.setAvailableTime(2000);
  ASSERT_TRUE(spoil.prep(&prot, &lim, &expo));
  EXPECT_EQ(spoil.getDurationPerRequest(), 2000);
  EXPECT_EQ(spoil.getGradient(1).getTotalTime(), 2000);
  spoil.setAvailableTime(100);
  EXPECT_FALSE(spoil.prep(&prot, &lim, &expo));
  EXPECT_EQ(spoil.getNLSStatus(), mrfw::rt::kGradMoment);
  // A failed preparation leaves 0 and not the 2000 of the preceding successful one.
  EXPECT_EQ(spoil.getDurationPerRequest(), 0);
}

// ---------------------------------------------------------------------------------------------
// Fill runs

TEST_F(BlockFixture, FillRuns) {
  rec->beginRun();
  // A fill of zero succeeds without playing a block. The two refused fills after it leave none
  // either, so the fill of 120 becomes block 0.
  EXPECT_EQ(fSBBFillTimeRun(0), 0x28140001u);
  EXPECT_EQ(fSBBFillTimeRun(-10), mrfw::rt::kGradTime);
  EXPECT_EQ(fSBBFillTimeRun(15), mrfw::rt::kGradRaster);
  EXPECT_EQ(fSBBFillTimeRun(120), 0x28140001u);
  // Plays two blocks, a fill of 30 and then a trigger wait of 5000.
  EXPECT_EQ(fSBBECGFillTimeRun(nullptr, 30, 5000), 0x28140001u);
  prot.repetitionDelayTime()[2] = 7;
  // This function reports the other way round: non-zero means success and 0 means failure. The
  // delay of 7 is played as 7000 us, so the protocol value is in milliseconds.
  EXPECT_NE(fSBBMeasRepetDelaysRun(&prot, &lim, &expo, 2), 0);
  EXPECT_EQ(fSBBMeasRepetDelaysRun(&prot, &lim, &expo, -1), 0);
  const auto run = rec.lastRun();
  ASSERT_EQ(run.blockCount(), 4u);
  EXPECT_EQ(run.block(0).duration_us(), 120);
  EXPECT_EQ(run.block(1).kind(), mrfw::rt::BlockKind::Fill);
  EXPECT_EQ(run.block(2).kind(), mrfw::rt::BlockKind::TriggerWait);
  EXPECT_EQ(run.block(2).duration_us(), 5000);
  EXPECT_EQ(run.block(3).duration_us(), 7000);
  // The blocks add up to 12150 us; the refused calls contribute no time.
  EXPECT_EQ(run.summary().playedTime_us, 120 + 30 + 5000 + 7000);
}

} // namespace
