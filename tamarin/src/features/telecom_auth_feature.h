// TeleComAuthFeature: obtains the access token of the telecom operator's
// open platform (OAuth client credentials, POST over TLS to
// "/emp/oauth2/v2/access_token") and keeps it, with its expiry, in the
// runner's settings store. While a stored token has not expired the run
// answers from the store and sends nothing.
//
//   TeleComAuthFeature auth(platform);
//   if (FeatureRunner::instance().execute_feature(&auth) == FeatureStatus::kSucceeded)
//     ... auth.response_message().access_token ...
//
// It runs only on Wi-Fi (the runner cancels it elsewhere). Without
// credentials of the platform's formats (telecom_platform.h) no grant is
// asked and the run fails. The token, the secret and the answer text are
// never logged.

#ifndef TAMARIN_FEATURES_TELECOM_AUTH_FEATURE_H_
#define TAMARIN_FEATURES_TELECOM_AUTH_FEATURE_H_

#include <string>

#include "feature/feature.h"
#include "feature/http_envelope.h"
#include "features/telecom_platform.h"
#include "message/route_messages.h"

namespace tamarin {

inline constexpr char kTelecomAuthApi[] = "/emp/oauth2/v2/access_token";
// The answer holds a token, its lifetime and a result code and message.
inline constexpr size_t kTelecomAuthMaxAnswerBytes = size_t{64} << 10;
// The settings keys of the stored token and of its expiry (decimal Unix
// seconds); both empty when no token is stored.
inline constexpr char kTelecomTokenKey[] = "tamarin_telecom_token";
inline constexpr char kTelecomTokenExpireTimeKey[] = "tamarin_telecom_token_expire_time";

class TeleComAuthRequest : public HttpRequest {
 public:
  explicit TeleComAuthRequest(const TelecomPlatform& platform = {});

  MarshallerType get_marshaller_type() const override { return MarshallerType::kUrl; }
  // Writes the form body "app_secret=...&grant_type=client_credentials&
  // app_id=..." from the message, without percent-encoding; no marshaller
  // is used. Always true.
  bool marshal_by() override;
  // No cookie.
  std::string get_cookie() const override { return std::string(); }
  // The body is never compressed.
  bool allow_zip() const override { return false; }
  size_t get_max_answer_bytes() const override { return kTelecomAuthMaxAnswerBytes; }

  TeleComAuthRequestMessage& message() { return message_; }

 private:
  TeleComAuthRequestMessage message_;
};

class TeleComAuthResponse : public HttpResponse {
 public:
  TeleComAuthResponse();
  MarshallerType get_marshaller_type() const override { return MarshallerType::kJson; }
  TeleComAuthResponseMessage& message() { return message_; }

 private:
  TeleComAuthResponseMessage message_;
};

class TeleComAuthFeature : public Feature {
 public:
  // REQUIRES: the feature runner is initialised.
  explicit TeleComAuthFeature(const TelecomPlatform& platform = {});

  bool should_skip_if_no_wifi() const override { return true; }
  ChannelType get_channel_type() const override { return ChannelType::kHttps; }

  // Empties both token settings of the runner's settings store.
  // REQUIRES: the feature runner is initialised.
  static void cleanSetting();

  TeleComAuthRequestMessage& request_message();
  // After a successful run, access_token is the token (stored or new).
  TeleComAuthResponseMessage& response_message();

 protected:
  // A stored, unexpired, non-empty token ends the run as succeeded;
  // otherwise both settings are emptied and the run goes on to the
  // platform, unless the credentials are not of the platform's formats
  // (then it fails).
  void validate() override;
  // A valid answer with res_code "0" stores the token and its expiry; any
  // other answer fails the run.
  void process() override;
};

}  // namespace tamarin

#endif  // TAMARIN_FEATURES_TELECOM_AUTH_FEATURE_H_
