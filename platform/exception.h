// The platform's exceptions and the process's uncaught-exception handler.
//
// An Exception carries a name, a reason, user information and the call
// stack of the place where it was made. A process may set one handler that
// runs when an exception escapes (from any thread): it gets the platform
// exception, or, for another C++ exception, one named "std::exception"
// with its what() as reason and no call stack. After the handler the
// process ends as it would have without one (std::terminate's previous
// handler, by default abort).
//
//   throw platform::Exception("DEBUG EXCEPTION",
//                             "execute sendSynchronousRequest in main thread.");

#ifndef PLATFORM_EXCEPTION_H_
#define PLATFORM_EXCEPTION_H_

#include <exception>
#include <string>
#include <vector>

#include "platform/platform_string.h"
#include "platform/value.h"

namespace platform {

class Exception : public std::exception {
 public:
  // Records the calling thread's stack as the call-stack symbols.
  Exception(const String& name, const String& reason, ValueDict userInfo = {});
  // Without a call stack.
  static Exception withoutCallStack(const String& name, const String& reason,
                                    ValueDict userInfo = {});

  const String& name() const { return name_; }
  const String& reason() const { return reason_; }
  const ValueDict& userInfo() const { return userInfo_; }
  // Innermost frame first; empty when none was recorded.
  const std::vector<std::string>& callStackSymbols() const { return callStack_; }
  const char* what() const noexcept override { return reason_.c_str(); }

 private:
  struct NoStack {};
  Exception(NoStack, const String& name, const String& reason, ValueDict userInfo);

  String name_;
  String reason_;
  ValueDict userInfo_;
  std::vector<std::string> callStack_;
};

using UncaughtExceptionHandler = void (*)(const Exception& exception);

// Sets the handler (null removes it). After the first call in the process
// it is async-signal-safe (one atomic store), so a crash logger's signal
// handler may put back the handler it replaced.
void setUncaughtExceptionHandler(UncaughtExceptionHandler handler);
UncaughtExceptionHandler uncaughtExceptionHandler();

}  // namespace platform

#endif  // PLATFORM_EXCEPTION_H_
