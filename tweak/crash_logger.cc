#include "tweak/crash_logger.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/log.h"
#include "platform/signals.h"
#include "tweak/lm_dialer_zintra.h"

namespace tweak {

namespace {

constexpr size_t kSignalCount = LMUncaughtExceptionHandler::kFatalSignals.size();
// 128 frames of symbol text, with room to spare; what does not fit is cut.
constexpr size_t kStackBytes = 64 * 1024;
constexpr size_t kLineBytes = kStackBytes + 1024;

// attachHandler and detachHandler run under gMutex; the signal handler
// detaches without it, through the atomics, and reads the dispositions and
// the descriptor, which are written before the handler is installed.
// Globals with constant initialisation, so that the handler touches no
// lazily constructed object.
std::mutex gMutex;
std::atomic<bool> gAttached{false};
std::atomic<platform::UncaughtExceptionHandler> gPreviousExceptionHandler{nullptr};
platform::SavedSignalAction gSaved[kSignalCount];
std::atomic<bool> gInstalled[kSignalCount];
std::atomic<int> gStackFd{-1};

// Signal phases: 0 none, 1 a thread is logging, 2 logged.
std::atomic<int> gPhase{0};
std::atomic<long> gLoggingThread{0};

// The handler's buffers (one thread at a time, guarded by gPhase).
char gStack[kStackBytes];
char gLine[kLineBytes];

void onFatalSignal(int signal);

bool isOurHandler(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == onFatalSignal;
}

// --- Async-signal-safe helpers -----------------------------------------

class LineWriter {
 public:
  LineWriter(char* out, size_t capacity) : out_(out), capacity_(capacity) { out_[0] = '\0'; }

  void append(const char* text, size_t size) {
    const size_t room = capacity_ - 1 - size_;
    if (size > room) size = room;
    std::memcpy(out_ + size_, text, size);
    size_ += size;
    out_[size_] = '\0';
  }
  void append(const char* text) { append(text, std::strlen(text)); }
  void appendDecimal(int value) {
    char digits[16];
    size_t n = 0;
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) append("-");
    while (n > 0) append(&digits[--n], 1);
  }

 private:
  char* out_;
  size_t capacity_;
  size_t size_ = 0;
};

long currentThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

// Writes the stack to the descriptor opened at attach, reads it back and
// appends its lines joined with "<br>".
void appendStack(LineWriter* line) {
  const int fd = gStackFd.load(std::memory_order_relaxed);
  if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return;
  platform::writeBacktrace(fd, platform::kMaxBacktraceFrames);
  if (::lseek(fd, 0, SEEK_SET) != 0) return;
  size_t size = 0;
  while (size < sizeof gStack) {
    const ssize_t n = ::read(fd, gStack + size, sizeof gStack - size);
    if (n <= 0) break;
    size += static_cast<size_t>(n);
  }
  bool first = true;
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && gStack[i] != '\n') continue;
    if (i > start) {
      if (!first) line->append("<br>");
      line->append(gStack + start, i - start);
      first = false;
    }
    start = i + 1;
  }
}

void restoreDispositions() {
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (gInstalled[i].exchange(false)) platform::restoreSignalAction(gSaved[i]);
  }
}

// Detaches the logger: the signal dispositions and the uncaught-exception
// handler that attachHandler found go back. Async-signal-safe (the
// exception handler was set by attachHandler, so putting it back is one
// atomic store); whoever clears gAttached puts the exception handler back.
void detach() {
  restoreDispositions();
  if (gAttached.exchange(false)) {
    platform::setUncaughtExceptionHandler(gPreviousExceptionHandler.load());
  }
}

void onFatalSignal(int signal) {
  const long self = currentThreadId();
  int expected = 0;
  if (!gPhase.compare_exchange_strong(expected, 1)) {
    // Another thread is logging a fatal error: let it finish, then go the
    // way the process goes. A fault inside this handler goes on at once.
    if (gLoggingThread.load() != self) {
      while (gPhase.load() == 1) ::poll(nullptr, 0, 1);
    }
    detach();
    ::raise(signal);
    return;
  }
  gLoggingThread.store(self);

  LineWriter line(gLine, sizeof gLine);
  line.append("Signal ");
  line.appendDecimal(signal);
  line.append(" was raised., ");
  appendStack(&line);
  platform::logSignalSafe(gLine);

  // Detached before the signal goes on: a host handler that survives it
  // leaves the process without the logger, as an exception would.
  detach();
  gPhase.store(2);
  // Blocked while this handler runs; delivered on return under the
  // restored disposition.
  ::raise(signal);
}

}  // namespace

void LMUncaughtExceptionHandler::attachHandler() {
  std::lock_guard<std::mutex> lock(gMutex);
  platform::prepareSignalSafeLog();
  platform::prepareBacktrace();
  if (gStackFd.load() < 0) gStackFd.store(::memfd_create("callerid-crash-stack", MFD_CLOEXEC));

  const platform::UncaughtExceptionHandler current = platform::uncaughtExceptionHandler();
  if (current != &UncaughtExceptionHandler) gPreviousExceptionHandler.store(current);
  platform::setUncaughtExceptionHandler(&UncaughtExceptionHandler);
  // Attached before the first signal handler is in place, so that a signal
  // detaches everything.
  gAttached.store(true);

  gPhase.store(0);
  for (size_t i = 0; i < kSignalCount; ++i) {
    const int signal = kFatalSignals[i];
    struct sigaction current_action;
    if (::sigaction(signal, nullptr, &current_action) != 0) continue;
    if (!isOurHandler(current_action)) {
      // An ignored signal does not end the process; leave it ignored.
      if (platform::isSignalIgnored(signal)) continue;
      gSaved[i].signal = signal;
      gSaved[i].action = current_action;
    }
    gInstalled[i].store(platform::installSignalHandler(signal, onFatalSignal, nullptr));
  }
}

void LMUncaughtExceptionHandler::detachHandler() {
  std::lock_guard<std::mutex> lock(gMutex);
  detach();
}

bool LMUncaughtExceptionHandler::isAttached() { return gAttached.load(); }

void LMUncaughtExceptionHandler::handleExceptionAndExit(const platform::Exception& exception) {
  sendingEmailForException(exception);
  detachHandler();
  throw platform::Exception(exception);
}

std::vector<std::string> LMUncaughtExceptionHandler::backtrace() {
  return platform::backtraceSymbols(platform::kMaxBacktraceFrames);
}

void LMUncaughtExceptionHandler::sendingEmailForException(const platform::Exception& exception) {
  std::vector<std::string> stack;
  if (exception.name() == platform::String(UncaughtSignalExceptionName)) {
    const auto entry = exception.userInfo().find(CallStackKey);
    if (entry != exception.userInfo().end() && entry->second.arrayItems() != nullptr) {
      for (const platform::Value& frame : *entry->second.arrayItems()) {
        stack.push_back(frame.description());
      }
    }
  } else {
    stack = exception.callStackSymbols();
  }
  std::string text;
  for (size_t i = 0; i < stack.size(); ++i) {
    if (i > 0) text += "<br>";
    text += stack[i];
  }
  platform::log("%@, %@", exception.reason(), text);
}

void UncaughtExceptionHandler(const platform::Exception& exception) {
  LMUncaughtExceptionHandler::handleExceptionAndExit(exception);
}

void LMDialerZintra::attachCrashHandler() { LMUncaughtExceptionHandler::attachHandler(); }

}  // namespace tweak
