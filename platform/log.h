// The system log.
//
//   platform::log("start to search: %@", number);
//
// A line is formatted first (format.h) and then handed on as plain text:
// the stored text is never read as a format. Each line goes to
// - the system log (syslog, priority notice), unless switched off;
// - every live LogCapture (tests search what was logged);
// - the echo descriptor, when one is set (the simulated host and death
//   tests show the lines on standard error).
// There are no levels. Any thread may log.
//
// A signal handler may not take locks or allocate; it logs through
// logSignalSafe, which writes to the system log socket opened beforehand by
// prepareSignalSafeLog, and to the echo descriptor.

#ifndef PLATFORM_LOG_H_
#define PLATFORM_LOG_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/format.h"

namespace platform {

// Logs one line of text as it stands.
void logLine(std::string_view text);

template <typename... A>
void log(std::string_view fmt, const A&... args) {
  logLine(format(fmt, args...));
}

// Whether lines go to syslog (on at start). Tests switch it off.
void setSystemLogEnabled(bool enabled);

// Also writes every line, followed by a line feed, to fd; -1 stops it.
void setLogEcho(int fd);

// Collects the lines logged while it lives, from every thread.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The lines so far, oldest first.
  std::vector<std::string> lines() const;
  // Whether some line holds text.
  bool contains(std::string_view text) const;
  // The number of lines holding text.
  size_t count(std::string_view text) const;
  void clear();

 private:
  friend void logLine(std::string_view text);
  void add(std::string_view line);

  struct State;
  State* state_;
};

// Opens the connection that logSignalSafe writes to (the system log
// socket) when it is not open yet. Call it outside signal handlers, before
// they may run.
void prepareSignalSafeLog();

// Logs text (NUL-terminated) from a signal handler: writes to the socket
// opened by prepareSignalSafeLog and to the echo descriptor; no capture sees
// it. Async-signal-safe.
void logSignalSafe(const char* text);

}  // namespace platform

#endif  // PLATFORM_LOG_H_
