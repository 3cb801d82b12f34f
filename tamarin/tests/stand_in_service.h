// StandInService: a small stand-in of the cloud service and of the telecom
// platform for tests, benchmarks and the host simulator. It listens on
// 127.0.0.1 on a port the system picks, over plain HTTP or over TLS with
// the certificate it is given (test_certificates.h makes one), answers
// each request from a script and records every request it receives.
//
//   StandInService service;
//   service.script("/auth/activate",
//                  answer(200, R"({"error_code":0})").with_header("Set-Cookie", "sid=1"));
//   ASSERT_TRUE(service.start());
//   ... send to 127.0.0.1:service.port() ...
//   EXPECT_EQ(service.requests()[0].header("Cookie"), "");
//
// All members are thread-safe; the script may change while it serves.
// A handler runs on a server thread: what it reads of the test's data is
// ordered before the test's next call of any member of the service (a
// race detector does not see the order a socket gives).

#ifndef TAMARIN_TESTS_STAND_IN_SERVICE_H_
#define TAMARIN_TESTS_STAND_IN_SERVICE_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace tamarin::stand_in {

// One scripted answer; answer() and the with_ members build one in a line:
//   answer(200, "{}").with_header("Set-Cookie", "sid=1").with_gzip()
struct Answer {
  int status = 200;
  std::string body;
  // Extra header lines, in order; a name may repeat.
  std::vector<std::pair<std::string, std::string>> headers;
  // A text, JSON or XML type makes the server compress the body itself
  // when the client accepts gzip; the default never does.
  std::string content_type = "application/octet-stream";
  // Send the body gzip-compressed, with "Content-Encoding: gzip".
  bool gzip = false;
  // Wait this long before answering.
  std::chrono::milliseconds delay{0};
  // Wait until release() (or the service stops) before answering.
  bool hold = false;

  Answer& with_header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  Answer& with_content_type(std::string type) {
    content_type = std::move(type);
    return *this;
  }
  Answer& with_gzip() {
    gzip = true;
    return *this;
  }
  Answer& with_delay(std::chrono::milliseconds wait) {
    delay = wait;
    return *this;
  }
  Answer& held() {
    hold = true;
    return *this;
  }
};

inline Answer answer(int status, std::string body = std::string()) {
  Answer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

// One request as the service received it.
struct RecordedRequest {
  std::string method;
  std::string path;    // decoded, without the query
  std::string query;   // as sent, without the "?"; empty when none
  std::vector<std::pair<std::string, std::string>> headers;  // as sent
  std::string body;    // as read: a gzip-encoded body arrives decoded

  // The first value of the header name (any case); empty when none.
  std::string header(std::string_view name) const;
  // How many lines of the header name (any case) the request carried.
  size_t header_count(std::string_view name) const;
};

using Handler = std::function<Answer(const RecordedRequest&)>;

struct TlsFiles {
  std::string certificate;  // PEM, the server's certificate
  std::string private_key;  // PEM
};

class StandInService {
 public:
  // Plain HTTP.
  StandInService();
  // HTTPS with the given certificate and key.
  explicit StandInService(TlsFiles tls);
  StandInService(const StandInService&) = delete;
  StandInService& operator=(const StandInService&) = delete;
  // Lets held answers go, stops and waits for the server thread.
  ~StandInService();

  // Starts listening; false when it cannot (bad certificate, no port).
  bool start();
  int port() const { return port_; }
  bool is_https() const { return https_; }

  // Adds an answer for requests of path (exact, without the query).
  // Answers are used in order; the last one stays and answers every later
  // request. A path without answers gets 404.
  void script(const std::string& path, Answer answer);
  // Answers requests of path by calling handler (on a server thread); it
  // replaces the script of that path.
  void set_handler(const std::string& path, Handler handler);
  // Lets every held answer, present and future, go.
  void release();

  std::vector<RecordedRequest> requests() const;
  size_t request_count() const;
  // Waits until at least count requests were received; false on timeout.
  bool wait_for_requests(size_t count, std::chrono::milliseconds timeout) const;
  void clear_requests();

 private:
  struct Route {
    std::vector<Answer> answers;  // the front one answers next
    Handler handler;
  };

  Answer answer_for(const RecordedRequest& request);
  void serve(const RecordedRequest& request, int& status, std::string& body,
             std::vector<std::pair<std::string, std::string>>& headers,
             std::string& content_type);

  const bool https_;
  const TlsFiles tls_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, Route> routes_;
  std::vector<RecordedRequest> requests_;
  bool released_ = false;
};

}  // namespace tamarin::stand_in

#endif  // TAMARIN_TESTS_STAND_IN_SERVICE_H_
