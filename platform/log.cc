/*
 * Fans each logged line out to syslog, to every live LogCapture and to an optional echo
 * descriptor. Signal handlers get a lock-free path to a log socket opened beforehand and to the
 * echo. Captures add themselves to a shared Sinks list under its mutex when constructed and remove
 * themselves when destroyed, so logLine reaches only live ones. The switches and descriptors are
 * atomics, read with relaxed loads for each line.
 */
#include "platform/log.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace platform {

struct LogCapture::State {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

namespace {

struct Sinks {
  std::mutex mutex;
  std::vector<LogCapture*> captures;
};

Sinks& sinks() {
  static Sinks* s = new Sinks;  // Outlives captures and loggers at exit.
  return *s;
}

std::atomic<bool> gSystemLog{true};
// -1 means no echo; this code never closes the descriptor it is given.
std::atomic<int> gEchoFd{-1};
std::atomic<int> gSignalLogFd{-1};

// Writes all of bytes to fd, retrying short writes; async-signal-safe.
void writeAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    // An interrupted write is retried; any other error, or a write of zero bytes, gives up and
    // drops the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

void echo(std::string_view text) {
  const int fd = gEchoFd.load(std::memory_order_relaxed);
  if (fd < 0) return;
  std::string line(text);
  line += '\n';
  writeAll(fd, line.data(), line.size());
}

}  // namespace

void logLine(std::string_view text) {
  if (gSystemLog.load(std::memory_order_relaxed)) {
    const std::string line(text);
    // The line is passed as the argument to "%s", so a '%' in it is never read as a format.
    syslog(LOG_NOTICE, "%s", line.c_str());
  }
  {
    Sinks& s = sinks();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Captures are called under the Sinks mutex, which also guards their removal, so none can be
    // destroyed during the call.
    for (LogCapture* capture : s.captures) capture->add(text);
  }
  echo(text);
}

void setSystemLogEnabled(bool enabled) { gSystemLog.store(enabled); }

void setLogEcho(int fd) { gEchoFd.store(fd); }

LogCapture::LogCapture() : state_(new State) {
  Sinks& s = sinks();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.captures.push_back(this);
}

LogCapture::~LogCapture() {
  {
    Sinks& s = sinks();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
  }
  // State is deleted only after this capture has left the list, so logLine cannot reach freed
  // State.
  delete state_;
}

void LogCapture::add(std::string_view line) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->lines.emplace_back(line);
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->lines;
}

bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }

size_t LogCapture::count(std::string_view text) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return static_cast<size_t>(std::count_if(
      state_->lines.begin(), state_->lines.end(),
      [text](const std::string& line) { return line.find(text) != std::string::npos; }));
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->lines.clear();
}

void prepareSignalSafeLog() {
  if (gSignalLogFd.load() >= 0) return;
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  struct sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, "/dev/log", sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) != 0) {
    // No system log daemon: lines from signal handlers reach the echo only.
    ::close(fd);
    return;
  }
  int expected = -1;
  // If another thread stored a socket first, this one is closed and the stored one is kept.
  if (!gSignalLogFd.compare_exchange_strong(expected, fd)) ::close(fd);
}

void logSignalSafe(const char* text) {
  const size_t length = std::strlen(text);
  const int fd = gSignalLogFd.load(std::memory_order_relaxed);
  if (fd >= 0 && gSystemLog.load(std::memory_order_relaxed)) {
    // A syslog datagram: "<priority>tag: text"; user facility, notice.
    char datagram[2048];
    static const char kHead[] = "<13>callerid: ";
    const size_t head = sizeof kHead - 1;
    // Text longer than the room left in the datagram is cut, not split across several datagrams.
    const size_t body = std::min(length, sizeof datagram - head);
    std::memcpy(datagram, kHead, head);
    std::memcpy(datagram + head, text, body);
    (void)!::send(fd, datagram, head + body, MSG_NOSIGNAL);
  }
  const int echoFd = gEchoFd.load(std::memory_order_relaxed);
  if (echoFd >= 0) {
    writeAll(echoFd, text, length);
    writeAll(echoFd, "\n", 1);
  }
}

}  // namespace platform
