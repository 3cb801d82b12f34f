/*
 * Wraps sigaction and the C library's backtrace calls for a crash logger. It installs, saves,
 * restores or resets a signal's disposition, reports whether a signal is ignored, and collects or
 * writes the calling thread's stack symbols.
 */
#include "platform/signals.h"

#include <execinfo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

bool installSignalHandler(int signal, void (*handler)(int), SavedSignalAction* previous) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  // SA_RESTART resumes interrupted system calls; SA_ONSTACK runs the handler on the thread's
  // alternate signal stack when one is set.
  action.sa_flags = SA_RESTART | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  struct sigaction old;
  // On failure, for example for SIGKILL, *previous is left untouched.
  if (::sigaction(signal, &action, &old) != 0) return false;
  if (previous != nullptr) {
    previous->signal = signal;
    previous->action = old;
  }
  return true;
}

bool restoreSignalAction(const SavedSignalAction& saved) {
  return ::sigaction(saved.signal, &saved.action, nullptr) == 0;
}

bool setDefaultSignalAction(int signal) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  return ::sigaction(signal, &action, nullptr) == 0;
}

bool isSignalIgnored(int signal) {
  struct sigaction current;
  if (::sigaction(signal, nullptr, &current) != 0) return false;
  // With SA_SIGINFO set, the handler field holds sa_sigaction, so sa_handler cannot be read as
  // SIG_IGN.
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
}

void prepareBacktrace() {
  // The first walk loads the unwinder, which allocates; do it now.
  void* frames[2];
  (void)::backtrace(frames, 2);
}

std::vector<std::string> backtraceSymbols(int maxFrames) {
  // Keeps the count within the fixed frames array: 500 becomes 128 and -1 becomes 0.
  maxFrames = std::clamp(maxFrames, 0, kMaxBacktraceFrames);
  void* frames[kMaxBacktraceFrames];
  const int count = ::backtrace(frames, maxFrames);
  std::vector<std::string> out;
  if (count <= 0) return out;
  // One allocated block holds all the strings; they are copied out before free.
  char** symbols = ::backtrace_symbols(frames, count);
  if (symbols == nullptr) return out;
  out.assign(symbols, symbols + count);
  std::free(symbols);
  return out;
}

int writeBacktrace(int fd, int maxFrames) {
  maxFrames = std::clamp(maxFrames, 0, kMaxBacktraceFrames);
  void* frames[kMaxBacktraceFrames];
  const int count = ::backtrace(frames, maxFrames);
  // backtrace_symbols_fd writes without allocating, unlike backtrace_symbols.
  if (count > 0) ::backtrace_symbols_fd(frames, count, fd);
  return std::max(count, 0);
}

}  // namespace platform
