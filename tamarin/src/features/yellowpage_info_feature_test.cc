// The caller-information lookup against the stand-in service on
// 127.0.0.1: the method and encoding that the number count decides, the
// answer list and the service codes. Every send runs on a worker thread,
// so the suite carries "Concurrent" in its name.

#include "features/yellowpage_info_feature.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "feature/feature_runner.h"
#include "feature/feature_test_support.h"
#include "features/service_test_support.h"
#include "marshaller/json_marshaller.h"
#include "message/test_messages.h"
#include "platform/threads.h"
#include "stand_in_service.h"
#include "transport/tamarin_channel_manager.h"

namespace tamarin {
namespace {

using namespace std::chrono_literals;
using stand_in::answer;
using stand_in::RecordedRequest;
using stand_in::StandInService;

// +86, area code 10, local number 87654321; in a GET query string its '+' is sent as %2B.
constexpr char kBeijing[] = "+861087654321";

// Each test gets a fresh local service, channel manager and runner, so scripts and recorded
// requests never carry over between tests.
class YellowpageInfoConcurrent : public testing::Test {
 protected:
  // The runner is initialised with the fixture's setting store and an activating handler. With the
  // stored cookie sid=1, a lookup goes straight to the service; a test that clears the cookie sees
  // activation first.
  void SetUp() override {
    ASSERT_TRUE(service_.start());
    SenderOptions options;
    options.wait = 20s;
    options.exchange_timeout = 20s;
    channels_ = std::make_unique<TamarinChannelManager>(options);
    handler_ = std::make_unique<test_support::ActivatingHandler>(address());
    FeatureRunner::initialize(channels_.get(), &setting_, handler_.get(), "");
    setting_.setString(kServiceCookieKey, "sid=1");
  }
  // Undoes SetUp with the runner torn down before the service is released; the test fails if the
  // detached sending threads have not all ended by then.
  void TearDown() override {
    FeatureRunner::deinitialize();
    service_.release();
    EXPECT_TRUE(platform::waitForDetachedThreads(30));
  }

  ServiceAddress address() const { return ServiceAddress{"127.0.0.1", service_.port()}; }
  // Sends on a worker thread and returns the run's final status.
  FeatureStatus run(Feature& feature) {
    return FeatureRunner::instance().execute_feature(&feature);
  }

  StandInService service_;
  test_support::MemorySetting setting_;
  std::unique_ptr<TamarinChannelManager> channels_;
  std::unique_ptr<test_support::ActivatingHandler> handler_;
};

TEST_F(YellowpageInfoConcurrent, OneNumberGoesAsAQueryStringAndTheAnswerIsRead) {
  service_.script(kYellowpageInfoApi,
                  answer(200, R"({"error_code":0,"res":[{"phone":"+861087654321",)"
                              R"("shop_name":"Shop","classify_type":"express","mark_count":4}]})"));
  YellowpageInfoFeature feature(address());
  feature.request_message().phone = {kBeijing};
  // One number selects URL encoding before any run, matching the GET method.
  EXPECT_EQ(feature.get_request()->get_marshaller_type(), MarshallerType::kUrl);

  EXPECT_EQ(run(feature), FeatureStatus::kSucceeded);
  const std::vector<RecordedRequest> requests = service_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, kYellowpageInfoApi);
  // survey=false is sent ahead of the number although the test never sets it.
  EXPECT_EQ(requests[0].query, "survey=false&phone=%2B861087654321");
  EXPECT_EQ(requests[0].body, "");
  // The cookie comes from the setting stored in SetUp.
  EXPECT_EQ(requests[0].header("Cookie"), "sid=1");
  const auto& res = feature.response_message().res;
  ASSERT_EQ(res.size(), 1u);
  EXPECT_EQ(res[0]->phone, kBeijing);
  EXPECT_EQ(res[0]->shop_name, "Shop");
  EXPECT_EQ(res[0]->classify_type, "express");
  EXPECT_EQ(res[0]->mark_count, 4);
}

TEST_F(YellowpageInfoConcurrent, TwoNumbersGoAsAJsonPostAndAnEmptyAnswerStaysEmpty) {
  service_.script(kYellowpageInfoApi, answer(200, R"({"error_code":0,"res":[]})"));
  YellowpageInfoFeature feature(address());
  feature.request_message().phone = {kBeijing, "+862087654321"};
  EXPECT_EQ(feature.get_request()->get_marshaller_type(), MarshallerType::kJson);

  EXPECT_EQ(run(feature), FeatureStatus::kSucceeded);
  const std::vector<RecordedRequest> requests = service_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].query, "");
  // The JSON body carries both numbers in order, then survey, and ends with a newline.
  EXPECT_EQ(requests[0].body,
            "{\"phone\":[\"+861087654321\",\"+862087654321\"],\"survey\":false}\n");
  // An empty res with code 0 stays empty, because two numbers never start the telecom fallback.
  EXPECT_TRUE(feature.response_message().res.empty());
}

TEST_F(YellowpageInfoConcurrent, NoNumberGoesAsAGetWithTheSurveyFlagOnly) {
  service_.script(kYellowpageInfoApi, answer(200, R"({"error_code":0})"));
  YellowpageInfoFeature feature(address());
  // Zero numbers is not more than one, so the method stays GET and the query holds only the flag.
  EXPECT_EQ(run(feature), FeatureStatus::kSucceeded);
  ASSERT_EQ(service_.request_count(), 1u);
  EXPECT_EQ(service_.requests()[0].method, "GET");
  EXPECT_EQ(service_.requests()[0].query, "survey=false");
}

// Each code is answered with one entry. The expected status follows the code, while the code and
// the entry are read whatever the status; an unknown code such as 77 fails like 1000. With an
// entry present, the fallback is never tried.
TEST_F(YellowpageInfoConcurrent, ServiceCodesSetTheStatus) {
  const struct {
    int64_t code;
    FeatureStatus status;
  } cases[] = {
      {1000, FeatureStatus::kFailed},
      {1002, FeatureStatus::kRetryNow},
      {1004, FeatureStatus::kRetryLater},
      {77, FeatureStatus::kFailed},
  };
  for (const auto& c : cases) {
    service_.set_handler(kYellowpageInfoApi, [&c](const RecordedRequest&) {
      return answer(200, R"({"error_code":)" + std::to_string(c.code) +
                             R"(,"res":[{"phone":"1","shop_name":"S"}]})");
    });
    YellowpageInfoFeature feature(address());
    feature.request_message().phone = {"110"};
    EXPECT_EQ(run(feature), c.status) << c.code;
    EXPECT_EQ(feature.response_message().error_code, c.code);
    EXPECT_EQ(feature.response_message().res.size(), 1u) << c.code;
  }
}

TEST_F(YellowpageInfoConcurrent, WithoutACookieTheLookupActivatesFirst) {
  setting_.setString(kServiceCookieKey, "");
  service_.script("/auth/activate",
                  answer(200, R"({"error_code":0})").with_header("Set-Cookie", "sid=new"));
  service_.script(kYellowpageInfoApi, answer(200, R"({"error_code":0,"res":[{"phone":"110"}]})"));
  YellowpageInfoFeature feature(address());
  feature.request_message().phone = {"110"};
  // With no cookie, the first run only activates and asks to be run again; the second run's lookup
  // then carries the value from Set-Cookie.
  EXPECT_EQ(run(feature), FeatureStatus::kRetryNow);
  EXPECT_EQ(run(feature), FeatureStatus::kSucceeded);
  const std::vector<RecordedRequest> requests = service_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/auth/activate");
  EXPECT_EQ(requests[1].header("Cookie"), "sid=new");
  EXPECT_EQ(feature.response_message().res.size(), 1u);
}

TEST_F(YellowpageInfoConcurrent, ReRunHoldsTheNewAnswerOnly) {
  // The service answers the first run and then the re-run (as the host
  // runs the same object again after a retry code). Until the re-run's
  // answer is read the message holds the first answer; afterwards only
  // the second, unless the second cannot be read.
  constexpr char kStale[] =
      R"({"error_code":1002,"res":[{"phone":"+8613800138006","classify_type":"fraud",)"
      R"("mark_count":99,"shop_name":"STALE"}]})";
  // The first answer with its keys in the order the marshaller writes them back, for comparison
  // after a failed re-run.
  constexpr char kStaleAsWritten[] =
      R"({"error_code":1002,"res":[{"classify_type":"fraud","mark_count":99,)"
      R"("phone":"+8613800138006","shop_name":"STALE"}]})";
  // In the first three cases the re-run's answer replaces the earlier entries completely, and an
  // answer without error_code reads as code 0. In the last, the phone given as a number rather
  // than a string fails the run, and the first answer stays as it was.
  const struct {
    const char* what;
    std::string first;
    FeatureStatus first_status;
    size_t first_entries;
    std::string second;
    FeatureStatus second_status;
    std::string after;  // the response message as JSON after the re-run
  } cases[] = {
      {"a caller withdrawn", kStale, FeatureStatus::kRetryNow, 1, R"({"error_code":0,"res":[]})",
       FeatureStatus::kSucceeded, R"({"error_code":0,"res":[]})"},
      {"a list that shrinks",
       R"({"error_code":1004,"res":[{"phone":"+8613800138006","classify_type":"fraud",)"
       R"("mark_count":7},{"phone":"+8613800138006","shop_name":"B"}]})",
       FeatureStatus::kRetryLater, 2, R"({"error_code":0,"res":[{"phone":"+8613800138006"}]})",
       FeatureStatus::kSucceeded, R"({"error_code":0,"res":[{"phone":"+8613800138006"}]})"},
      {"an answer without a code", kStale, FeatureStatus::kRetryNow, 1, R"({"res":[]})",
       FeatureStatus::kSucceeded, R"({"error_code":0,"res":[]})"},
      {"an answer that cannot be read", kStale, FeatureStatus::kRetryNow, 1,
       R"({"error_code":0,"res":[{"phone":7}]})", FeatureStatus::kFailed, kStaleAsWritten},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A counter shared by the handler's copies: the first request gets first, every later one gets
    // second. It is held by shared_ptr so that it lives as long as the handler that captures it.
    auto sent = std::make_shared<std::atomic<int>>(0);
    service_.set_handler(kYellowpageInfoApi, [&c, sent](const RecordedRequest&) {
      return answer(200, sent->fetch_add(1) == 0 ? c.first : c.second);
    });
    YellowpageInfoFeature feature(address());
    feature.request_message().phone = {"+8613800138006"};
    EXPECT_EQ(run(feature), c.first_status);
    // Retry codes still leave the first answer's entries readable, 1 and 2 of them.
    EXPECT_EQ(feature.response_message().res.size(), c.first_entries);
    EXPECT_EQ(run(feature), c.second_status);
    std::string after;
    JsonMarshaller().marshal(feature.response_message(), after);
    EXPECT_EQ(after, c.after + "\n");
    EXPECT_EQ(service_.request_count(), 2u);  // also orders the handler's reads before c goes
    service_.clear_requests();
  }
}

// Worked: 0 numbers give 64 KiB, 1 gives 64 + 8 = 72 KiB and 503 give 64 + 4024 = 4088 KiB. From
// 504 on the 4 MiB cap applies, so 100000 numbers never reach 64 + 800000 KiB.
TEST_F(YellowpageInfoConcurrent, AnswerLimitGrowsWithTheNumbersAsked) {
  const struct {
    size_t numbers;
    size_t limit;
  } cases[] = {
      {0, size_t{64} << 10},         {1, size_t{72} << 10},
      {2, size_t{80} << 10},         {503, (size_t{4} << 20) - (size_t{8} << 10)},
      {504, size_t{4} << 20},        {100000, size_t{4} << 20},
  };
  for (const auto& c : cases) {
    YellowpageInfoRequest request;
    request.message().phone.assign(c.numbers, "110");
    EXPECT_EQ(request.get_max_answer_bytes(), c.limit) << c.numbers;
  }
}

TEST_F(YellowpageInfoConcurrent, AnswerLongerThanTheLookupTakesIsNoAnswer) {
  // For one number the limit is 64 + 8 = 72 KiB, 73728 bytes; padding with spaces after the JSON
  // keeps the text readable at any size.
  const size_t limit = kYellowpageInfoAnswerBytes + kYellowpageInfoAnswerBytesPerNumber;
  const auto padded = [](size_t size) {
    std::string text = R"({"error_code":0,"res":[{"phone":"110","shop_name":"S"}]})";
    text.resize(size, ' ');
    return text;
  };
  const struct {
    const char* name;
    stand_in::Answer answer;
    FeatureStatus status;
    int64_t http_status;
  } cases[] = {
      {"at the limit", answer(200, padded(limit)), FeatureStatus::kSucceeded, 200},
      {"one byte over", answer(200, padded(limit + 1)), FeatureStatus::kFailed, 0},
      {"small on the wire, over once decoded", answer(200, padded(limit + 1)).with_gzip(),
       FeatureStatus::kFailed, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.set_handler(kYellowpageInfoApi, [&c](const RecordedRequest&) { return c.answer; });
    YellowpageInfoFeature feature(address());
    feature.request_message().phone = {"110"};
    EXPECT_EQ(run(feature), c.status);
    // A refused answer leaves the status code at 0 although the service sent 200. In the gzip case
    // the limit applies to the decoded size, not to the compressed bytes on the wire.
    EXPECT_EQ(static_cast<const HttpResponse*>(feature.get_response())->get_status_code(),
              c.http_status);
    // The bool compares as 1 entry on success and 0 otherwise.
    EXPECT_EQ(feature.response_message().res.size(), c.status == FeatureStatus::kSucceeded);
    EXPECT_EQ(service_.request_count(), 1u);  // also orders the handler's reads before c goes
    service_.clear_requests();
  }
}

TEST_F(YellowpageInfoConcurrent, CostlyAnswerWithinTheLimitIsRefusedUnread) {
  // 70 KiB of empty entries: within what one number's answer may be, but
  // each "{}," would hold about 380 bytes once read.
  std::string flood = R"({"error_code":0,"res":[{})";
  while (flood.size() < (size_t{70} << 10)) flood += ",{}";
  flood += "]}";
  service_.script(kYellowpageInfoApi, answer(200, flood));
  YellowpageInfoFeature feature(address());
  feature.request_message().phone = {"110"};
  // About 23,900 empty entries, some 9 MB once read, arrive in 70 KiB. The run fails although
  // status code 200 was recorded, and no entry is kept.
  EXPECT_EQ(run(feature), FeatureStatus::kFailed);
  EXPECT_EQ(static_cast<const HttpResponse*>(feature.get_response())->get_status_code(), 200);
  EXPECT_TRUE(feature.response_message().res.empty());
}

TEST_F(YellowpageInfoConcurrent, LargestRealisticAnswerIsReadWhole) {
  // Five hundred numbers, each answered with an entry whose every field is
  // filled and whose name is a hundred Chinese characters; sent plain and
  // gzip-compressed.
  YellowpageInfoResponseMessage full = test_messages::yellow_page_answer(500);
  // The numbers are taken from the entries, so the request asks exactly the 500 numbers the answer
  // covers.
  std::vector<std::string> numbers;
  for (auto& entry : full.res) {
    numbers.push_back(entry->phone);
    // Fifty repetitions of a two-character word give the hundred-character name.
    for (int i = 0; i < 50; ++i) entry->shop_name += "快递";
  }
  std::string text;
  JsonMarshaller().marshal(full, text);
  // Over 200 KiB of JSON, yet within 64 + 500 * 8 = 4064 KiB, the limit for 500 numbers.
  ASSERT_GT(text.size(), size_t{200} << 10);
  for (const bool gzip : {false, true}) {
    SCOPED_TRACE(gzip ? "gzip" : "plain");
    service_.set_handler(kYellowpageInfoApi, [&text, gzip](const RecordedRequest&) {
      stand_in::Answer a = answer(200, text);
      if (gzip) a.with_gzip();
      return a;
    });
    YellowpageInfoFeature feature(address());
    feature.request_message().phone = numbers;
    EXPECT_EQ(run(feature), FeatureStatus::kSucceeded);
    const auto& res = feature.response_message().res;
    ASSERT_EQ(res.size(), 500u);
    // The last entry, including its nested survey, shows that the answer was read to its end.
    EXPECT_EQ(res[499]->shop_name, full.res[499]->shop_name);
    ASSERT_TRUE(res[499]->survey);
    EXPECT_EQ(res[499]->survey->system_name, "Express delivery");
  }
  // One request per pass: plain, then gzip.
  EXPECT_EQ(service_.request_count(), 2u);  // also orders the handler's reads before text goes
}

}  // namespace
}  // namespace tamarin
