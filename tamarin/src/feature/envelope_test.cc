#include "feature/envelope.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "feature/feature_runner.h"
#include "feature/feature_test_support.h"
#include "feature/lm_http_envelope.h"
#include "features/service_test_support.h"
#include "message/route_messages.h"

namespace tamarin {
namespace {

// A service request and answer of the lookup route, as the features make
// them: the message is made in the constructor and deleted with the
// envelope.
using test_support::LookupRequest;
using test_support::LookupResponse;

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

TEST_F(Envelopes, UnmarshalReadsTheAnswerAndAnEmptyTextChangesNothing) {
  LookupResponse response;
  response.set_message_string(R"({"error_code":1003,"res":[{"phone":"110","mark_count":4}]})");
  EXPECT_TRUE(response.unmarshal_by());
  EXPECT_EQ(response.message().error_code, 1003);
  ASSERT_EQ(response.message().res.size(), 1u);
  EXPECT_EQ(response.message().res[0]->mark_count, 4);

  response.set_message_string("");
  EXPECT_FALSE(response.unmarshal_by());
  EXPECT_EQ(response.message().error_code, 1003);
  EXPECT_EQ(response.message().res.size(), 1u);
}

TEST_F(Envelopes, ServiceCookieIsReadAfreshOnEveryCall) {
  LookupRequest request({}, HttpMethod::kPost);
  EXPECT_EQ(request.get_cookie(), "");
  setting_.setString(kServiceCookieKey, "sid=1");
  EXPECT_EQ(request.get_cookie(), "sid=1");
  setting_.setString(kServiceCookieKey, "sid=2");  // as another feature would
  EXPECT_EQ(request.get_cookie(), "sid=2");
}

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
