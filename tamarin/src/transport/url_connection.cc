/*
 * Performs one blocking HTTP exchange through libcurl's easy interface. perform_url_request builds
 * the header list and sets the transfer options. It then hands both callbacks one Collector, which
 * gathers the body and the joined Set-Cookie values and caps each at the request's byte limit. A
 * failed transfer or an overrun limit yields no body and a short error. A complete transfer yields
 * the status, the cookie text and the body.
 */
#include "transport/url_connection.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>

namespace tamarin {
namespace {

// Lets unique_ptr release a curl handle or a header list through curl's own free function.
struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What the callbacks collect while the answer arrives.
struct Collector {
  size_t max_bytes;
  std::string body;
  std::string set_cookie;
  // Set only when a callback stops the transfer over the byte limit, so that the resulting write
  // error is reported as "answer too long".
  bool too_long = false;
};

// Folds only ASCII letters, so "set-cookie" matches "Set-Cookie" while every other byte must match
// exactly.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* collector = static_cast<Collector*>(user);
  const size_t n = size * count;
  // The limit is tested by subtraction, so the sum can never overflow; body never grows past
  // max_bytes, so the difference cannot wrap. For example, with max 10, a body of 8 and a chunk of
  // 3, 3 > 2 refuses the chunk.
  if (n > collector->max_bytes - collector->body.size()) {
    collector->too_long = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  collector->body.append(data, n);
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* collector = static_cast<Collector*>(user);
  const size_t n = size * count;
  const std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    collector->set_cookie.clear();  // a new answer begins (after 1xx)
    return n;
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos ||
      !equals_ignoring_case(trim(line.substr(0, colon)), "Set-Cookie")) {
    return n;
  }
  const std::string_view value = trim(line.substr(colon + 1));
  if (value.empty()) return n;
  // The 2 counts the ", " separator, even for the first value, which gets none.
  if (collector->set_cookie.size() + value.size() + 2 > collector->max_bytes) {
    collector->too_long = true;
    return 0;
  }
  if (!collector->set_cookie.empty()) collector->set_cookie += ", ";
  collector->set_cookie += value;
  return n;
}

}  // namespace

void url_connection_global_init() {
  // A function-local static runs curl_global_init exactly once, even when threads race on the
  // first call.
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)initialised;
}

std::optional<std::string> perform_url_request(const UrlRequest& request, UrlAnswer& answer,
                                               std::string& error) {
  url_connection_global_init();
  // The outputs are reset first, so a failure never leaves values from an earlier call.
  answer = UrlAnswer();
  error.clear();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    error = "cannot create a connection";
    return std::nullopt;
  }
  CURL* c = curl.get();
  Collector collector{request.max_answer_bytes, {}, {}, false};

  std::unique_ptr<curl_slist, CurlDeleter> headers;
  const auto add_header = [&headers](const std::string& line) {
    // When the list is non-empty, curl_slist_append returns the same head, so the old pointer is
    // released rather than freed before grown takes ownership.
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) return false;  // the list is left as it was
    (void)headers.release();
    headers.reset(grown);
    return true;
  };
  std::string accept_encoding;
  bool headers_made = true;
  for (const auto& [name, value] : request.headers) {
    if (equals_ignoring_case(name, "Accept-Encoding")) {
      accept_encoding = value;  // curl sends it and decodes the answer
      continue;
    }
    // After one append fails, && skips the remaining appends.
    headers_made = headers_made && add_header(name + ": " + value);
  }
  headers_made = headers_made && add_header("Expect:");  // no 100-continue round
  if (!headers_made) {
    error = "cannot make the header list";
    return std::nullopt;
  }

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  // Only http and https URLs are fetched; curl refuses any other scheme.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps curl from using signals for timeouts, which matters when several threads send at once.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file.c_str());
  // The limit covers the whole exchange; in curl a value of 0 means no timeout at all.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (!accept_encoding.empty()) {
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, accept_encoding.c_str());
  }
  if (request.post) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    // curl reads the body in place without copying it; request stays alive until curl_easy_perform
    // returns.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &collector);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &collector);

  const CURLcode result = curl_easy_perform(c);
  if (result != CURLE_OK) {
    // curl's fixed text of the code: its detailed message may quote the URL.
    error = collector.too_long ? "answer too long" : curl_easy_strerror(result);
    // Only curl's time-out code sets timed_out; every other failure leaves it false.
    answer.timed_out = result == CURLE_OPERATION_TIMEDOUT;
    return std::nullopt;
  }
  long status = 0;
  // The status of the final answer, after any 1xx answers.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  answer.status = status;
  answer.set_cookie = std::move(collector.set_cookie);
  return std::move(collector.body);
}

}  // namespace tamarin
