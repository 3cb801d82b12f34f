#include "feature/lm_http_envelope.h"

#include "feature/feature_runner.h"

namespace tamarin {

MarshallerType LMHttpRequest::get_marshaller_type() const {
  return get_method() == HttpMethod::kGet ? MarshallerType::kUrl : MarshallerType::kJson;
}

std::string LMHttpRequest::get_cookie() const {
  return FeatureRunner::instance().setting()->getString(kServiceCookieKey);
}

}  // namespace tamarin
