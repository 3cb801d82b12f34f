// HttpRequest and HttpResponse: the envelopes of an HTTP exchange. The
// request adds where it goes (host, port, path), how (method), the cookie
// to send and whether a long body may be compressed; the response adds what
// the exchange left behind (the HTTP status and the "Set-Cookie" value).
// The channel and the sender read the request and write the response.

#ifndef TAMARIN_FEATURE_HTTP_ENVELOPE_H_
#define TAMARIN_FEATURE_HTTP_ENVELOPE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "feature/channel_type.h"
#include "feature/envelope.h"

namespace tamarin {

// The longest answer a request takes when its route does not say.
inline constexpr size_t kDefaultMaxAnswerBytes = size_t{4} << 20;

// Whether text may go out as the value of a "Cookie" header: it holds no
// control character (U+0000 to U+001F, U+007F), which no cookie carries
// and which could end or bend the header line.
inline bool is_cookie_header_value(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

class HttpRequest : public IRequest {
 public:
  // api is the path, beginning with "/". Each value is kept as given.
  HttpRequest(std::string host, int64_t port, std::string api, HttpMethod method)
      : host_(std::move(host)), port_(port), api_(std::move(api)), method_(method) {}

  // The value of the "Cookie" header; empty sends no header.
  virtual std::string get_cookie() const = 0;
  virtual HttpMethod get_method() const { return method_; }
  // Whether a POST body longer than 64 bytes may be sent gzip-compressed.
  virtual bool allow_zip() const { return true; }
  // The longest answer body, once decoded, that this request can get: the
  // largest real answer of its route, with room to spare. The sender
  // takes a longer one for no answer (status 0), so that an answer no
  // route sends is never read.
  virtual size_t get_max_answer_bytes() const { return kDefaultMaxAnswerBytes; }

  const std::string& get_host() const { return host_; }
  int64_t get_port() const { return port_; }
  const std::string& get_api() const { return api_; }

 private:
  std::string host_;
  int64_t port_;
  std::string api_;
  HttpMethod method_;
};

class HttpResponse : public IResponse {
 public:
  // The "Set-Cookie" text of this run's 200 answer, unparsed (several
  // headers joined by ", "); empty when that answer carried none or no 200
  // answer came, since Feature::prepare empties it at the start of a run.
  // Another status, or an answer that came after the wait, never sets it.
  const std::string& get_cookie() const { return cookie_; }
  void set_cookie(const std::string& cookie) { cookie_ = cookie; }
  // The HTTP status of the last exchange: 0 when no HTTP answer arrived,
  // 408 also when none arrived in time.
  int64_t get_status_code() const { return status_code_; }
  void set_status_code(int64_t status) { status_code_ = status; }

 private:
  std::string cookie_;
  int64_t status_code_ = 0;
};

}  // namespace tamarin

#endif  // TAMARIN_FEATURE_HTTP_ENVELOPE_H_
