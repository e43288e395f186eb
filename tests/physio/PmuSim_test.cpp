// The simulated physiology unit: gate and triggers on the run clock, signal statistics, and the
// wake-up wait of a gated run.
#include "physio/CPmuSequence.h"
#include "physio/mrfw/PmuSim.h"

#include "config/System.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using mrfw::rt::BlockKind;
using mrfw::rt::recorder;

void setSignal(long signal, bool present, double period_ms, double window) {
  for (auto& s : mrfw::cfg::system().pmu.signals)
    if (s.signal == signal) s = {signal, present, period_ms, window};
}

// Advances the run clock to t (us since the recorder was cleared).
void advanceTo(int64_t t_us) {
  const int64_t now = recorder().now_us();
  if (t_us > now) recorder().recordWait(BlockKind::Fill, static_cast<long>(t_us - now));
}

uint16_t word16(const sStatisticPackage& p, int offset) {
  return static_cast<uint16_t>(p.data[offset] | (p.data[offset + 1] << 8));
}

uint32_t word32(const sStatisticPackage& p, int offset) {
  return static_cast<uint32_t>(word16(p, offset)) | (static_cast<uint32_t>(word16(p, offset + 2)) << 16);
}

TEST(PmuSim, GateOpensAfterEachTriggerForTheWindow) {
  setSignal(SEQ::SIGNAL_RESPIRATION, true, 100.0, 0.3); // triggers every 100 ms, open 30 ms
  const mrfw::PmuSim sim;
  struct Case {
    int64_t t_us;
    bool open;
    int64_t toOpen_us, beat;
  };
  const Case cases[] = {{0, true, 0, 0},          {29990, true, 0, 0},     {30000, false, 70000, 0},
                        {99990, false, 10, 0},     {100000, true, 0, 1},    {130000, false, 70000, 1},
                        {220000, true, 0, 2},      {250000, false, 50000, 2}, {-5, true, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t_us);
    EXPECT_EQ(sim.gateOpen(SEQ::SIGNAL_RESPIRATION, c.t_us), c.open);
    EXPECT_EQ(sim.timeToGateOpen(SEQ::SIGNAL_RESPIRATION, c.t_us), c.toOpen_us);
    EXPECT_EQ(sim.beatAt(SEQ::SIGNAL_RESPIRATION, c.t_us), c.beat);
  }
  EXPECT_EQ(sim.timeToNextTrigger(SEQ::SIGNAL_RESPIRATION, 100000), 100000);
  EXPECT_EQ(sim.timeToNextTrigger(SEQ::SIGNAL_RESPIRATION, 130000), 70000);
  EXPECT_EQ(sim.triggerTime(SEQ::SIGNAL_RESPIRATION, 3), 300000);
}

TEST(PmuSim, AbsentOrUnusableSignalNeverTriggersNorOpens) {
  setSignal(SEQ::SIGNAL_EKG, false, 1000.0, 0.3);
  setSignal(SEQ::SIGNAL_PULSE, true, 0.0, 0.3);
  setSignal(SEQ::SIGNAL_EXT, true, 1000.0, 0.0);
  const mrfw::PmuSim sim;
  for (long signal : {long(SEQ::SIGNAL_EKG), long(SEQ::SIGNAL_PULSE), long(SEQ::SIGNAL_EXT), 1L, 32L}) {
    SCOPED_TRACE(signal);
    for (int64_t t : {int64_t(0), int64_t(1000), int64_t(5000000)}) {
      EXPECT_FALSE(sim.gateOpen(signal, t));
      EXPECT_EQ(sim.timeToGateOpen(signal, t), -1);
    }
  }
  // A zero window still triggers; the others do not.
  EXPECT_TRUE(sim.present(SEQ::SIGNAL_EXT));
  EXPECT_EQ(sim.timeToNextTrigger(SEQ::SIGNAL_EXT, 10), 999990);
  EXPECT_FALSE(sim.present(SEQ::SIGNAL_EKG));
  EXPECT_EQ(sim.timeToNextTrigger(SEQ::SIGNAL_PULSE, 10), -1);
  EXPECT_EQ(sim.beatAt(SEQ::SIGNAL_EKG, 10), -1);
  // A window of the whole period keeps the gate open.
  setSignal(SEQ::SIGNAL_EXT, true, 1000.0, 1.5);
  EXPECT_TRUE(sim.gateOpen(SEQ::SIGNAL_EXT, 999999));
}

TEST(PmuSim, StatisticsReportEachSignalAtItsOffsetsAndZerosForASilentOne) {
  setSignal(SEQ::SIGNAL_EKG, true, 800.0, 0.3);
  setSignal(SEQ::SIGNAL_PULSE, false, 1000.0, 0.3);
  setSignal(SEQ::SIGNAL_EXT, true, 1200.0, 0.3);
  mrfw::cfg::system().pmu.rejectBeats = {1, 3, 3, 9};
  advanceTo(2500000); // ECG beat 3 (from 2400 ms), external beat 2 (from 2400 ms)

  CPmuSequence pmu;
  sStatisticPackage pkg;
  std::fill(std::begin(pkg.data), std::end(pkg.data), uint8_t{0xAA});
  ASSERT_TRUE(pmu.getStatisticData(&pkg));
  // ECG: 6-byte part at 0, 8-byte part at 28.
  EXPECT_EQ(word16(pkg, 0), 800);
  EXPECT_EQ(word16(pkg, 2), 4);
  EXPECT_EQ(word16(pkg, 4), 0);
  EXPECT_EQ(word32(pkg, 28), 2400u);
  EXPECT_EQ(word16(pkg, 32), 4);
  EXPECT_EQ(word16(pkg, 34), 2); // beats 1 and 3 (listed twice) rejected so far
  // External: at 22 and 52.
  EXPECT_EQ(word16(pkg, 22), 1200);
  EXPECT_EQ(word16(pkg, 24), 3);
  EXPECT_EQ(word32(pkg, 52), 2400u);
  EXPECT_EQ(word16(pkg, 56), 3);
  // Pulse absent: its parts at 6 and 36 read zero, which is what a silent unit looks like.
  for (int offset : {6, 8, 10, 36, 38, 40, 42}) EXPECT_EQ(word16(pkg, offset), 0) << offset;
  // Everything outside the three signals' parts is zero too.
  for (int offset : {12, 14, 16, 18, 20, 44, 46, 48, 50, 60, 62}) EXPECT_EQ(word16(pkg, offset), 0) << offset;

  // At run clock 0 a present signal has already triggered once, so the unit is not silent.
  recorder().clear();
  ASSERT_TRUE(pmu.getStatisticData(&pkg));
  EXPECT_EQ(word16(pkg, 2), 1);
  EXPECT_EQ(word16(pkg, 32), 1);
  EXPECT_FALSE(pmu.getStatisticData(nullptr));
}

TEST(PmuSim, WakeupOfAGatedRunReturnsWhenTheQueriedGateOpens) {
  setSignal(SEQ::SIGNAL_RESPIRATION, true, 100.0, 0.3);
  setSignal(SEQ::SIGNAL_EKG, true, 1000.0, 0.5);
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  CPmuSequence pmu;

  // Without a gate query the wait takes no time.
  advanceTo(40000);
  EXPECT_EQ(fRTWaitForWakeup(), 0x28140001u);
  EXPECT_EQ(recorder().now_us(), 40000);

  // Respiration: closed at 40 ms, the wake-up comes with the gate at 100 ms.
  EXPECT_EQ(pmu.getGateStatus(SEQ::SIGNAL_RESPIRATION), 0);
  EXPECT_EQ(fRTWaitForWakeup(), 0x28140001u);
  EXPECT_EQ(recorder().now_us(), 100000);
  EXPECT_EQ(pmu.getGateStatus(SEQ::SIGNAL_RESPIRATION), 1);
  // An open gate wakes at once.
  EXPECT_EQ(fRTWaitForWakeup(), 0x28140001u);
  EXPECT_EQ(recorder().now_us(), 100000);

  // The wait follows the signal of the latest query: ECG is open until 500 ms, then at 1000 ms.
  advanceTo(600000);
  EXPECT_EQ(pmu.getGateStatus(SEQ::SIGNAL_EKG), 0);
  EXPECT_EQ(fRTWaitForWakeup(), 0x28140001u);
  EXPECT_EQ(recorder().now_us(), 1000000);
  EXPECT_EQ(mrfw::physio::gateQueries(), 3);

  const auto run = rec.lastRun();
  const auto last = run.block(run.blockCount() - 1);
  EXPECT_EQ(last.kind(), BlockKind::WakeupWait);
  EXPECT_EQ(last.duration_us(), 400000);
}

TEST(PmuSim, WakeupForAnAbsentSignalFailsInsteadOfWaitingForever) {
  setSignal(SEQ::SIGNAL_RESPIRATION, false, 4000.0, 0.3);
  CPmuSequence pmu;
  advanceTo(1230);
  EXPECT_EQ(pmu.getGateStatus(SEQ::SIGNAL_RESPIRATION), 0);
  const auto blocks = recorder().totals().blocks;
  EXPECT_EQ(fRTWaitForWakeup(), 0xE8250038u);
  EXPECT_EQ(recorder().now_us(), 1230);
  EXPECT_EQ(recorder().totals().blocks, blocks);
}

} // namespace
