/*
 * Reads a parsed number-query answer into a TeleComQueryResponseMessage. unmarshal_message checks
 * the message's class, then hands the root to unmarshal_TeleComQueryResponseMessage. That method
 * picks between the results and the error code. For each "SingleResult" it calls the per-result
 * reader, which fills one ChinaTelecomMetaMessage or rejects the result, and rejected results are
 * dropped. The info built from the kept results replaces the message's data only after the root is
 * known to be an answer.
 */
#include "marshaller/xml_marshaller_helper.h"

#include <tinyxml2.h>

#include <string>

#include "marshaller/value_conversion.h"

namespace tamarin {
namespace {

// The value that stands for a missing coordinate.
constexpr double kNoCoordinate = 200.0;

// The element's text, or empty text when it has none.
std::string text_of(const tinyxml2::XMLElement& element) {
  // GetText gives null when the element has no text or its first child is an element, so
  // "<b>1</b>" reads as empty text.
  const char* text = element.GetText();
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

bool XmlMarshallerHelper::unmarshal_message(MessageBase& message,
                                            const tinyxml2::XMLElement& root) const {
  // Both the type name and the dynamic_cast must agree. Any other class answers false with nothing
  // written.
  if (message.get_type() != "TeleComQueryResponseMessage") return false;
  auto* response = dynamic_cast<TeleComQueryResponseMessage*>(&message);
  if (response == nullptr) return false;
  return unmarshal_TeleComQueryResponseMessage(*response, root);
}

bool XmlMarshallerHelper::unmarshal_TeleComQueryResponseMessage(
    TeleComQueryResponseMessage& message, const tinyxml2::XMLElement& root) const {
  // Any other document (a sign-in or error page on the way) is no answer:
  // read as one without results it would be cached for good.
  if (root.FirstChildElement("ResultContent") == nullptr &&
      root.FirstChildElement("errorCode") == nullptr) {
    return false;
  }
  // The info is built locally and handed to create_data only at the end. So an answer with no kept
  // results still replaces earlier data with an empty info.
  ChinaTelecomInfoMessage info;
  if (const tinyxml2::XMLElement* content = root.FirstChildElement("ResultContent")) {
    message.error = 0;
    for (const tinyxml2::XMLElement* result = content->FirstChildElement("SingleResult");
         result != nullptr; result = result->NextSiblingElement("SingleResult")) {
      ChinaTelecomMetaMessage meta;
      if (unmarshal_TeleComQueryResultToChinaTelecomMetaMessage(meta, *result)) {
        info.insert_metas(meta);
      }
    }
  } else if (const tinyxml2::XMLElement* code = root.FirstChildElement("errorCode")) {
    // strtoll reads the leading number: "4702" gives 4702, while "x" or an empty element gives 0.
    const int64_t error = string_to_numeric(text_of(*code));
    // 0 is mapped to -1, so an errorCode answer never carries the 0 that a ResultContent answer
    // sets.
    message.error = error != 0 ? error : -1;
  }
  message.create_data(info);
  return true;
}

bool XmlMarshallerHelper::unmarshal_TeleComQueryResultToChinaTelecomMetaMessage(
    ChinaTelecomMetaMessage& meta, const tinyxml2::XMLElement& result) const {
  std::string name;
  std::string phone;
  std::string address;
  // Both coordinates start at the missing value, 200.0. A result without "gpsx" or "gpsy" keeps it
  // and is not located.
  double longitude = kNoCoordinate;
  double latitude = kNoCoordinate;
  for (const tinyxml2::XMLElement* tag = result.FirstChildElement("ContentTag"); tag != nullptr;
       tag = tag->NextSiblingElement("ContentTag")) {
    const tinyxml2::XMLElement* key = tag->FirstChildElement("propertyName");
    const tinyxml2::XMLElement* value = tag->FirstChildElement("propertyValue");
    // A tag missing either child is skipped. Only the first propertyName and the first
    // propertyValue of a tag are read.
    if (key == nullptr || value == nullptr) continue;
    const std::string property = text_of(*key);
    if (property == "公司名称") {
      name = text_of(*value);
    } else if (property == "地址") {
      address = text_of(*value);
    } else if (property == "首查电话") {
      phone = text_of(*value);
    } else if (property == "gpsx") {
      longitude = string_to_double(text_of(*value));
    } else if (property == "gpsy") {
      latitude = string_to_double(text_of(*value));
    }
  }
  // This is an exact comparison with 200.0, so a value text of "200" reads as missing.
  const bool located = longitude != kNoCoordinate && latitude != kNoCoordinate;
  if (phone.empty()) return false;
  // A kept result needs a phone and at least one of name, address or a coordinate. A single
  // coordinate is enough to keep it, but gives no location.
  if (name.empty() && address.empty() && longitude == kNoCoordinate &&
      latitude == kNoCoordinate) {
    return false;
  }
  // meta is written only after both checks pass, which is what leaves it untouched when the method
  // answers false.
  meta.name = name;
  meta.phones.push_back(phone);
  meta.address = address;
  if (located) {
    LocationMessage loc;
    loc.latitude = latitude;
    loc.longitude = longitude;
    meta.create_loc(loc);
  }
  return true;
}

}  // namespace tamarin
