// LMUncaughtExceptionHandler: the crash logger. Once attached, a fatal
// error of the host process (an uncaught exception, or one of the signals
// SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS, SIGPIPE) writes one line to the
// system log, "<reason>, <frame><br><frame>...", and the process then ends
// as it would have ended without the logger.
//
// Signals: the handler only makes async-signal-safe calls. It writes the
// stack to a descriptor opened when the logger is attached, reads it back
// into a fixed buffer and logs the line "Signal <n> was raised., <stack>"
// with logSignalSafe. It then detaches the logger, putting back the
// dispositions that the six signals had before attachHandler (the host's
// own handlers, or the default) and the uncaught-exception handler, and
// raises the signal again, so the process takes the path it would have
// taken without the logger; when a host handler survives the signal, the
// process goes on without the logger. A signal that was ignored when the
// logger was attached (SIGPIPE in a process that writes to sockets) is
// left ignored.
//
// Exceptions: the uncaught-exception handler logs the reason and the
// exception's call stack, detaches the logger and raises the exception
// again, which ends the process through the platform's default path.
//
// A fatal error is logged once: the logger is detached before the error
// goes on. detachHandler puts back what attachHandler found.

#ifndef TWEAK_CRASH_LOGGER_H_
#define TWEAK_CRASH_LOGGER_H_

#include <signal.h>

#include <array>
#include <string>
#include <vector>

#include "platform/exception.h"

namespace tweak {

// The name of exceptions that stand for a signal, and the keys of their
// user information: the signal number and the call stack (strings).
inline constexpr char UncaughtSignalExceptionName[] = "UncaughtSignalException";
inline constexpr char SignalKey[] = "SignalKey";
inline constexpr char CallStackKey[] = "CallStackKey";

class LMUncaughtExceptionHandler {
 public:
  LMUncaughtExceptionHandler() = delete;

  // The fatal signals, in the order they are installed.
  static constexpr std::array<int, 6> kFatalSignals = {SIGABRT, SIGILL, SIGSEGV,
                                                       SIGFPE,  SIGBUS, SIGPIPE};

  // Installs the uncaught-exception handler and the signal handler. A
  // second call installs them again and keeps the dispositions the first
  // one saved.
  static void attachHandler();
  // Puts back the uncaught-exception handler and the signal dispositions
  // found by attachHandler. Does nothing when not attached.
  static void detachHandler();
  static bool isAttached();

  // Logs exception, detaches and raises it again.
  [[noreturn]] static void handleExceptionAndExit(const platform::Exception& exception);
  // The symbol texts of the calling thread's stack, innermost first, at
  // most 128 frames.
  static std::vector<std::string> backtrace();
  // Logs "<reason>, <stack>": the stack is the user information's
  // CallStackKey for an UncaughtSignalException, else the exception's own
  // call stack, joined with "<br>" (empty when there is none).
  static void sendingEmailForException(const platform::Exception& exception);
};

// The process's uncaught-exception handler while the logger is attached.
void UncaughtExceptionHandler(const platform::Exception& exception);

}  // namespace tweak

#endif  // TWEAK_CRASH_LOGGER_H_
