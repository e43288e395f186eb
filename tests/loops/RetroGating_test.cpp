// Retrospective gating inside the loop: a gated kernel (one pass per request, TR long) asks the
// loop's RetroGating around every pass; the heartbeats, the rejected beats, the phase labels and
// the last scan show in what the kernel plays and when.
#include "loops/SeqLoop.h"

#include "config/System.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sREADOUT.h"
#include "rt/sSLICE_POS.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Pass {
  long mode, line;
  bool exec;
  long phase, trig_ms;
  int64_t start_us;
  bool lastInMeas;
};

SeqLoop* g_loop = nullptr;
sREADOUT* g_adc = nullptr;
long g_tr = 0;
int64_t g_t0 = 0; // recorder time at the start of the run
std::vector<Pass> g_passes;

// One request of one pass: the calls a gated sequence makes around it.
NLS_STATUS gatedKernel(MrProt*, SeqLim*, SeqExpo*, long mode, long, long, long line) {
  RetroGating& g = g_loop->m_RetroGating;
  long scan = -1;
  long slice = 0;
  for (;;) {
    g.setFullScanCounterLoop(false);
    if (g.isOkToBreakOutOfScanCounterLoop()) return SEQU_NORMAL;
    if (++scan >= 1) {
      g.setFullScanCounterLoop(true);
      return SEQU_NORMAL;
    }
    if (!g.runBefore(scan, slice)) return 0xee14000d;
    g.setMdhParameters(nullptr, g_adc, scan, slice);
    const bool last = g.isLastScanInMeas();
    const int64_t start = mrfw::rt::recorder().now_us() - g_t0;
    g_passes.push_back({mode, line, g.OkToExecKernel(), g_adc->Mdh().getPhaseCounter(),
                        static_cast<long>(g_adc->Mdh().getTimeSinceLastTrigger()), start, last});
    if (g.OkToExecKernel()) {
      fRTEBInit(nullptr);
      fRTEI(g_tr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      fRTEBFinish();
    }
    g.runAfter(scan);
  }
}

class RetroGatingTest : public ::testing::Test {
protected:
  void SetUp() override {
    fresh();
    g_adc = &adc;
    g_passes.clear();
    mrfw::rt::recorder().setStrict(true);
  }
  void TearDown() override { g_loop = nullptr; }
  // A new loop (settings as constructed).
  void fresh() {
    pLoop = std::make_unique<SeqLoop>();
    g_loop = pLoop.get();
  }
  SeqLoop& loop() { return *pLoop; }

  // Lines per slice, TR and heartbeat (ms); phases enough for two heartbeats per line.
  void configure(long lines, long tr_us, double rr_ms, std::vector<long> rejected = {}, long preparing_us = 0) {
    mrfw::cfg::system().pmu.signals[0].period_ms = rr_ms;
    mrfw::cfg::system().pmu.rejectBeats = std::move(rejected);
    prot.tr()[0] = tr_us;
    prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_RETROGATING);
    g_tr = tr_us;
    loop().setlPhases(2 * static_cast<long>(rr_ms * 1000.0) / tr_us + 2);
    loop().setLinesToMeasure(lines);
    loop().setlPreparingTime(preparing_us);
    ASSERT_TRUE(loop().m_RetroGating.prep(&prot, &lim, &expo));
    ASSERT_TRUE(loop().prep(&prot, &lim, &expo)) << std::hex << loop().getNLSStatus();
    loop().getKernelRequestsPerMeasurement(&lim, 1);
    long neg = -1;
    ASSERT_TRUE(loop().TrTiFillTimes(&prot, &lim, &expo, tr_us, 1, 0, 0, tr_us, 0, &neg));
  }
  bool run() {
    g_t0 = mrfw::rt::recorder().now_us();
    return loop().run_new(gatedKernel, &prot, &lim, &expo, asSLC, &adc);
  }
  int64_t played() const { return mrfw::rt::recorder().lastRun().summary().playedTime_us; }

  MrProt prot;
  SeqLim lim;
  SeqExpo expo;
  std::unique_ptr<SeqLoop> pLoop;
  sREADOUT adc;
  sSLICE_POS asSLC[4];
};

TEST_F(RetroGatingTest, EveryLineGroupIsOneHeartbeatFromItsRWave) {
  struct Row {
    const char* name;
    long tr_us;
    double rr_ms;
    long scansPerBeat; // RR / TR whole requests
  };
  const Row rows[] = {
      {"RR a multiple of TR", 100000, 1000.0, 10},
      {"RR not a multiple: the rest waits for the R-wave", 300000, 1000.0, 3},
      {"TR longer than RR: one request per heartbeat", 700000, 500.0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fresh();
    g_passes.clear();
    configure(3, row.tr_us, row.rr_ms);
    EXPECT_EQ(loop().m_RetroGating.getDebugScanCountMax(), row.scansPerBeat);
    ASSERT_TRUE(run()) << std::hex << loop().getNLSStatus();
    const int64_t rr = static_cast<int64_t>(row.rr_ms * 1000.0);
    // Heartbeat k of line k starts at k x RR (the first R-wave at the start; with TR > RR a
    // heartbeat's request runs into the next one, so the next line takes the beat after it).
    const int64_t beatsPerLine = (row.scansPerBeat * row.tr_us + rr - 1) / rr;
    ASSERT_EQ(static_cast<long>(g_passes.size()), 3 * row.scansPerBeat);
    for (size_t i = 0; i < g_passes.size(); ++i) {
      const Pass& p = g_passes[i];
      const long line = static_cast<long>(i) / row.scansPerBeat;
      const long phase = static_cast<long>(i) % row.scansPerBeat;
      EXPECT_TRUE(p.exec);
      EXPECT_EQ(p.line, line) << i;
      EXPECT_EQ(p.phase, phase) << i;
      EXPECT_EQ(p.trig_ms, phase * row.tr_us / 1000) << i;
      EXPECT_EQ(p.start_us, line * beatsPerLine * rr + phase * row.tr_us) << i;
      EXPECT_EQ(p.lastInMeas, i + 1 == g_passes.size()) << i;
    }
    EXPECT_EQ(played(), 2 * beatsPerLine * rr + row.scansPerBeat * row.tr_us);
    EXPECT_EQ(loop().m_RetroGating.getAcquisitionCounter(), 3);
  }
}

TEST_F(RetroGatingTest, ARejectedHeartbeatPassesUnplayedAndTheNextOneTakesItsLine) {
  configure(3, 250000, 1000.0, {1, 2});
  ASSERT_TRUE(run());
  // Line 0 in beat 0; beats 1 and 2 are rejected (one unplayed pass each, a whole beat of wait);
  // line 1 in beat 3, line 2 in beat 4.
  std::vector<long> execLines;
  long unplayed = 0;
  for (const Pass& p : g_passes) {
    if (p.exec) execLines.push_back(p.line);
    else {
      ++unplayed;
      EXPECT_EQ(p.line, 1);
    }
  }
  EXPECT_EQ(unplayed, 2);
  EXPECT_EQ(execLines, (std::vector<long>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}));
  EXPECT_EQ(g_passes[4 + 2].start_us, 3000000);
  EXPECT_EQ(played(), 4000000 + 1000000);
  EXPECT_EQ(loop().m_RetroGating.getRejectedBeats(), 2);
  EXPECT_EQ(loop().m_RetroGating.getAcquisitionCounter(), 3);
}

TEST_F(RetroGatingTest, PreparingCallsPlayUngatedBeforeTheFirstRWave) {
  // One preparing scan of phases calls (TR each), then line 0 waits for the next R-wave.
  configure(1, 400000, 1000.0, {}, 1);
  ASSERT_TRUE(run());
  const long phases = loop().getlPhases();
  ASSERT_EQ(static_cast<long>(g_passes.size()), phases + 2);
  for (long i = 0; i < phases; ++i) {
    EXPECT_EQ(g_passes[static_cast<size_t>(i)].mode, mrfw::loop::kModePreparing);
    EXPECT_TRUE(g_passes[static_cast<size_t>(i)].exec);
  }
  const int64_t prepEnd = phases * 400000;
  const int64_t firstBeat = (prepEnd + 999999) / 1000000 * 1000000;
  EXPECT_EQ(g_passes[static_cast<size_t>(phases)].start_us, firstBeat);
  EXPECT_EQ(played(), firstBeat + 2 * 400000);
}

TEST_F(RetroGatingTest, AnAbsentSignalFailsTheRunInsteadOfWaiting) {
  mrfw::cfg::system().pmu.signals[0].present = false;
  configure(2, 100000, 1000.0);
  EXPECT_EQ(loop().m_RetroGating.getRR_us(), 0);
  EXPECT_FALSE(run());
  EXPECT_EQ(loop().getNLSStatus(), 0xee14000du);
  EXPECT_TRUE(g_passes.empty());
}

TEST_F(RetroGatingTest, PrepClearsTheLastHeartbeatAndRefusesNoTR) {
  RetroGating& g = loop().m_RetroGating;
  g.setLastHeartBeat(true);
  prot.tr()[0] = 100000;
  ASSERT_TRUE(g.prep(&prot, &lim, &expo));
  EXPECT_FALSE(g.isLastHeartBeat());
  prot.tr()[0] = 0;
  EXPECT_FALSE(g.prep(&prot, &lim, &expo));
}

} // namespace
