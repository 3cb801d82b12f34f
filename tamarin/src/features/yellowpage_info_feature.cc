#include "features/yellowpage_info_feature.h"

#include <memory>

namespace tamarin {

YellowpageInfoRequest::YellowpageInfoRequest(const ServiceAddress& address)
    : LMHttpRequest(address.host, address.port, kYellowpageInfoApi, HttpMethod::kGet) {
  data_ = &message_;
}

HttpMethod YellowpageInfoRequest::get_method() const {
  return message_.phone.size() > 1 ? HttpMethod::kPost : HttpMethod::kGet;
}

YellowpageInfoResponse::YellowpageInfoResponse() { data_ = &message_; }

YellowpageInfoFeature::YellowpageInfoFeature(const ServiceAddress& address,
                                             const TelecomPlatform& telecom)
    : telecom_(telecom) {
  request_ = std::make_unique<YellowpageInfoRequest>(address);
  response_ = std::make_unique<YellowpageInfoResponse>();
}

YellowpageInfoRequestMessage& YellowpageInfoFeature::request_message() {
  return static_cast<YellowpageInfoRequest*>(request_.get())->message();
}

YellowpageInfoResponseMessage& YellowpageInfoFeature::response_message() {
  return static_cast<YellowpageInfoResponse*>(response_.get())->message();
}

const YellowpageInfoResponseMessage& YellowpageInfoFeature::response_message() const {
  return static_cast<const YellowpageInfoResponse*>(response_.get())->message();
}

void YellowpageInfoFeature::process() { LMFeature::process(); }

}  // namespace tamarin
