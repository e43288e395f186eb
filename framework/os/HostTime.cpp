/*
 * Serves local time from a replaceable clock function and uses the system clock while that
 * function is empty.
 */
#include "os/HostTime.h"

#include "common/Context.h"

#include <chrono>
#include <utility>

namespace mrfw::os {
namespace {

LocalTime systemLocalTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  LocalTime t;
  // std::localtime returns a shared buffer, so the result is copied at once; on null the fields
  // stay zero.
  if (const std::tm* local = std::localtime(&seconds)) t.tm = *local;
  // The remainder is negative for times before the epoch: -250 becomes 750.
  t.ms = static_cast<int>(ms.count() < 0 ? ms.count() + 1000 : ms.count());
  return t;
}

std::function<LocalTime()>& clock() {
  static std::function<LocalTime()> c;
  return c;
}

const bool s_registered = registerReset("os.wallclock", [] { setFixedWallClock(testWallTime()); });

} // namespace

LocalTime wallClock() { return clock() ? clock()() : systemLocalTime(); }

void setWallClock(std::function<LocalTime()> c) { clock() = std::move(c); }

void setFixedWallClock(const LocalTime& time) {
  // Captures a copy, so the caller's object need not outlive the clock.
  clock() = [time] { return time; };
}

void useSystemWallClock() { clock() = nullptr; }

LocalTime testWallTime() {
  LocalTime t;
  t.tm.tm_year = 2004 - 1900;
  t.tm.tm_mon = 2; // March
  t.tm.tm_mday = 1;
  t.tm.tm_hour = 12;
  t.tm.tm_wday = 1; // Monday
  // Counted from 0 in a leap year: 31 + 29 = 60.
  t.tm.tm_yday = 60;
  t.tm.tm_isdst = 0;
  t.ms = 0;
  return t;
}

} // namespace mrfw::os
