// LMHttpRequest and LMHttpResponse: the envelopes of every feature of the
// maker's service. The method decides the encoding of the request (a query
// string for GET, JSON otherwise); the cookie is the session cookie the
// runner's settings store keeps under kServiceCookieKey, read afresh on
// every call. Answers are JSON.
//
// A session cookie is a "Set-Cookie" text that the service can be sent
// back (is_service_cookie): at most kMaxServiceCookieBytes, UTF-8 text (the
// store keeps text), without control characters. A longer one would make
// every later request's header larger than servers take (many refuse a
// header over 8 KiB), and one with control characters cannot go into a
// header or into the dialer's XML settings file.

#ifndef TAMARIN_FEATURE_LM_HTTP_ENVELOPE_H_
#define TAMARIN_FEATURE_LM_HTTP_ENVELOPE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "feature/http_envelope.h"

namespace tamarin {

// The settings key of the service's session cookie.
inline constexpr char kServiceCookieKey[] = "preesoh_ia_gvafuv";

// The longest session cookie, its attributes included: what RFC 6265 asks
// every client to hold for one cookie.
inline constexpr size_t kMaxServiceCookieBytes = 4096;

// Whether text can serve as the session cookie (above); false when empty.
bool is_service_cookie(std::string_view text);

class LMHttpRequest : public HttpRequest {
 public:
  using HttpRequest::HttpRequest;

  // kUrl for GET, kJson for every other method.
  MarshallerType get_marshaller_type() const override;
  // The stored session cookie; empty when none is stored or the stored
  // text is no session cookie (is_service_cookie), as one an earlier
  // version kept may be. REQUIRES: the runner is initialised.
  std::string get_cookie() const override;
};

class LMHttpResponse : public HttpResponse {
 public:
  MarshallerType get_marshaller_type() const override { return MarshallerType::kJson; }
};

}  // namespace tamarin

#endif  // TAMARIN_FEATURE_LM_HTTP_ENVELOPE_H_
