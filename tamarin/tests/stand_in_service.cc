#include "stand_in_service.h"

#include <httplib.h>

#include <optional>

#include "transport/gzip.h"

namespace tamarin::stand_in {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// What the server library adds to the header map of a request itself.
bool added_by_server(std::string_view name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

RecordedRequest record_of(const httplib::Request& request) {
  RecordedRequest r;
  r.method = request.method;
  r.path = request.path;
  const size_t mark = request.target.find('?');
  if (mark != std::string::npos) r.query = request.target.substr(mark + 1);
  for (const auto& [name, value] : request.headers) {
    if (!added_by_server(name)) r.headers.emplace_back(name, value);
  }
  return r;
}

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return std::string();
}

size_t RecordedRequest::header_count(std::string_view name) const {
  size_t count = 0;
  for (const auto& header : headers) count += same_name(header.first, name) ? 1 : 0;
  return count;
}

StandInService::StandInService() : https_(false) {}

StandInService::StandInService(TlsFiles tls) : https_(true), tls_(std::move(tls)) {}

StandInService::~StandInService() {
  release();
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

bool StandInService::start() {
  if (server_) return false;
  if (https_) {
    server_ = std::make_unique<httplib::SSLServer>(tls_.certificate.c_str(),
                                                   tls_.private_key.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  if (!server_->is_valid()) return false;
  server_->set_keep_alive_timeout(1);
  server_->set_tcp_nodelay(true);  // no wait for the ACK of a split answer
  server_->set_payload_max_length(size_t{64} << 20);
  const auto answer_with = [this](const httplib::Request& request, std::string body,
                                  httplib::Response& response) {
    RecordedRequest record = record_of(request);
    record.body = std::move(body);
    std::vector<std::pair<std::string, std::string>> headers;
    std::string content;
    std::string content_type;
    serve(record, response.status, content, headers, content_type);
    for (const auto& [name, value] : headers) response.set_header(name, value);
    response.set_content(content, content_type.c_str());
  };
  server_->Get(".*", [answer_with](const httplib::Request& request, httplib::Response& response) {
    answer_with(request, request.body, response);
  });
  // A body is read through a content reader: the library's own reading
  // refuses form-encoded bodies over 8 KiB, which a client may send.
  server_->Post(".*", [answer_with](const httplib::Request& request, httplib::Response& response,
                                    const httplib::ContentReader& reader) {
    std::string body;
    reader([&body](const char* data, size_t length) {
      body.append(data, length);
      return true;
    });
    answer_with(request, std::move(body), response);
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return false;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  for (int i = 0; i < 5000 && !server_->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return server_->is_running();
}

void StandInService::script(const std::string& path, Answer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  Route& route = routes_[path];
  route.handler = nullptr;
  route.answers.push_back(std::move(answer));
}

void StandInService::set_handler(const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  Route& route = routes_[path];
  route.answers.clear();
  route.handler = std::move(handler);
}

void StandInService::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

std::vector<RecordedRequest> StandInService::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t StandInService::request_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

bool StandInService::wait_for_requests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void StandInService::clear_requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

Answer StandInService::answer_for(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    changed_.notify_all();
    auto route = routes_.find(request.path);
    if (route == routes_.end()) return answer(404);
    if (!route->second.handler) {
      std::vector<Answer>& answers = route->second.answers;
      if (answers.empty()) return answer(404);
      Answer answer = answers.front();
      if (answers.size() > 1) answers.erase(answers.begin());
      return answer;
    }
    handler = route->second.handler;
  }
  return handler(request);  // outside the lock: it may use the service
}

void StandInService::serve(const RecordedRequest& request, int& status, std::string& body,
                           std::vector<std::pair<std::string, std::string>>& headers,
                           std::string& content_type) {
  Answer answer = answer_for(request);
  if (answer.delay.count() > 0) std::this_thread::sleep_for(answer.delay);
  {
    // Taken also when nothing is held: the client learns of the answer
    // through the socket, which ThreadSanitizer does not see, and a test
    // that asks the service anything afterwards then orders its next
    // steps after the handler through this lock.
    std::unique_lock<std::mutex> lock(mutex_);
    if (answer.hold) changed_.wait(lock, [this] { return released_; });
  }
  status = answer.status;
  headers = std::move(answer.headers);
  content_type = std::move(answer.content_type);
  body = std::move(answer.body);
  if (answer.gzip) {
    std::optional<std::string> zipped = gzipDeflate(body);
    body = zipped ? std::move(*zipped) : std::string();
    headers.emplace_back("Content-Encoding", "gzip");
  }
}

}  // namespace tamarin::stand_in

// ThreadSanitizer sees the memory accesses that the uninstrumented server
// library (a Debian shared library, not built with the sanitizer) makes
// through the C library, but not all of its synchronisation, and reports
// races between its own threads. Accesses made from inside that library
// are left out; everything built here stays checked.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\n";
}
