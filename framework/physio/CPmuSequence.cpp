/*
 * Answers a sequence's physiology queries from the simulated unit at the recorder's current run
 * clock. A gate query also stores its signal in the shared state and installs the wake-up
 * callback, which reads that signal only when it runs, so the latest query decides which gate a
 * wait is for. The registered reset clears the query count and the signal.
 */
#include "physio/CPmuSequence.h"

#include "common/Context.h"
#include "physio/mrfw/PmuSim.h"
#include "rt/mrfw/Recorder.h"

#include <algorithm>
#include <cstring>

namespace {

struct State {
  int64_t gateQueries = 0;
  long gatedSignal = SEQ::SIGNAL_NONE;
};

State& state() {
  static State s;
  return s;
}

const bool registered = mrfw::registerReset("physio", [] { state() = State{}; });

// Writes the low byte first whatever the host's byte order. Values are clamped, not wrapped: 70000
// is stored as 65535.
void put16(uint8_t* p, int64_t v) {
  const auto w = static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 0xFFFF));
  p[0] = static_cast<uint8_t>(w & 0xFF);
  p[1] = static_cast<uint8_t>(w >> 8);
}

void put32(uint8_t* p, int64_t v) {
  const auto w = static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 0xFFFFFFFFLL));
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>((w >> (8 * i)) & 0xFF);
}

// The wake-up of a gated run: the time until the last queried signal's gate opens, -1 never.
long wakeupAtGate(int64_t now_us) {
  const int64_t wait = mrfw::PmuSim().timeToGateOpen(state().gatedSignal, now_us);
  return wait < 0 ? -1L : static_cast<long>(wait);
}

} // namespace

namespace mrfw::physio {
int64_t gateQueries() { return state().gateQueries; }
long gatedSignal() { return state().gatedSignal; }
} // namespace mrfw::physio

bool CPmuSequence::getStatisticData(sStatisticPackage* pPackage) {
  (void)registered;
  if (pPackage == nullptr) return false;
  // Signals skipped in the loop rely on this clearing to read as zeros.
  std::memset(pPackage->data, 0, sizeof(pPackage->data));
  struct Layout {
    long signal;
    int first, second;
  };
  static constexpr Layout layout[] = {{SEQ::SIGNAL_EKG, 0, 28}, {SEQ::SIGNAL_PULSE, 6, 36}, {SEQ::SIGNAL_EXT, 22, 52}};
  const mrfw::PmuSim sim;
  const int64_t now = mrfw::rt::recorder().now_us();
  for (const Layout& l : layout) {
    if (!sim.present(l.signal)) continue;
    // With a period of 800400 us at run clock 2500000 us, beat is 3, triggers 4, the mean RR 800
    // ms and the last trigger time 2401 ms.
    const int64_t beat = sim.beatAt(l.signal, now);
    const int64_t triggers = beat + 1; // the trigger at run clock 0 counts
    uint8_t* a = pPackage->data + l.first;
    uint8_t* b = pPackage->data + l.second;
    put16(a + 0, (sim.period_us(l.signal) + 500) / 1000);
    put16(a + 2, triggers);
    // The simulated period is constant, so the spread is zero.
    put16(a + 4, 0);
    put32(b + 0, sim.triggerTime(l.signal, beat) / 1000);
    put16(b + 4, triggers);
    // One reject list serves all signals; each counts it up to its own beat index.
    put16(b + 6, sim.rejectedUpTo(beat));
  }
  return true;
}

long CPmuSequence::getGateStatus(SEQ::PhysioSignal eSignal) {
  (void)registered;
  State& s = state();
  ++s.gateQueries;
  s.gatedSignal = eSignal;
  mrfw::rt::recorder().setWakeupSource(wakeupAtGate);
  return mrfw::PmuSim().gateOpen(eSignal, mrfw::rt::recorder().now_us()) ? 1 : 0;
}
