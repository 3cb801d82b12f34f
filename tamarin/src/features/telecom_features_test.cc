// The telecom token and number-query features, and the fallback of the
// caller-information lookup on them, against stand-ins on 127.0.0.1: the
// maker's service and the number query over plain HTTP, the token grant
// over TLS with certificates made for the run. The answer cache lives in
// a temporary data directory. Every send runs on a worker thread, so the
// suite carries "Concurrent" in its name.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "feature/feature_runner.h"
#include "feature/feature_test_support.h"
#include "features/service_test_support.h"
#include "features/telecom_auth_feature.h"
#include "features/telecom_query_feature.h"
#include "features/yellowpage_info_feature.h"
#include "platform/log.h"
#include "platform/threads.h"
#include "stand_in_service.h"
#include "telecom/telecom_database.h"
#include "test_certificates.h"
#include "transport/network_monitor.h"
#include "transport/tamarin_channel_manager.h"
#include "util/time_util.h"

namespace tamarin {
namespace {

using namespace std::chrono_literals;
using stand_in::answer;
using stand_in::RecordedRequest;
using stand_in::StandInService;

// The lookup splits this number into region "11" and local number "87654321", as the query
// assertions of the first test check.
constexpr char kBeijing[] = "+861087654321";
// An 18-digit id and a 32-character lowercase hexadecimal secret.
// CredentialsOfOtherFormatsAreNeverSent shows that one digit more or less, a letter in the id, an
// uppercase secret or a 31-character secret are refused.
constexpr char kAppId[] = "123456789012345678";
constexpr char kAppSecret[] = "0123456789abcdef0123456789abcdef";
// res_code is the string "0", the only form TeleComAuthFeature::process accepts. The hour-long
// lifetime keeps the stored token valid for the rest of a test.
constexpr char kGrant[] = R"({"access_token":"tok-1","expires_in":3600,"res_code":"0"})";

// The value goes in without escaping, so callers pass only plain text; an empty value gives an
// empty propertyValue.
std::string tag(const std::string& name, const std::string& value) {
  return "<ContentTag><propertyName>" + name + "</propertyName><propertyValue>" + value +
         "</propertyValue></ContentTag>";
}

// A number-query answer with one result of the given name (an address
// makes a result without a name usable).
std::string telecom_answer(const std::string& name) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><ResultContent><SingleResult>" +
         tag("公司名称", name) + tag("首查电话", "01087654321") + tag("地址", "Road 1") +
         "</SingleResult></ResultContent></Response>";
}

// Turns each "%" followed by two more bytes into the byte those two hex digits name, e.g. "%3C"
// gives "<". A "%" among the last two bytes is copied as it stands, and "+" stays "+".
std::string percent_decoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The decoded value of key in a query string; empty when it is missing.
std::string query_value(const std::string& query, const std::string& key) {
  // Walks the "&"-separated pieces, and the first one starting with key and "=" wins. For
  // "app_id=1&access_token=t%2D1" and key "access_token", the piece "access_token=t%2D1" gives
  // "t-1". The key must start the piece, so "xapp_id=" never matches "app_id". An empty query
  // yields one empty piece and then empty.
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string piece = query.substr(start, end - start);
    if (piece.compare(0, key.size() + 1, key + "=") == 0) {
      return percent_decoded(piece.substr(key.size() + 1));
    }
    start = end + 1;
  }
  return std::string();
}

// A network-status source the test switches.
class SwitchedNetwork : public NetworkStatusSource {
 public:
  // Atomic because sends on worker threads read the status while the test thread switches it
  // between lookups.
  ConnectivityStatus current_status() const override { return status.load(); }
  std::atomic<ConnectivityStatus> status{ConnectivityStatus::kReachableViaWifi};
};

class TelecomConcurrent : public testing::Test {
 protected:
  // The grant server speaks TLS with the run's server certificate, and the maker's service and the
  // number query share one plain-HTTP server. The handler is built with that server's address, so
  // activations it runs also go there.
  void SetUp() override {
    std::string error;
    certificates_ = stand_in::shared_test_certificates(error);
    ASSERT_NE(certificates_, nullptr) << error;
    oauth_ = std::make_unique<StandInService>(certificates_->server);
    ASSERT_TRUE(oauth_->start());
    ASSERT_TRUE(service_.start());
    data_dir_ = stand_in::make_temp_dir("tamarin_telecom_data_");
    ASSERT_FALSE(data_dir_.empty());
    network_ = std::make_shared<SwitchedNetwork>();
    monitor_ = std::make_unique<NetworkMonitor>(network_);
    SenderOptions options;
    options.wait = 20s;
    options.exchange_timeout = 20s;
    // The TLS channel is given the grant server's port and the run's authority file, so the grant
    // reaches oauth_ on 127.0.0.1.
    options.tls_port = oauth_->port();
    options.ca_file = certificates_->authority;
    channels_ = std::make_unique<TamarinChannelManager>(options, monitor_.get());
    handler_ = std::make_unique<test_support::ActivatingHandler>(address());
  }
  void TearDown() override {
    // The runner goes first so no new send starts. The servers are then released, and detached
    // threads get time to end. The data directory, which holds the answer cache, is removed only
    // after that.
    FeatureRunner::deinitialize();
    service_.release();
    oauth_->release();
    EXPECT_TRUE(platform::waitForDetachedThreads(30));
    stand_in::remove_tree(data_dir_);
  }

  // Starts the runner with the data directory (or none) and the handler
  // (or none), with a service cookie stored.
  void start_runner(bool with_data_dir = true, bool with_handler = true) {
    // An empty data directory means none, and without one the lookup sends no telecom query
    // (NoTelecomRequestOffWifiOrWithoutADataDirectory). A null handler means nobody is told of
    // appended entries.
    FeatureRunner::initialize(channels_.get(), &setting_, with_handler ? handler_.get() : nullptr,
                              with_data_dir ? data_dir_ : "");
    // The cookie belongs to the maker's service; the telecom requests must still go out without
    // any Cookie header, as the first test checks.
    setting_.setString(kServiceCookieKey, "sid=1");
  }

  ServiceAddress address() const { return ServiceAddress{"127.0.0.1", service_.port()}; }
  // The grant goes to oauth_ over TLS, while the number query goes to service_ at api_port. Every
  // test with a telecom query counts it among service_'s requests.
  TelecomPlatform platform() const {
    TelecomPlatform p;
    p.oauth_host = "127.0.0.1";
    p.api_host = "127.0.0.1";
    p.api_port = service_.port();
    p.app_id = kAppId;
    p.app_secret = kAppSecret;
    return p;
  }
  void store_token(const std::string& token) {
    setting_.setString(kTelecomTokenKey, token);
    // An expiry an hour ahead lets TeleComAuthFeature::validate answer from the store, so a test
    // using this sends no grant.
    setting_.setString(kTelecomTokenExpireTimeKey, TimeUtil::expiration_time_ticks(3600));
  }
  // The maker's lookup and the number query reach the same server, so queries are picked out by
  // path.
  std::vector<RecordedRequest> telecom_queries() const {
    std::vector<RecordedRequest> out;
    for (const RecordedRequest& r : service_.requests()) {
      if (r.path == kTelecomQueryApi) out.push_back(r);
    }
    return out;
  }
  // Runs a lookup of one number whose maker answer is empty.
  std::unique_ptr<YellowpageInfoFeature> lookup(const std::string& number,
                                                const std::string& maker_answer =
                                                    R"({"error_code":0,"res":[]})") {
    // The default maker answer is error_code 0 with no entries, the case in which the lookup may
    // fall back on the telecom query.
    service_.set_handler(kYellowpageInfoApi,
                         [maker_answer](const RecordedRequest&) { return answer(200, maker_answer); });
    auto feature = std::make_unique<YellowpageInfoFeature>(address(), platform());
    feature->request_message().phone = {number};
    FeatureRunner::instance().execute_feature(feature.get());
    return feature;
  }

  const stand_in::TestCertificates* certificates_ = nullptr;
  StandInService service_;
  std::unique_ptr<StandInService> oauth_;
  std::string data_dir_;
  std::shared_ptr<SwitchedNetwork> network_;
  std::unique_ptr<NetworkMonitor> monitor_;
  test_support::MemorySetting setting_;
  std::unique_ptr<TamarinChannelManager> channels_;
  std::unique_ptr<test_support::ActivatingHandler> handler_;
};

// One lookup drives the whole chain: a grant, one number query, an entry appended from its answer,
// and the answer cached. A second lookup is then served from the cache.
TEST_F(TelecomConcurrent, EmptyAnswerForBeijingAsksTheTokenAndThePlatformThenTheCache) {
  start_runner();
  oauth_->script(kTelecomAuthApi, answer(200, kGrant));
  service_.script(kTelecomQueryApi, answer(200, telecom_answer("Shop X")));
  platform::LogCapture log;
  // Log lines and stdout are captured separately: the log must hold no secrets, and stdout is the
  // trace whose JSON is checked.
  testing::internal::CaptureStdout();

  std::unique_ptr<YellowpageInfoFeature> first = lookup(kBeijing);
  const std::string trace = testing::internal::GetCapturedStdout();
  EXPECT_EQ(first->get_status(), FeatureStatus::kSucceeded);
  ASSERT_EQ(first->response_message().res.size(), 1u);
  EXPECT_EQ(first->response_message().res[0]->phone, kBeijing);
  EXPECT_EQ(first->response_message().res[0]->shop_name, "Shop X");
  EXPECT_EQ(first->response_message().res[0]->mark_count, 0);
  EXPECT_FALSE(first->response_message().res[0]->survey);
  // The only event the lookup raises is kTelecomAdded, for the appended entry.
  EXPECT_EQ(handler_->asked, std::vector<RequiredFeatureType>{RequiredFeatureType::kTelecomAdded});

  // The grant: a POST over TLS with the form as written, no cookie.
  const std::vector<RecordedRequest> grants = oauth_->requests();
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_EQ(grants[0].method, "POST");
  EXPECT_EQ(grants[0].path, kTelecomAuthApi);
  EXPECT_EQ(grants[0].body, std::string("app_secret=") + kAppSecret +
                                "&grant_type=client_credentials&app_id=" + kAppId);
  EXPECT_EQ(grants[0].header_count("Cookie"), 0u);
  EXPECT_EQ(grants[0].header_count("Content-Encoding"), 0u);
  // process stored the granted token and an expiry still in the future.
  EXPECT_EQ(setting_.getString(kTelecomTokenKey), "tok-1");
  EXPECT_FALSE(TimeUtil::is_expired(setting_.getString(kTelecomTokenExpireTimeKey)));

  // The query: a GET over plain HTTP whose query string carries the id, the
  // token and the request document of region 11 and the local number.
  const std::vector<RecordedRequest> queries = telecom_queries();
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].method, "GET");
  EXPECT_EQ(queries[0].header_count("Cookie"), 0u);
  // app_id must open the query string, and access_token must come before reqXml.
  EXPECT_EQ(queries[0].query.substr(0, 7), "app_id=");
  EXPECT_LT(queries[0].query.find("&access_token="), queries[0].query.find("&reqXml="));
  EXPECT_EQ(query_value(queries[0].query, "app_id"), kAppId);
  EXPECT_EQ(query_value(queries[0].query, "access_token"), "tok-1");
  const std::string xml = query_value(queries[0].query, "reqXml");
  EXPECT_NE(xml.find(std::string("<appKey>") + kAppId + "</appKey>"), std::string::npos) << xml;
  EXPECT_NE(xml.find(R"(<param name="region" value="11" />)"), std::string::npos) << xml;
  // The document carries the local number alone, without "+86" and without the region digits.
  EXPECT_NE(xml.find(R"(<param name="content" value="87654321" />)"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<apiMethod>getChaHaoInfo</apiMethod>"), std::string::npos) << xml;

  // An answer with entries is traced as the JSON of its data; neither the
  // log nor the trace holds the token or the secret.
  EXPECT_NE(trace.find(R"("name":"Shop X")"), std::string::npos) << trace;
  EXPECT_NE(trace.find(R"("keyword":"")"), std::string::npos) << trace;
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find("tok-1"), std::string::npos) << line;
    EXPECT_EQ(line.find(kAppSecret), std::string::npos) << line;
    EXPECT_EQ(line.find("reqXml"), std::string::npos) << line;
  }
  EXPECT_EQ(trace.find("tok-1"), std::string::npos);

  // The answer was stored under the asked pair: the second lookup, even
  // off Wi-Fi, is answered from the cache without any telecom request.
  ChinaTelecomInfoMessage stored;
  // The cache is keyed by region and local number, and keyword holds the local number.
  ASSERT_TRUE(TelecomDatabase::get_instance()->query("11", "87654321", stored));
  EXPECT_EQ(stored.keyword, "87654321");
  EXPECT_EQ(stored.query_region, "11");
  // Off Wi-Fi, the telecom features would be cancelled, so the second lookup succeeding with "Shop
  // X" shows the cache answering.
  network_->status = ConnectivityStatus::kReachableViaWwan;
  std::unique_ptr<YellowpageInfoFeature> second = lookup(kBeijing);
  EXPECT_EQ(second->get_status(), FeatureStatus::kSucceeded);
  ASSERT_EQ(second->response_message().res.size(), 1u);
  EXPECT_EQ(second->response_message().res[0]->shop_name, "Shop X");
  // The counts of grants and queries are unchanged from the first lookup.
  EXPECT_EQ(oauth_->request_count(), 1u);
  EXPECT_EQ(telecom_queries().size(), 1u);
  // The second lookup asks the handler once too, bringing the total to two.
  EXPECT_EQ(handler_->asked.size(), 2u);
}

TEST_F(TelecomConcurrent, NoTelecomRequestOffWifiOrWithoutADataDirectory) {
  // Off Wi-Fi with a data directory, then on Wi-Fi without one.
  for (bool wifi : {false, true}) {
    // The first round is off Wi-Fi with a data directory; the second is on Wi-Fi without one. Each
    // condition alone must stop every telecom request.
    start_runner(/*with_data_dir=*/!wifi);
    network_->status =
        wifi ? ConnectivityStatus::kReachableViaWifi : ConnectivityStatus::kReachableViaWwan;
    // A valid stored token rules out the missing-grant path, so only the network and the data
    // directory decide.
    store_token("tok-1");
    service_.set_handler(kTelecomQueryApi, [](const RecordedRequest&) {
      return answer(200, telecom_answer("Shop X"));
    });
    std::unique_ptr<YellowpageInfoFeature> feature = lookup(kBeijing);
    EXPECT_EQ(feature->get_status(), FeatureStatus::kSucceeded) << wifi;
    EXPECT_TRUE(feature->response_message().res.empty()) << wifi;
    EXPECT_TRUE(handler_->asked.empty()) << wifi;
    EXPECT_EQ(oauth_->request_count(), 0u) << wifi;
    EXPECT_TRUE(telecom_queries().empty()) << wifi;
    // One request means only the maker's lookup was sent.
    EXPECT_EQ(service_.request_count(), 1u) << wifi;  // the maker's lookup only
    // The runner is restarted each round, and the request log cleared, so the counts of the next
    // round start from zero.
    FeatureRunner::deinitialize();
    service_.clear_requests();
  }
}

TEST_F(TelecomConcurrent, NumbersThatDoNotSplitAskNoTelecomQuery) {
  start_runner();
  store_token("tok-1");
  service_.script(kTelecomQueryApi, answer(200, telecom_answer("Shop X")));
  // None of these numbers is split by the lookup into a region and local number, so no query is
  // sent even with a stored token: a number without "+", a +86 number with a different prefix, the
  // bare country code, another country code, and one with letters and a dash.
  for (const char* number : {"01087654321", "+8613812345678", "+86", "+1650253000", "+8610abc-12"}) {
    std::unique_ptr<YellowpageInfoFeature> feature = lookup(number);
    EXPECT_EQ(feature->get_status(), FeatureStatus::kSucceeded) << number;
    EXPECT_TRUE(feature->response_message().res.empty()) << number;
  }
  EXPECT_TRUE(telecom_queries().empty());
  EXPECT_TRUE(handler_->asked.empty());
}

// Each case restarts the runner. The cases are: a failing service code that still falls back, an
// answer without "res" appending an entry of empty name, a run without a handler that appends but
// tells nobody, and a service entry that stops any fallback.
TEST_F(TelecomConcurrent, FallbackCasesOfTheLookup) {
  const struct {
    const char* what;
    std::string maker_answer;
    std::string telecom_name;
    bool with_handler;
    FeatureStatus status;
    size_t entries;
    const char* shop_name;  // of the last entry
    bool told;              // the handler heard of an added entry
  } cases[] = {
      {"a service code with no entries still falls back", R"({"error_code":1000,"res":[]})",
       "Shop Y", true, FeatureStatus::kFailed, 1, "Shop Y", true},
      {"an empty first name still appends", R"({"error_code":0})", "", true,
       FeatureStatus::kSucceeded, 1, "", true},
      {"no handler: appended, nobody told", R"({"error_code":0})", "Shop Z", false,
       FeatureStatus::kSucceeded, 1, "Shop Z", false},
      {"entries of the service: no fallback", R"({"error_code":0,"res":[{"phone":"1"}]})",
       "Shop W", true, FeatureStatus::kSucceeded, 1, "", false},
  };
  // Each case gets a fresh local number (10000001, 10000002, ...). The answer cache in the data
  // directory outlives the runner restarts, so a reused number would be served from it.
  int local = 10000000;
  for (const auto& c : cases) {
    start_runner(true, c.with_handler);
    // handler_ outlives the runner restarts, so its record is cleared for each case.
    handler_->asked.clear();
    store_token("tok-1");
    const std::string name = c.telecom_name;
    service_.set_handler(kTelecomQueryApi,
                         [name](const RecordedRequest&) { return answer(200, telecom_answer(name)); });
    // The trace is captured only to keep it out of the test's output.
    testing::internal::CaptureStdout();
    std::unique_ptr<YellowpageInfoFeature> feature =
        lookup("+8610" + std::to_string(++local), c.maker_answer);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(feature->get_status(), c.status) << c.what;
    const auto& res = feature->response_message().res;
    ASSERT_EQ(res.size(), c.entries) << c.what;
    // back() is the appended entry when there was a fallback. In the last case it is the service's
    // own entry, whose only field is phone, so its shop name is empty.
    EXPECT_EQ(res.back()->shop_name, c.shop_name) << c.what;
    EXPECT_EQ(handler_->asked.size(), c.told ? 1u : 0u) << c.what;
    FeatureRunner::deinitialize();
  }
}

TEST_F(TelecomConcurrent, TwoNumbersNeverFallBack) {
  start_runner();
  store_token("tok-1");
  service_.script(kYellowpageInfoApi, answer(200, R"({"error_code":0,"res":[]})"));
  service_.script(kTelecomQueryApi, answer(200, telecom_answer("Shop X")));
  YellowpageInfoFeature feature(address(), platform());
  // With two numbers there is no fallback, even with a stored token and a usable telecom answer.
  feature.request_message().phone = {kBeijing, "+862087654321"};
  EXPECT_EQ(FeatureRunner::instance().execute_feature(&feature), FeatureStatus::kSucceeded);
  EXPECT_TRUE(feature.response_message().res.empty());
  EXPECT_TRUE(telecom_queries().empty());
}

TEST_F(TelecomConcurrent, RefusedTokenEmptiesTheTokenKeysAndStoresNothing) {
  start_runner();
  store_token("tok-old");
  // Answer code 4702 is the one that empties the token keys, as the end of this test shows.
  service_.script(kTelecomQueryApi, answer(200, "<r><errorCode>4702</errorCode></r>"));
  TeleComQueryFeature query(platform());
  query.query("11", "87654321");
  EXPECT_EQ(query.get_status(), FeatureStatus::kFailed);
  // The refused query was sent with the stored token.
  EXPECT_EQ(query_value(telecom_queries().at(0).query, "access_token"), "tok-old");
  EXPECT_EQ(setting_.getString(kTelecomTokenKey), "");
  EXPECT_EQ(setting_.getString(kTelecomTokenExpireTimeKey), "");
  ChinaTelecomInfoMessage info;
  EXPECT_FALSE(TelecomDatabase::get_instance()->query("11", "87654321", info));

  // The next query asks for a new grant first.
  oauth_->script(kTelecomAuthApi, answer(200, kGrant));
  // Code 17 also fails the query, but the freshly granted token must survive it.
  service_.set_handler(kTelecomQueryApi, [](const RecordedRequest&) {
    return answer(200, "<r><errorCode>17</errorCode></r>");
  });
  TeleComQueryFeature again(platform());
  again.query("11", "87654321");
  EXPECT_EQ(again.get_status(), FeatureStatus::kFailed);
  // Emptied keys make the second query ask for exactly one grant before sending.
  EXPECT_EQ(oauth_->request_count(), 1u);
  EXPECT_EQ(query_value(telecom_queries().at(1).query, "access_token"), "tok-1");
  EXPECT_EQ(setting_.getString(kTelecomTokenKey), "tok-1");  // only 4702 clears it
}

// Sorts answers into those cached as an empty result and those refused. For each case a second
// query shows whether the platform is asked again.
TEST_F(TelecomConcurrent, AnswersWithoutEntriesAndUnreadableAnswers) {
  start_runner();
  store_token("tok-1");
  const struct {
    const char* what;
    std::string body;
    FeatureStatus status;
    bool stored;  // an empty answer kept for the pair, asked no more
  } cases[] = {
      {"results without entries", "<r><ResultContent/></r>", FeatureStatus::kSucceeded, true},
      {"results whose entries are unusable",
       "<r><ResultContent><SingleResult>" + tag("公司名称", "N") +
           "</SingleResult></ResultContent></r>",
       FeatureStatus::kSucceeded, true},
      {"a sign-in page",
       "<!DOCTYPE html><html><head><title>Sign in</title></head><body><form action=\"/login\">"
       "<input name=\"user\"/></form></body></html>",
       FeatureStatus::kFailed, false},
      {"an empty root", "<r/>", FeatureStatus::kFailed, false},
      {"a root of unknown elements", "<r><other/></r>", FeatureStatus::kFailed, false},
      {"not XML", "not xml", FeatureStatus::kFailed, false},
  };
  // Each case uses its own local number, so a pair cached by one case cannot answer the next.
  int local = 11111110;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string number = std::to_string(++local);
    const std::string body = c.body;
    service_.set_handler(kTelecomQueryApi,
                         [body](const RecordedRequest&) { return answer(200, body); });
    TeleComQueryFeature first(platform());
    first.query("11", number);
    EXPECT_EQ(first.get_status(), c.status);
    // data is set exactly when an answer is accepted, and an accepted answer is the one cached.
    EXPECT_EQ(static_cast<bool>(first.response_message().data), c.stored);
    ChinaTelecomInfoMessage info;
    EXPECT_EQ(TelecomDatabase::get_instance()->query("11", number, info), c.stored);
    // An accepted answer here has no usable entries, so the cached copy has none either; after a
    // refusal, info is left empty.
    EXPECT_TRUE(info.metas.empty());

    // A stored answer is given again without a request; otherwise the
    // platform is asked again.
    service_.clear_requests();
    TeleComQueryFeature again(platform());
    again.query("11", number);
    EXPECT_EQ(again.get_status(), c.status);
    // A cached pair sends nothing; a refused one is asked again with one request.
    EXPECT_EQ(telecom_queries().size(), c.stored ? 0u : 1u);
    if (c.stored) {
      ASSERT_TRUE(again.response_message().data);
      EXPECT_TRUE(again.response_message().data->metas.empty());
    }
    service_.clear_requests();
  }

  // A server error: nothing is stored either.
  service_.set_handler(kTelecomQueryApi, [](const RecordedRequest&) { return answer(503); });
  TeleComQueryFeature failed(platform());
  failed.query("11", "33333333");
  // A server error counts as a network failure rather than a refused answer, and it is not cached.
  EXPECT_EQ(failed.get_status(), FeatureStatus::kNetworkFailure);
  ChinaTelecomInfoMessage info;
  EXPECT_FALSE(TelecomDatabase::get_instance()->query("11", "33333333", info));
}

TEST_F(TelecomConcurrent, OutsideTextNeverReachesTheRequestDocument) {
  start_runner();
  store_token("tok-1");
  service_.script(kTelecomQueryApi, answer(200, telecom_answer("Shop X")));
  const struct {
    const char* region;
    const char* content;
  } cases[] = {
      {"11", "1\" /><param name=\"x\" value=\"1"},
      {"11", "12&34"},
      {"11", ""},
      {"1 1", "12345678"},
      {"", "12345678"},
      {"11", "1234567８"},
  };
  // Region and content that are empty, not plain ASCII digits, or carrying markup or "&" all fail
  // before any request is sent.
  for (const auto& c : cases) {
    TeleComQueryFeature query(platform());
    query.query(c.region, c.content);
    EXPECT_EQ(query.get_status(), FeatureStatus::kFailed) << c.content;
  }
  EXPECT_TRUE(telecom_queries().empty());

  // Arguments are app key, timestamp, region, content and device id. Besides the checks in query,
  // request_xml escapes "<", ">", quote, "&" and apostrophe in every value, as this expected
  // document shows.
  EXPECT_EQ(TeleComQueryFeature::request_xml("1", "2014-03-05 09:07:02", "<r>", "a\"&'b", "9"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><reqXML version=\"1.0\"><appKey>1</appKey>"
            "<apiName>cominfo</apiName><apiMethod>getChaHaoInfo</apiMethod>"
            "<timestamp>2014-03-05 09:07:02</timestamp><params>"
            "<param name=\"region\" value=\"&lt;r&gt;\" />"
            "<param name=\"content\" value=\"a&quot;&amp;&apos;b\" />"
            "<param name=\"deviceid\" value=\"9\" /></params></reqXML>");
}

// A stored token must satisfy TeleComAuthFeature without any grant being sent.
TEST_F(TelecomConcurrent, StoredTokenAnswersWithoutARequest) {
  start_runner();
  store_token("tok-stored");
  TeleComAuthFeature auth(platform());
  EXPECT_EQ(FeatureRunner::instance().execute_feature(&auth), FeatureStatus::kSucceeded);
  EXPECT_EQ(auth.response_message().access_token, "tok-stored");
  EXPECT_EQ(oauth_->request_count(), 0u);

  // Off Wi-Fi the grant is cancelled and the stored token left alone.
  network_->status = ConnectivityStatus::kReachableViaWwan;
  // Expiry "0" is expired, so validate would empty both keys if it ran.
  setting_.setString(kTelecomTokenExpireTimeKey, "0");
  TeleComAuthFeature cancelled(platform());
  // Both keys are left unchanged, which shows the runner cancels off Wi-Fi before validate gets to
  // clear them.
  EXPECT_EQ(FeatureRunner::instance().execute_feature(&cancelled), FeatureStatus::kCancelled);
  EXPECT_EQ(setting_.getString(kTelecomTokenKey), "tok-stored");
  EXPECT_EQ(setting_.getString(kTelecomTokenExpireTimeKey), "0");
}

// Every case is something validate treats as no token, so each run clears the keys and sends one
// more grant.
TEST_F(TelecomConcurrent, ExpiredOrHalfStoredTokensAreClearedAndGrantedAnew) {
  start_runner();
  oauth_->script(kTelecomAuthApi,
                 answer(200, R"({"access_token":"tok-new","expires_in":60,"res_code":"0"})"));
  const struct {
    const char* what;
    std::string token;
    std::string expiry;
  } cases[] = {
      {"expiry 0", "tok", "0"},
      {"expiry not a number", "tok", "soon"},
      {"expiry this second", "tok", TimeUtil::current_time_ticks_string()},
      {"no expiry", "tok", ""},
      {"no token", "", TimeUtil::expiration_time_ticks(3600)},
  };
  size_t grants = 0;
  for (const auto& c : cases) {
    setting_.setString(kTelecomTokenKey, c.token);
    setting_.setString(kTelecomTokenExpireTimeKey, c.expiry);
    TeleComAuthFeature auth(platform());
    EXPECT_EQ(FeatureRunner::instance().execute_feature(&auth), FeatureStatus::kSucceeded)
        << c.what;
    // Grants are counted across all cases, so each case must add exactly one.
    EXPECT_EQ(oauth_->request_count(), ++grants) << c.what;
    EXPECT_EQ(auth.response_message().access_token, "tok-new") << c.what;
    EXPECT_EQ(setting_.getString(kTelecomTokenKey), "tok-new") << c.what;
  }
}

TEST_F(TelecomConcurrent, GrantAnswersSetTheStoredToken) {
  start_runner();
  // The expected expiry of clamped lifetimes is read from TimeUtil rather than written out.
  const int64_t max = TimeUtil::kMaxExpirationSeconds;
  const struct {
    const char* body;
    FeatureStatus status;
    const char* token;  // stored afterwards
    int64_t lifetime;   // of the stored expiry; -1: none stored
  } cases[] = {
      {R"({"access_token":"a","expires_in":0,"res_code":"0"})", FeatureStatus::kSucceeded, "a", 0},
      {R"({"access_token":"b","expires_in":31536001,"res_code":"0"})", FeatureStatus::kSucceeded,
       "b", max},
      {R"({"access_token":"c","expires_in":-1,"res_code":"0"})", FeatureStatus::kSucceeded, "c",
       max},
      {R"({"access_token":"","expires_in":60,"res_code":"0"})", FeatureStatus::kSucceeded, "", 60},
      {R"({"access_token":"d","expires_in":60,"res_code":0})", FeatureStatus::kFailed, "", -1},
      {R"({"access_token":"e","expires_in":60})", FeatureStatus::kFailed, "", -1},
      {R"({"access_token":"f","expires_in":60,"res_code":"110"})", FeatureStatus::kFailed, "", -1},
  };
  for (const auto& c : cases) {
    // Both keys end up empty before each grant anyway, because validate clears them. That is why a
    // refused case expects an empty token even after a case that stored one.
    setting_.setString(kTelecomTokenExpireTimeKey, "");
    const std::string body = c.body;
    oauth_->set_handler(kTelecomAuthApi, [body](const RecordedRequest&) { return answer(200, body); });
    TeleComAuthFeature auth(platform());
    // Reading the clock before and after the run bounds the second in which process computed the
    // expiry: the stored value must lie between before+lifetime and after+lifetime.
    const int64_t before = std::stoll(TimeUtil::current_time_ticks_string());
    EXPECT_EQ(FeatureRunner::instance().execute_feature(&auth), c.status) << c.body;
    const int64_t after = std::stoll(TimeUtil::current_time_ticks_string());
    EXPECT_EQ(setting_.getString(kTelecomTokenKey), c.token) << c.body;
    const std::string expiry = setting_.getString(kTelecomTokenExpireTimeKey);
    if (c.lifetime < 0) {
      EXPECT_EQ(expiry, "") << c.body;
    } else {
      ASSERT_FALSE(expiry.empty()) << c.body;
      EXPECT_GE(std::stoll(expiry), before + c.lifetime) << c.body;
      EXPECT_LE(std::stoll(expiry), after + c.lifetime) << c.body;
    }
  }

  // A grant of an empty token fails the number query's validation: nothing
  // is sent, and the next query asks for a grant again.
  oauth_->set_handler(kTelecomAuthApi, [](const RecordedRequest&) {
    // An empty token is stored as granted. The query's own check then fails without sending
    // anything, and the next query sees an empty token and asks for a grant again.
    return answer(200, R"({"access_token":"","expires_in":60,"res_code":"0"})");
  });
  oauth_->clear_requests();
  service_.script(kTelecomQueryApi, answer(200, telecom_answer("Shop X")));
  for (size_t i = 1; i <= 2; ++i) {
    TeleComQueryFeature query(platform());
    query.query("11", "87654321");
    EXPECT_EQ(query.get_status(), FeatureStatus::kFailed);
    // Grants grow by one per query, so each query made its own grant.
    EXPECT_EQ(oauth_->request_count(), i);
  }
  EXPECT_TRUE(telecom_queries().empty());
}

// No token is stored, so validate reaches the format check for each case. The cases are: both
// empty, ids one digit short, one digit long or ending in a letter, and secrets uppercase, one
// character short, or adding a form field.
TEST_F(TelecomConcurrent, CredentialsOfOtherFormatsAreNeverSent) {
  start_runner();
  const struct {
    const char* id;
    const char* secret;
  } cases[] = {
      {"", ""},
      {"12345678901234567", kAppSecret},
      {"1234567890123456789", kAppSecret},
      {"12345678901234567a", kAppSecret},
      {kAppId, "0123456789ABCDEF0123456789abcdef"},
      {kAppId, "0123456789abcdef0123456789abcde"},
      {kAppId, "0123456789abcdef&app_id=1234567"},
  };
  for (const auto& c : cases) {
    TelecomPlatform p = platform();
    p.app_id = c.id;
    p.app_secret = c.secret;
    TeleComAuthFeature auth(p);
    EXPECT_EQ(FeatureRunner::instance().execute_feature(&auth), FeatureStatus::kFailed)
        << c.id << " " << c.secret;
  }
  // Not one grant was sent for any refused pair.
  EXPECT_EQ(oauth_->request_count(), 0u);
}

}  // namespace
}  // namespace tamarin
