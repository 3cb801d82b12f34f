// UrlRequest and UrlAnswer: one HTTP request as the sender hands it to the
// synchronous send (network_utility.h), and what came back.

#ifndef TAMARIN_TRANSPORT_URL_REQUEST_H_
#define TAMARIN_TRANSPORT_URL_REQUEST_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tamarin {

struct UrlRequest {
  std::string url;  // "http://" or "https://" URL; nothing else is fetched
  bool post = false;  // POST with body; otherwise GET without a body
  // Extra header lines, name and value, sent as given. An "Accept-Encoding"
  // entry also makes the answer body arrive decoded.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds timeout{30000};  // for the whole exchange
  std::string ca_file;  // trusted certificates; empty: the system's store
  size_t max_answer_bytes = size_t{4} << 20;  // of the decoded body
};

struct UrlAnswer {
  // The HTTP status of a complete answer; 0 when none arrived (no network,
  // unknown host, TLS failure, time-out, an answer cut off or too long).
  int64_t status = 0;
  // No complete answer arrived within the request's timeout.
  bool timed_out = false;
  // The values of the answer's "Set-Cookie" headers, in order, joined by
  // ", " (as the platform reports a repeated header); empty when none.
  std::string set_cookie;
};

}  // namespace tamarin

#endif  // TAMARIN_TRANSPORT_URL_REQUEST_H_
