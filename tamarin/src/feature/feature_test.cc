// The feature framework, the runner's gate and the service base over a
// scripted channel (no sockets): the order of the steps, the send budget,
// what a re-run keeps, and the service codes.

#include "feature/feature.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "feature/feature_runner.h"
#include "feature/feature_test_support.h"
#include "feature/lm_feature.h"
#include "features/service_test_support.h"

namespace tamarin {
namespace {

using test_support::LookupFeature;

// A channel that answers from a script, one step per send, and counts the
// sends. An empty script answers kFailed.
class ScriptedChannel : public IChannel {
 public:
  // One scripted answer: the result that send returns and, for kOk only, the body and an optional
  // cookie to write into the response.
  struct Step {
    SendResult result;
    std::string body;
    std::string cookie;
  };

  // Counts the send and records the request text before it takes a step, so tests can check both
  // what went out and how many sends the budget allowed. The status code comes from the result's
  // enum value used as an index: kOk 200, kFailed 404, kTimeout 408, kServerError 500.
  SendResult send(IRequest* request, IResponse* response) const override {
    ++sends;
    sent.push_back(request->get_message_string());
    Step step{SendResult::kFailed, "", ""};
    if (!script.empty()) {
      step = script.front();
      script.pop_front();
    }
    // The features under test all carry HTTP response envelopes, and this cast relies on that.
    auto* http = static_cast<HttpResponse*>(response);
    const int64_t status[] = {200, 404, 408, 500};
    http->set_status_code(status[static_cast<int>(step.result)]);
    // Only a kOk step marks the response valid and writes the body; other results leave the text
    // as prepare cleared it.
    if (step.result == SendResult::kOk) {
      http->set_valid(true);
      http->set_message_string(step.body);
      // An empty cookie is not written, like a sender that writes one only when the answer carries
      // one.
      if (!step.cookie.empty()) http->set_cookie(step.cookie);
    }
    return step.result;
  }

  // These are mutable because IChannel::send is const, yet the script is used up and the sends are
  // counted.
  mutable std::deque<Step> script;
  mutable int sends = 0;
  mutable std::vector<std::string> sent;
};

// Hands out the scripted channel for kHttp only (null for any other type) and counts each network
// query, so tests can see when the Wi-Fi gate asks.
class ScriptedChannels : public IChannelManager {
 public:
  IChannel* get_channel(ChannelType type) override {
    return type == ChannelType::kHttp ? &channel : nullptr;
  }
  void destroy_channel(ChannelType) override {}
  NetworkType get_network_type() override {
    ++network_asked;
    return network;
  }

  ScriptedChannel channel;
  NetworkType network = NetworkType::kWifi;
  int network_asked = 0;
};

// A feature of the lookup route that records the steps it runs and can set
// a status in validate or process.
class ProbeFeature : public LookupFeature {
 public:
  bool should_skip_if_no_wifi() const override { return wifi_only; }

  std::vector<std::string> steps;
  // validate and process overwrite the status with these values: kRunning lets the run go on, and
  // any other value ends it at that step.
  FeatureStatus validate_sets = FeatureStatus::kRunning;
  FeatureStatus process_sets = FeatureStatus::kRunning;
  bool wifi_only = false;

 protected:
  // Each override records its name and then calls the base step, so steps shows exactly which
  // steps the execute loop reached.
  void prepare() override {
    steps.push_back("prepare");
    Feature::prepare();
  }
  void validate() override {
    steps.push_back("validate");
    set_status(validate_sets);
  }
  void marshal() override {
    steps.push_back("marshal");
    Feature::marshal();
  }
  void send() override {
    steps.push_back("send");
    Feature::send();
  }
  void unmarshal() override {
    steps.push_back("unmarshal");
    Feature::unmarshal();
  }
  // Does not call the base process, so after a readable answer the status is whatever process_sets
  // holds.
  void process() override {
    steps.push_back("process");
    set_status(process_sets);
  }
};

constexpr SendResult kOk = SendResult::kOk;
constexpr SendResult kTimeout = SendResult::kTimeout;

// Each test gets a fresh runner over the scripted channels, an in-memory settings store and a
// handler, so the id counter starts again for each test.
class Features : public testing::Test {
 protected:
  void SetUp() override { FeatureRunner::initialize(&channels_, &setting_, &handler_, ""); }
  void TearDown() override { FeatureRunner::deinitialize(); }

  // Goes through execute_feature, not execute, so the Wi-Fi gate applies.
  FeatureStatus run(Feature& feature) {
    return FeatureRunner::instance().execute_feature(&feature);
  }
  // Adds one answer to the shared channel's script. Answers are used up in order across runs, so
  // any answer a run leaves over goes to the next run.
  void script(SendResult result, std::string body = "", std::string cookie = "") {
    channels_.channel.script.push_back({result, std::move(body), std::move(cookie)});
  }
  std::string stored_cookie() { return setting_.getString(kServiceCookieKey); }

  ScriptedChannels channels_;
  test_support::MemorySetting setting_;
  test_support::ActivatingHandler handler_;
};

const std::vector<std::string> kAllSteps = {"prepare", "validate", "marshal",
                                            "send",    "unmarshal", "process"};

// A single kOk answer runs all six steps once. The sent text shows that the phone list went out as
// JSON, and the response holds the entry that was read.
TEST_F(Features, StepsRunInOrderAndASuccessfulRunEndsSucceeded) {
  ProbeFeature feature;
  EXPECT_EQ(feature.get_status(), FeatureStatus::kIdle);
  feature.request_message().phone = {"110"};
  script(kOk, R"({"error_code":0,"res":[{"phone":"110","mark_count":3}]})");
  EXPECT_EQ(run(feature), FeatureStatus::kSucceeded);
  EXPECT_EQ(feature.steps, kAllSteps);
  ASSERT_EQ(channels_.channel.sent.size(), 1u);
  EXPECT_NE(channels_.channel.sent[0].find(R"("phone":["110"])"), std::string::npos);
  ASSERT_EQ(feature.response_message().res.size(), 1u);
  EXPECT_EQ(feature.response_message().res[0]->mark_count, 3);
}

// kRetryNow set in validate stops the run before marshal, so nothing is sent. kRetryLater set in
// process comes after every step and stays the final status instead of becoming kSucceeded.
TEST_F(Features, AStepThatLeavesAnotherStatusEndsTheRun) {
  ProbeFeature retry_now;
  retry_now.validate_sets = FeatureStatus::kRetryNow;
  EXPECT_EQ(run(retry_now), FeatureStatus::kRetryNow);
  EXPECT_EQ(retry_now.steps, (std::vector<std::string>{"prepare", "validate"}));
  EXPECT_EQ(channels_.channel.sends, 0);

  ProbeFeature retry_later;
  retry_later.process_sets = FeatureStatus::kRetryLater;
  script(kOk, "{}");
  EXPECT_EQ(run(retry_later), FeatureStatus::kRetryLater);
  EXPECT_EQ(retry_later.steps, kAllSteps);
}

// Uses a new feature per row, with a cookie stored, since without one a lookup fails before
// sending. Time-outs are sent again up to the third send. kServerError gives kNetworkFailure and
// kFailed gives kFailed with no further send, even after a time-out.
TEST_F(Features, SendBudgetIsThreeSendsOverTheObjectsLife) {
  // Each row: what the channel answers, in order, and what the run shows.
  const struct {
    std::vector<SendResult> answers;
    int sends;
    FeatureStatus status;
  } cases[] = {
      {{kTimeout, kTimeout, kTimeout}, 3, FeatureStatus::kNetworkFailure},
      {{kTimeout, kOk}, 2, FeatureStatus::kSucceeded},
      {{kTimeout, kTimeout, kOk}, 3, FeatureStatus::kSucceeded},
      {{SendResult::kServerError}, 1, FeatureStatus::kNetworkFailure},
      {{SendResult::kFailed}, 1, FeatureStatus::kFailed},
      {{kTimeout, SendResult::kFailed}, 2, FeatureStatus::kFailed},
  };
  for (const auto& c : cases) {
    // The channel is shared by all rows, so its counter is reset here, and the script is cleared
    // at the end of each row.
    channels_.channel.sends = 0;
    for (SendResult answer : c.answers) script(answer, "{}");
    setting_.setString(kServiceCookieKey, "sid=1");
    LookupFeature feature;
    EXPECT_EQ(run(feature), c.status);
    EXPECT_EQ(channels_.channel.sends, c.sends);
    EXPECT_EQ(feature.get_retry_count(), c.sends);
    channels_.channel.script.clear();
  }
}

// One object runs four times: a success; a 200 answer that does not read, after which the message
// keeps mark_count 4; two time-outs that use the last send of the three; and a final run with
// nothing left.
TEST_F(Features, ReRunsShareTheBudgetAndKeepTheFirstAnswer) {
  setting_.setString(kServiceCookieKey, "sid=1");
  LookupFeature feature;
  script(kOk, R"({"error_code":0,"res":[{"phone":"110","mark_count":4}]})");
  EXPECT_EQ(run(feature), FeatureStatus::kSucceeded);

  // The second answer does not parse: the run fails and the message keeps
  // the first one.
  script(kOk, "not json");
  EXPECT_EQ(run(feature), FeatureStatus::kFailed);
  EXPECT_EQ(channels_.channel.sends, 2);
  ASSERT_EQ(feature.response_message().res.size(), 1u);
  EXPECT_EQ(feature.response_message().res[0]->mark_count, 4);

  script(kTimeout);
  script(kTimeout);
  EXPECT_EQ(run(feature), FeatureStatus::kNetworkFailure);
  // 1 + 1 + 1 = 3: the first scripted time-out uses the last send, and send returns
  // kNetworkFailure without trying the second one, which stays in the script.
  EXPECT_EQ(channels_.channel.sends, 3);  // one send was left
  EXPECT_EQ(run(feature), FeatureStatus::kNetworkFailure);
  EXPECT_EQ(channels_.channel.sends, 3);  // none left: nothing sent
}

// Without prepare clearing the cookie, the second answer, which carries none, would still show
// "sid=stale" in the response, and the stored "sid=fresh" would be replaced by it.
TEST_F(Features, ReRunDoesNotTakeAnEarlierAnswersCookie) {
  // The first answer carries a cookie and asks for a retry; the second
  // carries none. The cookie stored in between (as an activation would)
  // must stay.
  setting_.setString(kServiceCookieKey, "sid=old");
  LookupFeature feature;
  script(kOk, R"({"error_code":1002})", "sid=stale");
  EXPECT_EQ(run(feature), FeatureStatus::kRetryNow);
  EXPECT_EQ(stored_cookie(), "sid=stale");
  setting_.setString(kServiceCookieKey, "sid=fresh");
  script(kOk, R"({"error_code":0})");
  EXPECT_EQ(run(feature), FeatureStatus::kSucceeded);
  EXPECT_EQ(stored_cookie(), "sid=fresh");
  // After the run the response has no cookie, and its status code is the 200 of the second
  // exchange.
  EXPECT_EQ(static_cast<HttpResponse*>(feature.get_response())->get_cookie(), "");
  EXPECT_EQ(static_cast<HttpResponse*>(feature.get_response())->get_status_code(), 200);
}

// cancel and reset only change the status and call their hooks; no step runs.
TEST_F(Features, CancelAndReset) {
  ProbeFeature feature;
  feature.cancel();
  EXPECT_EQ(feature.get_status(), FeatureStatus::kCancelled);
  EXPECT_TRUE(feature.steps.empty());
  feature.reset();
  EXPECT_EQ(feature.get_status(), FeatureStatus::kIdle);
}

// On three non-Wi-Fi networks a Wi-Fi-only feature is cancelled before prepare, and the network is
// asked once each time. On Wi-Fi the feature runs, and the network is asked a fourth time. A
// feature without the flag never asks, even with no network.
TEST_F(Features, WifiGateCancelsOnlyFeaturesThatAskForIt) {
  for (NetworkType network : {NetworkType::kUndetermined, NetworkType::kNone,
                              NetworkType::kMobile}) {
    channels_.network = network;
    ProbeFeature feature;
    feature.wifi_only = true;
    EXPECT_EQ(run(feature), FeatureStatus::kCancelled);
    EXPECT_TRUE(feature.steps.empty());
  }
  EXPECT_EQ(channels_.network_asked, 3);

  channels_.network = NetworkType::kWifi;
  ProbeFeature on_wifi;
  on_wifi.wifi_only = true;
  script(kOk, "{}");
  EXPECT_EQ(run(on_wifi), FeatureStatus::kSucceeded);
  EXPECT_EQ(channels_.network_asked, 4);

  // A service feature runs on any network and never asks for it.
  channels_.network = NetworkType::kNone;
  ProbeFeature service;
  script(kOk, "{}");
  EXPECT_EQ(run(service), FeatureStatus::kSucceeded);
  EXPECT_EQ(channels_.network_asked, 4);
}

// This passes only because each test's initialize restarts the id counter at 0.
TEST_F(Features, IdsCountFromOneAfterInitialize) {
  LookupFeature first;
  LookupFeature second;
  EXPECT_EQ(first.get_id(), 1);
  EXPECT_EQ(second.get_id(), 2);
}

// error_code 0, 1002, 1003 and 1004 give their own statuses; 999, 1005 and -1 are unknown codes
// and fail. Over all rows the handler is asked for the call-log upload exactly once. With
// upload_done false, 1003 ends as kFailed instead of kRetryLater.
TEST_F(Features, ServiceCodesGiveTheirStatuses) {
  const struct {
    int64_t code;
    FeatureStatus status;
  } cases[] = {
      {0, FeatureStatus::kSucceeded},     {1000, FeatureStatus::kFailed},
      {1002, FeatureStatus::kRetryNow},   {1003, FeatureStatus::kRetryLater},
      {1004, FeatureStatus::kRetryLater}, {999, FeatureStatus::kFailed},
      {1005, FeatureStatus::kFailed},     {-1, FeatureStatus::kFailed},
  };
  setting_.setString(kServiceCookieKey, "sid=1");
  for (const auto& c : cases) {
    LookupFeature feature;
    script(kOk, R"({"error_code":)" + std::to_string(c.code) + "}");
    EXPECT_EQ(run(feature), c.status) << c.code;
  }
  EXPECT_EQ(handler_.asked, std::vector<RequiredFeatureType>{RequiredFeatureType::kUploadCalllog});

  handler_.upload_done = false;
  LookupFeature refused;
  script(kOk, R"({"error_code":1003})");
  EXPECT_EQ(run(refused), FeatureStatus::kFailed);
}

// A run that stops in validate sends nothing, so the response still shows the 404 of the earlier
// exchange: prepare clears the text and the cookie, but not the status code.
TEST_F(Features, StatusCodeOfTheLastExchangeOutlivesARunThatSendsNothing) {
  ProbeFeature feature;
  script(SendResult::kFailed);  // the channel answers 404
  EXPECT_EQ(run(feature), FeatureStatus::kFailed);
  const auto* http = static_cast<const HttpResponse*>(feature.get_response());
  EXPECT_EQ(http->get_status_code(), 404);
  feature.validate_sets = FeatureStatus::kRetryNow;
  EXPECT_EQ(run(feature), FeatureStatus::kRetryNow);
  EXPECT_EQ(channels_.channel.sends, 1);
  EXPECT_EQ(http->get_status_code(), 404);
}

// error_code is set to 1004 before each run. Finding it unchanged afterwards shows that even the
// partly readable bodies wrote nothing into the message.
TEST_F(Features, InvalidAnswerFailsInUnmarshal) {
  // A 200 answer whose text cannot be read into the message: the run fails
  // in unmarshal and process never runs, however much was read before the
  // failure.
  const std::vector<std::string> until_unmarshal = {"prepare", "validate", "marshal", "send",
                                                    "unmarshal"};
  const char* const bodies[] = {
      "",                                         // no body
      "not json",                                 // does not parse
      "<html><body>503 Service Unavailable</body></html>",
      R"({"error_code":0,"res":[{"phone":"1"})",  // cut off
      R"({"error_code":"0"})",                    // a value of the wrong type
      R"({"res":[{"phone":"1"},{"phone":2}]})",   // the second entry's phone
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    ProbeFeature feature;
    feature.response_message().error_code = 1004;
    script(kOk, body, "sid=from-garbage");
    EXPECT_EQ(run(feature), FeatureStatus::kFailed);
    EXPECT_EQ(feature.steps, until_unmarshal);
    EXPECT_EQ(feature.response_message().error_code, 1004);
  }

  // Through the service base: no success, and the answer's cookie is not
  // stored.
  setting_.setString(kServiceCookieKey, "sid=1");
  // With a cookie stored, the lookup sends. The garbage answer's cookie is not stored, so the
  // setting keeps "sid=1".
  LookupFeature lookup;
  script(kOk, "<html>not json</html>", "sid=from-garbage");
  EXPECT_EQ(run(lookup), FeatureStatus::kFailed);
  EXPECT_EQ(stored_cookie(), "sid=1");
}

// With no event handler, a lookup without a stored cookie fails without sending, and a 1003 answer
// fails instead of asking to retry later. The test removes the runner it made itself.
TEST(FeaturesWithoutHandler, NoSessionAndUploadFailWithoutAnEventHandler) {
  ScriptedChannels channels;
  test_support::MemorySetting setting;
  FeatureRunner::initialize(&channels, &setting, nullptr, "");
  LookupFeature no_cookie;
  EXPECT_EQ(FeatureRunner::instance().execute_feature(&no_cookie), FeatureStatus::kFailed);
  EXPECT_EQ(channels.channel.sends, 0);

  setting.setString(kServiceCookieKey, "sid=1");
  LookupFeature upload;
  channels.channel.script.push_back({SendResult::kOk, R"({"error_code":1003})", ""});
  EXPECT_EQ(FeatureRunner::instance().execute_feature(&upload), FeatureStatus::kFailed);
  FeatureRunner::deinitialize();
}

// The threadsafe death-test style runs the test binary again for the child. The runner must be
// absent here, which holds because every test that initializes also deinitializes.
TEST(FeatureRunnerDeathTest, UseBeforeInitializeStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_EQ(FeatureRunner::get_inst(), nullptr);
  EXPECT_DEATH(FeatureRunner::instance(), "before FeatureRunner::initialize");
}

}  // namespace
}  // namespace tamarin
