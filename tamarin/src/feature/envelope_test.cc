/*
 * Tests the envelopes against an initialised feature runner: the HTTP envelopes' defaults, how the
 * request method picks URL or JSON text, and how each readable answer replaces a response message
 * whole while an unreadable one leaves it alone. The fixture makes the runner in SetUp and removes
 * it in TearDown, because marshal_by and unmarshal_by look up their marshaller through it. The two
 * runner tests outside the fixture call initialize and deinitialize themselves, to check that the
 * first initialize wins and that ids stay unique across threads.
 */
#include "feature/envelope.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "feature/feature_runner.h"
#include "feature/feature_test_support.h"
#include "feature/lm_http_envelope.h"
#include "features/service_test_support.h"
#include "marshaller/json_marshaller.h"
#include "message/catalogue.h"
#include "message/catalogue_test_messages.h"
#include "message/route_messages.h"

namespace tamarin {
namespace {

// A service request of the lookup route, as the features make it: the
// message is made in the constructor and deleted with the envelope.
using test_support::LookupRequest;

// Each test gets a runner of its own, with an empty data directory, and it is deleted afterwards,
// so the id counter and the settings do not carry over between tests.
class Envelopes : public testing::Test {
 protected:
  void SetUp() override { FeatureRunner::initialize(&channels_, &setting_, nullptr, ""); }
  void TearDown() override { FeatureRunner::deinitialize(); }

  test_support::NoChannels channels_;
  test_support::MemorySetting setting_;
};

TEST_F(Envelopes, FreshResponseIsEmptyAndNotValid) {
  LMHttpResponse response;
  EXPECT_FALSE(response.is_valid());
  EXPECT_EQ(response.get_message_string(), "");
  EXPECT_EQ(response.get_cookie(), "");
  EXPECT_EQ(response.get_status_code(), 0);
  EXPECT_EQ(response.get_data(), nullptr);
  EXPECT_EQ(response.get_marshaller_type(), MarshallerType::kJson);
}

TEST_F(Envelopes, ServiceRequestKeepsItsAddressAndDefaults) {
  LMHttpRequest request("service.invalid", 8080, "/auth/activate", HttpMethod::kPost);
  EXPECT_EQ(request.get_host(), "service.invalid");
  EXPECT_EQ(request.get_port(), 8080);
  EXPECT_EQ(request.get_api(), "/auth/activate");
  EXPECT_EQ(request.get_method(), HttpMethod::kPost);
  EXPECT_TRUE(request.allow_zip());
  EXPECT_EQ(request.get_message_string(), "");
}

// A GET request is written as URL text starting with '?', and a POST request as JSON; both are
// checked on the same phone list.
TEST_F(Envelopes, MethodDecidesTheEncoding) {
  LookupRequest post({}, HttpMethod::kPost);
  LookupRequest get({}, HttpMethod::kGet);
  EXPECT_EQ(post.get_marshaller_type(), MarshallerType::kJson);
  EXPECT_EQ(get.get_marshaller_type(), MarshallerType::kUrl);
  post.message().phone = {"110"};
  get.message().phone = {"110"};
  EXPECT_TRUE(post.marshal_by());
  EXPECT_TRUE(get.marshal_by());
  EXPECT_EQ(post.get_message_string().front(), '{');
  EXPECT_NE(post.get_message_string().find(R"("phone":["110"])"), std::string::npos);
  EXPECT_EQ(get.get_message_string().substr(0, 1), "?");
  EXPECT_NE(get.get_message_string().find("phone=110"), std::string::npos);

  // A second marshal replaces the text rather than adding to it.
  const std::string first = post.get_message_string();
  EXPECT_TRUE(post.marshal_by());
  EXPECT_EQ(post.get_message_string(), first);
}

// A response envelope around a message of any class, read with the given
// marshaller.
class AnyResponse : public IResponse {
 public:
  // The wrapper owns the message and points the base's data_ at it, so the base reads into a
  // message that this wrapper deletes.
  AnyResponse(std::unique_ptr<MessageBase> message, MarshallerType type)
      : message_(std::move(message)), type_(type) {
    data_ = message_.get();
  }
  MarshallerType get_marshaller_type() const override { return type_; }

 private:
  std::unique_ptr<MessageBase> message_;
  MarshallerType type_;
};

// The message as JSON, which shows every field at once.
std::string json(const MessageBase& message) {
  // The marshaller's text ends with a newline, as the catalogue test shows by adding "\n";
  // pop_back drops it so that the expected strings can leave it out.
  std::string out;
  JsonMarshaller().marshal(message, out);
  out.pop_back();
  return out;
}

// A filled answer with a nonzero error code and one full entry, read first so that a later answer
// has to overwrite every field it set.
constexpr char kStale[] =
    R"({"error_code":1002,"res":[{"phone":"+8613800138006","classify_type":"fraud",)"
    R"("mark_count":99,"shop_name":"STALE"}]})";

// Each case reads its answers into one response in order and then compares the whole message as
// JSON. A failed read fills only a fresh message, so an unchanged result shows that the earlier
// answer survived. In the XML case, a bad read between two good ones is ignored, and the last
// read, which holds only an error code, leaves the data at its defaults.
TEST_F(Envelopes, EachReadAnswerReplacesTheOneBeforeAndAnUnreadableOneChangesNothing) {
  const struct {
    const char* what;
    MarshallerType marshaller;
    const char* type;
    std::vector<std::pair<std::string, bool>> answers;  // the text, whether it reads
    std::string after;                                  // the message as JSON at the end
  } cases[] = {
      {"a caller withdrawn", MarshallerType::kJson, "YellowpageInfoResponseMessage",
       {{kStale, true}, {R"({"error_code":0,"res":[]})", true}}, R"({"error_code":0,"res":[]})"},
      {"a list that shrinks", MarshallerType::kJson, "YellowpageInfoResponseMessage",
       {{R"({"error_code":0,"res":[{"phone":"1","mark_count":3},{"phone":"2"}]})", true},
        {R"({"error_code":0,"res":[{"phone":"1"}]})", true}},
       R"({"error_code":0,"res":[{"phone":"1"}]})"},
      {"fields the answer leaves out are back at their defaults", MarshallerType::kJson,
       "YellowpageInfoResponseMessage",
       {{R"({"error_code":1004,"res":[{"phone":"1"}]})", true}, {"{}", true}},
       R"({"error_code":0,"res":[]})"},
      {"an optional part the answer leaves out is gone", MarshallerType::kJson,
       "CallerInfoMessage",
       {{R"({"phone":"1","survey":{"system_tag":"crank"}})", true}, {R"({"phone":"2"})", true}},
       R"({"phone":"2"})"},
      {"an answer that fails part way, or none, changes nothing", MarshallerType::kJson,
       "YellowpageInfoResponseMessage",
       {{R"({"error_code":1002,"res":[{"phone":"1"}]})", true},
        {R"({"error_code":5,"res":[{"phone":"9"},{"phone":2}]})", false},
        {"", false}},
       R"({"error_code":1002,"res":[{"phone":"1"}]})"},
      {"an answer of the telecom platform", MarshallerType::kXml, "TeleComQueryResponseMessage",
       {{"<r><ResultContent><SingleResult><ContentTag><propertyName>首查电话</propertyName>"
         "<propertyValue>1</propertyValue></ContentTag><ContentTag><propertyName>地址"
         "</propertyName><propertyValue>A</propertyValue></ContentTag></SingleResult>"
         "</ResultContent></r>",
         true},
        {"not xml", false},
        {"<r><errorCode>4702</errorCode></r>", true}},
       R"({"data":{"keyword":"","metas":[],"query_region":""},"error":4702})"},
  };
  // One response per case, so answers build on each other only within a case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnyResponse response(new_message(c.type), c.marshaller);
    for (const auto& [text, reads] : c.answers) {
      response.set_message_string(text);
      // The result must match whether the text reads; an empty text counts as unreadable.
      EXPECT_EQ(response.unmarshal_by(), reads) << text;
    }
    EXPECT_EQ(json(*response.get_data()), c.after);
  }
}

// Runs every catalogue sample through a round trip. Reading its JSON must give the same text back.
// Reading "{}" after that must equal a new message of that type, so that no field, list or
// optional part of any class keeps the earlier answer, and the message keeps the sample's type.
TEST_F(Envelopes, EveryMessageClassHoldsTheLastAnswerOnly) {
  // A filled message's text, then a text that names none of its fields:
  // the message is back at its defaults.
  for (const test_messages::Sample& sample : test_messages::catalogue_samples()) {
    SCOPED_TRACE(sample.type);
    AnyResponse response(new_message(sample.type), MarshallerType::kJson);
    response.set_message_string(sample.json);
    ASSERT_TRUE(response.unmarshal_by());
    // The sample's text is the marshaller's own output, trailing newline included.
    EXPECT_EQ(json(*response.get_data()) + "\n", sample.json);
    response.set_message_string("{}");
    ASSERT_TRUE(response.unmarshal_by());
    EXPECT_EQ(json(*response.get_data()), json(*new_message(sample.type)));
    EXPECT_EQ(response.get_data()->get_type(), sample.type);
  }
}

// get_cookie reads the settings store on each call, not once at construction, so a value another
// feature stores shows up at once.
TEST_F(Envelopes, ServiceCookieIsReadAfreshOnEveryCall) {
  LookupRequest request({}, HttpMethod::kPost);
  EXPECT_EQ(request.get_cookie(), "");
  setting_.setString(kServiceCookieKey, "sid=1");
  EXPECT_EQ(request.get_cookie(), "sid=1");
  setting_.setString(kServiceCookieKey, "sid=2");  // as another feature would
  EXPECT_EQ(request.get_cookie(), "sid=2");
}

// initialize runs twice with no deinitialize in between. The second call's channels, setting and
// directory must be ignored, and the counter must not restart, so the third id is 3. The runner's
// registry has a marshaller for kXml but none for type 3.
TEST(FeatureRunner, FirstInitializeWinsAndIdsCountFromOne) {
  test_support::NoChannels first_channels, other_channels;
  test_support::MemorySetting first_setting, other_setting;
  FeatureRunner::initialize(&first_channels, &first_setting, nullptr, "/first");
  EXPECT_EQ(FeatureRunner::generate_feature_id(), 1);
  EXPECT_EQ(FeatureRunner::generate_feature_id(), 2);
  FeatureRunner::initialize(&other_channels, &other_setting, nullptr, "/other");
  FeatureRunner* runner = FeatureRunner::get_inst();
  ASSERT_NE(runner, nullptr);
  EXPECT_EQ(runner->setting(), &first_setting);
  EXPECT_EQ(runner->channel_manager(), &first_channels);
  EXPECT_EQ(runner->data_dir(), "/first");
  EXPECT_EQ(FeatureRunner::generate_feature_id(), 3);
  EXPECT_EQ(runner->get_marshaller(static_cast<MarshallerType>(3)), nullptr);
  EXPECT_NE(runner->get_marshaller(MarshallerType::kXml), nullptr);
  FeatureRunner::deinitialize();
  EXPECT_EQ(FeatureRunner::get_inst(), nullptr);
}

// Four threads draw 500 ids each. Every id must lie in 1 to 2000 and appear only once, which needs
// the counter's increment to be atomic.
TEST(FeatureRunner, ConcurrentFeatureIdsAreUnique) {
  test_support::NoChannels channels;
  test_support::MemorySetting setting;
  FeatureRunner::initialize(&channels, &setting, nullptr, "");
  std::vector<std::vector<int64_t>> ids(4);
  std::vector<std::thread> threads;
  for (auto& mine : ids) {
    threads.emplace_back([&mine] {
      for (int i = 0; i < 500; ++i) mine.push_back(FeatureRunner::generate_feature_id());
    });
  }
  for (std::thread& t : threads) t.join();
  // The size is 2001 so that ids 1 to 2000 index it directly; index 0 stays unused.
  std::vector<bool> seen(2001, false);
  for (const auto& mine : ids) {
    for (int64_t id : mine) {
      ASSERT_GE(id, 1);
      ASSERT_LE(id, 2000);
      EXPECT_FALSE(seen[id]) << id;
      seen[id] = true;
    }
  }
  FeatureRunner::deinitialize();
}

}  // namespace
}  // namespace tamarin
