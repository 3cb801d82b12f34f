/*
 * Implements the platform bridge on Linux. The main-thread test compares the thread id with the
 * process id. detach_thread counts each thread in one process-wide tracker, so
 * wait_for_detached_threads can block until that count returns to zero. Log lines go to syslog.
 */
#include "transport/platform_bridge.h"

#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace tamarin::platform_bridge {
namespace {

struct Tracker {
  std::mutex mutex;
  std::condition_variable idle;
  size_t running = 0;
};

Tracker& tracker() {
  static Tracker t;
  return t;
}

}  // namespace

bool is_main_thread() { return ::gettid() == ::getpid(); }

bool detach_thread(std::function<void()> body) {
  Tracker& t = tracker();
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    // The thread is counted before it starts, so a wait that begins as soon as detach_thread
    // returns already includes it.
    ++t.running;
  }
  const auto finish = [&t] {
    std::lock_guard<std::mutex> lock(t.mutex);
    if (--t.running == 0) t.idle.notify_all();
  };
  try {
    std::thread([body = std::move(body), finish]() mutable {
      body();
      // Clearing body destroys whatever it captured before finish can tell a waiter that all
      // threads are idle.
      body = nullptr;
      finish();
    }).detach();
  } catch (const std::system_error&) {
    // The thread never started, so its count is undone; otherwise every later wait would run to
    // its timeout.
    finish();
    return false;
  }
  return true;
}

bool wait_for_detached_threads(double timeout_seconds) {
  Tracker& t = tracker();
  std::unique_lock<std::mutex> lock(t.mutex);
  return t.idle.wait_for(lock, std::chrono::duration<double>(timeout_seconds),
                         [&t] { return t.running == 0; });
}

void log_line(std::string_view line) {
  // The "%.*s" format with the size prints exactly the view's bytes, which need not end in a NUL.
  syslog(LOG_NOTICE, "%.*s", static_cast<int>(line.size()), line.data());
}

}  // namespace tamarin::platform_bridge
