// LMHttpRequest and LMHttpResponse: the envelopes of every feature of the
// maker's service. The method decides the encoding of the request (a query
// string for GET, JSON otherwise); the cookie is the session cookie the
// runner's settings store keeps under kServiceCookieKey, read afresh on
// every call. Answers are JSON.

#ifndef TAMARIN_FEATURE_LM_HTTP_ENVELOPE_H_
#define TAMARIN_FEATURE_LM_HTTP_ENVELOPE_H_

#include <string>

#include "feature/http_envelope.h"

namespace tamarin {

// The settings key of the service's session cookie.
inline constexpr char kServiceCookieKey[] = "preesoh_ia_gvafuv";

class LMHttpRequest : public HttpRequest {
 public:
  using HttpRequest::HttpRequest;

  // kUrl for GET, kJson for every other method.
  MarshallerType get_marshaller_type() const override;
  // REQUIRES: the runner is initialised.
  std::string get_cookie() const override;
};

class LMHttpResponse : public HttpResponse {
 public:
  MarshallerType get_marshaller_type() const override { return MarshallerType::kJson; }
};

}  // namespace tamarin

#endif  // TAMARIN_FEATURE_LM_HTTP_ENVELOPE_H_
