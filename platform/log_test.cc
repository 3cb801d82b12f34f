/*
 * Tests that lines are formatted once and stored as text, and that nested captures each see what
 * was logged while they lived. Further tests check that echo and signal-safe lines reach a pipe in
 * order, and that lines logged from four threads are all captured.
 */
#include "platform/log.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/testing/platform_test.h"

namespace platform {
namespace {

// Reads what is waiting in a pipe.
std::string drain(int fd) {
  std::string out;
  char buf[4096];
  // The pipe is non-blocking, so read fails once it is empty and the loop ends instead of waiting.
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

class LogTest : public platform_test::PlatformTest {};

TEST_F(LogTest, LinesAreFormattedOnceAndStoredAsText) {
  log("start to search: %@", String("+8613800138000"));
  log("%@:%d", Value("4580"), 4580);
  log("%@", String("%s%n%@"));  // a value that looks like a format
  logLine("100% done %d");
  EXPECT_EQ(logged().lines(), (std::vector<std::string>{"start to search: +8613800138000",
                                                      "4580:4580", "%s%n%@", "100% done %d"}));
  EXPECT_TRUE(logged().contains("4580:"));
  // Only "%s%n%@" and "100% done %d" hold a percent sign.
  EXPECT_EQ(logged().count("%"), 2u);
  logged().clear();
  EXPECT_TRUE(logged().lines().empty());
}

TEST_F(LogTest, EveryLiveCaptureSeesEveryLine) {
  log("before");
  {
    LogCapture inner;
    log("both");
    EXPECT_EQ(inner.lines(), std::vector<std::string>{"both"});
  }
  log("after");
  EXPECT_EQ(logged().lines(), (std::vector<std::string>{"before", "both", "after"}));
}

TEST_F(LogTest, EchoAndSignalSafeLines) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  setLogEcho(fds[1]);
  log("echo %d", 1);
  prepareSignalSafeLog();
  logSignalSafe("Signal 13 was raised.");
  setLogEcho(-1);
  log("not echoed");
  // The echo is switched off before "not echoed" is logged, so only two lines arrive.
  EXPECT_EQ(drain(fds[0]), "echo 1\nSignal 13 was raised.\n");
  // A signal handler's line reaches no capture (it may not take a lock).
  EXPECT_FALSE(logged().contains("Signal 13"));
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(LogTest, ConcurrentLinesAreAllCaptured) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 250; ++i) log("thread %d line %d", t, i);
    });
  }
  for (std::thread& t : threads) t.join();
  // Four threads log 250 lines each.
  EXPECT_EQ(logged().lines().size(), 1000u);
  EXPECT_EQ(logged().count("thread 3 line"), 250u);
}

}  // namespace
}  // namespace platform
