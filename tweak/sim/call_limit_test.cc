#include "tweak/sim/call_limit.h"

#include <chrono>

#include "feature/feature.h"
#include "gtest/gtest.h"
#include "platform/clock.h"
#include "transport/sender_options.h"
#include "tweak/lcd_updator.h"
#include "tweak/tamarin_engine.h"

namespace sim {
namespace {

double realSeconds(double clockSeconds) {
  return std::chrono::duration<double>(platform::realDuration(clockSeconds)).count();
}

// The simulator's limit against the add-on's own bounds: a lookup and the
// activation inside it each send up to the feature's budget (each send
// waiting the sender's wait and its last poll) and sleep before each
// "retry later" run; the updaters wait along the way.
TEST(CallLimitTest, CoversTheLongestCallAtEveryClockScale) {
  const double sendSeconds =
      std::chrono::duration<double>(tamarin::SenderOptions().wait).count() + 1;
  const double sends = 2.0 * static_cast<double>(tamarin::Feature::kMaxRetryTime) * sendSeconds;
  const double sleeps = 2.0 * static_cast<double>(tamarin::Feature::kMaxRetryTime) *
                        tweak::TamarinEngine::kRetryLaterSeconds;
  const double waits =
      3 * tweak::LCDUpdator::kFirstPassDelay + tweak::LCDUpdator::kCallerInfoDelay;

  const double atRealTime = callLimitSeconds();
  EXPECT_GE(atRealTime, sends + sleeps + waits);
  for (const double scale : {0.1, 0.001}) {
    SCOPED_TRACE(scale);
    const platform::ScopedTimeScale fast(scale);
    const double limit = callLimitSeconds();
    EXPECT_GE(limit, sends + realSeconds(sleeps + waits));
    // The sleeps' part shrinks with the clock's scale.
    EXPECT_LE(limit, atRealTime - sleeps * (1 - scale));
  }
}

}  // namespace
}  // namespace sim
