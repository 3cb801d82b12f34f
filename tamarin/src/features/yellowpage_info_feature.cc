/*
 * Builds the caller-information lookup on top of LMFeature. How many numbers are in the request
 * message decides the request's method and its answer size limit. process first lets
 * LMFeature::process read the service's code and entries. Then, for a single number with no entry,
 * it runs a TeleComQueryFeature built from the stored telecom platform on this thread, and a
 * business it finds becomes one more entry.
 */
#include "features/yellowpage_info_feature.h"

#include <memory>
#include <string>

#include "feature/feature_runner.h"
#include "features/telecom_query_feature.h"
#include "util/phone_number_util.h"

namespace tamarin {

YellowpageInfoRequest::YellowpageInfoRequest(const ServiceAddress& address)
    : LMHttpRequest(address.host, address.port, kYellowpageInfoApi, HttpMethod::kGet) {
  data_ = &message_;
}

HttpMethod YellowpageInfoRequest::get_method() const {
  // Zero or one number goes as GET, so an empty list (survey flag only) is a GET too.
  return message_.phone.size() > 1 ? HttpMethod::kPost : HttpMethod::kGet;
}

size_t YellowpageInfoRequest::get_max_answer_bytes() const {
  // With the 4 MiB default the tests expect, kMostNumbers is (4096 - 64) / 8 = 504 KiB steps;
  // testing the count first keeps numbers * 8 KiB from passing the cap or overflowing for huge
  // lists.
  constexpr size_t kMostNumbers = (kDefaultMaxAnswerBytes - kYellowpageInfoAnswerBytes) /
                                  kYellowpageInfoAnswerBytesPerNumber;
  const size_t numbers = message_.phone.size();
  return numbers >= kMostNumbers
             ? kDefaultMaxAnswerBytes
             : kYellowpageInfoAnswerBytes + numbers * kYellowpageInfoAnswerBytesPerNumber;
}

YellowpageInfoResponse::YellowpageInfoResponse() { data_ = &message_; }

YellowpageInfoFeature::YellowpageInfoFeature(const ServiceAddress& address,
                                             const TelecomPlatform& telecom)
    : telecom_(telecom) {
  request_ = std::make_unique<YellowpageInfoRequest>(address);
  response_ = std::make_unique<YellowpageInfoResponse>();
}

YellowpageInfoRequestMessage& YellowpageInfoFeature::request_message() {
  return static_cast<YellowpageInfoRequest*>(request_.get())->message();
}

YellowpageInfoResponseMessage& YellowpageInfoFeature::response_message() {
  return static_cast<YellowpageInfoResponse*>(response_.get())->message();
}

const YellowpageInfoResponseMessage& YellowpageInfoFeature::response_message() const {
  return static_cast<const YellowpageInfoResponse*>(response_.get())->message();
}

void YellowpageInfoFeature::process() {
  LMFeature::process();
  // Whatever status the service's code left, a single number the service
  // knows nothing of is asked of the telecom platform.
  const YellowpageInfoRequestMessage& request = request_message();
  // An entry from the service, or any count other than one number, skips the fallback.
  if (request.phone.size() != 1 || !response_message().res.empty()) return;
  const std::string& number = request.phone[0];
  std::string region;
  std::string local;
  // A number that does not split into a region and a local part, such as "110", is left as the
  // service answered it.
  if (!PhoneNumberUtil::extract_region_code_and_local_number(number, region, local)) return;
  TeleComQueryFeature telecom(telecom_);
  telecom.query(region, local);
  const TeleComQueryResponseMessage& answer = telecom.response_message();
  if (telecom.get_status() != FeatureStatus::kSucceeded || !answer.data ||
      answer.data->metas.empty()) {
    return;
  }
  CallerInfoMessage entry;
  entry.phone = number;
  // A null first meta still yields an entry, carrying the number only.
  if (answer.data->metas[0]) entry.shop_name = answer.data->metas[0]->name;
  response_message().insert_res(entry);
  if (IEventHandler* handler = FeatureRunner::instance().event_handler()) {
    handler->execute_feature(RequiredFeatureType::kTelecomAdded);
  }
}

}  // namespace tamarin
