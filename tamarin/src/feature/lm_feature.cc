/*
 * Turns a service answer into a feature status. validate stops a feature that needs a cookie
 * before anything is sent when none is stored; process first stores a usable "Set-Cookie" value,
 * then hands a non-zero result code to process_error_code, which may call the host's event handler
 * on this thread and sets the status. The cookie is never cached here: each check reads it afresh
 * through the request.
 */
#include "feature/lm_feature.h"

#include <string>

#include "feature/feature_runner.h"
#include "feature/http_envelope.h"
#include "feature/lm_http_envelope.h"
#include "message/message_base.h"

namespace tamarin {

LMFeature::LMFeature() : Feature(FeatureRunner::generate_feature_id()) {}

std::string LMFeature::stored_cookie() const {
  // Goes through the request's get_cookie, so for a service request a stored text that fails
  // is_service_cookie counts as no cookie.
  const auto* request = dynamic_cast<const HttpRequest*>(get_request());
  return request == nullptr ? std::string() : request->get_cookie();
}

void LMFeature::validate() {
  if (!require_token()) return;
  if (stored_cookie().empty()) process_error_code(kServiceCodeNoSession);
}

void LMFeature::process() {
  auto* response = dynamic_cast<HttpResponse*>(get_response());
  if (response == nullptr || !response->is_valid()) {
    set_status(FeatureStatus::kFailed);
    return;
  }
  // A "Set-Cookie" text that cannot serve as the session cookie is not
  // stored: the cookie stored before stays.
  if (is_service_cookie(response->get_cookie())) {
    // Stored before the code is looked at, so even a 1001 or 1002 answer leaves its cookie for the
    // next run.
    FeatureRunner::instance().setting()->setString(kServiceCookieKey, response->get_cookie());
  }
  const auto* message = dynamic_cast<const LMResponseMessage*>(response->get_data());
  const int64_t code = message == nullptr ? 0 : message->error_code;
  if (code != 0) process_error_code(code);
}

void LMFeature::process_error_code(int64_t code) {
  IEventHandler* handler = FeatureRunner::instance().event_handler();
  switch (code) {
    case kServiceCodeNoSession: {
      const bool had_cookie = !stored_cookie().empty();
      const bool done =
          handler != nullptr && handler->execute_feature(had_cookie ? RequiredFeatureType::kRenew
                                                                    : RequiredFeatureType::kActivate);
      // The cookie is read again after the handler, so a handler that reports success without
      // storing a usable cookie still ends the feature as failed.
      set_status(done && !stored_cookie().empty() ? FeatureStatus::kRetryNow
                                                  : FeatureStatus::kFailed);
      return;
    }
    case kServiceCodeRetryNow:
      set_status(FeatureStatus::kRetryNow);
      return;
    case kServiceCodeUploadCalllog:
      set_status(handler != nullptr && handler->execute_feature(RequiredFeatureType::kUploadCalllog)
                     ? FeatureStatus::kRetryLater
                     : FeatureStatus::kFailed);
      return;
    case kServiceCodeRetryLater:
      set_status(FeatureStatus::kRetryLater);
      return;
    default:  // 1000 and every code outside the table
      set_status(FeatureStatus::kFailed);
      return;
  }
}

}  // namespace tamarin
