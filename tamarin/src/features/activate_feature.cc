/*
 * Builds the activation feature: each envelope points its data_ at a message it owns, and the
 * feature creates both envelopes itself, which is what lets its accessors cast them back to the
 * concrete types.
 */
#include "features/activate_feature.h"

#include <memory>

namespace tamarin {

ActivateRequest::ActivateRequest(const ServiceAddress& address)
    : LMHttpRequest(address.host, address.port, kActivateApi, HttpMethod::kPost) {
  data_ = &message_;
}

ActivateResponse::ActivateResponse() { data_ = &message_; }

ActivateFeature::ActivateFeature(const ServiceAddress& address) {
  request_ = std::make_unique<ActivateRequest>(address);
  response_ = std::make_unique<ActivateResponse>();
}

ActivateRequestMessage& ActivateFeature::request_message() {
  return static_cast<ActivateRequest*>(request_.get())->message();
}

const ActivateResponseMessage& ActivateFeature::response_message() const {
  return static_cast<const ActivateResponse*>(response_.get())->message();
}

}  // namespace tamarin
