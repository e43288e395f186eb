#pragma once
// Services of the measurement computer's real-time operating system, present in both builds:
// the calling task's id, the real-time clock and mutex semaphores.
//
// The real-time clock reads the run clock (us, installed by the event-block recorder, 0 until
// then) plus a base (default 1000 s); resetForTest restores the defaults and zeroes the
// semaphore counters.
#include <cstdint>
#include <ctime>
#include <functional>

// The calling task's id (configured, default 0x1234).
int taskIdSelf();

namespace mrfw::os {

void setTaskId(int iTaskId);

// Clock 0 is the real-time clock; any other id fails with -1 and leaves *pTime unchanged.
int clockGettime(int iClockId, std::timespec* pTime);
void setRunClockSource(std::function<int64_t()> runClock_us);
void setRtClockBase(int64_t lSeconds, long lNanoseconds);

// Mutex semaphores: create, take, give, delete. Unknown or deleted ids fail. A take of a
// semaphore that is already taken fails (no task waits here: every call comes one after the other).
using SemId = int;
SemId semMCreate();
bool semTake(SemId id);
bool semGive(SemId id);
bool semDelete(SemId id);

struct SemCounters {
  long created = 0;
  long deleted = 0;
  long taken = 0;
  long given = 0;
  long failed = 0;
};
SemCounters semCounters();

} // namespace mrfw::os
