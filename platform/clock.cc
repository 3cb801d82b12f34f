/*
 * Keeps one process-wide clock state under a mutex. Readings are the system time until a test
 * control takes over; after that they come from an anchor, the steady time elapsed since it, and a
 * scale. Sleepers wait on a condition variable that every control change notifies, so each one
 * recomputes its remaining wait.
 */
#include "platform/clock.h"

#include <cmath>
#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

using Steady = std::chrono::steady_clock;

// Outside tests the clock reads the system's time. Once a test scales or
// moves it, clock time is anchor + (steady now - steadyAnchor) / scale.
struct ClockState {
  std::mutex mutex;
  std::condition_variable changed;
  bool controlled = false;
  double scale = 1.0;
  double anchor = 0.0;
  Steady::time_point steadyAnchor;
};

ClockState& state() {
  static ClockState* s = new ClockState;  // Sleepers may outlive main.
  return *s;
}

double systemTime() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// REQUIRES: s.mutex held.
double nowLocked(const ClockState& s) {
  if (!s.controlled) return systemTime();
  const double elapsed = std::chrono::duration<double>(Steady::now() - s.steadyAnchor).count();
  // With scale 0.001, 0.3 real seconds since the anchor count as 300 clock seconds.
  return s.anchor + elapsed / s.scale;
}

// REQUIRES: s.mutex held.
void takeControlLocked(ClockState& s) {
  // Taking the current reading as the anchor before any scale or offset change keeps the time
  // continuous, and time already elapsed stays measured at the old scale.
  s.anchor = nowLocked(s);
  s.steadyAnchor = Steady::now();
  s.controlled = true;
}

// REQUIRES: s.mutex held.
std::chrono::nanoseconds realDurationLocked(const ClockState& s, double seconds) {
  constexpr double kYear = 365.0 * 24 * 3600;
  const double real = std::min(kYear, seconds * s.scale);
  // The negated test also turns a NaN into a zero wait.
  if (!(real > 0)) return std::chrono::nanoseconds(0);
  // Rounding up keeps a wait from ending short; 300 s at scale 0.001 gives 300000000 ns.
  return std::chrono::nanoseconds(static_cast<int64_t>(std::ceil(real * 1e9)));
}

}  // namespace

double unixTime() {
  ClockState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return nowLocked(s);
}

int64_t unixSeconds() { return static_cast<int64_t>(std::floor(unixTime())); }

void sleepFor(double seconds) {
  if (!(seconds > 0)) return;
  ClockState& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  const double until = nowLocked(s) + seconds;
  for (;;) {
    // The remaining time is recomputed after every wake, because a wake may be spurious or may
    // follow an advance or a scale change.
    const double left = until - nowLocked(s);
    if (left <= 0) return;
    s.changed.wait_for(lock, realDurationLocked(s, left));
  }
}

std::chrono::nanoseconds realDuration(double seconds) {
  ClockState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return realDurationLocked(s, seconds);
}

ScopedTimeScale::ScopedTimeScale(double scale) {
  ClockState& s = state();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    takeControlLocked(s);
    s.scale = scale;
  }
  // Wakes the sleepers so they rescale their waits.
  s.changed.notify_all();
}

ScopedTimeScale::~ScopedTimeScale() { resetClockForTesting(); }

void advanceClock(double seconds) {
  ClockState& s = state();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    takeControlLocked(s);
    s.anchor += seconds;
  }
  s.changed.notify_all();
}

void resetClockForTesting() {
  ClockState& s = state();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.controlled = false;
    s.scale = 1.0;
  }
  s.changed.notify_all();
}

}  // namespace platform
