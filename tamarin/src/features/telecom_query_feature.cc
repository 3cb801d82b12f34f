/*
 * Carries out the number lookup on the telecom platform. query checks the two digit strings and
 * answers from the shared TelecomDatabase when it can; otherwise it builds the XML request
 * document and runs this feature through the FeatureRunner. During that run, validate runs a
 * nested TeleComAuthFeature and copies its access token into the request message, and process
 * judges the parsed XML answer by its error code. After a run that succeeds with data, query
 * stores the answer in the cache under the pair it was asked. The constructor creates the request
 * and response objects, and the typed accessors downcast them.
 */
#include "features/telecom_query_feature.h"

#include <cstdio>
#include <memory>
#include <string_view>

#include "feature/feature_runner.h"
#include "features/telecom_auth_feature.h"
#include "marshaller/json_marshaller.h"
#include "telecom/telecom_database.h"
#include "util/time_util.h"

namespace tamarin {
namespace {

// text with the characters that could end an attribute value or start
// markup written as entities.
std::string xml_escaped(std::string_view text) {
  // The result is at least as long as text, so reserving that size avoids regrowth for plain
  // input; each of the five listed characters grows into a 4- to 6-byte entity, e.g. a"b becomes
  // a&quot;b.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// Only app_id is filled here: query sets reqXml before the run, and validate sets the access token
// during it. data_ is aimed at message_ so that the envelope's message is the one message() hands
// out.
TeleComQueryRequest::TeleComQueryRequest(const TelecomPlatform& platform)
    : HttpRequest(platform.api_host, platform.api_port, kTelecomQueryApi, HttpMethod::kGet) {
  data_ = &message_;
  message_.app_id = platform.app_id;
}

TeleComQueryResponse::TeleComQueryResponse() { data_ = &message_; }

// platform_ holds its own copy of the platform because validate needs it later to build the auth
// feature.
TeleComQueryFeature::TeleComQueryFeature(const TelecomPlatform& platform)
    : Feature(FeatureRunner::generate_feature_id()), platform_(platform) {
  request_ = std::make_unique<TeleComQueryRequest>(platform);
  response_ = std::make_unique<TeleComQueryResponse>();
}

// The downcast matches because the constructor stores a TeleComQueryRequest in request_; the same
// holds for response_ in response_message.
TeleComQueryRequestMessage& TeleComQueryFeature::request_message() {
  return static_cast<TeleComQueryRequest*>(request_.get())->message();
}

TeleComQueryResponseMessage& TeleComQueryFeature::response_message() {
  return static_cast<TeleComQueryResponse*>(response_.get())->message();
}

std::string TeleComQueryFeature::request_xml(const std::string& app_id,
                                             const std::string& timestamp,
                                             const std::string& region,
                                             const std::string& content,
                                             const std::string& device_id) {
  // For the digit-only values that query passes, e.g. region 11 and content 87654321, escaping
  // changes nothing and they appear as value="11" and value="87654321"; it matters only for other
  // text, such as a quote that would otherwise end a value attribute.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><reqXML version=\"1.0\"><appKey>" +
         xml_escaped(app_id) +
         "</appKey><apiName>cominfo</apiName><apiMethod>getChaHaoInfo</apiMethod><timestamp>" +
         xml_escaped(timestamp) + "</timestamp><params><param name=\"region\" value=\"" +
         xml_escaped(region) + "\" /><param name=\"content\" value=\"" + xml_escaped(content) +
         "\" /><param name=\"deviceid\" value=\"" + xml_escaped(device_id) +
         "\" /></params></reqXML>";
}

void TeleComQueryFeature::query(const std::string& region, const std::string& content) {
  // Empty strings fail too, since is_decimal_digits rejects them; "010-8765" fails at the '-'.
  if (!is_decimal_digits(region) || !is_decimal_digits(content)) {
    set_status(FeatureStatus::kFailed);
    return;
  }
  TelecomDatabase* cache = TelecomDatabase::get_instance();
  ChinaTelecomInfoMessage info;
  // A null cache counts like a hit: the response gets an empty info and succeeds with no exchange.
  // set_valid(true) makes an answer taken from the cache read like a parsed response.
  if (cache == nullptr || cache->query(region, content, info)) {
    response_message().create_data(info);
    get_response()->set_valid(true);
    set_status(FeatureStatus::kSucceeded);
    return;
  }
  TeleComQueryRequestMessage& request = request_message();
  // The timestamp and the device id both come from the clock at call time; app_id was set by the
  // constructor.
  request.reqXml = request_xml(request.app_id, TimeUtil::current_time_string(), region, content,
                               TimeUtil::current_time_ticks_string());
  // The run happens on this thread; the check below lets only a succeeded run that has data into
  // the cache.
  FeatureRunner::instance().execute_feature(this);
  TeleComQueryResponseMessage& answer = response_message();
  if (get_status() != FeatureStatus::kSucceeded || !answer.data) return;
  // The pair is written into the answer before insert, so the cache can find it again by the same
  // (region, content) it is asked for above.
  answer.data->keyword = content;
  answer.data->query_region = region;
  cache->insert(*answer.data);
}

void TeleComQueryFeature::validate() {
  // The auth feature runs nested while this feature's own run is under way; an empty token counts
  // as a failure even when that run succeeded.
  TeleComAuthFeature auth(platform_);
  if (FeatureRunner::instance().execute_feature(&auth) == FeatureStatus::kSucceeded &&
      !auth.response_message().access_token.empty()) {
    request_message().access_token = auth.response_message().access_token;
  } else {
    set_status(FeatureStatus::kFailed);
  }
}

void TeleComQueryFeature::process() {
  // An answer that could not be read as the expected XML is invalid and fails here before its
  // error code is looked at.
  if (!get_response()->is_valid()) {
    set_status(FeatureStatus::kFailed);
    return;
  }
  const TeleComQueryResponseMessage& answer = response_message();
  // Error 0 returns without setting a status, even with no entries; only an answer with entries is
  // traced, and fflush makes the trace appear at once.
  if (answer.error == 0) {
    if (answer.data && !answer.data->metas.empty()) {
      std::string trace;
      JsonMarshaller().marshal(*answer.data, trace);
      std::fputs(trace.c_str(), stdout);
      std::fflush(stdout);
    }
    return;
  }
  if (answer.error == kTelecomTokenRefused) TeleComAuthFeature::cleanSetting();
  set_status(FeatureStatus::kFailed);
}

}  // namespace tamarin
