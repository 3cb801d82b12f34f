// tamarin_stand_in_service: the stand-in service in a process of its own,
// for programs (the host simulator, manual checks) that talk to it from
// outside.
//
//   tamarin_stand_in_service [--script FILE] [--record FILE]
//       [--tls-certificate FILE --tls-key FILE | --make-certificates DIR]
//
// It listens on 127.0.0.1 on a port the system picks, prints "port N" on
// standard output, and serves until SIGTERM or SIGINT; then it writes
// every request it received to the --record file as a JSON array. With
// --make-certificates it makes the test certificates in DIR (the clients'
// CA file is DIR/ca.pem) and serves HTTPS.
//
// The script is a JSON object of paths, each with a list of answers used
// in order (the last one stays):
//   {"/auth/activate": [{"status": 200, "body": "{\"error_code\":0}",
//                        "headers": [["Set-Cookie", "sid=1"]],
//                        "content_type": "application/json",
//                        "gzip": false, "delay_ms": 0}]}

#include <json/json.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "stand_in_service.h"
#include "test_certificates.h"

namespace {

using tamarin::stand_in::Answer;
using tamarin::stand_in::StandInService;

int fail(const std::string& message) {
  std::fprintf(stderr, "tamarin_stand_in_service: %s\n", message.c_str());
  return 2;
}

bool read_json(const std::string& path, Json::Value& root, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  Json::CharReaderBuilder builder;
  return Json::parseFromStream(builder, in, &root, &error);
}

// Adds the script's answers to service; false with error for a script of
// another shape.
bool load_script(const Json::Value& root, StandInService& service, std::string& error) {
  if (!root.isObject()) {
    error = "the script is not a JSON object";
    return false;
  }
  for (const std::string& path : root.getMemberNames()) {
    const Json::Value& answers = root[path];
    if (!answers.isArray()) {
      error = "the answers of " + path + " are not a list";
      return false;
    }
    for (const Json::Value& item : answers) {
      if (!item.isObject()) {
        error = "an answer of " + path + " is not an object";
        return false;
      }
      Answer answer = tamarin::stand_in::answer(item.get("status", 200).asInt(),
                                                item.get("body", "").asString());
      for (const Json::Value& header : item["headers"]) {
        if (!header.isArray() || header.size() != 2) {
          error = "a header of " + path + " is not a [name, value] pair";
          return false;
        }
        answer.with_header(header[0].asString(), header[1].asString());
      }
      if (item.isMember("content_type")) answer.with_content_type(item["content_type"].asString());
      if (item.get("gzip", false).asBool()) answer.with_gzip();
      answer.with_delay(std::chrono::milliseconds(item.get("delay_ms", 0).asInt()));
      service.script(path, answer);
    }
  }
  return true;
}

Json::Value json_of_requests(const StandInService& service) {
  Json::Value all(Json::arrayValue);
  for (const auto& request : service.requests()) {
    Json::Value item;
    item["method"] = request.method;
    item["path"] = request.path;
    item["query"] = request.query;
    item["body"] = request.body;
    Json::Value headers(Json::arrayValue);
    for (const auto& [name, value] : request.headers) {
      Json::Value pair(Json::arrayValue);
      pair.append(name);
      pair.append(value);
      headers.append(pair);
    }
    item["headers"] = headers;
    all.append(item);
  }
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  std::string script, record, certificate, key, certificate_dir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return fail("missing value after " + std::string(arg));
    const std::string value = argv[++i];
    if (arg == "--script") {
      script = value;
    } else if (arg == "--record") {
      record = value;
    } else if (arg == "--tls-certificate") {
      certificate = value;
    } else if (arg == "--tls-key") {
      key = value;
    } else if (arg == "--make-certificates") {
      certificate_dir = value;
    } else {
      return fail("unknown argument " + std::string(arg));
    }
  }
  if (!certificate_dir.empty()) {
    tamarin::stand_in::TestCertificates made;
    std::string error;
    if (!tamarin::stand_in::make_test_certificates(certificate_dir, made, error)) return fail(error);
    certificate = made.server.certificate;
    key = made.server.private_key;
  }
  if (certificate.empty() != key.empty()) return fail("give both --tls-certificate and --tls-key");

  // The server's threads inherit the blocked signals; only sigwait takes them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto made = certificate.empty()
                  ? std::make_unique<StandInService>()
                  : std::make_unique<StandInService>(tamarin::stand_in::TlsFiles{certificate, key});
  StandInService& service = *made;
  if (!script.empty()) {
    Json::Value root;
    std::string error;
    if (!read_json(script, root, error) || !load_script(root, service, error)) return fail(error);
  }
  if (!service.start()) return fail("cannot listen on 127.0.0.1");
  std::printf("port %d\n", service.port());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stop_signals, &signal);
  if (!record.empty()) {
    std::ofstream out(record);
    out << json_of_requests(service) << "\n";
    if (!out) return fail("cannot write " + record);
  }
  return 0;
}
