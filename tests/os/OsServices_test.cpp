// Wall clock, real-time OS services and the environment.
#include "os/Env.h"
#include "os/HostTime.h"
#include "os/RtOS.h"

#include <gtest/gtest.h>

namespace {

// Checks the clocks, mutex semaphores and environment lookup through their replaceable parts. A
// test installs a clock source or overlay value with a setter, then reads it back through the
// ordinary query. The opening expectations and the absolute semaphore counts hold only when the
// services start from their defaults.
TEST(WallClock, FixedInTestsAndInjectable) {
  const mrfw::os::LocalTime t = mrfw::os::wallClock();
  // tm_year counts from 1900 and tm_mon from 0, so month 2 is March.
  EXPECT_EQ(t.tm.tm_year, 104);
  EXPECT_EQ(t.tm.tm_mon, 2);
  EXPECT_EQ(t.tm.tm_mday, 1);
  EXPECT_EQ(t.tm.tm_hour, 12);
  EXPECT_EQ(t.ms, 0);

  int calls = 0;
  mrfw::os::setWallClock([&calls] {
    mrfw::os::LocalTime l = mrfw::os::testWallTime();
    // The counter shows that the source runs once per query; a cached time would give 1 twice.
    l.ms = ++calls;
    return l;
  });
  EXPECT_EQ(mrfw::os::wallClock().ms, 1);
  EXPECT_EQ(mrfw::os::wallClock().ms, 2);

  mrfw::os::useSystemWallClock();
  const mrfw::os::LocalTime now = mrfw::os::wallClock();
  EXPECT_GE(now.ms, 0);
  EXPECT_LT(now.ms, 1000);
  // Above 120 means later than 2020, which tells the system clock from the fixed 104.
  EXPECT_GT(now.tm.tm_year, 120);
}

TEST(RealTimeOS, TaskIdAndClock) {
  EXPECT_EQ(taskIdSelf(), 0x1234);
  mrfw::os::setTaskId(77);
  EXPECT_EQ(taskIdSelf(), 77);

  std::timespec ts{};
  ASSERT_EQ(mrfw::os::clockGettime(0, &ts), 0);
  EXPECT_EQ(ts.tv_sec, 1000);
  EXPECT_EQ(ts.tv_nsec, 0);

  // Expected time is 1000 s plus baseNs plus run_us * 1000 ns, carried so that nsec stays within
  // 0..999999999. 999999 us plus 1000 ns is exactly one second, giving 1001 s and 0 ns; -1 us
  // borrows a second, giving 999 s and 999999000 ns.
  const struct {
    int64_t run_us;
    long baseNs;
    long sec, nsec;
  } table[] = {{2500000, 0, 1002, 500000000},
               {999999, 1000, 1001, 0},
               {1, 999999999, 1001, 999},
               {-1, 0, 999, 999999000}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.run_us);
    mrfw::os::setRtClockBase(1000, row.baseNs);
    mrfw::os::setRunClockSource([&row] { return row.run_us; });
    ASSERT_EQ(mrfw::os::clockGettime(0, &ts), 0);
    EXPECT_EQ(ts.tv_sec, row.sec);
    EXPECT_EQ(ts.tv_nsec, row.nsec);
  }
  std::timespec untouched{7, 8};
  EXPECT_EQ(mrfw::os::clockGettime(1, &untouched), -1);
  EXPECT_EQ(untouched.tv_sec, 7);
  EXPECT_EQ(mrfw::os::clockGettime(0, nullptr), -1);
}

TEST(RealTimeOS, MutexSemaphoresAreCounted) {
  const mrfw::os::SemId a = mrfw::os::semMCreate();
  const mrfw::os::SemId b = mrfw::os::semMCreate();
  EXPECT_NE(a, b);
  EXPECT_TRUE(mrfw::os::semTake(a));
  EXPECT_FALSE(mrfw::os::semTake(a)); // already taken
  EXPECT_TRUE(mrfw::os::semGive(a));
  EXPECT_FALSE(mrfw::os::semGive(a)); // not taken
  EXPECT_TRUE(mrfw::os::semDelete(a));
  EXPECT_FALSE(mrfw::os::semTake(a)); // deleted
  EXPECT_FALSE(mrfw::os::semDelete(a));
  const mrfw::os::SemCounters c = mrfw::os::semCounters();
  EXPECT_EQ(c.created, 2);
  EXPECT_EQ(c.deleted, 1);
  EXPECT_EQ(c.taken, 1);
  EXPECT_EQ(c.given, 1);
  // The refused calls are the second take, the second give, the take after deletion and the second
  // deletion; they count here and not under taken, given or deleted.
  EXPECT_EQ(c.failed, 4);
}

TEST(Environment, ScopedGuardAndOverlay) {
  const char* name = "MRFW_TEST_VARIABLE_FOR_ENV";
  EXPECT_EQ(mrfw::os::getEnv(name), nullptr);
  EXPECT_EQ(mrfw::os::getEnv(nullptr), nullptr);
  {
    mrfw::os::ScopedEnv guard(name, "0x80004");
    EXPECT_STREQ(mrfw::os::getEnv(name), "0x80004");
    {
      // nullopt hides the variable instead of making it empty. When this guard ends, the outer
      // guard's value returns, so guards have to nest.
      mrfw::os::ScopedEnv hide(name, std::nullopt);
      EXPECT_EQ(mrfw::os::getEnv(name), nullptr);
    }
    EXPECT_STREQ(mrfw::os::getEnv(name), "0x80004");
  }
  EXPECT_EQ(mrfw::os::getEnv(name), nullptr);

  mrfw::os::setEnv(name, "1");
  EXPECT_STREQ(mrfw::os::getEnv(name), "1");
  mrfw::os::unsetEnv(name);
  EXPECT_EQ(mrfw::os::getEnv(name), nullptr);

  // The process environment shows through where the overlay says nothing.
  EXPECT_NE(mrfw::os::getEnv("PATH"), nullptr);
  {
    mrfw::os::ScopedEnv hide("PATH", std::nullopt);
    EXPECT_EQ(mrfw::os::getEnv("PATH"), nullptr);
  }
  EXPECT_NE(mrfw::os::getEnv("PATH"), nullptr);
}

} // namespace
