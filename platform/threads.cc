/*
 * Keeps one process-wide count of running detached threads so callers can wait until all have
 * ended. detachThread raises the count before the thread starts, and the thread lowers it and
 * notifies idle once its body returns; waitForDetachedThreads either runs the main loop while
 * polling the count or blocks on idle.
 */
#include "platform/threads.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/log.h"
#include "platform/run_loop.h"

namespace platform {

namespace {

struct Tracker {
  std::mutex mutex;
  std::condition_variable idle;
  size_t running = 0;
};

Tracker& tracker() {
  static Tracker* t = new Tracker;  // Detached threads may outlive main.
  return *t;
}

}  // namespace

bool detachThread(std::function<void()> body) {
  Tracker& t = tracker();
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    ++t.running;
  }
  // Also called when the thread cannot be started, so a thread that never ran does not leave the
  // count raised.
  auto finish = [&t] {
    {
      std::lock_guard<std::mutex> lock(t.mutex);
      --t.running;
    }
    t.idle.notify_all();
  };
  try {
    std::thread([body = std::move(body), finish]() mutable {
      body();
      body = nullptr;  // Release what the body holds before counting the end.
      finish();
    }).detach();
  } catch (const std::system_error& e) {
    finish();
    log("cannot start a thread: %s", e.what());
    return false;
  }
  return true;
}

size_t detachedThreadCount() {
  Tracker& t = tracker();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.running;
}

bool waitForDetachedThreads(double timeoutSeconds) {
  if (isMainThread()) {
    const bool idle =
        runMainLoopUntil([] { return detachedThreadCount() == 0; }, timeoutSeconds);
    runMainLoopPending();  // what the last threads handed over without waiting
    return idle;
  }
  Tracker& t = tracker();
  std::unique_lock<std::mutex> lock(t.mutex);
  // The predicate rechecks running under the mutex, so a notify sent before the wait begins is not
  // missed; false means the timeout passed with threads still running.
  return t.idle.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                         [&] { return t.running == 0; });
}

}  // namespace platform
