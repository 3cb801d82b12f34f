// HttpSender: carries out one HTTP exchange for a channel. The constructor
// turns an HttpRequest into the request on the wire; send_request runs it
// on a detached worker thread and waits for the answer on a condition
// variable, at most SenderOptions::wait (30 s). Then it writes into the
// HttpResponse: the status (0 when no HTTP answer arrived, 408 when the
// wait ran out or the exchange hit SenderOptions::exchange_timeout), and,
// for a 200 answer only, the body when it is non-empty valid UTF-8 and the
// "Set-Cookie" value when it is non-empty. A body that is longer, once
// decoded, than the request's get_max_answer_bytes() or
// SenderOptions::max_answer_bytes, whichever is less, gives status 0.
//
// The worker writes only into a state block it shares with the sender and
// never touches the response: an answer that arrives after the wait ran
// out is dropped, even when the response is gone by then. Redirects are
// not followed.
//
// The request on the wire: "http://host:port/api" ("https://" and
// SenderOptions::tls_port for TLS); a GET carries the message string after
// the path and no body; a POST carries it as the body, gzip-compressed with
// "Content-Encoding: gzip" when it is longer than 64 bytes and the request
// allows it. "Cookie" is sent when get_cookie() is not empty and holds no
// control character (is_cookie_header_value), "Accept-Encoding: gzip"
// always. The log gets the URL up to its path and lengths,
// never a query string, a body or a cookie.

#ifndef TAMARIN_TRANSPORT_HTTP_SENDER_H_
#define TAMARIN_TRANSPORT_HTTP_SENDER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "feature/http_envelope.h"
#include "transport/sender_options.h"
#include "transport/url_request.h"

namespace tamarin {

// The longest body sent uncompressed.
inline constexpr size_t kCompressThreshold = 64;

class HttpSender {
 public:
  // Reads the request (its cookie included) now; response is where the
  // answer goes.
  // REQUIRES: response outlives send_request.
  HttpSender(const HttpRequest& request, HttpResponse* response, bool use_https,
             const SenderOptions& options = {});
  HttpSender(const HttpSender&) = delete;
  HttpSender& operator=(const HttpSender&) = delete;
  ~HttpSender();

  // Runs the exchange; returns when the answer is written or the wait has
  // ended. Any thread may call it (the send runs on the worker); call it
  // once.
  void send_request();

  // "host:port", the port in decimal.
  static std::string host_url_for_url(std::string_view host, int64_t port);

  // The request as it goes on the wire.
  const UrlRequest& url_request() const;

 private:
  struct Exchange;

  // The worker's body.
  static void send_request_private(const std::shared_ptr<Exchange>& exchange);

  HttpResponse* response_;
  std::shared_ptr<Exchange> exchange_;
  SenderOptions options_;
};

}  // namespace tamarin

#endif  // TAMARIN_TRANSPORT_HTTP_SENDER_H_
