/*
 * Tests for the crash logger. The death tests run a child that resets the fatal signals to their
 * defaults, echoes the log to standard error and attaches the logger. The child then raises a
 * signal or lets an exception escape, and the test matches the logged line and how the child
 * ended. The in-process tests check that detaching puts back the saved dispositions and exception
 * handler, that a signal the host survives leaves the logger detached, and the format of the log
 * line.
 */
#include "tweak/crash_logger.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/exception.h"
#include "platform/log.h"
#include "platform/signals.h"
#include "platform/testing/platform_test.h"
#include "tweak/lm_dialer_zintra.h"

namespace tweak {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class CrashLoggerTest : public platform_test::PlatformTest {
 protected:
  // Detaching after every test keeps one test's handlers out of the next; when nothing is
  // attached, detachHandler does nothing.
  void TearDown() override {
    LMUncaughtExceptionHandler::detachHandler();
    PlatformTest::TearDown();
  }
};

using CrashLoggerDeathTest = CrashLoggerTest;

// The handler currently installed for signal.
void (*currentHandler(int signal))(int) {
  // Only sa_handler is read; the logger installs onFatalSignal without SA_SIGINFO (isOurHandler
  // requires that), so comparing sa_handler is enough.
  struct sigaction action;
  ::sigaction(signal, nullptr, &action);
  return action.sa_handler;
}

// Uses only write and _exit, which may be called from a handler; exit code 3 tells a run through
// this handler apart from a death by the signal.
void hostHandler(int) {
  static const char kText[] = "host handler ran\n";
  (void)!::write(STDERR_FILENO, kText, sizeof kText - 1);
  ::_exit(3);
}

// In the child of a death test: a host without handlers of its own (the
// sanitizers' handlers removed), the log on standard error.
void plainHostWithEcho() {
  // With the default disposition, the re-raised signal kills the child, which is what
  // KilledBySignal expects, SIGPIPE included.
  for (int signal : LMUncaughtExceptionHandler::kFatalSignals) {
    platform::setDefaultSignalAction(signal);
  }
  // The death-test regexes match against standard error, so the log must be echoed there.
  platform::setLogEcho(STDERR_FILENO);
}

// Lets exception escape, as an exception no one catches does.
void throwException(const platform::Exception& exception) { throw exception; }
// The throw leaves a noexcept lambda, so std::terminate runs and the child ends with SIGABRT, as
// the exception tests expect.
void throwUncaught(const platform::Exception& exception) {
  [&]() noexcept { throwException(exception); }();
}

void attachWithEcho() {
  plainHostWithEcho();
  LMDialerZintra::attachCrashHandler();
}

TEST_F(CrashLoggerDeathTest, FatalSignalLogsOneLineAndEndsTheProcess) {
  // The "threadsafe" style re-executes the test binary for each child, so every EXPECT_EXIT starts
  // with fresh logger globals such as gPhase and gAttached.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        attachWithEcho();
        ::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV),
      "Signal 11 was raised\\., [^\n]+<br>[^\n]+\n");
  // SIGPIPE ends the child only because plainHostWithEcho reset it to the default; if it were
  // ignored at attach, the logger would leave it ignored.
  EXPECT_EXIT(
      {
        attachWithEcho();
        ::raise(SIGPIPE);
      },
      ::testing::KilledBySignal(SIGPIPE), "Signal 13 was raised\\., ");
  EXPECT_EXIT(
      {
        attachWithEcho();
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "Signal 6 was raised\\., ");
}

TEST_F(CrashLoggerDeathTest, FatalSignalGoesOnToTheHostsOwnHandler) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // attachHandler saved hostHandler, and detach restores it before the re-raise, so the log line
  // comes first and then exit code 3.
  EXPECT_EXIT(
      {
        plainHostWithEcho();
        platform::installSignalHandler(SIGFPE, hostHandler, nullptr);
        LMDialerZintra::attachCrashHandler();
        ::raise(SIGFPE);
      },
      ::testing::ExitedWithCode(3), "Signal 8 was raised\\., [^\n]*\nhost handler ran\n");
}

TEST_F(CrashLoggerDeathTest, DetachedLoggerLeavesTheDefaultPath) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        attachWithEcho();
        LMUncaughtExceptionHandler::detachHandler();
        ::raise(SIGBUS);
      },
      ::testing::KilledBySignal(SIGBUS), Not(HasSubstr("was raised")));
}

// With no call stack, the joined text is empty, so the line is just "boom, ". In the second case,
// detaching before the rethrow means the following abort is not logged again.
TEST_F(CrashLoggerDeathTest, UncaughtExceptionLogsItsReasonAndStack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Without a call stack: the reason, ", " and nothing.
  EXPECT_EXIT(
      {
        attachWithEcho();
        throwUncaught(
            platform::Exception::withoutCallStack("NSInternalInconsistencyException", "boom"));
      },
      ::testing::KilledBySignal(SIGABRT), "boom, \n");
  // A platform exception carries the stack of the place it was made; the
  // abort after the handler is not logged again.
  EXPECT_EXIT(
      {
        attachWithEcho();
        throwUncaught(platform::Exception("DEBUG EXCEPTION", "bad state"));
      },
      ::testing::KilledBySignal(SIGABRT),
      ::testing::AllOf(::testing::ContainsRegex("bad state, [^\n]+<br>"),
                       Not(HasSubstr("was raised"))));
}

TEST_F(CrashLoggerTest, DetachPutsBackWhatAttachFound) {
  platform::SavedSignalAction fpe, pipe;
  ASSERT_TRUE(platform::installSignalHandler(SIGFPE, hostHandler, &fpe));
  ASSERT_TRUE(platform::installSignalHandler(SIGPIPE, SIG_IGN, &pipe));
  void (*const segv)(int) = currentHandler(SIGSEGV);
  const auto hostExceptionHandler = [](const platform::Exception&) {};
  platform::setUncaughtExceptionHandler(hostExceptionHandler);

  LMUncaughtExceptionHandler::attachHandler();
  EXPECT_TRUE(LMUncaughtExceptionHandler::isAttached());
  EXPECT_EQ(&UncaughtExceptionHandler, platform::uncaughtExceptionHandler());
  EXPECT_NE(currentHandler(SIGFPE), hostHandler);
  EXPECT_NE(currentHandler(SIGSEGV), segv);
  EXPECT_TRUE(platform::isSignalIgnored(SIGPIPE));  // an ignored SIGPIPE is left alone

  // The second attach sees its own handler through isOurHandler and skips saving, so gSaved still
  // holds the host's actions.
  LMUncaughtExceptionHandler::attachHandler();  // again: the first saving holds
  LMUncaughtExceptionHandler::detachHandler();
  EXPECT_FALSE(LMUncaughtExceptionHandler::isAttached());
  EXPECT_EQ(currentHandler(SIGFPE), hostHandler);
  EXPECT_EQ(currentHandler(SIGSEGV), segv);
  EXPECT_TRUE(platform::isSignalIgnored(SIGPIPE));
  // Unary plus turns the captureless lambda into the function pointer that was stored.
  EXPECT_EQ(+hostExceptionHandler, platform::uncaughtExceptionHandler());
  platform::setUncaughtExceptionHandler(nullptr);
  platform::restoreSignalAction(fpe);
  platform::restoreSignalAction(pipe);
}

// Written from a signal handler, so it is a volatile sig_atomic_t.
volatile sig_atomic_t gHostSignals = 0;
void survivingHostHandler(int) { gHostSignals = gHostSignals + 1; }

TEST_F(CrashLoggerTest, SignalThatTheHostSurvivesDetachesTheLogger) {
  platform::SavedSignalAction pipe;
  ASSERT_TRUE(platform::installSignalHandler(SIGPIPE, survivingHostHandler, &pipe));
  const auto hostExceptionHandler = [](const platform::Exception&) {};
  platform::setUncaughtExceptionHandler(hostExceptionHandler);
  gHostSignals = 0;

  LMUncaughtExceptionHandler::attachHandler();
  ::raise(SIGPIPE);  // logged, then handed to the host's handler, which returns
  // The logger's re-raise stays blocked until its handler returns and is then delivered to the
  // restored host handler, so the count is exactly 1.
  EXPECT_EQ(1, gHostSignals);
  EXPECT_FALSE(LMUncaughtExceptionHandler::isAttached());
  EXPECT_EQ(+hostExceptionHandler, platform::uncaughtExceptionHandler());
  EXPECT_EQ(currentHandler(SIGPIPE), survivingHostHandler);
  ::raise(SIGPIPE);  // the host's alone now
  EXPECT_EQ(2, gHostSignals);

  // Attached again, it saves what the host has now and puts it back.
  LMUncaughtExceptionHandler::attachHandler();
  EXPECT_TRUE(LMUncaughtExceptionHandler::isAttached());
  EXPECT_EQ(&UncaughtExceptionHandler, platform::uncaughtExceptionHandler());
  EXPECT_NE(currentHandler(SIGPIPE), survivingHostHandler);
  LMUncaughtExceptionHandler::detachHandler();
  EXPECT_EQ(+hostExceptionHandler, platform::uncaughtExceptionHandler());
  EXPECT_EQ(currentHandler(SIGPIPE), survivingHostHandler);
  platform::setUncaughtExceptionHandler(nullptr);
  platform::restoreSignalAction(pipe);
}

TEST_F(CrashLoggerTest, LogLineJoinsTheStackWithBreaks) {
  const platform::Value stack = platform::Value::array({"0 frame", "1 frame", "2 frame"});
  LMUncaughtExceptionHandler::sendingEmailForException(platform::Exception::withoutCallStack(
      UncaughtSignalExceptionName, "Signal 13 was raised.",
      {{SignalKey, platform::Value(13)}, {CallStackKey, stack}}));
  EXPECT_TRUE(logged().contains("Signal 13 was raised., 0 frame<br>1 frame<br>2 frame"));

  // Another exception: its own call stack; none gives an empty text.
  LMUncaughtExceptionHandler::sendingEmailForException(
      platform::Exception::withoutCallStack("Other", "no stack", {{CallStackKey, stack}}));
  // CallStackKey is read only for an UncaughtSignalException; "Other" has no stack of its own, so
  // the text after "no stack, " stays empty.
  EXPECT_EQ(1u, logged().count("no stack, "));
  EXPECT_FALSE(logged().contains("no stack, 0 frame"));

  LMUncaughtExceptionHandler::sendingEmailForException(platform::Exception("Other", "here"));
  EXPECT_TRUE(logged().contains("here, "));
  EXPECT_TRUE(logged().contains("<br>"));

  const std::vector<std::string> frames = LMUncaughtExceptionHandler::backtrace();
  EXPECT_FALSE(frames.empty());
  // backtrace asks for at most kMaxBacktraceFrames symbols.
  EXPECT_LE(frames.size(), 128u);
}

}  // namespace
}  // namespace tweak
