// How long the simulator lets the add-on's work for one call run (real
// seconds) before it counts the call as failed.
//
// The limit covers the longest that a call's updates may rightly take: the
// updaters' own waits along the longest chain (1 s before the first pass,
// 1 s for the older alert's follow-up updater, 2 s before the
// caller-information pass, 1 s for the updater that applying the answer
// starts), and an online lookup as the add-on bounds it: one feature object
// sends at most three times, each send waiting up to 31 s for its answer,
// and sleeps 300 s before each of at most three runs after "retry later";
// an activation that the lookup asks for has such a budget of its own.
// The updaters' waits and the sleeps are clock time and follow the clock's
// scale (platform/clock.h); the sends wait real time.

#ifndef TWEAK_SIM_CALL_LIMIT_H_
#define TWEAK_SIM_CALL_LIMIT_H_

#include <chrono>

#include "platform/clock.h"

namespace sim {

// The add-on's bounds (tamarin's send budget and sender wait, the host's
// "retry later" sleep, the updaters' waits).
inline constexpr int kSendsPerFeature = 3;
inline constexpr double kSendSeconds = 31;
inline constexpr int kRetryLaterRuns = 3;
inline constexpr double kRetryLaterSeconds = 300;
inline constexpr double kUpdaterWaitSeconds = 1 + 1 + 2 + 1;
// Features of one lookup that may each spend a whole budget: the lookup
// and the activation it asks for.
inline constexpr int kFeaturesPerLookup = 2;
// Real time for the work itself (the offline lookups, the main loop).
inline constexpr double kWorkSeconds = 60;

inline double callLimitSeconds() {
  const double clockSeconds =
      kUpdaterWaitSeconds + kFeaturesPerLookup * kRetryLaterRuns * kRetryLaterSeconds;
  const double realSeconds = kFeaturesPerLookup * kSendsPerFeature * kSendSeconds + kWorkSeconds;
  return std::chrono::duration<double>(platform::realDuration(clockSeconds)).count() + realSeconds;
}

}  // namespace sim

#endif  // TWEAK_SIM_CALL_LIMIT_H_
