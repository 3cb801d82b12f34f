// The clock: the current time and waits.
//
// Every wait of the host layer and the platform goes through sleepFor, and
// every reading of the time through unixTime / unixSeconds. In a process
// that sets nothing, they are the system's clock and real sleeps.
//
// Tests run the clock fast: under a ScopedTimeScale of s, time passes 1/s
// times faster than real time, so sleepFor(300) takes 300 * s real seconds
// and unixTime advances by about 300 meanwhile, keeping the waits and the
// readings consistent. advanceClock jumps the time forward and wakes every
// sleeper whose wait has then passed.
//
// Any thread may call.

#ifndef PLATFORM_CLOCK_H_
#define PLATFORM_CLOCK_H_

#include <chrono>
#include <cstdint>

namespace platform {

// Seconds since 1970-01-01 UTC, with the fraction.
double unixTime();
// Whole seconds since 1970-01-01 UTC (the fraction dropped).
int64_t unixSeconds();

// Blocks the calling thread for the given number of seconds of clock time.
// Zero or a negative number returns at once.
void sleepFor(double seconds);

// The real duration that the given clock seconds take under the current
// scale (never longer than a year), for code that waits on its own
// condition variables.
std::chrono::nanoseconds realDuration(double seconds);

// Test control: while it lives, clock time passes 1/scale times as fast as
// real time (scale 0.001: a 1 s wait takes 1 ms). Its end returns the clock
// to the system's time. Scopes do not nest. REQUIRES: scale > 0.
class ScopedTimeScale {
 public:
  explicit ScopedTimeScale(double scale);
  ~ScopedTimeScale();
  ScopedTimeScale(const ScopedTimeScale&) = delete;
  ScopedTimeScale& operator=(const ScopedTimeScale&) = delete;
};

// Test control: moves the clock forward by seconds (without waiting) and
// wakes the sleepers. The system's time returns when a ScopedTimeScale
// ends, or with resetClockForTesting.
void advanceClock(double seconds);
// Test control: the system's time and real waits again. REQUIRES: no thread
// is in sleepFor (its wait would be measured against the system's time).
void resetClockForTesting();

}  // namespace platform

#endif  // PLATFORM_CLOCK_H_
