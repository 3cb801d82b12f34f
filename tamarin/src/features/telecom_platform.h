// TelecomPlatform: where the telecom operator's open platform is reached
// and the application credentials the client presents there. The token
// grant goes over TLS to oauth_host (port 443), the number query over
// plain HTTP to api_host:api_port. The credentials have no built-in value:
// a build that sets none never asks the platform.
//
// The grant's form body carries the id and the secret as they stand, so
// only credentials of the platform's formats are ever sent: an id of 18
// decimal digits and a secret of 32 lower-case hexadecimal digits, both of
// which encode to themselves.

#ifndef TAMARIN_FEATURES_TELECOM_PLATFORM_H_
#define TAMARIN_FEATURES_TELECOM_PLATFORM_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tamarin {

// Names that never resolve: a build that sets no host sends nothing.
inline constexpr char kDefaultTelecomOAuthHost[] = "oauth.telecom.invalid";
inline constexpr char kDefaultTelecomApiHost[] = "api.telecom.invalid";
inline constexpr int64_t kTelecomOAuthPort = 443;
inline constexpr int64_t kDefaultTelecomApiPort = 80;

inline constexpr size_t kTelecomAppIdLength = 18;
inline constexpr size_t kTelecomAppSecretLength = 32;

struct TelecomPlatform {
  std::string oauth_host = kDefaultTelecomOAuthHost;
  std::string api_host = kDefaultTelecomApiHost;
  int64_t api_port = kDefaultTelecomApiPort;
  std::string app_id;      // 18 decimal digits
  std::string app_secret;  // 32 lower-case hexadecimal digits
};

// Whether text is not empty and holds only the digits 0 to 9.
inline bool is_decimal_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

inline bool is_valid_telecom_app_id(std::string_view id) {
  return id.size() == kTelecomAppIdLength && is_decimal_digits(id);
}

inline bool is_valid_telecom_app_secret(std::string_view secret) {
  if (secret.size() != kTelecomAppSecretLength) return false;
  for (char c : secret) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace tamarin

#endif  // TAMARIN_FEATURES_TELECOM_PLATFORM_H_
