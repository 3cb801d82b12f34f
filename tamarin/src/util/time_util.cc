/*
 * Turns the current wall-clock time into text, either a local "YYYY-MM-DD HH:MM:SS" stamp or Unix
 * seconds. It also makes expiry times and checks them, holding each as a string of Unix seconds.
 */
#include "util/time_util.h"

#include <ctime>

#include "marshaller/value_conversion.h"

namespace tamarin {

std::string TimeUtil::current_time_string() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  // strftime returns 0 when the text does not fit; the 19 characters of "%F %T" fit easily in 64.
  const size_t length = std::strftime(text, sizeof text, "%F %T", &local);
  return std::string(text, length);
}

std::string TimeUtil::current_time_ticks_string() {
  return numeric_to_string(static_cast<int64_t>(std::time(nullptr)));
}

bool TimeUtil::is_expired(std::string expiry) {
  const int64_t expires_at = string_to_numeric(expiry);
  // An expiry of 0 counts as expired, as does any time at or before now.
  return expires_at == 0 || expires_at <= static_cast<int64_t>(std::time(nullptr));
}

std::string TimeUtil::expiration_time_ticks(int64_t seconds) {
  // A negative or oversized value is clamped, so -5 becomes kMaxExpirationSeconds.
  if (seconds < 0 || seconds > kMaxExpirationSeconds) seconds = kMaxExpirationSeconds;
  return numeric_to_string(static_cast<int64_t>(std::time(nullptr)) + seconds);
}

}  // namespace tamarin
