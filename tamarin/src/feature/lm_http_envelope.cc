/*
 * Checks whether text can serve as the session cookie and gives service requests their encoding
 * and their cookie, which is read from the settings store on every call.
 */
#include "feature/lm_http_envelope.h"

#include "feature/feature_runner.h"
#include "platform/platform_string.h"

namespace tamarin {

bool is_service_cookie(std::string_view text) {
  // Length is checked first, so longer text is refused before it is scanned.
  return !text.empty() && text.size() <= kMaxServiceCookieBytes && platform::isValidUtf8(text) &&
         is_cookie_header_value(text);
}

MarshallerType LMHttpRequest::get_marshaller_type() const {
  return get_method() == HttpMethod::kGet ? MarshallerType::kUrl : MarshallerType::kJson;
}

std::string LMHttpRequest::get_cookie() const {
  std::string cookie = FeatureRunner::instance().setting()->getString(kServiceCookieKey);
  return is_service_cookie(cookie) ? cookie : std::string();
}

}  // namespace tamarin
