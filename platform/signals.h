// Signals and back traces, for a crash logger.
//
// The handler of a fatal signal may only call async-signal-safe functions:
// installSignalHandler, restoreSignalAction, setDefaultSignalAction,
// writeBacktrace (after prepareBacktrace) and logSignalSafe (log.h) are;
// backtraceSymbols is not (it allocates).

#ifndef PLATFORM_SIGNALS_H_
#define PLATFORM_SIGNALS_H_

#include <signal.h>

#include <string>
#include <vector>

namespace platform {

// A signal's disposition as it was before a change.
struct SavedSignalAction {
  int signal = 0;
  struct sigaction action {};
};

// Installs handler for signal (with SA_RESTART | SA_ONSTACK) and stores the
// previous disposition in *previous (when not null). False when the signal
// cannot be handled.
bool installSignalHandler(int signal, void (*handler)(int), SavedSignalAction* previous);
// Puts back a disposition saved by installSignalHandler.
bool restoreSignalAction(const SavedSignalAction& saved);
// The default disposition for signal.
bool setDefaultSignalAction(int signal);
// Whether signal is ignored now.
bool isSignalIgnored(int signal);

// The maximum number of frames the back traces below report.
inline constexpr int kMaxBacktraceFrames = 128;

// Loads what the stack walker needs, so that writeBacktrace may then run in
// a signal handler. Call it once outside signal handlers.
void prepareBacktrace();

// The symbol texts of the calling thread's stack, innermost frame first (the
// frames of this call included), at most maxFrames.
std::vector<std::string> backtraceSymbols(int maxFrames = kMaxBacktraceFrames);

// Writes the symbol texts of the calling thread's stack to fd, one a line,
// innermost first, at most maxFrames; answers the number of frames.
// Async-signal-safe after prepareBacktrace.
int writeBacktrace(int fd, int maxFrames = kMaxBacktraceFrames);

}  // namespace platform

#endif  // PLATFORM_SIGNALS_H_
