// Service features against the stand-in service on 127.0.0.1: activation
// and the session cookie, the service codes that ask for a re-run, and
// what HTTP failures do to a run. Every send runs on a worker thread, so
// the suite carries "Concurrent" in its name.

#include "features/activate_feature.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "feature/feature_runner.h"
#include "feature/feature_test_support.h"
#include "features/service_test_support.h"
#include "platform/log.h"
#include "platform/threads.h"
#include "stand_in_service.h"
#include "transport/tamarin_channel_manager.h"

namespace tamarin {
namespace {

using namespace std::chrono_literals;
using stand_in::answer;
using stand_in::RecordedRequest;
using stand_in::StandInService;
using test_support::ActivatingHandler;
using test_support::kLookupApi;
using test_support::LookupFeature;
using test_support::shown;

constexpr char kOk[] = R"({"error_code":0})";

// Builds an answer body with the given result code: code(1001) gives {"error_code":1001}.
std::string code(int64_t value) { return R"({"error_code":)" + std::to_string(value) + "}"; }

// An answer within an activation's limit whose 20,000 empty objects would
// take several megabytes to read.
std::string costly_answer() {
  // The body is 23 + 19,999 × 3 + 2 = 60,022 bytes, under the 65,536 of kActivateMaxAnswerBytes,
  // so its length alone does not refuse it.
  std::string text = R"({"error_code":0,"x":[{})";
  for (int i = 1; i < 20000; ++i) text += ",{}";
  return text + "]}";
}

class ServiceFeaturesConcurrent : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service_.start()); }
  void TearDown() override {
    // The runner is torn down before the service is released; the test then fails unless
    // waitForDetachedThreads(30) reports that the detached threads left by the sends have ended.
    FeatureRunner::deinitialize();
    service_.release();
    EXPECT_TRUE(platform::waitForDetachedThreads(30));
  }

  // Starts the runner on channels that wait at most wait for an answer.
  void start_runner(std::chrono::milliseconds wait = 20s) {
    // wait bounds how long a send waits for an answer; the timeout test passes 300ms, while
    // exchange_timeout stays at 20s in every test.
    SenderOptions options;
    options.wait = wait;
    options.exchange_timeout = 20s;
    channels_ = std::make_unique<TamarinChannelManager>(options);
    // The handler gets the same address, so a 1001 or a missing cookie leads to a real POST to the
    // activation route, which then shows among the recorded requests.
    handler_ = std::make_unique<ActivatingHandler>(address());
    // The runner is given the fixture's own store, so tests can seed and read the cookie directly.
    FeatureRunner::initialize(channels_.get(), &setting_, handler_.get(), "");
  }

  ServiceAddress address() const { return ServiceAddress{"127.0.0.1", service_.port()}; }
  FeatureStatus run(Feature& feature) {
    return FeatureRunner::instance().execute_feature(&feature);
  }
  // Reads the store directly, without the is_service_cookie filter that requests apply, so a test
  // sees exactly what was stored.
  std::string stored_cookie() { return setting_.getString(kServiceCookieKey); }
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const RecordedRequest& request : service_.requests()) out.push_back(request.path);
    return out;
  }

  StandInService service_;
  test_support::MemorySetting setting_;
  std::unique_ptr<TamarinChannelManager> channels_;
  std::unique_ptr<ActivatingHandler> handler_;
};

TEST_F(ServiceFeaturesConcurrent, NoCookieActivatesAnewThenTheRetryCarriesTheNewCookie) {
  start_runner();
  service_.script(kActivateApi, answer(200, kOk).with_header("Set-Cookie", "sid=new"));
  service_.script(kLookupApi, answer(200, R"({"error_code":0,"res":[{"phone":"110"}]})"));
  platform::LogCapture log;
  LookupFeature feature(address());
  feature.request_message().phone = {"110"};

  // validate finds no cookie and handles 1001 itself; the handler activates and stores sid=new,
  // and the status is kRetryNow without the lookup being sent.
  EXPECT_EQ(run(feature), FeatureStatus::kRetryNow);
  EXPECT_EQ(feature.get_retry_count(), 0);  // the lookup itself sent nothing
  EXPECT_EQ(handler_->asked, std::vector<RequiredFeatureType>{RequiredFeatureType::kActivate});
  EXPECT_EQ(stored_cookie(), "sid=new");
  // The second run carries sid=new and gets code 0, so it succeeds.
  EXPECT_EQ(run(feature), FeatureStatus::kSucceeded);

  const std::vector<RecordedRequest> requests = service_.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Two requests in all: the activation with no Cookie header, then the lookup carrying the new
  // cookie.
  EXPECT_EQ(requests[0].path, kActivateApi);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].header_count("Cookie"), 0u);
  EXPECT_NE(requests[0].body.find(R"("activate_type":"new")"), std::string::npos);
  EXPECT_NE(requests[0].body.find(R"("app_version":"4580")"), std::string::npos);
  EXPECT_EQ(requests[1].path, kLookupApi);
  EXPECT_EQ(requests[1].header("Cookie"), "sid=new");
  EXPECT_NE(requests[1].body.find(R"("phone":["110"])"), std::string::npos);
  ASSERT_EQ(feature.response_message().res.size(), 1u);
  EXPECT_EQ(feature.response_message().res[0]->phone, "110");
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find("sid=new"), std::string::npos) << line;
  }
}

TEST_F(ServiceFeaturesConcurrent, RefusedCookieRenewsWithTheOldCookie) {
  start_runner();
  setting_.setString(kServiceCookieKey, "sid=old");
  service_.script(kLookupApi, answer(200, code(1001)));
  service_.script(kLookupApi, answer(200, kOk));
  service_.script(kActivateApi, answer(200, kOk).with_header("Set-Cookie", "sid=renewed"));
  LookupFeature feature(address());

  // The stored sid=old goes out and gets 1001; because a cookie is stored, the handler is asked to
  // renew rather than to activate.
  EXPECT_EQ(run(feature), FeatureStatus::kRetryNow);
  EXPECT_EQ(handler_->asked, std::vector<RequiredFeatureType>{RequiredFeatureType::kRenew});
  EXPECT_EQ(run(feature), FeatureStatus::kSucceeded);
  EXPECT_EQ(stored_cookie(), "sid=renewed");

  const std::vector<RecordedRequest> requests = service_.requests();
  // Three requests: the refused lookup, the renewal carrying the refused cookie, and the retried
  // lookup with the renewed one.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].header("Cookie"), "sid=old");
  EXPECT_EQ(requests[1].path, kActivateApi);
  EXPECT_EQ(requests[1].header("Cookie"), "sid=old");
  EXPECT_NE(requests[1].body.find(R"("activate_type":"renew")"), std::string::npos);
  EXPECT_EQ(requests[2].header("Cookie"), "sid=renewed");
}

TEST_F(ServiceFeaturesConcurrent, StaleSetCookieOfAnEarlierRunIsNotStoredAgain) {
  start_runner();
  // The refusal carries a cookie of its own; the activation then stores a
  // new one, and the retried lookup's answer carries none.
  setting_.setString(kServiceCookieKey, "sid=old");
  service_.script(kLookupApi, answer(200, code(1001)).with_header("Set-Cookie", "sid=stale"));
  service_.script(kLookupApi, answer(200, kOk));
  service_.script(kActivateApi, answer(200, kOk).with_header("Set-Cookie", "sid=renewed"));
  LookupFeature feature(address());
  // The 1001 answer's sid=stale passes is_service_cookie and is stored; the renewal then replaces
  // it with sid=renewed.
  EXPECT_EQ(run(feature), FeatureStatus::kRetryNow);
  EXPECT_EQ(handler_->asked, std::vector<RequiredFeatureType>{RequiredFeatureType::kRenew});
  // The retried lookup's answer carries no Set-Cookie, and the response's cookie is emptied when a
  // run starts, so sid=stale from the first run is not stored over sid=renewed.
  EXPECT_EQ(run(feature), FeatureStatus::kSucceeded);
  EXPECT_EQ(stored_cookie(), "sid=renewed");
}

// A "Set-Cookie" text that could not be sent back is no cookie: the stored
// one stays and goes out with the next request. At 4 KiB, the most every
// client holds for one cookie, it is stored and sent back whole.
TEST_F(ServiceFeaturesConcurrent, SetCookieThatCannotGoBackLeavesTheStoredOne) {
  start_runner();
  // The 4 bytes of "sid=" plus 4,092 of "k" make 4,096 bytes, exactly kMaxServiceCookieBytes; one
  // more "k" is refused.
  const std::string longest = "sid=" + std::string(kMaxServiceCookieBytes - 4, 'k');
  // Control bytes (tab, vertical tab, DEL and others), text that is not UTF-8 and text over 4,096
  // bytes are refused; UTF-8 beyond ASCII with cookie attributes is kept whole.
  const struct {
    const char* name;
    std::string set_cookie;
    bool stored;
  } cases[] = {
      {"control characters", "sid=a\x01\x7f\x1b" "b", false},
      {"vertical tab and U+FFFE", "sid=a\xEF\xBF\xBE\x0b" "b", false},
      {"tab", "sid=a\tb", false},
      {"one byte over 4 KiB", longest + "k", false},
      {"20 KB", "sid=" + std::string(20000, 'k'), false},
      {"not UTF-8", "sid=\xff\xfe", false},
      {"4 KiB", longest, true},
      {"attributes and text beyond ASCII", "sid=\xE4\xB8\xAD; Path=/; HttpOnly", true},
  };
  service_.script(kLookupApi, answer(200, kOk));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from sid=old and an empty request record, so requests[1] is this case's
    // lookup.
    setting_.setString(kServiceCookieKey, "sid=old");
    service_.clear_requests();
    service_.set_handler(kActivateApi, [&c](const RecordedRequest&) {
      return answer(200, kOk).with_header("Set-Cookie", c.set_cookie);
    });
    ActivateFeature renewal(address());
    renewal.request_message().activate_type = "renew";
    // The renewal succeeds in every case, since its code is 0 and it needs no cookie; only what it
    // leaves stored differs.
    EXPECT_EQ(run(renewal), FeatureStatus::kSucceeded);
    const std::string expected = c.stored ? c.set_cookie : "sid=old";
    EXPECT_EQ(shown(stored_cookie()), shown(expected));

    LookupFeature lookup(address());
    EXPECT_EQ(run(lookup), FeatureStatus::kSucceeded);
    const std::vector<RecordedRequest> requests = service_.requests();
    EXPECT_EQ(requests.size(), 2u);
    if (requests.size() == 2u) {
      EXPECT_EQ(shown(requests[1].header("Cookie")), shown(expected));
    }
  }
}

TEST_F(ServiceFeaturesConcurrent, FailedActivationEndsTheFeatureAsFailed) {
  start_runner();
  // Each case leaves no cookie behind: code 1000, a 503, bodies that are not JSON, a body longer
  // than an activation's limit that is taken as no answer, a body within the limit that costs too
  // much to read, and code 0 without Set-Cookie.
  const struct {
    const char* name;
    stand_in::Answer activation;
  } cases[] = {
      {"service code", answer(200, code(1000))},
      {"no cookie in the answer", answer(200, kOk)},
      {"server error", answer(503)},
      {"unreadable answer", answer(200, "<html>not json</html>")},
      {"unreadable answer with a cookie",
       answer(200, "<html>not json</html>").with_header("Set-Cookie", "sid=garbage")},
      {"answer longer than an activation's",
       answer(200, std::string(kOk) + std::string(kActivateMaxAnswerBytes, ' '))
           .with_header("Set-Cookie", "sid=long")},
      {"answer that costs more to read than its length allows",
       answer(200, costly_answer()).with_header("Set-Cookie", "sid=costly")},
  };
  for (const auto& c : cases) {
    // An empty store makes each lookup's validate ask the handler to activate, and no activation
    // here stores a cookie, so process_error_code finds none afterwards and the lookup fails
    // without being sent.
    setting_.setString(kServiceCookieKey, "");
    service_.set_handler(kActivateApi, [&c](const RecordedRequest&) { return c.activation; });
    LookupFeature feature(address());
    EXPECT_EQ(run(feature), FeatureStatus::kFailed) << c.name;
    EXPECT_EQ(stored_cookie(), "") << c.name;
  }
  // Seven activations and no lookup: every lookup ended before it was sent.
  EXPECT_EQ(paths(), std::vector<std::string>(7, kActivateApi));
}

TEST_F(ServiceFeaturesConcurrent, RetryNowThenSuccess) {
  start_runner();
  setting_.setString(kServiceCookieKey, "sid=1");
  service_.script(kLookupApi, answer(200, code(1002)).with_header("Set-Cookie", "sid=2"));
  service_.script(kLookupApi, answer(200, kOk));
  LookupFeature feature(address());
  // The 1002 answer's sid=2 is stored before the code is handled, and 1002 alone gives kRetryNow.
  EXPECT_EQ(run(feature), FeatureStatus::kRetryNow);
  EXPECT_EQ(stored_cookie(), "sid=2");  // stored before the code is looked at
  EXPECT_EQ(run(feature), FeatureStatus::kSucceeded);
  EXPECT_EQ(service_.requests()[1].header("Cookie"), "sid=2");
  EXPECT_TRUE(handler_->asked.empty());
}

TEST_F(ServiceFeaturesConcurrent, RetryLaterRunsOutAfterThreeSends) {
  start_runner();
  setting_.setString(kServiceCookieKey, "sid=1");
  service_.script(kLookupApi, answer(200, code(1004)));
  LookupFeature feature(address());
  // Each 1004 run sends once and ends as kRetryLater, the request count rising by one each time.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(run(feature), FeatureStatus::kRetryLater) << i;
    EXPECT_EQ(service_.request_count(), static_cast<size_t>(i));
  }
  // A fourth run sends nothing and reports kNetworkFailure: three sends are all this feature gets.
  EXPECT_EQ(run(feature), FeatureStatus::kNetworkFailure);
  EXPECT_EQ(service_.request_count(), 3u);
}

TEST_F(ServiceFeaturesConcurrent, HttpFailuresEndTheRun) {
  start_runner();
  setting_.setString(kServiceCookieKey, "sid=1");
  const struct {
    int status;
    FeatureStatus result;
  } cases[] = {
      {500, FeatureStatus::kNetworkFailure},
      {599, FeatureStatus::kNetworkFailure},
      {404, FeatureStatus::kFailed},
      {302, FeatureStatus::kFailed},
  };
  // A 5xx status ends the run as kNetworkFailure and 404 or 302 as kFailed, each after exactly one
  // send, so neither is retried within the run.
  for (const auto& c : cases) {
    service_.clear_requests();
    service_.set_handler(kLookupApi, [&c](const RecordedRequest&) {
      // The body reads as success and carries a cookie, so only the status decides the outcome.
      return answer(c.status, kOk).with_header("Set-Cookie", "sid=other");
    });
    LookupFeature feature(address());
    EXPECT_EQ(run(feature), c.result) << c.status;
    EXPECT_EQ(service_.request_count(), 1u) << c.status;
  }
  // Only a 200 answer sets the response's cookie, so sid=other is never stored.
  EXPECT_EQ(stored_cookie(), "sid=1");
}

TEST_F(ServiceFeaturesConcurrent, AStallTimesOutThreeTimes) {
  // A 300 ms wait against an answer the service holds back makes every send time out.
  start_runner(300ms);
  setting_.setString(kServiceCookieKey, "sid=1");
  service_.script(kLookupApi, answer(200, kOk).held());
  LookupFeature feature(address());
  // Three timed-out sends end the run as kNetworkFailure, with retry count 3 and status 408 from
  // the last wait.
  EXPECT_EQ(run(feature), FeatureStatus::kNetworkFailure);
  EXPECT_EQ(feature.get_retry_count(), 3);
  EXPECT_EQ(static_cast<HttpResponse*>(feature.get_response())->get_status_code(), 408);
  // Waits up to 10 s for the service to have recorded all three sends before counting them.
  EXPECT_TRUE(service_.wait_for_requests(3, 10s));
  EXPECT_EQ(service_.request_count(), 3u);
}

TEST_F(ServiceFeaturesConcurrent, ActivationAloneNeedsNoCookieAndKeepsTheStoredOne) {
  start_runner();
  service_.script(kActivateApi, answer(200, kOk));
  ActivateFeature first(address());
  first.request_message().activate_type = "new";
  // With no cookie stored, the activation is still sent, since require_token is false, and
  // succeeds on code 0; an answer without Set-Cookie leaves the store empty.
  EXPECT_EQ(run(first), FeatureStatus::kSucceeded);
  EXPECT_EQ(stored_cookie(), "");

  setting_.setString(kServiceCookieKey, "sid=kept");
  ActivateFeature renewal(address());
  renewal.request_message().activate_type = "renew";
  EXPECT_EQ(run(renewal), FeatureStatus::kSucceeded);
  // A renewal whose answer carries no Set-Cookie keeps the cookie stored before it.
  EXPECT_EQ(stored_cookie(), "sid=kept");
  EXPECT_EQ(renewal.response_message().error_code, 0);

  const std::vector<RecordedRequest> requests = service_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header_count("Cookie"), 0u);
  EXPECT_EQ(requests[1].header("Cookie"), "sid=kept");
  // A POST is encoded as JSON, so the body begins with "{".
  EXPECT_EQ(requests[1].body.substr(0, 1), "{");
}

TEST_F(ServiceFeaturesConcurrent, UnreadableAnswerOfA200FailsTheRun) {
  start_runner();
  const stand_in::Answer garbage =
      answer(200, "<html>not json</html>").with_header("Set-Cookie", "sid=garbage");
  service_.script(kActivateApi, garbage);
  ActivateFeature activation(address());
  activation.request_message().activate_type = "new";
  // An unreadable 200 answer is not valid, so process fails before the Set-Cookie step and
  // sid=garbage is never stored.
  EXPECT_EQ(run(activation), FeatureStatus::kFailed);
  EXPECT_EQ(stored_cookie(), "");

  setting_.setString(kServiceCookieKey, "sid=1");
  service_.script(kLookupApi, garbage);
  service_.script(kLookupApi, answer(200));  // then an empty body
  LookupFeature lookup(address());
  // The lookup sending sid=1 gets the unreadable body, fails and leaves sid=1 in the store.
  EXPECT_EQ(run(lookup), FeatureStatus::kFailed);
  EXPECT_EQ(stored_cookie(), "sid=1");
  EXPECT_EQ(lookup.get_retry_count(), 1);  // a failure, not a reason to send again

  // An empty 200 answer cannot be read either.
  LookupFeature empty(address());
  // A new feature takes the next scripted lookup answer, the empty 200 body.
  EXPECT_EQ(run(empty), FeatureStatus::kFailed);
  EXPECT_EQ(paths(), (std::vector<std::string>{kActivateApi, kLookupApi, kLookupApi}));
}

}  // namespace
}  // namespace tamarin
