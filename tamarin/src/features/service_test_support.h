// Test doubles of the service side of the client: a service feature of the
// lookup route ("/yellowpage/info", JSON by POST) and an event handler that
// activates as the host layer does, with ActivateFeature ("new" for
// kActivate, "renew" for kRenew) on the address it is given; and shown(),
// which keeps a long cookie out of a test's failure message.

#ifndef TAMARIN_FEATURES_SERVICE_TEST_SUPPORT_H_
#define TAMARIN_FEATURES_SERVICE_TEST_SUPPORT_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "feature/feature_runner.h"
#include "feature/host_interfaces.h"
#include "feature/lm_feature.h"
#include "feature/lm_http_envelope.h"
#include "feature/service_address.h"
#include "features/activate_feature.h"
#include "message/route_messages.h"

namespace tamarin::test_support {

inline constexpr char kLookupApi[] = "/yellowpage/info";

// text, or for a text longer than 64 bytes its start and its length.
inline std::string shown(const std::string& text) {
  if (text.size() <= 64) return text;
  return text.substr(0, 16) + "... (" + std::to_string(text.size()) + " bytes)";
}

class LookupRequest : public LMHttpRequest {
 public:
  explicit LookupRequest(const ServiceAddress& address = {},
                         HttpMethod method = HttpMethod::kPost)
      : LMHttpRequest(address.host, address.port, kLookupApi, method) {
    data_ = &message_;
  }
  YellowpageInfoRequestMessage& message() { return message_; }

 private:
  YellowpageInfoRequestMessage message_;
};

class LookupResponse : public LMHttpResponse {
 public:
  LookupResponse() { data_ = &message_; }
  YellowpageInfoResponseMessage& message() { return message_; }

 private:
  YellowpageInfoResponseMessage message_;
};

class LookupFeature : public LMFeature {
 public:
  explicit LookupFeature(const ServiceAddress& address = {}) {
    request_ = std::make_unique<LookupRequest>(address);
    response_ = std::make_unique<LookupResponse>();
  }
  YellowpageInfoRequestMessage& request_message() {
    return static_cast<LookupRequest*>(request_.get())->message();
  }
  YellowpageInfoResponseMessage& response_message() {
    return static_cast<LookupResponse*>(response_.get())->message();
  }
};

// Records every type it is asked; activates for kActivate and kRenew and
// answers whether the activation succeeded; answers upload_done for
// kUploadCalllog and true for kTelecomAdded. Used by one thread at a time.
class ActivatingHandler : public IEventHandler {
 public:
  explicit ActivatingHandler(ServiceAddress address = {}) : address_(std::move(address)) {}

  bool execute_feature(RequiredFeatureType type) override {
    asked.push_back(type);
    if (type == RequiredFeatureType::kUploadCalllog) return upload_done;
    if (type != RequiredFeatureType::kActivate && type != RequiredFeatureType::kRenew) return true;
    ActivateFeature feature(address_);
    feature.request_message().activate_type =
        type == RequiredFeatureType::kActivate ? "new" : "renew";
    feature.request_message().app_name = "halvex.linkbook.ios.public.zintra";
    feature.request_message().app_version = "4580";
    return FeatureRunner::instance().execute_feature(&feature) == FeatureStatus::kSucceeded;
  }

  std::vector<RequiredFeatureType> asked;
  bool upload_done = true;

 private:
  ServiceAddress address_;
};

}  // namespace tamarin::test_support

#endif  // TAMARIN_FEATURES_SERVICE_TEST_SUPPORT_H_
