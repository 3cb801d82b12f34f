// Detached threads, with a tracker that tells when they have all ended.
//
// detachThread starts a thread that nobody joins, as the platform's
// detached threads are: the updaters of the call screens and the workers of
// HTTP exchanges run this way. Tests (and the simulated host before it
// exits) wait until every such thread has ended with waitForDetachedThreads;
// called on the main thread, the wait runs the main loop meanwhile, so
// threads that hand work to the main thread can finish.

#ifndef PLATFORM_THREADS_H_
#define PLATFORM_THREADS_H_

#include <cstddef>
#include <functional>

namespace platform {

// Starts body on a new detached thread. False, with a line logged, when no
// thread can be started (body does not run).
bool detachThread(std::function<void()> body);

// The number of detached threads started and not yet ended.
size_t detachedThreadCount();

// Waits until no detached thread is running, at most timeoutSeconds of real
// time; answers whether none is. On the main thread it runs the main loop
// while it waits, and once more at the end for the tasks that the last
// threads queued without waiting.
bool waitForDetachedThreads(double timeoutSeconds);

}  // namespace platform

#endif  // PLATFORM_THREADS_H_
