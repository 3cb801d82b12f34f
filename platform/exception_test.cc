/*
 * Checks that an exception carries its fields and a call stack. Death tests check that an
 * uncaught-exception handler runs when an exception escapes another thread, for a platform
 * exception and for a plain std::runtime_error. A last test checks that the handler can be read
 * back and removed.
 */
#include "platform/exception.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/format.h"
#include "platform/log.h"

namespace platform {
namespace {

// What a crash logger does with an uncaught exception: one line with the
// reason and the stack.
void logException(const Exception& e) {
  std::string stack;
  // Frames are joined with "<br>" between them, so an empty stack leaves an empty text.
  for (const std::string& frame : e.callStackSymbols()) stack += (stack.empty() ? "" : "<br>") + frame;
  const std::string line = format("%@, %@", e.reason(), stack) + "\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  setUncaughtExceptionHandler(nullptr);
}

TEST(Exception, CarriesNameReasonInfoAndStack) {
  const Exception e("DEBUG EXCEPTION", "execute sendSynchronousRequest in main thread.",
                    {{"SignalKey", Value(13)}});
  EXPECT_EQ(e.name(), String("DEBUG EXCEPTION"));
  EXPECT_STREQ(e.what(), "execute sendSynchronousRequest in main thread.");
  EXPECT_EQ(e.userInfo().at("SignalKey"), Value(13));
  EXPECT_FALSE(e.callStackSymbols().empty());
  // The tagged path records no stack.
  EXPECT_TRUE(Exception::withoutCallStack("n", "r").callStackSymbols().empty());
}

TEST(ExceptionDeathTest, HandlerSeesAnExceptionEscapingAConcurrentThread) {
  // The threadsafe style runs the death test in a freshly started copy of the test binary, which
  // matters because the statement spawns a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Expects the reason, then ", ", then a stack whose frames name the test binary.
  EXPECT_DEATH(
      {
        setUncaughtExceptionHandler(logException);
        std::thread([] { throw Exception("UncaughtSignalException", "Signal 13 was raised."); }).join();
      },
      "Signal 13 was raised., .*platform_tests");
  // Another C++ exception escaping a thread: its text, and no stack.
  EXPECT_DEATH(
      {
        setUncaughtExceptionHandler(logException);
        std::thread([] { throw std::runtime_error("worker failed"); }).join();
      },
      "worker failed, \n");
}

TEST(Exception, HandlerCanBeRemoved) {
  setUncaughtExceptionHandler(logException);
  EXPECT_EQ(uncaughtExceptionHandler(), &logException);
  setUncaughtExceptionHandler(nullptr);
  EXPECT_EQ(uncaughtExceptionHandler(), nullptr);
}

}  // namespace
}  // namespace platform
