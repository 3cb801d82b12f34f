// ActivateFeature: activates the installation with the maker's service
// (POST "/auth/activate", the JSON form of ActivateRequestMessage). It is a
// service feature that needs no stored cookie: a first activation goes out
// without one, a renewal carries the refused one. The answer's
// "Set-Cookie" value becomes the stored cookie when it can serve as one,
// and its error_code is handled, as LMFeature handles every service
// answer.
//
//   ActivateFeature feature(address);
//   feature.request_message().activate_type = "new";
//   FeatureRunner::instance().execute_feature(&feature);
//
// The host layer makes one when its event handler is asked to activate
// (kActivate) or renew (kRenew), and fills the request message first.

#ifndef TAMARIN_FEATURES_ACTIVATE_FEATURE_H_
#define TAMARIN_FEATURES_ACTIVATE_FEATURE_H_

#include "feature/lm_feature.h"
#include "feature/lm_http_envelope.h"
#include "feature/service_address.h"
#include "message/route_messages.h"

namespace tamarin {

inline constexpr char kActivateApi[] = "/auth/activate";
// The answer holds a result code; the rest leaves room for what else the
// service may put in it.
inline constexpr size_t kActivateMaxAnswerBytes = size_t{64} << 10;

class ActivateRequest : public LMHttpRequest {
 public:
  explicit ActivateRequest(const ServiceAddress& address = {});
  size_t get_max_answer_bytes() const override { return kActivateMaxAnswerBytes; }
  ActivateRequestMessage& message() { return message_; }

 private:
  ActivateRequestMessage message_;
};

class ActivateResponse : public LMHttpResponse {
 public:
  ActivateResponse();
  const ActivateResponseMessage& message() const { return message_; }

 private:
  ActivateResponseMessage message_;
};

class ActivateFeature : public LMFeature {
 public:
  // REQUIRES: the feature runner is initialised.
  explicit ActivateFeature(const ServiceAddress& address = {});

  bool require_token() const override { return false; }

  // The message the request sends; fill it before a run.
  ActivateRequestMessage& request_message();
  // The service's answer of the last run that read one.
  const ActivateResponseMessage& response_message() const;
};

}  // namespace tamarin

#endif  // TAMARIN_FEATURES_ACTIVATE_FEATURE_H_
