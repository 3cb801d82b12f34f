// TimeUtil: the time texts of the telecom number query and the expiry of
// the platform's access token, all read from the system clock (Unix
// seconds) when called.

#ifndef TAMARIN_UTIL_TIME_UTIL_H_
#define TAMARIN_UTIL_TIME_UTIL_H_

#include <cstdint>
#include <string>

namespace tamarin {

class TimeUtil {
 public:
  // The longest lifetime a token is given: 365 days.
  static constexpr int64_t kMaxExpirationSeconds = 31536000;

  TimeUtil() = delete;

  // The local date and time, "%F %T" ("2014-03-09 17:05:00").
  static std::string current_time_string();
  // The current Unix time in decimal.
  static std::string current_time_ticks_string();
  // True when the leading decimal number of expiry (as scanf "%ld" reads
  // it) is 0 or absent, or is not later than now.
  static bool is_expired(std::string expiry);
  // Now plus seconds, in decimal; seconds below 0 or above
  // kMaxExpirationSeconds count as kMaxExpirationSeconds.
  static std::string expiration_time_ticks(int64_t seconds);
};

}  // namespace tamarin

#endif  // TAMARIN_UTIL_TIME_UTIL_H_
