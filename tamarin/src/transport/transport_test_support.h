// Envelopes for transport tests: the message string is set directly and
// the cookie, compression permission and answer limit are plain fields.

#ifndef TAMARIN_TRANSPORT_TRANSPORT_TEST_SUPPORT_H_
#define TAMARIN_TRANSPORT_TRANSPORT_TEST_SUPPORT_H_

#include <string>

#include "feature/http_envelope.h"

namespace tamarin::test_support {

class TextRequest : public HttpRequest {
 public:
  TextRequest(int64_t port, std::string api, HttpMethod method, std::string text,
              std::string host = "127.0.0.1")
      : HttpRequest(std::move(host), port, std::move(api), method) {
    get_message_string() = std::move(text);
  }
  MarshallerType get_marshaller_type() const override { return MarshallerType::kJson; }
  std::string get_cookie() const override { return cookie; }
  bool allow_zip() const override { return zip; }
  size_t get_max_answer_bytes() const override { return max_answer_bytes; }

  std::string cookie;
  bool zip = true;
  size_t max_answer_bytes = kDefaultMaxAnswerBytes;
};

class TextResponse : public HttpResponse {
 public:
  MarshallerType get_marshaller_type() const override { return MarshallerType::kJson; }
};

}  // namespace tamarin::test_support

#endif  // TAMARIN_TRANSPORT_TRANSPORT_TEST_SUPPORT_H_
