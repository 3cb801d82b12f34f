/*
 * Fetches the telecom platform's access token and keeps it in the runner's settings store. The
 * request writes its form body by hand in marshal_by. validate runs before anything is sent: a
 * stored, unexpired, non-empty token ends the run; otherwise it empties both token keys and
 * refuses credentials of other formats. process reads the grant answer and writes the token and
 * its expiry back to the store, where the next validate finds them.
 */
#include "features/telecom_auth_feature.h"

#include <memory>

#include "feature/feature_runner.h"
#include "util/time_util.h"

namespace tamarin {

TeleComAuthRequest::TeleComAuthRequest(const TelecomPlatform& platform)
    : HttpRequest(platform.oauth_host, kTelecomOAuthPort, kTelecomAuthApi, HttpMethod::kPost) {
  data_ = &message_;
  message_.app_id = platform.app_id;
  message_.app_secret = platform.app_secret;
  // grant_type is set on the message, but marshal_by writes the literal "client_credentials" and
  // never reads this field.
  message_.grant_type = "client_credentials";
}

// Fields go out in the order secret, grant type, id. The test compares the whole body byte for
// byte, so changing this order breaks it.
bool TeleComAuthRequest::marshal_by() {
  // The credentials were checked to be of characters that encode to
  // themselves (TeleComAuthFeature::validate).
  message_string_ = "app_secret=" + message_.app_secret +
                    "&grant_type=client_credentials&app_id=" + message_.app_id;
  return true;
}

TeleComAuthResponse::TeleComAuthResponse() { data_ = &message_; }

TeleComAuthFeature::TeleComAuthFeature(const TelecomPlatform& platform)
    : Feature(FeatureRunner::generate_feature_id()) {
  request_ = std::make_unique<TeleComAuthRequest>(platform);
  response_ = std::make_unique<TeleComAuthResponse>();
}

// Empty strings are the "no token" state: validate treats an empty expiry, or an empty token, as
// nothing stored.
void TeleComAuthFeature::cleanSetting() {
  ISetting* setting = FeatureRunner::instance().setting();
  setting->setString(kTelecomTokenKey, std::string());
  setting->setString(kTelecomTokenExpireTimeKey, std::string());
}

TeleComAuthRequestMessage& TeleComAuthFeature::request_message() {
  return static_cast<TeleComAuthRequest*>(request_.get())->message();
}

TeleComAuthResponseMessage& TeleComAuthFeature::response_message() {
  return static_cast<TeleComAuthResponse*>(response_.get())->message();
}

void TeleComAuthFeature::validate() {
  ISetting* setting = FeatureRunner::instance().setting();
  const std::string expiry = setting->getString(kTelecomTokenExpireTimeKey);
  // A non-empty expiry must also not have been reached. The test shows "0", "soon" and the current
  // second all leading to a new grant.
  if (!expiry.empty() && !TimeUtil::is_expired(expiry)) {
    const std::string token = setting->getString(kTelecomTokenKey);
    // A valid expiry alone is not enough: with an empty token the run falls through, clears both
    // keys and asks for a new grant.
    if (!token.empty()) {
      response_message().access_token = token;
      set_status(FeatureStatus::kSucceeded);
      return;
    }
  }
  // Clearing comes before the format check, so a run refused for its credentials still leaves no
  // token stored.
  cleanSetting();
  // The form body carries the credentials as they stand: only those of the
  // platform's formats, which cannot change the form, are sent.
  const TeleComAuthRequestMessage& message = request_message();
  if (!is_valid_telecom_app_id(message.app_id) || !is_valid_telecom_app_secret(message.app_secret)) {
    set_status(FeatureStatus::kFailed);
  }
}

void TeleComAuthFeature::process() {
  // Nothing is written on failure, so the keys stay as validate left them: empty.
  if (!get_response()->is_valid()) {
    set_status(FeatureStatus::kFailed);
    return;
  }
  const TeleComAuthResponseMessage& message = response_message();
  // res_code is compared as the string "0". A JSON number 0, a missing code or any other text
  // fails the run.
  if (message.res_code != "0") {
    set_status(FeatureStatus::kFailed);
    return;
  }
  ISetting* setting = FeatureRunner::instance().setting();
  // The token is stored even when empty; the next validate then finds it empty and grants again.
  // The expiry comes from expires_in through TimeUtil. The test shows 0 kept as the current
  // second, and both -1 and 31536001 put at kMaxExpirationSeconds.
  setting->setString(kTelecomTokenKey, message.access_token);
  setting->setString(kTelecomTokenExpireTimeKey, TimeUtil::expiration_time_ticks(message.expires_in));
}

}  // namespace tamarin
