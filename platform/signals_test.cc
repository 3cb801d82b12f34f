/*
 * Checks the signal helpers the way a crash logger uses them. Death tests install a handler that
 * logs, writes the stack, restores the saved disposition and raises the signal again, so the child
 * dies of that signal with the log on stderr. Other tests check that saved dispositions come back
 * and that back traces list the innermost frames first, within the frame limit.
 */
#include "platform/signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/log.h"

namespace platform {
namespace {

// Global because a handler receives only the signal number; crashHandler restores from it.
SavedSignalAction gSaved;

// What a crash logger does: log with the stack, put the old disposition
// back, raise the signal again.
void crashHandler(int signal) {
  logSignalSafe(signal == SIGPIPE ? "Signal 13 was raised." : "Signal was raised.");
  writeBacktrace(STDERR_FILENO);
  // The signal stays blocked while the handler runs, so the raise below is delivered on return,
  // under the restored default action, which kills the process.
  restoreSignalAction(gSaved);
  ::raise(signal);
}

void attachAndDie(int signal) {
  setSystemLogEnabled(false);
  setLogEcho(STDERR_FILENO);
  prepareSignalSafeLog();
  prepareBacktrace();
  // Resetting to the default first makes the saved disposition the default, whatever the test
  // runner had installed.
  ASSERT_TRUE(setDefaultSignalAction(signal));
  ASSERT_TRUE(installSignalHandler(signal, crashHandler, &gSaved));
  ::raise(signal);
}

TEST(SignalDeathTest, HandlerLogsThenTheDefaultActionEndsTheProcess) {
  // The threadsafe style runs the child from a fresh start of the binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The log line must be followed, after any text, by a back-trace frame naming the test binary.
  EXPECT_EXIT(attachAndDie(SIGPIPE), testing::KilledBySignal(SIGPIPE),
              "Signal 13 was raised.\n(.|\n)*platform_tests");
  EXPECT_EXIT(attachAndDie(SIGSEGV), testing::KilledBySignal(SIGSEGV), "Signal was raised.");
}

TEST(SignalDeathTest, RestoredDefaultKillsWithoutTheLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setLogEcho(STDERR_FILENO);
        SavedSignalAction saved;
        setDefaultSignalAction(SIGBUS);
        installSignalHandler(SIGBUS, crashHandler, &saved);
        restoreSignalAction(saved);
        ::raise(SIGBUS);
      },
      testing::KilledBySignal(SIGBUS), "^$");
}

TEST(Signals, SavedDispositionsComeBack) {
  std::signal(SIGUSR2, SIG_IGN);
  EXPECT_TRUE(isSignalIgnored(SIGUSR2));
  SavedSignalAction saved;
  ASSERT_TRUE(installSignalHandler(SIGUSR2, crashHandler, &saved));
  EXPECT_FALSE(isSignalIgnored(SIGUSR2));
  ASSERT_TRUE(restoreSignalAction(saved));
  EXPECT_TRUE(isSignalIgnored(SIGUSR2));
  ASSERT_TRUE(setDefaultSignalAction(SIGUSR2));
  EXPECT_FALSE(isSignalIgnored(SIGUSR2));
  // SIGKILL cannot be caught, so sigaction fails and the install answers false.
  EXPECT_FALSE(installSignalHandler(SIGKILL, crashHandler, nullptr));
}

// The frames of this test come before those of the test framework's main.
TEST(Signals, BacktraceInnermostFirst) {
  const std::vector<std::string> frames = backtraceSymbols();
  ASSERT_GE(frames.size(), 2u);
  EXPECT_LE(frames.size(), static_cast<size_t>(kMaxBacktraceFrames));
  size_t first = frames.size();
  size_t libc = frames.size();
  for (size_t i = 0; i < frames.size(); ++i) {
    // Records the first frame from the test binary and the last frame naming the C library.
    if (first == frames.size() && frames[i].find("platform_tests") != std::string::npos) first = i;
    if (frames[i].find("libc.so") != std::string::npos) libc = i;
  }
  EXPECT_LT(first, libc) << "the test's own frames precede the C library's start-up";
  // A limit of 1 gives exactly one frame, and 0 gives none.
  EXPECT_EQ(backtraceSymbols(1).size(), 1u);
  EXPECT_TRUE(backtraceSymbols(0).empty());
}

}  // namespace
}  // namespace platform
