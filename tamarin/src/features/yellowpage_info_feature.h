// YellowpageInfoFeature: asks the maker's service what it knows about one
// or more numbers ("/yellowpage/info") and leaves the answer, a list of
// CallerInfoMessage entries, in its response message. One number goes as a
// GET with a query string, two or more as a POST with a JSON body. The
// session cookie and the service codes are handled as LMFeature handles
// them.
//
// When the service answers a single mainland-China number of a known area
// code ("+86", area code, local number) with no entry, whatever its code,
// the telecom platform is asked in turn (TeleComQueryFeature: its answer
// cache, or the platform itself on Wi-Fi), on this thread. When it names a
// business, one entry with the asked number and that name is appended to
// the answer and the event handler, if any, is told (kTelecomAdded). A
// fallback that finds nothing changes neither the answer nor the status.
//
//   YellowpageInfoFeature feature(address);
//   feature.request_message().phone = {"+861087654321"};
//   if (FeatureRunner::instance().execute_feature(&feature) == FeatureStatus::kSucceeded)
//     ... feature.response_message().res ...
//
// A re-run of the same object (after kRetryNow or kRetryLater) sends the
// same request; once its answer is read, the answer list holds that
// answer's entries only (an entry of an earlier answer, or one the
// fallback appended to it, is gone), and the fallback is tried anew.
// Nothing is logged.

#ifndef TAMARIN_FEATURES_YELLOWPAGE_INFO_FEATURE_H_
#define TAMARIN_FEATURES_YELLOWPAGE_INFO_FEATURE_H_

#include "feature/lm_feature.h"
#include "feature/lm_http_envelope.h"
#include "feature/service_address.h"
#include "features/telecom_platform.h"
#include "message/route_messages.h"

namespace tamarin {

inline constexpr char kYellowpageInfoApi[] = "/yellowpage/info";
// A lookup answer holds an entry or so for each number asked. An entry
// with every field at its longest (names of a hundred characters, all
// written as \u escapes) is under 2 KiB: each number asked allows four,
// and the answer some more for its frame, up to kDefaultMaxAnswerBytes.
inline constexpr size_t kYellowpageInfoAnswerBytes = size_t{64} << 10;
inline constexpr size_t kYellowpageInfoAnswerBytesPerNumber = size_t{8} << 10;

class YellowpageInfoRequest : public LMHttpRequest {
 public:
  explicit YellowpageInfoRequest(const ServiceAddress& address = {});

  // POST (JSON) for more than one number, GET (query string) otherwise.
  HttpMethod get_method() const override;
  // kYellowpageInfoAnswerBytes and kYellowpageInfoAnswerBytesPerNumber for
  // each number asked.
  size_t get_max_answer_bytes() const override;

  YellowpageInfoRequestMessage& message() { return message_; }
  const YellowpageInfoRequestMessage& message() const { return message_; }

 private:
  YellowpageInfoRequestMessage message_;
};

class YellowpageInfoResponse : public LMHttpResponse {
 public:
  YellowpageInfoResponse();
  YellowpageInfoResponseMessage& message() { return message_; }
  const YellowpageInfoResponseMessage& message() const { return message_; }

 private:
  YellowpageInfoResponseMessage message_;
};

class YellowpageInfoFeature : public LMFeature {
 public:
  // telecom: where and as whom the telecom platform is asked in the
  // fallback.
  // REQUIRES: the feature runner is initialised.
  explicit YellowpageInfoFeature(const ServiceAddress& address = {},
                                 const TelecomPlatform& telecom = {});

  // The numbers to look up (phone) and the other fields of the lookup;
  // fill them before a run.
  YellowpageInfoRequestMessage& request_message();
  // The answer of the runs so far.
  YellowpageInfoResponseMessage& response_message();
  const YellowpageInfoResponseMessage& response_message() const;

  const TelecomPlatform& telecom() const { return telecom_; }

 protected:
  void process() override;

 private:
  const TelecomPlatform telecom_;
};

}  // namespace tamarin

#endif  // TAMARIN_FEATURES_YELLOWPAGE_INFO_FEATURE_H_
