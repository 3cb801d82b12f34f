// The cloud client bound to the host layer, against the stand-in service on
// 127.0.0.1: activation with its window and its guard against nesting, the
// host's retry policy on the test clock (300 s waits take 0.3 s), and the
// cookie in the dialer's settings file. Every exchange runs on a detached
// thread, so the suite carries "Concurrent" in its name.

#include "tweak/tamarin_engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "feature/lm_feature.h"
#include "features/activate_feature.h"
#include "features/service_test_support.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/platform_string.h"
#include "platform/plist.h"
#include "stand_in_service.h"
#include "transport/network_monitor.h"
#include "tweak/call_screen_test_support.h"
#include "tweak/number_info_model.h"
#include "tweak/tamarin_bindings.h"
#include "tweak/zintra_setting_utility.h"

namespace tweak {
namespace {

using tamarin::stand_in::answer;
using tamarin::stand_in::RecordedRequest;
using tamarin::stand_in::StandInService;
using tamarin::test_support::kLookupApi;
using tamarin::test_support::LookupFeature;
using tamarin::test_support::shown;

constexpr char kCookieFileKey[] = "ZINTRA_SETTING_PREFIX_TAMARIN_SETTING_PREFIX_preesoh_ia_gvafuv";
constexpr char kIdentifier[] = "7F3A9C2E-identifier";
constexpr char kOk[] = R"({"error_code":0})";

std::string code(int64_t value) { return R"({"error_code":)" + std::to_string(value) + "}"; }

// Whether every character of bytes is one that XML 1.0 allows (its
// production Char), as a strict reader of the settings file checks: the
// bytes decode as UTF-8, and no character is a control other than tab,
// line feed and carriage return, nor U+FFFE or U+FFFF.
bool strictXmlCharacters(const std::string& bytes) {
  if (!platform::isValidUtf8(bytes)) return false;
  for (const char16_t unit : platform::utf8ToUtf16(bytes)) {
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;  // paired: U+10000 and above
    if (unit < 0x20 ? unit != 0x9 && unit != 0xA && unit != 0xD : unit >= 0xFFFE) return false;
  }
  return true;
}

void setNetwork(tamarin::ConnectivityStatus status) {
  tamarin::NetworkMonitor::sharedNetworkMonitor().set_source(
      std::make_shared<tamarin::FixedNetworkStatus>(status));
}

class TamarinEngineConcurrentTest : public tweak_test::CallScreenTest {
 protected:
  void SetUp() override {
    CallScreenTest::SetUp();
    scaleTime(0.001);
    TamarinEngine::resetForTesting();
    setNetwork(tamarin::ConnectivityStatus::kReachableViaWifi);
    ASSERT_TRUE(service_.start());
  }
  void TearDown() override {
    service_.release();
    CallScreenTest::TearDown();
    TamarinEngine::resetForTesting();
    tamarin::NetworkMonitor::sharedNetworkMonitor().set_source(
        std::make_shared<tamarin::SystemNetworkStatus>());
  }

  // The dialer with the online lookup on, pointed at service_.
  void install(const std::string& cookie = "") {
    sim::Settings settings = defaultSettings(true);
    settings.push_back({kCloudServiceHostKey, std::string("127.0.0.1")});
    settings.push_back({kCloudServicePortKey, int64_t{service_.port()}});
    settings.push_back({kActivateIdentifierKey, std::string(kIdentifier)});
    if (!cookie.empty()) settings.push_back({kCookieFileKey, cookie});
    container_ = installDevice(settings);
  }
  // Points the dialer's settings at another service.
  void pointAt(const StandInService& service) {
    ASSERT_TRUE(platform::updatePlistValue(container_.settings(), kCloudServicePortKey,
                                           platform::Value(int64_t{service.port()})));
  }
  std::string storedCookie() const {
    return platform::readPlistValue(container_.settings(), kCookieFileKey).stringValue().utf8();
  }
  std::string settingsBytes() const {
    return platform::readFileBytes(container_.settings(), 1 << 20).value_or("");
  }
  static std::vector<std::string> paths(const StandInService& service) {
    std::vector<std::string> out;
    for (const RecordedRequest& request : service.requests()) out.push_back(request.path);
    return out;
  }
  static bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
  void expectNoSecretLogged(const std::vector<std::string>& secrets) {
    for (const std::string& line : logged().lines()) {
      for (const std::string& secret : secrets) EXPECT_FALSE(holds(line, secret)) << line;
    }
  }

  StandInService service_;
  sim::DialerContainer container_;
};

TEST_F(TamarinEngineConcurrentTest, NoSessionActivatesAnewStoresTheCookieAndRetries) {
  install();
  service_.script(tamarin::kActivateApi, answer(200, kOk).with_header("Set-Cookie", "sid=c0ffee"));
  service_.script(kLookupApi, answer(200, kOk));
  LookupFeature feature(TamarinEngine::serviceAddress());
  feature.request_message().phone = {"+8613800138000"};

  EXPECT_EQ(TamarinEngine::executeFeature(&feature), TamarinEngine::kFeatureSucceeded);

  EXPECT_EQ(storedCookie(), "sid=c0ffee");
  const std::vector<RecordedRequest> requests = service_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, tamarin::kActivateApi);
  EXPECT_EQ(requests[0].header_count("Cookie"), 0u);
  for (const char* part :
       {R"("activate_type":"new")", R"("app_name":"halvex.linkbook.ios.public.zintra")",
        R"("app_version":"4580")", R"("identifier":"7F3A9C2E-identifier")"}) {
    EXPECT_TRUE(holds(requests[0].body, part)) << part << " in " << requests[0].body;
  }
  EXPECT_EQ(requests[1].path, kLookupApi);
  EXPECT_EQ(requests[1].header("Cookie"), "sid=c0ffee");
  EXPECT_TRUE(logged().contains("handle error requried feature type = 0"));
  expectNoSecretLogged({"c0ffee", kIdentifier});
}

TEST_F(TamarinEngineConcurrentTest, RefusedCookieRenewsWithItAndTheRetryCarriesTheNewOne) {
  install("sid=old");
  service_.script(kLookupApi, answer(200, code(tamarin::kServiceCodeNoSession)));
  service_.script(kLookupApi, answer(200, kOk));
  service_.script(tamarin::kActivateApi, answer(200, kOk).with_header("Set-Cookie", "sid=renewed"));
  LookupFeature feature(TamarinEngine::serviceAddress());

  EXPECT_EQ(TamarinEngine::executeFeature(&feature), TamarinEngine::kFeatureSucceeded);

  const std::vector<RecordedRequest> requests = service_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].header("Cookie"), "sid=old");
  EXPECT_EQ(requests[1].path, tamarin::kActivateApi);
  EXPECT_EQ(requests[1].header("Cookie"), "sid=old");
  EXPECT_TRUE(holds(requests[1].body, R"("activate_type":"renew")"));
  EXPECT_EQ(requests[2].header("Cookie"), "sid=renewed");
  EXPECT_EQ(storedCookie(), "sid=renewed");
  expectNoSecretLogged({"sid=old", "renewed", kIdentifier});
}

TEST_F(TamarinEngineConcurrentTest, StatusesMapToTheAnswerWithTheirRetries) {
  // Whether a case slept is told by the clock: at 100x a wait of 300 s
  // takes 3 s, far longer than any case that sends at once takes, even
  // under a sanitizer on a loaded machine.
  scaleTime(0.01);
  install("sid=1");
  const struct {
    const char* name;
    std::vector<tamarin::stand_in::Answer> answers;
    int32_t expected;
    size_t sends;
    bool slept;
  } cases[] = {
      {"success", {answer(200, kOk)}, TamarinEngine::kFeatureSucceeded, 1, false},
      {"service failure", {answer(200, code(1000))}, TamarinEngine::kFeatureFailed, 1, false},
      {"unknown code", {answer(200, code(77))}, TamarinEngine::kFeatureFailed, 1, false},
      {"not found", {answer(404)}, TamarinEngine::kFeatureFailed, 1, false},
      {"server error", {answer(500)}, TamarinEngine::kFeatureNoNetwork, 1, false},
      {"retry now, then success",
       {answer(200, code(tamarin::kServiceCodeRetryNow)), answer(200, kOk)},
       TamarinEngine::kFeatureSucceeded, 2, false},
      {"upload asked, then success",
       {answer(200, code(tamarin::kServiceCodeUploadCalllog)), answer(200, kOk)},
       TamarinEngine::kFeatureSucceeded, 2, true},
  };
  for (const auto& c : cases) {
    StandInService service;
    for (const auto& a : c.answers) service.script(kLookupApi, a);
    ASSERT_TRUE(service.start());
    pointAt(service);
    logged().clear();
    const double start = platform::unixTime();
    LookupFeature feature(TamarinEngine::serviceAddress());
    EXPECT_EQ(TamarinEngine::executeFeature(&feature), c.expected) << c.name;
    EXPECT_EQ(service.request_count(), c.sends) << c.name;
    EXPECT_EQ(platform::unixTime() - start >= TamarinEngine::kRetryLaterSeconds, c.slept)
        << c.name;
    EXPECT_EQ(logged().contains("+[TamarinEngine uploadCallHistory]"),
              c.name == std::string("upload asked, then success"))
        << c.name;
  }
}

TEST_F(TamarinEngineConcurrentTest, RetryLaterSendsThreeTimesAtFiveMinuteIntervalsThenEnds) {
  install("sid=1");
  constexpr char kWait[] = "the feature runs again in 300 seconds";
  std::mutex mutex;
  std::vector<double> sentAt;
  std::vector<size_t> waitsBefore;  // waits announced before each send
  service_.set_handler(kLookupApi, [&](const RecordedRequest&) {
    std::lock_guard<std::mutex> lock(mutex);
    sentAt.push_back(platform::unixTime());
    waitsBefore.push_back(logged().count(kWait));
    return answer(200, code(tamarin::kServiceCodeRetryLater));
  });
  LookupFeature feature(TamarinEngine::serviceAddress());

  EXPECT_EQ(TamarinEngine::executeFeature(&feature), TamarinEngine::kFeatureNoNetwork);

  const double end = platform::unixTime();
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(sentAt.size(), 3u);
  // The first send goes at once, each later one after exactly one wait of
  // at least five minutes (the scaled clock never wakes a sleeper early; a
  // busy machine may wake it late, so no upper bound is asked).
  EXPECT_EQ(waitsBefore, (std::vector<size_t>{0, 1, 2}));
  for (size_t i = 1; i < sentAt.size(); ++i) {
    EXPECT_GE(sentAt[i] - sentAt[i - 1], TamarinEngine::kRetryLaterSeconds) << i;
  }
  // A third wait, then the fourth run finds the budget spent.
  EXPECT_GE(end - sentAt[2], TamarinEngine::kRetryLaterSeconds);
  EXPECT_EQ(feature.get_retry_count(), 3);
  EXPECT_EQ(logged().count(kWait), 3u);
}

TEST_F(TamarinEngineConcurrentTest, NoNetworkAnswersAtOnceWithoutSending) {
  install();
  service_.script(tamarin::kActivateApi, answer(200, kOk).with_header("Set-Cookie", "sid=1"));
  service_.script(kLookupApi, answer(200, kOk));
  setNetwork(tamarin::ConnectivityStatus::kNotReachable);
  LookupFeature feature(TamarinEngine::serviceAddress());
  EXPECT_EQ(TamarinEngine::executeFeature(&feature), TamarinEngine::kFeatureNoNetwork);
  EXPECT_EQ(feature.get_status(), tamarin::FeatureStatus::kIdle);  // never run
  EXPECT_FALSE(TamarinEngine::activateWithType(TamarinEngine::kActivateNew));
  EXPECT_EQ(service_.request_count(), 0u);
}

TEST_F(TamarinEngineConcurrentTest, ActivationWindowHoldsThirtySecondsOfTheClock) {
  // Real time, moved on by hand: a scaled clock would run through the
  // window while the test works.
  scaleTime(1);
  install();
  service_.script(tamarin::kActivateApi, answer(200, kOk).with_header("Set-Cookie", "sid=1"));

  EXPECT_TRUE(TamarinEngine::activateWithType(TamarinEngine::kActivateNew));
  EXPECT_EQ(service_.request_count(), 1u);
  // Inside the window every request answers YES without sending, an
  // unknown type and the handler's request included.
  platform::advanceClock(25);
  EXPECT_TRUE(TamarinEngine::activateWithType(TamarinEngine::kActivateNew));
  EXPECT_TRUE(TamarinEngine::activateWithType(7));
  EXPECT_TRUE(TamarinEventHandler().execute_feature(tamarin::RequiredFeatureType::kRenew));
  EXPECT_EQ(service_.request_count(), 1u);
  // After it, an unknown type answers NO and sends nothing; a known one
  // sends again.
  platform::advanceClock(6);
  EXPECT_FALSE(TamarinEngine::activateWithType(7));
  EXPECT_FALSE(TamarinEngine::activateWithType(-1));
  EXPECT_EQ(service_.request_count(), 1u);
  EXPECT_TRUE(TamarinEngine::activateWithType(TamarinEngine::kActivateUpgrade));
  const std::vector<RecordedRequest> requests = service_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(holds(requests[0].body, R"("activate_type":"new")"));
  EXPECT_TRUE(holds(requests[1].body, R"("activate_type":"upgrade")"));
}

TEST_F(TamarinEngineConcurrentTest, FailedActivationLeavesTheWindowClosed) {
  // Without the identifier setting the field is not sent.
  container_ = installDevice([this] {
    sim::Settings settings = defaultSettings(true);
    settings.push_back({kCloudServiceHostKey, std::string("127.0.0.1")});
    settings.push_back({kCloudServicePortKey, int64_t{service_.port()}});
    return settings;
  }());
  service_.script(tamarin::kActivateApi, answer(200, code(1000)));
  service_.script(tamarin::kActivateApi, answer(200, kOk).with_header("Set-Cookie", "sid=1"));

  EXPECT_FALSE(TamarinEngine::activateWithType(TamarinEngine::kActivateNew));
  EXPECT_TRUE(TamarinEngine::activateWithType(TamarinEngine::kActivateNew));
  const std::vector<RecordedRequest> requests = service_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(holds(requests[0].body, "identifier"));
}

TEST_F(TamarinEngineConcurrentTest, ActivationRefusedWithNoSessionDoesNotNest) {
  install();
  service_.script(tamarin::kActivateApi, answer(200, code(tamarin::kServiceCodeNoSession)));
  service_.script(kLookupApi, answer(200, kOk));

  // The activation's own answer asks for an activation: it is not started
  // inside the running one, which then fails.
  EXPECT_FALSE(TamarinEngine::activateWithType(TamarinEngine::kActivateNew));
  EXPECT_EQ(paths(service_), std::vector<std::string>{tamarin::kActivateApi});
  EXPECT_TRUE(logged().contains("an activation is already running on this thread"));

  // A lookup that needs the activation fails with it; nothing else is sent.
  service_.clear_requests();
  LookupFeature feature(TamarinEngine::serviceAddress());
  EXPECT_EQ(TamarinEngine::executeFeature(&feature), TamarinEngine::kFeatureFailed);
  EXPECT_EQ(paths(service_), std::vector<std::string>{tamarin::kActivateApi});
  // The guard ends with the activation: a later one sends again.
  EXPECT_FALSE(TamarinEngine::activateWithType(TamarinEngine::kActivateNew));
  EXPECT_EQ(service_.request_count(), 2u);
}

TEST_F(TamarinEngineConcurrentTest, ConcurrentActivationsSendOnce) {
  scaleTime(1);
  install();
  service_.script(tamarin::kActivateApi,
                  answer(200, kOk).with_header("Set-Cookie", "sid=1").with_delay(
                      std::chrono::milliseconds(50)));
  constexpr int kThreads = 6;
  std::vector<int> answers(kThreads, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&answers, i] {
      answers[i] = TamarinEngine::activateWithType(i % 2 == 0 ? TamarinEngine::kActivateNew
                                                               : TamarinEngine::kActivateRenew);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(answers[i], 1) << i;
  EXPECT_EQ(service_.request_count(), 1u);
}

// --- The online lookup ------------------------------------------------------

constexpr char kFraudAnswer[] =
    R"({"error_code":0,"res":[{"phone":"+8613800138000","verify_type":"verified",)"
    R"("classify_type":"fraud","mark_count":12,"shop_name":"某投资咨询"},)"
    R"({"phone":"+8613800138000","classify_type":"crank","shop_name":"second"}]})";

TEST_F(TamarinEngineConcurrentTest, LookupFillsTheRecordAndTheChainCachesItAtLevelTwo) {
  install("sid=1");
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing);
  service_.script(kLookupApi, answer(200, kFraudAnswer));
  NumberInfoModel record(platform::String("13800138000"));
  record.loadLocation();
  const int64_t before = platform::unixSeconds();

  EXPECT_TRUE(record.loadCallerId());

  const int64_t after = platform::unixSeconds();
  EXPECT_TRUE(record.isCallerId);
  EXPECT_TRUE(record.verified);
  EXPECT_EQ(record.classify, platform::String("fraud"));
  EXPECT_EQ(record.markCount, 12);
  EXPECT_EQ(record.name, platform::String("某投资咨询"));
  EXPECT_EQ(record.cacheLevel, kCacheLevelCloud);
  const int64_t versionTime = record.versionTime.longLongValue();
  EXPECT_GE(versionTime, before);
  EXPECT_LE(versionTime, after);
  EXPECT_EQ(record.versionTime, platform::String(std::to_string(versionTime)));
  // Only the first entry is read; the offline data are not asked.
  EXPECT_FALSE(logged().contains("found item in tessera."));

  const std::vector<RecordedRequest> requests = service_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_TRUE(holds(requests[0].query, "phone=%2B8613800138000")) << requests[0].query;
  EXPECT_EQ(requests[0].header("Cookie"), "sid=1");

  const auto rows = sim::readCallerCache(container_.database());
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].number, "+8613800138000");
  EXPECT_EQ((*rows)[0].name, "某投资咨询");
  EXPECT_EQ((*rows)[0].callerType, "fraud");
  EXPECT_EQ((*rows)[0].markCount, 12);
  EXPECT_EQ((*rows)[0].cacheLevel, kCacheLevelCloud);
  expectNoSecretLogged({"sid=1", kIdentifier});
}

TEST_F(TamarinEngineConcurrentTest, FirstEntryWithoutVerificationIsNotVerified) {
  install("sid=1");
  service_.script(kLookupApi, answer(200, R"({"error_code":0,"res":[{"phone":"+8613800138000",)"
                                          R"("classify_type":"crank","mark_count":4294967299}]})"));
  NumberInfoModel record(platform::String("13800138000"));
  EXPECT_TRUE(TamarinEngine::fillNumberInfo(record));
  EXPECT_TRUE(record.isCallerId);
  EXPECT_FALSE(record.verified);
  EXPECT_EQ(record.classify, platform::String("crank"));
  EXPECT_EQ(record.markCount, 3);  // the low 32 bits
  EXPECT_EQ(record.name, platform::String(""));
}

// Every field of the record, to see that a lookup left it as it was.
std::string fieldsOf(const NumberInfoModel& r) {
  return platform::format("%@|%@|%@|%@|%d|%@|%d|%d|%@|%d|%d", r.normalizedNumber, r.rawNumber,
                          r.name, r.classify, r.markCount, r.location,
                          static_cast<int>(r.isCallerId), static_cast<int>(r.verified),
                          r.versionTime, r.cacheLevel, r.vipId);
}

TEST_F(TamarinEngineConcurrentTest, OnlyAnEntryAboutTheAskedNumberFillsTheRecord) {
  install("sid=1");
  const struct {
    const char* name;
    const char* res;
    const char* shop;  // the entry that fills the record; nullptr: none does
  } cases[] = {
      {"the first entry is about the number", R"([{"phone":"+8613800138000","shop_name":"a"}])",
       "a"},
      {"an entry about another number only", R"([{"phone":"+8613800138006","shop_name":"b"}])",
       nullptr},
      {"the entry about the number comes second",
       R"([{"phone":"+8613800138006","shop_name":"c"},{"phone":"+8613800138000","shop_name":"d"}])",
       "d"},
      {"the number written nationally, with format characters",
       R"([{"phone":"+12125551234","shop_name":"e"},{"phone":"138-0013 8000","shop_name":"f"}])",
       "f"},
      {"an entry without a phone answers the one number asked",
       R"([{"classify_type":"crank","shop_name":"g"}])", "g"},
      {"entries about numbers that share a prefix",
       R"([{"phone":"+86138001380001","shop_name":"h"},{"phone":"+861380013800","shop_name":"i"}])",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInService service;
    service.script(kLookupApi,
                   answer(200, std::string(R"({"error_code":0,"res":)") + c.res + "}"));
    ASSERT_TRUE(service.start());
    pointAt(service);
    NumberInfoModel record(platform::String("13800138000"));
    ASSERT_EQ(record.normalizedNumber, platform::String("+8613800138000"));
    const std::string before = fieldsOf(record);
    EXPECT_EQ(TamarinEngine::fillNumberInfo(record), c.shop != nullptr);
    if (c.shop != nullptr) {
      EXPECT_TRUE(record.isCallerId);
      EXPECT_EQ(record.name, platform::String(c.shop));
      EXPECT_EQ(record.cacheLevel, kCacheLevelCloud);
    } else {
      EXPECT_EQ(fieldsOf(record), before);
    }
  }
}

TEST_F(TamarinEngineConcurrentTest, AnswerAboutAnotherNumberIsNeitherShownNorCached) {
  install("sid=1");
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing);
  service_.script(kLookupApi,
                  answer(200, R"({"error_code":0,"res":[{"phone":"+8613800138006",)"
                              R"("verify_type":"verified","classify_type":"fraud",)"
                              R"("mark_count":12,"shop_name":"某投资咨询"}]})"));
  NumberInfoModel record(platform::String("13800138000"));
  EXPECT_TRUE(record.loadCallerId());
  // The chain went on to the offline data, which know the number.
  EXPECT_TRUE(logged().contains("the cloud service does not know the number"));
  EXPECT_TRUE(logged().contains("found item in tessera."));
  EXPECT_EQ(record.name, platform::String("房产中介小王"));
  EXPECT_EQ(record.cacheLevel, kCacheLevelOffline);
  const auto rows = sim::readCallerCache(container_.database());
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].number, "+8613800138000");
  EXPECT_EQ((*rows)[0].name, "房产中介小王");
  EXPECT_EQ((*rows)[0].cacheLevel, kCacheLevelOffline);
}

TEST_F(TamarinEngineConcurrentTest, LookupWithoutAnAnswerLeavesTheRecordAndTheChainGoesOn) {
  install("sid=1");
  const struct {
    const char* name;
    tamarin::stand_in::Answer answer;
  } cases[] = {
      {"empty res", answer(200, R"({"error_code":0,"res":[]})")},
      {"no res", answer(200, kOk)},
      {"service failure with an entry",
       answer(200, R"({"error_code":1000,"res":[{"phone":"+8613800138000","shop_name":"x"}]})")},
      {"not found", answer(404)},
      {"server error", answer(500)},
  };
  for (const auto& c : cases) {
    StandInService service;
    service.script(kLookupApi, c.answer);
    ASSERT_TRUE(service.start());
    pointAt(service);
    NumberInfoModel record(platform::String("13800138000"));
    record.loadLocation();
    const std::string before = fieldsOf(record);
    EXPECT_FALSE(TamarinEngine::fillNumberInfo(record)) << c.name;
    EXPECT_EQ(fieldsOf(record), before) << c.name;
    EXPECT_EQ(service.request_count(), 1u) << c.name;
  }
  // The chain then answers from the offline data.
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing);
  logged().clear();
  NumberInfoModel record(platform::String("13800138000"));
  EXPECT_TRUE(record.loadCallerId());
  EXPECT_TRUE(logged().contains("found item in tessera."));
  EXPECT_EQ(record.cacheLevel, kCacheLevelOffline);
}

TEST_F(TamarinEngineConcurrentTest, RecordWithCallerInformationIsNotSent) {
  install("sid=1");
  service_.script(kLookupApi, answer(200, kFraudAnswer));
  NumberInfoModel record(platform::String("13800138000"));
  record.isCallerId = true;
  record.name = "from the cache";
  const std::string before = fieldsOf(record);
  EXPECT_TRUE(TamarinEngine::fillNumberInfo(record));
  EXPECT_EQ(fieldsOf(record), before);
  EXPECT_EQ(service_.request_count(), 0u);
}

TEST_F(TamarinEngineConcurrentTest, NoNetworkSkipsTheOnlineLookup) {
  install();
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing);
  service_.script(tamarin::kActivateApi, answer(200, kOk).with_header("Set-Cookie", "sid=1"));
  service_.script(kLookupApi, answer(200, kFraudAnswer));
  setNetwork(tamarin::ConnectivityStatus::kNotReachable);
  NumberInfoModel record(platform::String("13800138000"));
  const std::string before = fieldsOf(record);
  EXPECT_FALSE(TamarinEngine::fillNumberInfo(record));
  EXPECT_EQ(fieldsOf(record), before);
  // The chain goes on to the offline data.
  EXPECT_TRUE(record.loadCallerId());
  EXPECT_EQ(record.classify, platform::String("house agent"));
  EXPECT_EQ(service_.request_count(), 0u);
}

// --- The cookie in the dialer's settings file -------------------------------

// The online lookup of the number kFraudAnswer is about.
bool lookUp() {
  NumberInfoModel record(platform::String("13800138000"));
  return TamarinEngine::fillNumberInfo(record) && record.name == platform::String("某投资咨询");
}

// An activation answer whose cookie holds control characters, a character
// XML cannot carry or bytes that are not UTF-8 changes nothing in the
// settings file, which stays one that a strict XML reader takes; the
// earlier cookie stays and goes out, and a plain cookie is still stored
// and sent.
TEST_F(TamarinEngineConcurrentTest, CookieThatXmlOrAHeaderCannotCarryLeavesTheSettingsWhole) {
  install("sid=old");
  service_.script(kLookupApi, answer(200, kFraudAnswer));
  const std::string before = settingsBytes();
  ASSERT_TRUE(strictXmlCharacters(before));
  for (const std::string cookie : {"sid=a\x01\x7f\x1b" "b", "sid=a\xEF\xBF\xBE\x0b" "b",
                                   "sid=a\xEF\xBF\xBE" "b", "sid=\xEF\xBF\xBF", "sid=\xff\xfe"}) {
    SCOPED_TRACE(cookie);
    TamarinEngine::resetForTesting();  // a fresh activation window
    service_.set_handler(tamarin::kActivateApi, [cookie](const RecordedRequest&) {
      return answer(200, kOk).with_header("Set-Cookie", cookie);
    });
    EXPECT_TRUE(TamarinEngine::activateWithType(TamarinEngine::kActivateRenew));
    EXPECT_TRUE(strictXmlCharacters(settingsBytes()));
    EXPECT_EQ(settingsBytes(), before);
    EXPECT_TRUE(lookUp());
  }
  TamarinEngine::resetForTesting();
  service_.set_handler(tamarin::kActivateApi, [](const RecordedRequest&) {
    return answer(200, kOk).with_header("Set-Cookie", "sid=plain");
  });
  EXPECT_TRUE(TamarinEngine::activateWithType(TamarinEngine::kActivateRenew));
  EXPECT_EQ(storedCookie(), "sid=plain");
  EXPECT_TRUE(lookUp());
  EXPECT_TRUE(strictXmlCharacters(settingsBytes()));

  const std::vector<RecordedRequest> requests = service_.requests();
  ASSERT_EQ(requests.size(), 12u);
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].path, i % 2 == 0 ? tamarin::kActivateApi : kLookupApi) << i;
    EXPECT_EQ(requests[i].header("Cookie"), i < 11 ? "sid=old" : "sid=plain") << i;
  }
}

// One activation answer with a cookie far larger than a server takes back
// in a header: it is not kept, and lookups go on with the earlier cookie,
// in this process and the next.
TEST_F(TamarinEngineConcurrentTest, OversizedCookieIsNotKeptAndLookupsGoOn) {
  install("sid=1");
  service_.script(tamarin::kActivateApi,
                  answer(200, kOk).with_header("Set-Cookie", "sid=" + std::string(20000, 'k')));
  service_.script(kLookupApi, answer(200, kFraudAnswer));
  EXPECT_TRUE(TamarinEngine::activateWithType(TamarinEngine::kActivateRenew));
  EXPECT_EQ(shown(storedCookie()), "sid=1");
  for (int process = 1; process <= 2; ++process) {
    // The next process: a client started afresh over the same settings.
    if (process == 2) TamarinEngine::resetForTesting();
    for (int call = 1; call <= 2; ++call) EXPECT_TRUE(lookUp()) << process << "/" << call;
  }
  const std::vector<RecordedRequest> requests = service_.requests();
  ASSERT_EQ(requests.size(), 5u);
  for (const RecordedRequest& request : requests) {
    EXPECT_EQ(shown(request.header("Cookie")), "sid=1");
  }
}

// A settings file in which an earlier version kept such a cookie: it reads
// as no cookie, so the lookup activates anew and the new cookie replaces
// it.
TEST_F(TamarinEngineConcurrentTest, CookieAnEarlierVersionKeptIsReplacedByANewActivation) {
  for (const std::string& kept :
       {"sid=" + std::string(20000, 'k'), std::string("sid=a\x01\x1b" "b")}) {
    SCOPED_TRACE(kept.size());
    install(kept);
    TamarinEngine::resetForTesting();
    service_.clear_requests();
    service_.set_handler(tamarin::kActivateApi, [](const RecordedRequest&) {
      return answer(200, kOk).with_header("Set-Cookie", "sid=fresh");
    });
    service_.script(kLookupApi, answer(200, kFraudAnswer));

    EXPECT_TRUE(lookUp());

    EXPECT_EQ(shown(storedCookie()), "sid=fresh");
    EXPECT_TRUE(strictXmlCharacters(settingsBytes()));
    const std::vector<RecordedRequest> requests = service_.requests();
    EXPECT_EQ(requests.size(), 2u);
    if (requests.size() != 2u) continue;
    EXPECT_EQ(requests[0].path, tamarin::kActivateApi);
    EXPECT_TRUE(holds(requests[0].body, R"("activate_type":"new")"));
    EXPECT_EQ(requests[0].header_count("Cookie"), 0u);
    EXPECT_EQ(shown(requests[1].header("Cookie")), "sid=fresh");
  }
}

}  // namespace
}  // namespace tweak
