// TeleComQueryFeature: asks the telecom operator's open platform which
// business stands behind a fixed-line number, given as a region code and a
// local number ("getChaHaoInfo", a GET over plain HTTP to
// "/besttone/getChaHaoInfo" whose query string carries the application id,
// the access token and an XML request document). Every answer, with or
// without results, is kept in the telecom answer cache (TelecomDatabase)
// for good, and a pair the cache knows is answered from it without any
// exchange. A document that holds neither results nor an error code (a
// sign-in page on the way, say) is no answer: the run fails and nothing is
// kept.
//
//   TeleComQueryFeature feature(platform);
//   feature.query("11", "87654321");
//   if (feature.get_status() == FeatureStatus::kSucceeded && feature.response_message().data)
//     ... feature.response_message().data->metas ...
//
// The entry point is query, not FeatureRunner::execute_feature: the run
// itself happens only on a cache miss, and only on Wi-Fi. Its validate
// step obtains the token with a TeleComAuthFeature; an answer with the
// platform's code 4702 clears the stored token. Both arguments must be
// decimal digits: anything else fails at once (kFailed), so outside text
// never reaches the request document. The URL, which carries the token, is
// never logged with its query string; an answer with entries is traced on
// standard output as the JSON of its data.

#ifndef TAMARIN_FEATURES_TELECOM_QUERY_FEATURE_H_
#define TAMARIN_FEATURES_TELECOM_QUERY_FEATURE_H_

#include <string>

#include "feature/feature.h"
#include "feature/http_envelope.h"
#include "features/telecom_platform.h"
#include "message/route_messages.h"

namespace tamarin {

inline constexpr char kTelecomQueryApi[] = "/besttone/getChaHaoInfo";
// The platform's code for a refused access token.
inline constexpr int64_t kTelecomTokenRefused = 4702;
// The answer lists the businesses of one number, each in about 500 bytes
// of XML with all its properties: room for five hundred.
inline constexpr size_t kTelecomQueryMaxAnswerBytes = size_t{256} << 10;

class TeleComQueryRequest : public HttpRequest {
 public:
  explicit TeleComQueryRequest(const TelecomPlatform& platform = {});

  MarshallerType get_marshaller_type() const override { return MarshallerType::kUrl; }
  std::string get_cookie() const override { return std::string(); }
  bool allow_zip() const override { return false; }
  size_t get_max_answer_bytes() const override { return kTelecomQueryMaxAnswerBytes; }

  TeleComQueryRequestMessage& message() { return message_; }

 private:
  TeleComQueryRequestMessage message_;
};

class TeleComQueryResponse : public HttpResponse {
 public:
  TeleComQueryResponse();
  MarshallerType get_marshaller_type() const override { return MarshallerType::kXml; }
  TeleComQueryResponseMessage& message() { return message_; }

 private:
  TeleComQueryResponseMessage message_;
};

class TeleComQueryFeature : public Feature {
 public:
  // REQUIRES: the feature runner is initialised.
  explicit TeleComQueryFeature(const TelecomPlatform& platform = {});

  bool should_skip_if_no_wifi() const override { return true; }
  ChannelType get_channel_type() const override { return ChannelType::kHttp; }

  // Looks up the pair (region code, local number): from the cache, or
  // else by a run of this feature, whose answer is then stored under the
  // pair. Read the outcome with get_status(): kSucceeded means the answer
  // is in the response message's data (a cache that cannot be used
  // answers with an empty one).
  virtual void query(const std::string& region, const std::string& content);

  // The request document for the given values, each XML-escaped.
  static std::string request_xml(const std::string& app_id, const std::string& timestamp,
                                 const std::string& region, const std::string& content,
                                 const std::string& device_id);

  TeleComQueryRequestMessage& request_message();
  TeleComQueryResponseMessage& response_message();

 protected:
  // Obtains the access token (TeleComAuthFeature); fails without one.
  void validate() override;
  // Error 0 succeeds; any other code fails, 4702 also clearing the token.
  void process() override;

 private:
  const TelecomPlatform platform_;
};

}  // namespace tamarin

#endif  // TAMARIN_FEATURES_TELECOM_QUERY_FEATURE_H_
