// ulmrik's real-time kernel under physiological gating, on the recorded timeline: with gating on
// the first signal, a closed respiratory gate plays the request with readouts disabled and plays it
// again until the gate opens (inside the central ellipse the work-in-progress percentage sets),
// reorder indices above 20 carry a wake-up event and wait for the gate after the block, and a gate
// that never opens ends the request with 0xef1403f3 instead of hanging it.
#include "UlmrikSession.h"

#include "config/System.h"
#include "physio/mrfw/PmuSim.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mrfw::rt::BlockKind;
using mrfw::rt::EventKind;
using mrfw::rt::SyncKind;

constexpr long kTR_us = 20000;

void respiration(bool present, double period_ms, double window) {
  for (auto& s : mrfw::cfg::system().pmu.signals)
    if (s.signal == SEQ::SIGNAL_RESPIRATION) s = {SEQ::SIGNAL_RESPIRATION, present, period_ms, window};
}

struct Played {
  NLS_STATUS status = 0;
  std::vector<int> enabled;        // per kernel block: its readout was stored
  std::vector<int> wakeupEvent;    // per kernel block: it carries the wake-up event
  std::vector<int64_t> kernelStart_us;
  std::vector<int64_t> waits_us;   // wake-up waits
  int64_t gateQueries = 0;
  double spoilSteps = 0;
  long readoutsAfter = -1;         // fRTIsReadoutEnabled after the request
};

// One request (kernel mode, reorder index) started at the given run-clock time.
Played request(UlmrikSession& s, long lMode, long lIndex, int64_t start_us, bool bReadoutsOff = false) {
  Played p;
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  if (bReadoutsOff) fRTSetReadoutEnable(0);
  mrfw::rt::recorder().recordWait(BlockKind::Fill, static_cast<long>(start_us));
  const int64_t queries = mrfw::physio::gateQueries();
  const double inc = s.u->getRFSpoilIncrement();
  p.status = quietly([&] { return s.u->runKernel(&s.prot, &s.lim, &s.expo, lMode, 0, 0, lIndex); });
  p.gateQueries = mrfw::physio::gateQueries() - queries;
  p.readoutsAfter = fRTIsReadoutEnabled();
  p.spoilSteps = (s.u->getRFSpoilIncrement() - inc) / 50.0;
  for (const auto& b : rec.lastRun().blocks()) {
    if (b.kind() == BlockKind::WakeupWait) p.waits_us.push_back(b.duration_us());
    if (!b.hasIdent("sADC01")) continue;
    p.kernelStart_us.push_back(b.start_us());
    int wake = 0;
    for (const auto& e : b.events()) {
      if (e.kind == EventKind::Readout) p.enabled.push_back(e.adc.enabled);
      if (e.kind == EventKind::Sync && e.sync.kind == SyncKind::Wakeup) wake = 1;
    }
    p.wakeupEvent.push_back(wake);
  }
  return p;
}

// A prepared 2D protocol of 32 lines (centre line 16, below the waiting indices), TR 20 ms, with the physiology method on
// the respiratory signal and the gating percentage W.
struct GatedSession : UlmrikSession {
  GatedSession(long lMethod, long lW) {
    small2d(32);
    prot.physiology().setPhysioMode(SEQ::SIGNAL_RESPIRATION, lMethod);
    prot.wipMemBlock().alFree()[1] = lW;
    EXPECT_FALSE(mrfw::isFailure(prep()));
    EXPECT_EQ(u->getCenterLine(), 16);
  }
};

TEST(UlmrikGating, ClosedGateRepeatsTheRequestWithReadoutsOff) {
  // The gate opens for 50 ms every 100 ms: a request at 50 ms meets it closed at 50, 70 and 90 ms
  // and open at 110 ms.
  respiration(true, 100.0, 0.5);
  struct Row {
    const char* name;
    long method, W, mode, index;
    int64_t start_us;
    std::vector<int> enabled;
  };
  const std::vector<int> repeated{0, 0, 0, 1};
  const std::vector<int> once{1};
  const Row rows[] = {
      {"open gate plays once", 4, 0, 8, 5, 10000, once},
      {"closed gate repeats (mode 8)", 4, 0, 8, 5, 50000, repeated},
      {"closed gate repeats (imaging)", 4, 0, 0, 5, 50000, repeated},
      {"W 50: centre line gated", 4, 50, 8, 16, 50000, repeated},
      {"W 50: first line on the bound", 4, 50, 8, 0, 50000, repeated},
      {"W 75: first line outside", 4, 75, 8, 0, 50000, once},
      {"W 100: only the centre", 4, 100, 8, 16, 50000, repeated},
      {"W 100: next to the centre", 4, 100, 8, 15, 50000, once},
      {"W 150: nothing gated", 4, 150, 8, 16, 50000, once},
      {"index 20: no wake-up", 4, 0, 8, 20, 50000, repeated},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GatedSession s(r.method, r.W);
    const Played p = request(s, r.mode, r.index, r.start_us);
    EXPECT_EQ(p.status, 0x28140001u);
    EXPECT_EQ(p.enabled, r.enabled);
    EXPECT_EQ(p.gateQueries, static_cast<int64_t>(r.enabled.size()));
    // Each play is a whole kernel of one TR with its own RF-spoiling step.
    EXPECT_EQ(p.spoilSteps, static_cast<double>(r.enabled.size()));
    // (The kernel block follows the request's preparation blocks.)
    for (size_t i = 0; i < p.kernelStart_us.size(); ++i)
      EXPECT_EQ(p.kernelStart_us[i] - p.kernelStart_us[0], static_cast<int64_t>(i) * kTR_us);
    EXPECT_EQ(p.wakeupEvent, std::vector<int>(r.enabled.size(), 0));
    EXPECT_TRUE(p.waits_us.empty());
  }
}

TEST(UlmrikGating, ReadoutsTheCallerDisabledStayDisabled) {
  // Preparing scans come with readouts off: the gate may disable readouts, never enable them.
  // Without gating the unit is not asked at all.
  respiration(true, 100.0, 0.5);
  struct Row {
    const char* name;
    long method;
    int64_t start_us;
    long queries;
    size_t plays;
  };
  const Row rows[] = {{"not gated", SEQ::METHOD_TRIGGERING, 50000, 0, 1},
                      {"gated, open", SEQ::METHOD_GATING, 10000, 1, 1},
                      {"gated, closed", SEQ::METHOD_GATING, 50000, 4, 4}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GatedSession s(r.method, 0);
    const Played p = request(s, 8, 5, r.start_us, true);
    EXPECT_EQ(p.status, 0x28140001u);
    EXPECT_EQ(p.gateQueries, r.queries);
    EXPECT_EQ(p.enabled, std::vector<int>(r.plays, 0));
    EXPECT_EQ(p.readoutsAfter, 0);
  }
}

TEST(UlmrikGating, AfterIndex20TheBlockWakesWhenTheGateOpens) {
  respiration(true, 100.0, 0.5);
  GatedSession s(SEQ::METHOD_GATING, 0);
  // Closed at 50 ms: one play, then the wait to the gate at 100 ms, then the open play.
  const Played p = request(s, 8, 21, 50000);
  EXPECT_EQ(p.status, 0x28140001u);
  EXPECT_EQ(p.enabled, (std::vector<int>{0, 1}));
  EXPECT_EQ(p.wakeupEvent, (std::vector<int>{1, 1}));
  EXPECT_EQ(p.waits_us, (std::vector<int64_t>{100000 - 50000 - kTR_us, 0}));
  ASSERT_EQ(p.kernelStart_us.size(), 2u);
  EXPECT_EQ(p.kernelStart_us[1] - p.kernelStart_us[0], 100000 - 50000);
}

TEST(UlmrikGating, GateThatNeverOpensEndsTheRequest) {
  struct Row {
    const char* name;
    bool present;
    long index;
    size_t plays;
  };
  // Absent signal: a waiting request fails at its first wake-up; a request that does not wait
  // gives up after 10 000 closed queries in a row. A window of 0 never opens either.
  const Row rows[] = {{"absent, waiting", false, 21, 1},
                      {"absent, not waiting", false, 5, 10000},
                      {"empty window, waiting", true, 30, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    respiration(r.present, 100.0, r.present ? 0.0 : 0.5);
    GatedSession s(SEQ::METHOD_GATING, 0);
    const Played p = request(s, 8, r.index, 0);
    EXPECT_EQ(p.status, 0xef1403f3u);
    EXPECT_EQ(p.enabled, std::vector<int>(r.plays, 0));
    EXPECT_TRUE(p.waits_us.empty());
    // The readouts are left as the caller had them.
    EXPECT_EQ(p.readoutsAfter, 1);
  }
}

} // namespace
