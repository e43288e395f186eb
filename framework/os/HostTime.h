#pragma once
// The host's wall clock: local time with milliseconds. Tests and drivers may install their own
// clock; resetForTest installs the fixed test time (Mon Mar 01 12:00:00.000 2004).
#include <ctime>
#include <functional>

namespace mrfw::os {

struct LocalTime {
  std::tm tm{};  // broken-down local time
  int ms = 0;    // milliseconds 0..999
};

LocalTime wallClock();

// nullptr restores the system clock.
void setWallClock(std::function<LocalTime()> clock);
void setFixedWallClock(const LocalTime& time);
void useSystemWallClock();

// The fixed time that every test starts with.
LocalTime testWallTime();

} // namespace mrfw::os
