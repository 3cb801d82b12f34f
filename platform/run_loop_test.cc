#include "platform/run_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/testing/platform_test.h"
#include "platform/threads.h"

namespace platform {
namespace {

class MainThreadConcurrency : public platform_test::PlatformTest {};

TEST_F(MainThreadConcurrency, TheFirstThreadIsMain) {
  EXPECT_TRUE(isMainThread());
  bool other = true;
  std::thread([&other] { other = isMainThread(); }).join();
  EXPECT_FALSE(other);
}

TEST_F(MainThreadConcurrency, RunOnMainAndWaitOnMainRunsAtOnce) {
  int ran = 0;
  runOnMainAndWait([&ran] { ++ran; });
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(runMainLoopPending(), 0u);
}

// A background thread's change runs on the main thread, and the thread
// goes on only after it has run.
TEST_F(MainThreadConcurrency, BackgroundWaitsForTheMainThreadTask) {
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> sawItDone{false};
  std::atomic<int> order{0};
  ASSERT_TRUE(detachThread([&] {
    runOnMainAndWait([&] {
      ranOnMain = isMainThread();
      order = 1;
    });
    sawItDone = order.load() == 1;
  }));
  ASSERT_TRUE(waitForDetachedThreads(30));
  EXPECT_TRUE(ranOnMain.load());
  EXPECT_TRUE(sawItDone.load());
}

TEST_F(MainThreadConcurrency, TasksRunInOrderOncePerHandOver) {
  std::vector<int> seen;
  std::thread producer([&seen] {
    for (int i = 0; i < 50; ++i) runOnMain([&seen, i] { seen.push_back(i); });
    runOnMainAndWait([&seen] { seen.push_back(-1); });
  });
  ASSERT_TRUE(runMainLoopUntil([&seen] { return !seen.empty() && seen.back() == -1; }, 30));
  producer.join();
  ASSERT_EQ(seen.size(), 51u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
}

// A task that hands over another task (as an applied change that starts a
// new updater does) does not run it in the same pass, and nothing is lost.
TEST_F(MainThreadConcurrency, TasksQueuedByTasksRunLater) {
  int second = 0;
  std::thread([&second] {
    runOnMain([&second] { runOnMain([&second] { ++second; }); });
  }).join();
  EXPECT_EQ(runMainLoopPending(), 1u);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(runMainLoopPending(), 1u);
  EXPECT_EQ(second, 1);
}

TEST_F(MainThreadConcurrency, RunMainLoopUntilTimesOut) {
  const double start = unixTime();
  EXPECT_FALSE(runMainLoopUntil([] { return false; }, 0.05));
  EXPECT_GE(unixTime() - start, 0.04);
}

TEST_F(MainThreadConcurrency, MainLoopRunsUntilStopped) {
  std::atomic<int> handled{0};
  std::thread producer([&handled] {
    for (int i = 0; i < 10; ++i) runOnMainAndWait([&handled] { ++handled; });
    stopMainLoop();
  });
  runMainLoop();
  producer.join();
  EXPECT_EQ(handled.load(), 10);
}

TEST_F(MainThreadConcurrency, WaitRunsWhatTheLastThreadsQueued) {
  int ran = 0;
  ASSERT_TRUE(detachThread([&ran] { runOnMain([&ran] { ++ran; }); }));
  ASSERT_TRUE(waitForDetachedThreads(30));
  EXPECT_EQ(ran, 1);
}

TEST_F(MainThreadConcurrency, DetachedThreadTracker) {
  std::mutex gate;
  gate.lock();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(detachThread([&gate] { std::lock_guard<std::mutex> wait(gate); }));
  }
  EXPECT_EQ(detachedThreadCount(), 3u);
  EXPECT_FALSE(waitForDetachedThreads(0.02));
  gate.unlock();
  EXPECT_TRUE(waitForDetachedThreads(30));
  EXPECT_EQ(detachedThreadCount(), 0u);
}

// Waiting off the main thread does not run main-thread tasks; the main
// thread's own wait does.
TEST_F(MainThreadConcurrency, WaitOffTheMainThread) {
  std::atomic<bool> idle{false};
  ASSERT_TRUE(detachThread([] { runOnMainAndWait([] {}); }));
  std::thread waiter([&idle] { idle = waitForDetachedThreads(30); });
  EXPECT_TRUE(waitForDetachedThreads(30));
  waiter.join();
  EXPECT_TRUE(idle.load());
}

}  // namespace
}  // namespace platform
