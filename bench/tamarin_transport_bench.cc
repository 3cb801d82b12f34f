// One cloud exchange on loopback: our channel beside a bare libcurl
// request, against the same stand-in service on 127.0.0.1.
//
// Channel: TamarinHttpChannel::send of a caller-information lookup as the
// service feature sends it: a 176-byte JSON body (sent gzip-compressed,
// being over 64 bytes), "Cookie" and "Accept-Encoding: gzip", a JSON
// answer; each send makes a sender, starts its worker thread, opens a
// connection and waits on the condition variable. CurlFresh: the same
// request (uncompressed body) with curl_easy_perform on a new easy handle
// each time, on the calling thread: what a bare client pays per request
// without our thread, compression and checks. CurlReused: one easy handle
// kept, so the connection is reused: the bare client's best case, which
// the sender does not aim at (each exchange stands alone, as on the
// device). Both sides must get the service's answer, once before the
// timings (or the program stops) and on every timed exchange.
//
// The CPU column of every case is the whole process's CPU time (all its
// threads), so each side counts the same threads: the calling thread, our
// sender's worker thread or any thread of curl's, and the threads of the
// stand-in service, which runs in this process and serves both sides alike.
// Counting the calling thread alone would leave out our exchange, which
// runs on the worker thread, while curl's runs on the calling thread.
//
// Run (release build):
//   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DCALLERID_TESTS=OFF
//   cmake --build build/bench --target tamarin_transport_bench
//   build/bench/bench/tamarin_transport_bench

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "feature/http_envelope.h"
#include "stand_in_service.h"
#include "platform/threads.h"
#include "transport/tamarin_http_channel.h"
#include "transport/url_connection.h"

namespace {

using tamarin::HttpMethod;
using tamarin::stand_in::StandInService;

constexpr char kApi[] = "/yellowpage/info";
const std::string kBody =
    R"({"cell":{"cid":23051,"lac":4660},"guess":true,"loc":{"latitude":31.25,"longitude":121.5},)"
    R"("network_mnc":"46000","phone":["+8610086","02161234567"],"roaming":false,"survey":true})";
const std::string kAnswer =
    R"({"error_code":0,"res":[{"area_code":"021","classify_type":"express","mark_count":12,)"
    R"("phone":"02161234567","shop_name":"Example Express","verify_type":"1"}]})";

StandInService& service() {
  static StandInService* s = [] {
    auto* made = new StandInService();
    made->script(kApi, tamarin::stand_in::answer(200, kAnswer));
    if (!made->start()) bench::Fail("tamarin_transport_bench: the service did not start");
    return made;
  }();
  return *s;
}

class LookupRequest : public tamarin::HttpRequest {
 public:
  explicit LookupRequest(int port) : HttpRequest("127.0.0.1", port, kApi, HttpMethod::kPost) {
    get_message_string() = kBody;
  }
  tamarin::MarshallerType get_marshaller_type() const override {
    return tamarin::MarshallerType::kJson;
  }
  std::string get_cookie() const override { return "JSESSIONID=0123456789ABCDEF"; }
};

class LookupResponse : public tamarin::HttpResponse {
 public:
  tamarin::MarshallerType get_marshaller_type() const override {
    return tamarin::MarshallerType::kJson;
  }
};

void BM_Channel(benchmark::State& state) {
  const tamarin::TamarinHttpChannel channel(0);
  LookupRequest request(service().port());
  for (auto _ : state) {
    LookupResponse response;
    if (channel.send(&request, &response) != tamarin::SendResult::kOk ||
        response.get_message_string() != kAnswer) {
      state.SkipWithError("exchange failed");
      break;
    }
  }
  platform::waitForDetachedThreads(30);
}
BENCHMARK(BM_Channel)->UseRealTime()->MeasureProcessCPUTime();

size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// One request on handle; false unless a 200 with the answer came back.
bool curl_exchange(CURL* curl, curl_slist* headers, const std::string& url) {
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kBody.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(kBody.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  long status = 0;
  return curl_easy_perform(curl) == CURLE_OK &&
         curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200 &&
         body == kAnswer;
}

struct CurlHeaders {
  CurlHeaders() {
    list = curl_slist_append(list, "Cookie: JSESSIONID=0123456789ABCDEF");
    list = curl_slist_append(list, "Expect:");
  }
  ~CurlHeaders() { curl_slist_free_all(list); }
  curl_slist* list = nullptr;
};

void BM_CurlFresh(benchmark::State& state) {
  tamarin::url_connection_global_init();
  const std::string url = "http://127.0.0.1:" + std::to_string(service().port()) + kApi;
  CurlHeaders headers;
  for (auto _ : state) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl_exchange(curl.get(), headers.list, url)) {
      state.SkipWithError("exchange failed");
      break;
    }
  }
}
BENCHMARK(BM_CurlFresh)->UseRealTime()->MeasureProcessCPUTime();

void BM_CurlReused(benchmark::State& state) {
  tamarin::url_connection_global_init();
  const std::string url = "http://127.0.0.1:" + std::to_string(service().port()) + kApi;
  CurlHeaders headers;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  for (auto _ : state) {
    if (!curl_exchange(curl.get(), headers.list, url)) {
      state.SkipWithError("exchange failed");
      break;
    }
  }
}
BENCHMARK(BM_CurlReused)->UseRealTime()->MeasureProcessCPUTime();

// Before the timings: both clients get the service's answer, or the program
// stops (each timed exchange checks it again).
void CheckAnswers() {
  tamarin::url_connection_global_init();
  const tamarin::TamarinHttpChannel channel(0);
  LookupRequest request(service().port());
  LookupResponse response;
  const bool sent = channel.send(&request, &response) == tamarin::SendResult::kOk;
  platform::waitForDetachedThreads(30);
  bench::CheckSame("tamarin_transport_bench channel", kApi,
                   sent ? response.get_message_string() : "(no answer)", kAnswer);
  const std::string url = "http://127.0.0.1:" + std::to_string(service().port()) + kApi;
  CurlHeaders headers;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl_exchange(curl.get(), headers.list, url)) {
    bench::Fail("tamarin_transport_bench: curl did not get the answer");
  }
}

}  // namespace

int main(int argc, char** argv) {
  return bench::CheckThenRun(argc, argv, CheckAnswers);
}
