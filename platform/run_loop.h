// The main thread and its run loop.
//
// The main thread is the process's first thread. Every change of a host
// object runs there: another thread hands it a task with runOnMainAndWait
// (which waits until the task has run) or runOnMain (which does not).
// Tasks run in the order they were handed over, each once, on the main
// thread, whenever the main thread runs its loop: runMainLoop (the
// simulated host's main loop), runMainLoopUntil (tests), or
// waitForDetachedThreads (threads.h) called on the main thread.
//
// A task handed over while the main thread never runs its loop waits for
// ever; tests pump the loop while background work runs.

#ifndef PLATFORM_RUN_LOOP_H_
#define PLATFORM_RUN_LOOP_H_

#include <cstddef>
#include <functional>

namespace platform {

// Whether the calling thread is the process's first thread.
bool isMainThread();

// Runs task on the main thread and returns when it has run; on the main
// thread it runs task at once.
void runOnMainAndWait(std::function<void()> task);
// Queues task for the main thread and returns at once.
void runOnMain(std::function<void()> task);

// The main thread's side. REQUIRES: isMainThread() for each.
//
// Runs the tasks queued when called (not those they queue); answers how
// many ran.
size_t runMainLoopPending();
// Runs queued tasks until done() answers true or timeoutSeconds of real
// time have passed; answers done(). done is asked between tasks and at
// least every millisecond.
bool runMainLoopUntil(const std::function<bool()>& done, double timeoutSeconds);
// Runs queued tasks until stopMainLoop is called.
void runMainLoop();
// Makes runMainLoop return after its current task; any thread may call.
void stopMainLoop();

}  // namespace platform

#endif  // PLATFORM_RUN_LOOP_H_
