/*
 * Keeps the simulated system's state in one function-local object: task id, clock base, run-clock
 * callback, semaphore table and counters. The setters and semaphore calls change it, the clock and
 * task id read it, and the registered reset replaces it whole, which also drops an installed run
 * clock and every semaphore. Nothing here locks, so calls must come one after the other.
 */
#include "os/RtOS.h"

#include "common/Context.h"

#include <map>
#include <utility>

namespace mrfw::os {
namespace {

struct State {
  int taskId = 0x1234;
  std::function<int64_t()> runClock;
  int64_t baseSeconds = 1000;
  long baseNanoseconds = 0;
  std::map<SemId, bool> sems; // id -> taken
  SemId nextSem = 1;
  SemCounters counters;
};

State& state() {
  static State s;
  return s;
}

const bool s_registered = registerReset("os.rt", [] { state() = State{}; });

} // namespace

void setTaskId(int iTaskId) { state().taskId = iTaskId; }

int clockGettime(int iClockId, std::timespec* pTime) {
  if (iClockId != 0 || !pTime) return -1;
  const int64_t run_us = state().runClock ? state().runClock() : 0;
  // Whole run-clock seconds are added separately below, which keeps this product small. Base 1000
  // s + 900000000 ns at 2300000 us gives ns = 1200000000, hence 1003 s and 200000000 ns.
  const int64_t ns = state().baseNanoseconds + (run_us % 1000000) * 1000;
  pTime->tv_sec = static_cast<std::time_t>(state().baseSeconds + run_us / 1000000 + ns / 1000000000);
  pTime->tv_nsec = static_cast<long>(ns % 1000000000);
  // Division truncates toward zero, so a negative base can leave a negative remainder; borrowing a
  // second brings it back into range.
  if (pTime->tv_nsec < 0) {
    pTime->tv_nsec += 1000000000;
    --pTime->tv_sec;
  }
  return 0;
}

void setRunClockSource(std::function<int64_t()> runClock_us) {
  state().runClock = std::move(runClock_us);
}

void setRtClockBase(int64_t lSeconds, long lNanoseconds) {
  state().baseSeconds = lSeconds;
  state().baseNanoseconds = lNanoseconds;
}

SemId semMCreate() {
  // Ids count up and are not reused after a delete, so a stale id fails until a reset restarts at
  // 1.
  const SemId id = state().nextSem++;
  state().sems[id] = false;
  ++state().counters.created;
  return id;
}

bool semTake(SemId id) {
  auto it = state().sems.find(id);
  if (it == state().sems.end() || it->second) {
    ++state().counters.failed;
    return false;
  }
  it->second = true;
  ++state().counters.taken;
  return true;
}

bool semGive(SemId id) {
  auto it = state().sems.find(id);
  if (it == state().sems.end() || !it->second) {
    ++state().counters.failed;
    return false;
  }
  it->second = false;
  ++state().counters.given;
  return true;
}

bool semDelete(SemId id) {
  // A taken semaphore can be deleted too; its state is not checked.
  if (state().sems.erase(id) == 0) {
    ++state().counters.failed;
    return false;
  }
  ++state().counters.deleted;
  return true;
}

SemCounters semCounters() { return state().counters; }

} // namespace mrfw::os

int taskIdSelf() { return mrfw::os::state().taskId; }
