// The sender and the channel over real sockets, against the stand-in
// service on 127.0.0.1. Every exchange runs on a worker thread of its own,
// so every suite here carries "Concurrent" in its name.

#include "transport/http_sender.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "stand_in_service.h"
#include "test_certificates.h"
#include "transport/gzip.h"
#include "transport/network_utility.h"
#include "platform/exception.h"
#include "platform/log.h"
#include "platform/run_loop.h"
#include "platform/threads.h"
#include "transport/tamarin_http_channel.h"
#include "transport/transport_test_support.h"

namespace tamarin {
namespace {

using namespace std::chrono_literals;
using stand_in::answer;
using stand_in::RecordedRequest;
using stand_in::StandInService;
using test_support::TextRequest;
using test_support::TextResponse;

// Limits long enough that local exchanges never run out; tests of time-outs shorten them
// themselves.
SenderOptions quick_options() {
  SenderOptions options;
  options.wait = 20s;
  options.exchange_timeout = 20s;
  return options;
}

class HttpSenderConcurrent : public testing::Test {
 protected:
  // Every test starts with a freshly started service; if it cannot start, the test stops.
  void SetUp() override { ASSERT_TRUE(service_.start()); }
  void TearDown() override {
    // Released before the thread wait, so exchanges still open with the service can end.
    // waitForDetachedThreads then checks that no worker outlives the fixture.
    service_.release();
    EXPECT_TRUE(platform::waitForDetachedThreads(30));
  }

  // One exchange through a plain channel; the request goes to the
  // service's port.
  SendResult send(TextRequest& request, TextResponse& response,
                  const SenderOptions& options = quick_options()) {
    // Channel 0 is the plain channel; the TLS fixture uses 1. A new channel per call keeps
    // exchanges independent.
    TamarinHttpChannel channel(0, options);
    return channel.send(&request, &response);
  }

  TextRequest post(const std::string& api, std::string body) {
    return TextRequest(service_.port(), api, HttpMethod::kPost, std::move(body));
  }

  // The one request the service received.
  RecordedRequest only_request() {
    std::vector<RecordedRequest> requests = service_.requests();
    // With no request recorded, it returns an empty RecordedRequest, so the field checks fail
    // instead of indexing an empty vector.
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? RecordedRequest() : requests[0];
  }

  StandInService service_;
};

// 0 and 64 bytes stay plain, 65 is compressed, 65 with zip refused stays plain, and 5000 is
// compressed.
TEST_F(HttpSenderConcurrent, PostBodyIsCompressedOnlyAboveSixtyFourBytes) {
  service_.script("/post", answer(200, "ok"));
  const struct {
    size_t length;
    bool allow_zip;
    bool compressed;
  } cases[] = {
      {0, true, false}, {64, true, false}, {65, true, true}, {65, false, false}, {5000, true, true},
  };
  for (const auto& c : cases) {
    service_.clear_requests();
    const std::string body(c.length, 'b');
    TextRequest request = post("/post", body);
    request.zip = c.allow_zip;
    TextResponse response;
    EXPECT_EQ(send(request, response), SendResult::kOk);
    const RecordedRequest seen = only_request();
    SCOPED_TRACE(testing::Message() << c.length << " bytes, zip " << c.allow_zip);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, body);  // the server undoes a gzip encoding
    EXPECT_EQ(seen.header("Content-Encoding"), c.compressed ? "gzip" : "");
    // Content-Length is the size on the wire. For a compressed body the test expects it to equal a
    // fresh gzipDeflate of the same input, which assumes deflate is repeatable.
    const size_t on_wire = std::stoul(seen.header("Content-Length"));
    if (c.compressed) {
      EXPECT_EQ(on_wire, gzipDeflate(body)->size());
    } else {
      EXPECT_EQ(on_wire, c.length);
    }
    EXPECT_EQ(seen.header("Accept-Encoding"), "gzip");
    // No case carries Expect, so the body travels with the headers.
    EXPECT_EQ(seen.header_count("Expect"), 0u);
  }
}

TEST_F(HttpSenderConcurrent, GetCarriesTheMessageStringAfterThePathAndNoBody) {
  service_.script("/besttone/getChaHaoInfo", answer(200, "<a/>"));
  TextRequest request(service_.port(), "/besttone/getChaHaoInfo", HttpMethod::kGet,
                      "?app_id=1&access_token=t%2B1&reqXml=%3Cx%3E");
  TextResponse response;
  EXPECT_EQ(send(request, response), SendResult::kOk);
  const RecordedRequest seen = only_request();
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.path, "/besttone/getChaHaoInfo");
  // The service records the query without its leading '?'.
  EXPECT_EQ(seen.query, "app_id=1&access_token=t%2B1&reqXml=%3Cx%3E");
  EXPECT_EQ(seen.body, "");
  EXPECT_EQ(seen.header_count("Content-Encoding"), 0u);
  EXPECT_EQ(seen.header("Accept-Encoding"), "gzip");
  EXPECT_EQ(response.get_message_string(), "<a/>");
}

TEST_F(HttpSenderConcurrent, LargeBodyGoesWithoutAnExpectRound) {
  service_.script("/post", answer(200));
  // size_t{2} << 20 is 2 MiB, or 2,097,152 bytes. With zip off it crosses uncompressed, so the
  // recorded body keeps its full size.
  TextRequest request = post("/post", std::string(size_t{2} << 20, 'z'));
  request.zip = false;
  TextResponse response;
  EXPECT_EQ(send(request, response), SendResult::kOk);
  const RecordedRequest seen = only_request();
  // Even at this size there is no Expect header.
  EXPECT_EQ(seen.header_count("Expect"), 0u);
  EXPECT_EQ(seen.body.size(), size_t{2} << 20);
}

// Each case gives a cookie and how many Cookie headers should reach the service: 1 when it goes
// out verbatim, 0 when it is withheld.
TEST_F(HttpSenderConcurrent, CookieHeaderOnlyWhenThereIsACookie) {
  service_.script("/c", answer(200));
  const struct {
    std::string cookie;
    size_t headers;
  } cases[] = {
      {"", 0},
      {"JSESSIONID=abc; Path=/", 1},
      {"sid=1\r\nX-Injected: 1", 0},  // would end the header line: not sent
      // No control character goes out in a cookie.
      {"sid=a\x01\x7f\x1b" "b", 0},
      {"sid=a\x0b" "b", 0},
      {"sid=a\tb", 0},
      {"sid=a\x7f", 0},
      {"sid=~\xE4\xB8\xAD", 1},
  };
  for (const auto& c : cases) {
    service_.clear_requests();
    TextRequest request = post("/c", "{}");
    request.cookie = c.cookie;
    TextResponse response;
    EXPECT_EQ(send(request, response), SendResult::kOk);
    const RecordedRequest seen = only_request();
    EXPECT_EQ(seen.header_count("Cookie"), c.headers) << c.cookie;
    if (c.headers == 1) {
      EXPECT_EQ(seen.header("Cookie"), c.cookie);
    }
    // X-Injected could appear only if the CR LF cookie had reached the wire.
    EXPECT_EQ(seen.header_count("X-Injected"), 0u);
    EXPECT_EQ(seen.header("Accept-Encoding"), "gzip");
  }
}

TEST_F(HttpSenderConcurrent, AnswerBodyAndCookieAreKeptOnlyFromA200) {
  // text and cookie start as "before" and "old", so those expected values mean the send left them
  // alone. Two Set-Cookie headers come back joined with ", ". Every status other than 200, even
  // 201 and 204, keeps nothing. A server's own 408 maps to kTimeout, and 5xx maps to kServerError.
  const struct {
    const char* name;
    stand_in::Answer scripted;
    int64_t status;
    SendResult result;
    std::string text;    // the response's message string afterwards
    std::string cookie;  // the response's cookie afterwards
    bool valid;
  } cases[] = {
      {"200 with body and cookie", answer(200, R"({"error_code":0})").with_header("Set-Cookie", "sid=new"),
       200, SendResult::kOk, R"({"error_code":0})", "sid=new", true},
      {"200 with two cookies",
       answer(200, "x").with_header("Set-Cookie", "a=1; Path=/").with_header("Set-Cookie", "b=2"),
       200, SendResult::kOk, "x", "a=1; Path=/, b=2", true},
      {"200 empty, no cookie", answer(200), 200, SendResult::kOk, "before", "old", true},
      {"200 gzip-encoded", answer(200, std::string(3000, 'g')).with_gzip(), 200, SendResult::kOk,
       std::string(3000, 'g'), "old", true},
      {"200 compressed by the server", answer(200, R"({"a":"json"})").with_content_type("application/json"),
       200, SendResult::kOk, R"({"a":"json"})", "old", true},
      {"200 not UTF-8", answer(200, "\xff\xfe{}").with_header("Set-Cookie", "c=3"), 200,
       SendResult::kOk, "before", "c=3", true},
      {"201", answer(201, "made").with_header("Set-Cookie", "x=1"), 201, SendResult::kFailed,
       "before", "old", false},
      {"204", answer(204), 204, SendResult::kFailed, "before", "old", false},
      {"302 not followed", answer(302, "moved").with_header("Location", "/elsewhere"), 302,
       SendResult::kFailed, "before", "old", false},
      {"404", answer(404, "none"), 404, SendResult::kFailed, "before", "old", false},
      {"408 from the server", answer(408, "late"), 408, SendResult::kTimeout, "before", "old", false},
      {"500 with cookie", answer(500, "oops").with_header("Set-Cookie", "x=2"), 500,
       SendResult::kServerError, "before", "old", false},
      {"599", answer(599), 599, SendResult::kServerError, "before", "old", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.clear_requests();
    // The handler captures c by reference, which is fine because each send finishes within its
    // iteration.
    service_.set_handler("/a", [&c](const RecordedRequest&) { return c.scripted; });
    TextRequest request = post("/a", "{}");
    TextResponse response;
    // Preset values show which fields the send overwrote.
    response.set_message_string("before");
    response.set_cookie("old");
    EXPECT_EQ(send(request, response), c.result);
    EXPECT_EQ(response.get_status_code(), c.status);
    EXPECT_EQ(response.get_message_string(), c.text);
    EXPECT_EQ(response.get_cookie(), c.cookie);
    EXPECT_EQ(response.is_valid(), c.valid);
    // One request even for 302, so the Location header was not followed.
    EXPECT_EQ(service_.request_count(), 1u);  // a redirect is not followed
  }
}

TEST_F(HttpSenderConcurrent, LogShowsTheAddressAndLengthsOnly) {
  service_.script("/emp/q", answer(200, "token SECRET-ANSWER").with_header("Set-Cookie", "SECRET-SET"));
  // Collects the log lines written while it lives, for the checks below.
  platform::LogCapture log;
  TextRequest get(service_.port(), "/emp/q", HttpMethod::kGet, "?access_token=SECRET-TOKEN");
  get.cookie = "SECRET-COOKIE";
  TextRequest form = post("/emp/q", "app_secret=SECRET-BODY");
  form.cookie = "SECRET-COOKIE";
  TextResponse response;
  EXPECT_EQ(send(get, response), SendResult::kOk);
  EXPECT_EQ(send(form, response), SendResult::kOk);
  // The expected address ends at the path, so the GET's query after '?' never reaches the log.
  const std::string address = "http://127.0.0.1:" + std::to_string(service_.port()) + "/emp/q";
  EXPECT_TRUE(log.contains("GET " + address + ", body 0 bytes"));
  // "app_secret=SECRET-BODY" is 22 bytes, under 64, so it goes uncompressed and its logged length
  // equals the text length.
  EXPECT_TRUE(log.contains("POST " + address + ", body 22 bytes"));
  // "token SECRET-ANSWER" is 19 bytes, and both sends log it, each answer by length only.
  EXPECT_EQ(log.count("answer: status 200, text 19 bytes"), 2u);
  // Every captured line is scanned, covering the query, body, cookie, answer body and Set-Cookie.
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
  }
}

TEST_F(HttpSenderConcurrent, NoServerGivesStatusZero) {
  int closed_port;
  {
    StandInService gone;
    ASSERT_TRUE(gone.start());
    closed_port = gone.port();
  }
  TextRequest request(closed_port, "/x", HttpMethod::kPost, "{}");
  TextResponse response;
  // Preset to 200 to show that the failure overwrites it with 0.
  response.set_status_code(200);
  EXPECT_EQ(send(request, response), SendResult::kFailed);
  EXPECT_EQ(response.get_status_code(), 0);
  EXPECT_FALSE(response.is_valid());

  // Names under .invalid are reserved and never resolve.
  TextRequest unknown_host(80, "/x", HttpMethod::kGet, "", "host.invalid");
  EXPECT_EQ(send(unknown_host, response), SendResult::kFailed);
  EXPECT_EQ(response.get_status_code(), 0);

  // A space in the query makes the URL malformed; it still ends as status 0.
  TextRequest malformed(service_.port(), "/x", HttpMethod::kGet, "?a b");  // space in the URL
  EXPECT_EQ(send(malformed, response), SendResult::kFailed);
  EXPECT_EQ(response.get_status_code(), 0);
}

TEST_F(HttpSenderConcurrent, OversizedAnswerGivesStatusZero) {
  SenderOptions options = quick_options();
  // 64 KiB limit. The cases are: exactly at the limit; one byte over; small on the wire but 1 MiB
  // once gzip-decoded; and two 40 KiB Set-Cookie headers, 80 KiB together.
  options.max_answer_bytes = 64 * 1024;
  const struct {
    const char* name;
    stand_in::Answer scripted;
    int64_t status;
  } cases[] = {
      {"at the limit", answer(200, std::string(64 * 1024, 'a')), 200},
      {"one byte over", answer(200, std::string(64 * 1024 + 1, 'a')), 0},
      {"small on the wire, over once decoded",
       answer(200, std::string(1024 * 1024, '0')).with_gzip(), 0},
      {"cookie over the limit",
       answer(200, "x").with_header("Set-Cookie", std::string(40 * 1024, 'c'))
           .with_header("Set-Cookie", std::string(40 * 1024, 'd')), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.set_handler("/big", [&c](const RecordedRequest&) { return c.scripted; });
    TextRequest request = post("/big", "{}");
    TextResponse response;
    // The result is not checked; only the status and any text matter here.
    send(request, response, options);
    EXPECT_EQ(response.get_status_code(), c.status);
    // On status 0 no text reaches the response.
    if (c.status == 0) {
      EXPECT_EQ(response.get_message_string(), "");
    }
  }

  // The default limit: a few MiB.
  service_.script("/default", answer(200, std::string(size_t{5} << 20, '0')).with_gzip());
  TextRequest request = post("/default", "{}");
  TextResponse response;
  EXPECT_EQ(send(request, response), SendResult::kFailed);
  EXPECT_EQ(response.get_status_code(), 0);
}

TEST_F(HttpSenderConcurrent, RequestsLimitAppliesWhenItIsTheSmaller) {
  const size_t kOptions = 64 * 1024;
  SenderOptions options = quick_options();
  options.max_answer_bytes = kOptions;
  // The smaller limit decides. A 1 KiB request limit beats the options' 64 KiB, and a 128 KiB
  // request limit loses to it.
  const struct {
    size_t request_limit;
    size_t answer;
    int64_t status;
  } cases[] = {
      {1024, 1024, 200},
      {1024, 1025, 0},
      {2 * kOptions, kOptions, 200},
      {2 * kOptions, kOptions + 1, 0},  // the sender's own limit is the smaller
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.request_limit << " " << c.answer);
    service_.set_handler("/limit", [&c](const RecordedRequest&) {
      return answer(200, std::string(c.answer, 'a'));
    });
    TextRequest request = post("/limit", "{}");
    request.max_answer_bytes = c.request_limit;
    TextResponse response;
    send(request, response, options);
    EXPECT_EQ(response.get_status_code(), c.status);
    // On failure no text is copied, so the size is 0.
    EXPECT_EQ(response.get_message_string().size(), c.status == 200 ? c.answer : 0);
  }
}

TEST_F(HttpSenderConcurrent, WaitRunsOutWith408AndTheLateAnswerIsDropped) {
  // The answer is held back until release below.
  service_.script("/slow", answer(200, "late body").with_header("Set-Cookie", "late=1").held());
  SenderOptions options = quick_options();
  // 300 ms wait against a 20 s exchange time-out, so the sender gives up first.
  options.wait = 300ms;

  // The response is gone by the time the answer arrives, as when its
  // feature was deleted; under ASan a write into it would be caught.
  auto gone = std::make_unique<TextResponse>();
  TextRequest request = post("/slow", "{}");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(send(request, *gone, options), SendResult::kTimeout);
  // send returns only once the wait has run out.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_EQ(gone->get_status_code(), 408);
  EXPECT_FALSE(gone->is_valid());
  // The worker is still waiting on the service; it must never write into this freed response.
  gone.reset();

  // This one stays: after its answer has come, it still shows 408 alone.
  TextResponse kept;
  kept.set_message_string("before");
  // The same request again, this time into a response that stays alive.
  EXPECT_EQ(send(request, kept, options), SendResult::kTimeout);
  // Both exchanges must have reached the service before their answers are let go.
  ASSERT_TRUE(service_.wait_for_requests(2, 10s));
  service_.release();
  // Once the workers have ended, both late answers have been handled and dropped, so the checks
  // below see the final state.
  ASSERT_TRUE(platform::waitForDetachedThreads(30));
  EXPECT_EQ(kept.get_status_code(), 408);
  // The late "late body" and "late=1" did not arrive, and the preset text survives.
  EXPECT_EQ(kept.get_message_string(), "before");
  EXPECT_EQ(kept.get_cookie(), "");
  EXPECT_FALSE(kept.is_valid());
}

// A server that takes connections and never answers: the listening
// socket completes every handshake, and nothing reads or writes.
class SilentServer {
 public:
  SilentServer() {
    // Binds port 0 on loopback so the system picks a free port, then reads the choice back with
    // getsockname.
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 128) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      // On any failure port_ stays 0, which the test asserts against.
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  ~SilentServer() {
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }  // 0 when it could not listen

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(HttpSenderConcurrent, SilentServerGivesATimeoutEveryTime) {
  // Whichever ends first, the sender's wait or the exchange's own time-out,
  // a server that never answers is a time-out, which the feature sends
  // again within its budget, never a failure. The shipped values are
  // scaled down together (30 s to 400 ms), where the two end at about the
  // same moment.
  const SenderOptions shipped;
  // Dividing the shipped 30 s by 75 gives 400 ms, keeping the ratio between wait and exchange
  // time-out.
  constexpr int kScale = 75;
  const struct {
    const char* name;
    std::chrono::milliseconds wait;
    std::chrono::milliseconds exchange_timeout;
  } cases[] = {
      {"shipped ratio", shipped.wait / kScale, shipped.exchange_timeout / kScale},
      {"the exchange ends first", 20s, 400ms},
      {"the wait ends first", 400ms, 20s},
  };
  SilentServer server;
  ASSERT_NE(server.port(), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SenderOptions options = shipped;
    options.wait = c.wait;
    options.exchange_timeout = c.exchange_timeout;
    // One channel shared by every thread in the case.
    const TamarinHttpChannel channel(0, options);
    // 8 threads times 4 sends makes 32 exchanges per case, each expected to end as kTimeout with
    // status 408.
    constexpr int kThreads = 8;
    constexpr int kEach = 4;
    std::vector<std::vector<int64_t>> statuses(kThreads);
    std::vector<int> timeouts(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          TextRequest request(server.port(), "/auth/activate", HttpMethod::kPost, "{}");
          TextResponse response;
          // Each thread writes only its own slot, so the counters need no lock.
          if (channel.send(&request, &response) == SendResult::kTimeout) ++timeouts[t];
          statuses[t].push_back(response.get_status_code());
        }
      });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(timeouts[t], kEach) << "thread " << t;
      EXPECT_EQ(statuses[t], std::vector<int64_t>(kEach, 408)) << "thread " << t;
    }
  }
}

TEST_F(HttpSenderConcurrent, ManyThreadsShareOneChannel) {
  service_.set_handler("/echo", [](const RecordedRequest& request) {
    // The answer echoes the body and sets a cookie from it, so each response can be matched to its
    // own request.
    return answer(200, request.body).with_header("Set-Cookie", "n=" + request.body);
  });
  const TamarinHttpChannel channel(0, quick_options());
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        // Bodies are distinct across threads: thread 2's fourth send is "203".
        const std::string body = std::to_string(t * 100 + i);
        TextRequest request = post("/echo", body);
        TextResponse response;
        if (channel.send(&request, &response) == SendResult::kOk &&
            response.get_message_string() == body && response.get_cookie() == "n=" + body) {
          ++good;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // 6 threads times 5 sends is 30 exchanges, all matched and all received.
  EXPECT_EQ(good.load(), 30);
  EXPECT_EQ(service_.request_count(), 30u);
}

TEST(HttpSenderRequest, UrlHeadersAndBodyOnTheWire) {
  TextRequest get(8080, "/yellowpage/info", HttpMethod::kGet, "?phone=110", "svc.invalid");
  TextResponse response;
  // Construction alone builds the UrlRequest; nothing is sent.
  const HttpSender get_sender(get, &response, false);
  const UrlRequest& g = get_sender.url_request();
  EXPECT_EQ(g.url, "http://svc.invalid:8080/yellowpage/info?phone=110");
  EXPECT_FALSE(g.post);
  EXPECT_EQ(g.body, "");

  // TLS goes to 443 whatever the request says.
  TextRequest tls(80, "/emp/oauth2/v2/access_token", HttpMethod::kPost, "a=1", "auth.invalid");
  tls.cookie = "sid=1";
  // The request's port 80 is replaced by tls_port, 443 under default options.
  HttpSender sender(tls, &response, true);
  const UrlRequest& t = sender.url_request();
  EXPECT_EQ(t.url, "https://auth.invalid:443/emp/oauth2/v2/access_token");
  EXPECT_TRUE(t.post);
  EXPECT_EQ(t.body, "a=1");
  using Header = std::pair<std::string, std::string>;
  // A 3-byte body is under the threshold, so there is no Content-Encoding; Cookie comes before
  // Accept-Encoding.
  EXPECT_EQ(t.headers, (std::vector<Header>{{"Cookie", "sid=1"}, {"Accept-Encoding", "gzip"}}));

  // A method value other than POST is taken as GET.
  TextRequest odd(80, "/p", static_cast<HttpMethod>(7), "?q", "h.invalid");
  EXPECT_EQ(HttpSender(odd, &response, false).url_request().url, "http://h.invalid:80/p?q");
  EXPECT_EQ(HttpSender::host_url_for_url("example.com", 8443), "example.com:8443");
}

TEST(NetworkUtility, RefusesTheMainThread) {
  ASSERT_TRUE(platform::isMainThread());  // gtest runs tests on it
  platform::LogCapture log;
  UrlRequest request;
  request.url = "http://127.0.0.1:9/";
  UrlAnswer answer;
  std::string error;
  try {
    // From the main thread the call throws platform::Exception and logs an error line instead of
    // sending.
    NetworkUtility::send_safe_synchronous_request(request, answer, error);
    ADD_FAILURE() << "no exception";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.name().utf8(), "DEBUG EXCEPTION");
    EXPECT_EQ(e.reason().utf8(), "execute sendSynchronousRequest in main thread.");
  }
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"ERROR! Execute sendSynchronousRequest in main thread."});
}

// HTTPS against the stand-in with certificates made for this run.
class HttpsSenderConcurrent : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Certificates are shared across the run; on failure, error says why.
    certificates_ = stand_in::shared_test_certificates(error);
    ASSERT_NE(certificates_, nullptr) << error;
  }
  void TearDown() override { EXPECT_TRUE(platform::waitForDetachedThreads(30)); }

  // One exchange over the TLS channel to service; the request itself names
  // port 80.
  SendResult send(const StandInService& service, const std::string& ca_file,
                  TextResponse& response) {
    SenderOptions options = quick_options();
    // tls_port points the TLS channel at the service, whatever port the request names.
    options.tls_port = service.port();
    options.ca_file = ca_file;
    TamarinHttpChannel channel(1, options);
    TextRequest request(80, "/emp/oauth2/v2/access_token", HttpMethod::kPost,
                        "grant_type=client_credentials");
    request.zip = false;
    return channel.send(&request, &response);
  }

  const stand_in::TestCertificates* certificates_ = nullptr;
};

TEST_F(HttpsSenderConcurrent, TrustedCertificateWorks) {
  StandInService service(certificates_->server);
  service.script("/emp/oauth2/v2/access_token", answer(200, R"({"res_code":"0"})"));
  ASSERT_TRUE(service.start());
  TextResponse response;
  EXPECT_EQ(send(service, certificates_->authority, response), SendResult::kOk);
  EXPECT_EQ(response.get_message_string(), R"({"res_code":"0"})");
  ASSERT_EQ(service.request_count(), 1u);
  // The body arrives exactly as sent, so it was not gzip-encoded.
  EXPECT_EQ(service.requests()[0].body, "grant_type=client_credentials");
}

TEST_F(HttpsSenderConcurrent, UntrustedCertificateGivesStatusZero) {
  const struct {
    const char* name;
    stand_in::TlsFiles server;
    bool trust_test_authority;
  } cases[] = {
      {"self-signed", certificates_->self_signed, true},
      {"signed for another name", certificates_->other_name, true},
      {"test authority not trusted", certificates_->server, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInService service(c.server);
    service.script("/emp/oauth2/v2/access_token", answer(200, "secret"));
    ASSERT_TRUE(service.start());
    TextResponse response;
    // An empty ca_file leaves the test authority untrusted.
    EXPECT_EQ(send(service, c.trust_test_authority ? certificates_->authority : "", response),
              SendResult::kFailed);
    EXPECT_EQ(response.get_status_code(), 0);
    EXPECT_EQ(response.get_message_string(), "");
    // No request was recorded, so the handshake failed before any HTTP went out and the scripted
    // "secret" was never served.
    EXPECT_EQ(service.request_count(), 0u);  // nothing was sent to it
  }
}

}  // namespace
}  // namespace tamarin
