/*
 * Tests the clock unscaled, under a small scale, after forward jumps, and with sleepers on other
 * threads that must react to an advance or a scale change. Real elapsed time is measured with the
 * steady clock, which the controls do not move.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/testing/platform_test.h"

namespace platform {
namespace {

double realSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class ClockTest : public platform_test::PlatformTest {};

TEST_F(ClockTest, UnscaledClockIsTheSystemClock) {
  const double system = static_cast<double>(std::time(nullptr));
  EXPECT_NEAR(unixTime(), system, 2.0);
  const double t = unixTime();
  EXPECT_LE(static_cast<double>(unixSeconds()), t + 1);
  EXPECT_GE(static_cast<double>(unixSeconds()) + 1, t);
  const double start = realSeconds();
  sleepFor(0.02);
  EXPECT_GE(realSeconds() - start, 0.019);
  sleepFor(0);
  sleepFor(-5);
  // Unscaled, clock seconds map one to one, so 2.5 s is 2500000000 ns.
  EXPECT_EQ(realDuration(2.5), std::chrono::nanoseconds(2500000000));
  EXPECT_EQ(realDuration(-1), std::chrono::nanoseconds(0));
}

// The waits of the host layer (1 s, 2 s, 300 s) run fast, and the time
// read meanwhile moves with them.
TEST_F(ClockTest, ScaledWaitsAreFastAndConsistent) {
  scaleTime(0.001);
  const double before = unixTime();
  const double start = realSeconds();
  sleepFor(300);
  const double realElapsed = realSeconds() - start;
  const double clockElapsed = unixTime() - before;
  EXPECT_LT(realElapsed, 5.0);
  // 300 clock seconds at scale 0.001 take 0.3 real seconds, so a shorter real wait would mean
  // sleepFor returned early.
  EXPECT_GE(realElapsed, 0.29);
  EXPECT_GE(clockElapsed, 300.0);
  EXPECT_LT(clockElapsed, 300.0 + 5000.0);
  EXPECT_EQ(realDuration(300), std::chrono::nanoseconds(300000000));
}

TEST_F(ClockTest, AdvanceMovesTheTimeAtOnce) {
  const double before = unixTime();
  advanceClock(31);
  EXPECT_GE(unixTime() - before, 31.0);
  EXPECT_LT(unixTime() - before, 33.0);
  // The advance left the clock controlled, and resetting must give back the system time.
  resetClockForTesting();
  EXPECT_NEAR(unixTime(), static_cast<double>(std::time(nullptr)), 2.0);
}

TEST_F(ClockTest, ConcurrentSleeperWakesWhenTheClockIsAdvanced) {
  std::atomic<bool> woke{false};
  // An hour's wait ends within the test only if an advance wakes it.
  std::thread sleeper([&woke] {
    sleepFor(3600);
    woke = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(woke.load());
  const double start = realSeconds();
  // Keep advancing until the sleeper has seen it (it may not have started
  // its wait yet when the first advance comes).
  while (!woke.load() && realSeconds() - start < 30) {
    advanceClock(3600);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  sleeper.join();
  EXPECT_TRUE(woke.load());
}

TEST_F(ClockTest, ConcurrentSleepersFollowAScaleChange) {
  std::atomic<int> done{0};
  std::thread a([&done] { sleepFor(100); ++done; });
  std::thread b([&done] { sleepFor(100); ++done; });
  // Both threads start unscaled 100 s waits, and finishing within 5 s shows the scale change made
  // them recompute shorter waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const double start = realSeconds();
  // At scale 0.0001, the at most 100 remaining clock seconds take at most 0.01 real seconds.
  scaleTime(0.0001);
  a.join();
  b.join();
  EXPECT_EQ(done.load(), 2);
  EXPECT_LT(realSeconds() - start, 5.0);
}

}  // namespace
}  // namespace platform
