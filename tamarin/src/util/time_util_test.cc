/*
 * Tests TimeUtil against the system clock. Each timed check reads now() before and after the call,
 * so a second that ticks over during the call cannot fail it. The expiry cases cover texts with no
 * number, numbers with a sign, leading blanks and trailing text, since is_expired reads only the
 * leading number. The time texts are checked by shape, with has_shape letting '9' stand for any
 * digit.
 */
#include "util/time_util.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "marshaller/value_conversion.h"

namespace tamarin {
namespace {

// It reads the same clock as TimeUtil, in whole seconds, so the bounds below compare like with
// like.
int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

// Whether text has the shape of pattern, where '9' stands for any digit
// and every other character for itself.
bool has_shape(const std::string& text, const std::string& pattern) {
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // A '9' in the pattern needs a digit; any other pattern character must match exactly.
    if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) return false;
  }
  return true;
}

// -1 and both int64 extremes count as a full year, and 0 adds nothing, so at sits between before
// and after.
TEST(TimeUtil, ExpirationIsClampedToAYear) {
  const struct {
    int64_t seconds;
    int64_t added;
  } cases[] = {
      {-1, 31536000}, {0, 0}, {7200, 7200}, {31536000, 31536000}, {31536001, 31536000},
      {INT64_MIN, 31536000}, {INT64_MAX, 31536000},
  };
  for (const auto& c : cases) {
    const int64_t before = now();
    const int64_t at = string_to_numeric(TimeUtil::expiration_time_ticks(c.seconds));
    const int64_t after = now();
    // For 7200 with before = 1000, at must be at least 8200 and at most after + 7200.
    EXPECT_GE(at, before + c.added) << c.seconds;
    EXPECT_LE(at, after + c.added) << c.seconds;
  }
}

// "" and "abc" carry no number and are expired. past is not later than now, so it is expired too.
// A leading blank or "+" is still read by "%ld", and trailing "xyz" is ignored.
TEST(TimeUtil, ExpiryTexts) {
  const std::string past = std::to_string(now());
  const std::string later = std::to_string(now() + 60);
  const struct {
    std::string text;
    bool expired;
  } cases[] = {
      {"", true},          {"abc", true},         {"0", true},
      {past, true},        {"-5", true},          {later, false},
      {" " + later, false}, {later + "xyz", false}, {"+" + later, false},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeUtil::is_expired(c.text), c.expired) << c.text;
  EXPECT_FALSE(TimeUtil::is_expired(TimeUtil::expiration_time_ticks(3600)));
  // Zero seconds gives now itself, which is not later than now, so it is expired.
  EXPECT_TRUE(TimeUtil::is_expired(TimeUtil::expiration_time_ticks(0)));
}

TEST(TimeUtil, TimeTexts) {
  const std::string text = TimeUtil::current_time_string();
  EXPECT_TRUE(has_shape(text, "9999-99-99 99:99:99")) << text;
  const int64_t before = now();
  const std::string ticks = TimeUtil::current_time_ticks_string();
  // has_shape accepts an empty text against an empty pattern, so emptiness is ruled out
  // separately.
  EXPECT_TRUE(has_shape(ticks, std::string(ticks.size(), '9')) && !ticks.empty()) << ticks;
  EXPECT_GE(string_to_numeric(ticks), before);
  EXPECT_LE(string_to_numeric(ticks), now());
}

}  // namespace
}  // namespace tamarin
