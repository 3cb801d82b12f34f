/*
 * Builds one HTTP exchange from an HttpRequest and runs it on a detached worker. The constructor
 * fills the UrlRequest inside a shared Exchange. send_request gives the worker its own shared_ptr
 * and then waits on the condition variable for returned, up to options_.wait. The worker performs
 * the synchronous request, derives a status and stores status, text and cookie in the Exchange
 * under its mutex. Only send_request copies those values into the response, so the Exchange
 * outlives a sender or response that is gone before the answer arrives.
 */
#include "transport/http_sender.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/log.h"
#include "platform/platform_string.h"
#include "platform/threads.h"
#include "transport/gzip.h"
#include "transport/network_utility.h"
#include "transport/url_connection.h"

namespace tamarin {

// What the sender and its worker share. request is written before the
// worker starts and only read afterwards; the rest is guarded by mutex.
struct HttpSender::Exchange {
  UrlRequest request;

  std::mutex mutex;
  std::condition_variable answered;
  bool returned = false;   // the worker has put its answer here
  bool abandoned = false;  // the sender stopped waiting
  int64_t status = 0;
  std::string text;    // the body of a 200 answer, when valid UTF-8
  std::string cookie;  // the "Set-Cookie" value of a 200 answer
};

HttpSender::HttpSender(const HttpRequest& request, HttpResponse* response, bool use_https,
                       const SenderOptions& options)
    : response_(response), exchange_(std::make_shared<Exchange>()), options_(options) {
  url_connection_global_init();
  UrlRequest& wire = exchange_->request;
  // Under TLS the request's own port is ignored and options.tls_port is used instead; with the
  // tests' default options, a request naming 80 goes to 443.
  const int64_t port = use_https ? options.tls_port : request.get_port();
  const std::string authority = host_url_for_url(request.get_host(), port);
  std::string url = (use_https ? "https://" : "http://") + authority + request.get_api();
  std::string body = request.get_message_string();
  const std::string cookie = request.get_cookie();
  const bool post = request.get_method() == HttpMethod::kPost;
  // The path is the api up to its first '?'. find returns npos when there is none, and min clamps
  // that to the whole size, so "/p?q" gives "/p" and "/p" stays "/p".
  const std::string_view path(request.get_api().data(),
                              std::min(request.get_api().find('?'), request.get_api().size()));
  // Any method other than kPost is treated as GET: the message string goes onto the URL and no
  // body is sent.
  if (!post) {
    url += body;  // the query string, beginning with "?"
    body.clear();
  }
  wire.url = std::move(url);
  wire.timeout = options.exchange_timeout;
  wire.ca_file = options.ca_file;
  // The smaller limit wins: options at 64 KiB and a request at 1 KiB give 1 KiB.
  wire.max_answer_bytes = std::min(options.max_answer_bytes, request.get_max_answer_bytes());
  if (!cookie.empty()) {
    // A cookie holding a control character is dropped whole, and the log records only that fact. A
    // CR LF therefore cannot start a new header line.
    if (is_cookie_header_value(cookie)) {
      wire.headers.emplace_back("Cookie", cookie);
    } else {
      platform::logLine("cookie not sent: it holds a control character");
    }
  }
  char line[160];
  // path is not NUL-terminated, so the %.*s precision, at most 80, bounds the read. snprintf
  // truncates anything past 159 characters.
  std::snprintf(line, sizeof line, "%s %s%s%.*s, body %zu bytes", post ? "POST" : "GET",
                use_https ? "https://" : "http://", authority.c_str(),
                static_cast<int>(std::min<size_t>(path.size(), 80)), path.data(), body.size());
  platform::logLine(line);
  if (post) {
    wire.post = true;
    // Compresses only bodies strictly longer than kCompressThreshold, so 65 bytes and up, and only
    // when the request allows it. If gzipDeflate fails, the original body is sent with no
    // Content-Encoding.
    if (body.size() > kCompressThreshold && request.allow_zip()) {
      if (std::optional<std::string> zipped = gzipDeflate(body)) {
        wire.headers.emplace_back("Content-Encoding", "gzip");
        body = std::move(*zipped);
      }
    }
    wire.body = std::move(body);
  }
  // Added last for every method, so with a cookie the header order is Cookie, then
  // Accept-Encoding.
  wire.headers.emplace_back("Accept-Encoding", "gzip");
}

HttpSender::~HttpSender() = default;

std::string HttpSender::host_url_for_url(std::string_view host, int64_t port) {
  // No validation or bracketing: "example.com" and 8443 give "example.com:8443".
  std::string text(host);
  text += ':';
  text += std::to_string(port);
  return text;
}

const UrlRequest& HttpSender::url_request() const { return exchange_->request; }

void HttpSender::send_request() {
  // A copy of the shared_ptr goes to the worker, keeping the Exchange alive if this sender is
  // destroyed first.
  std::shared_ptr<Exchange> exchange = exchange_;
  // If no thread starts, the status is 0, as for an exchange with no answer, and there is no wait.
  if (!platform::detachThread([exchange] { send_request_private(exchange); })) {
    response_->set_status_code(0);  // as when no answer arrives
    return;
  }
  std::unique_lock<std::mutex> lock(exchange->mutex);
  // The predicate form rechecks returned after spurious wakeups, and returns false only if
  // returned is still unset when options_.wait ends.
  if (!exchange->answered.wait_for(lock, options_.wait, [&] { return exchange->returned; })) {
    // Set under the lock, so the worker sees it. The response gets 408 and nothing from the
    // Exchange.
    exchange->abandoned = true;
    lock.unlock();
    response_->set_status_code(408);
    platform::logLine("no answer in time: status 408");
    return;
  }
  // Still under the lock. The response keeps its earlier text and cookie when the status is not
  // 200 or the values are empty.
  response_->set_status_code(exchange->status);
  if (exchange->status == 200) {
    if (!exchange->text.empty()) response_->set_message_string(exchange->text);
    if (!exchange->cookie.empty()) response_->set_cookie(exchange->cookie);
  }
}

void HttpSender::send_request_private(const std::shared_ptr<Exchange>& exchange) {
  UrlAnswer answer;
  std::string error;
  std::optional<std::string> bytes;
  try {
    // An exception becomes the error text, so the worker still reaches the notify below; bytes
    // stays empty in that case.
    bytes = NetworkUtility::send_safe_synchronous_request(exchange->request, answer, error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  // An exchange that runs out of time is the sender's give-up (408), also
  // when its own timeout ends it before the wait does.
  const int64_t status = bytes ? answer.status : answer.timed_out ? 408 : 0;
  std::string text;
  // A body that is not valid UTF-8 leaves text empty, so the response's message string is left
  // alone, while a 200's cookie is still kept.
  if (bytes && platform::isValidUtf8(*bytes)) text = std::move(*bytes);
  char line[160];
  if (bytes) {
    std::snprintf(line, sizeof line, "answer: status %lld, text %zu bytes",
                  static_cast<long long>(status), text.size());
  } else {
    std::snprintf(line, sizeof line, "no HTTP answer: %s", error.c_str());
  }
  platform::logLine(line);

  std::lock_guard<std::mutex> lock(exchange->mutex);
  // The late values are still stored, but send_request has already returned, so nothing reads
  // them; the Exchange is freed with this worker's reference.
  if (exchange->abandoned) {
    platform::logLine("answer came after the wait had ended: dropped");
  }
  exchange->status = status;
  if (status == 200) {
    exchange->text = std::move(text);
    exchange->cookie = std::move(answer.set_cookie);
  }
  // Set under the mutex before notify_one, so the waiting predicate cannot miss it.
  exchange->returned = true;
  exchange->answered.notify_one();
}

}  // namespace tamarin
