/*
 * Implements one main-thread task queue: post appends under the mutex and wakes waiters, and the
 * main thread drains it through runMainLoopPending, which runMainLoopUntil and runMainLoop call
 * repeatedly. runOnMainAndWait adds a per-call completion flag that its queued task sets after
 * running.
 */
#include "platform/run_loop.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace platform {

namespace {

struct MainQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  bool stop = false;
};

MainQueue& queue() {
  static MainQueue* q = new MainQueue;  // Background threads may outlive main.
  return *q;
}

void post(std::function<void()> task) {
  MainQueue& q = queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.tasks.push_back(std::move(task));
  }
  q.wake.notify_all();
}

}  // namespace

// On Linux the first thread's thread id equals the process id.
bool isMainThread() { return ::gettid() == ::getpid(); }

void runOnMainAndWait(std::function<void()> task) {
  // Running inline avoids waiting on a queue that only this thread drains.
  if (isMainThread()) {
    task();
    return;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  // Shared ownership keeps the flag alive for whichever of waiter and task finishes last.
  auto done = std::make_shared<Done>();
  post([task = std::move(task), done] {
    task();
    {
      std::lock_guard<std::mutex> lock(done->mutex);
      done->done = true;
    }
    done->cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(done->mutex);
  done->cv.wait(lock, [&] { return done->done; });
}

void runOnMain(std::function<void()> task) { post(std::move(task)); }

size_t runMainLoopPending() {
  MainQueue& q = queue();
  size_t count;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    count = q.tasks.size();
  }
  // Only the main thread pops, so the snapshot count stays valid; the lock is dropped before each
  // task so a task can post, and its posts wait for the next pass.
  for (size_t i = 0; i < count; ++i) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      task = std::move(q.tasks.front());
      q.tasks.pop_front();
    }
    task();
  }
  return count;
}

bool runMainLoopUntil(const std::function<bool()>& done, double timeoutSeconds) {
  MainQueue& q = queue();
  const auto deadline =
      std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(timeoutSeconds));
  for (;;) {
    runMainLoopPending();
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::unique_lock<std::mutex> lock(q.mutex);
    if (q.tasks.empty()) {
      // Waiting at most 1 ms, or less near the deadline, keeps done() polled even when nothing is
      // posted.
      q.wake.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                std::chrono::milliseconds(1), deadline - now));
    }
  }
}

void runMainLoop() {
  MainQueue& q = queue();
  for (;;) {
    runMainLoopPending();
    std::unique_lock<std::mutex> lock(q.mutex);
    q.wake.wait(lock, [&] { return q.stop || !q.tasks.empty(); });
    if (q.stop) {
      // Clearing the flag lets a later runMainLoop run; tasks still queued here stay for a later
      // pass.
      q.stop = false;
      return;
    }
  }
}

void stopMainLoop() {
  MainQueue& q = queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.stop = true;
  }
  q.wake.notify_all();
}

}  // namespace platform
