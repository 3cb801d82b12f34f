// The stand-in service itself: its script, and the executable that serves
// a script file in a process of its own. Exchanges run on sender threads,
// so the suite carries "Concurrent" in its name.

#include "stand_in_service.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "test_certificates.h"
#include "platform/threads.h"
#include "transport/tamarin_http_channel.h"
#include "transport/transport_test_support.h"

// posix_spawn is handed this environment so the child runs with the test's own variables.
extern char** environ;

namespace tamarin::stand_in {
namespace {

using test_support::TextRequest;
using test_support::TextResponse;

// Status and body of one POST to port and api.
std::pair<int64_t, std::string> post(int port, const std::string& api, const std::string& body,
                                     const SenderOptions& options = {}, bool tls = false) {
  // The channel's first argument is 1 only when tls is asked for; options carry the TLS port and
  // CA file.
  TamarinHttpChannel channel(tls ? 1 : 0, options);
  TextRequest request(port, api, HttpMethod::kPost, body);
  TextResponse response;
  channel.send(&request, &response);
  return {response.get_status_code(), response.get_message_string()};
}

class StandInServiceConcurrent : public testing::Test {
 protected:
  // Each test then waits for the detached threads its senders may have left, and fails if they
  // outlive the wait.
  void TearDown() override { EXPECT_TRUE(platform::waitForDetachedThreads(30)); }
};

// Three answers for one path are used in order, and the last one keeps answering after they run
// out.
TEST_F(StandInServiceConcurrent, ScriptAnswersInOrderAndKeepsTheLast) {
  StandInService service;
  service.script("/a", answer(200, "first"));
  service.script("/a", answer(500, "second"));
  service.script("/a", answer(200, "last"));
  ASSERT_TRUE(service.start());
  const std::pair<int64_t, std::string> expected[] = {
      {200, "first"}, {500, ""}, {200, "last"}, {200, "last"}};
  for (const auto& e : expected) EXPECT_EQ(post(service.port(), "/a", "x"), e);
  // An unscripted path gets 404 but is still recorded, which makes five requests.
  EXPECT_EQ(post(service.port(), "/unscripted", "x").first, 404);
  ASSERT_EQ(service.request_count(), 5u);
  EXPECT_EQ(service.requests()[4].path, "/unscripted");
}

// The executable, started with a script, answers a request and writes its
// record when it is told to stop.
TEST_F(StandInServiceConcurrent, ExecutableServesAScriptAndRecordsRequests) {
  // The folder holds the script, the record and the certificates the executable makes.
  const std::string dir = make_temp_dir("tamarin_stand_in_");
  ASSERT_FALSE(dir.empty());
  {
    std::ofstream(dir + "/script.json")
        << R"({"/auth/activate": [{"status": 200, "body": "{\"error_code\":0}",)"
        << R"( "headers": [["Set-Cookie", "sid=9"]]}]})";
  }
  // The child's standard output goes into this pipe. The child closes the read end, so only the
  // parent reads it.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string program = TAMARIN_STAND_IN_SERVICE_PATH;
  std::string args[] = {"--script", dir + "/script.json", "--record", dir + "/record.json",
                        "--make-certificates", dir};
  // argv points into program and args, which live until the spawn is done.
  char* argv[] = {program.data(), args[0].data(), args[1].data(), args[2].data(),
                  args[3].data(), args[4].data(), args[5].data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the write end, so fscanf sees end of file if the child exits without
  // printing.
  close(out[1]);
  FILE* output = fdopen(out[0], "r");
  int port = 0;
  // The executable prints "port N" only after the server is running.
  const bool listening = std::fscanf(output, "port %d", &port) == 1;
  std::fclose(output);

  // Even if the child never listened, it is still killed and reaped before the assertion, so no
  // process is left behind.
  if (listening) {
    SenderOptions options;
    // The executable serves HTTPS with certificates signed by the authority in dir/ca.pem.
    options.tls_port = port;
    options.ca_file = dir + "/ca.pem";
    EXPECT_EQ(post(port, "/auth/activate", R"({"app_name":"x"})", options, true),
              (std::pair<int64_t, std::string>{200, R"({"error_code":0})"}));
  }
  // SIGTERM makes the executable write its record and exit with 0.
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(listening);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  Json::Value record;
  std::ifstream in(dir + "/record.json");
  Json::CharReaderBuilder builder;
  std::string error;
  ASSERT_TRUE(Json::parseFromStream(builder, in, &record, &error)) << error;
  // Only the one POST should have been recorded.
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record[0]["method"].asString(), "POST");
  EXPECT_EQ(record[0]["path"].asString(), "/auth/activate");
  EXPECT_EQ(record[0]["body"].asString(), R"({"app_name":"x"})");
  remove_tree(dir);
}

}  // namespace
}  // namespace tamarin::stand_in
