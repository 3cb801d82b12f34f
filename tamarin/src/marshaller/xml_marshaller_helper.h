// XmlMarshallerHelper: reads the telecom platform's number-query answer, a
// parsed XML document, into a TeleComQueryResponseMessage. Stateless.
//
// The answer's root element holds either a "ResultContent" element with
// "SingleResult" elements, each a list of "ContentTag" elements of a
// "propertyName" and a "propertyValue", or an "errorCode" element; a
// document whose root holds neither is not read.
// Properties used: "公司名称" name, "地址" address, "首查电话" phone, "gpsx"
// longitude, "gpsy" latitude; a later property of one name replaces an
// earlier one. A coordinate of 200.0 stands for none.

#ifndef TAMARIN_MARSHALLER_XML_MARSHALLER_HELPER_H_
#define TAMARIN_MARSHALLER_XML_MARSHALLER_HELPER_H_

#include "message/route_messages.h"

namespace tinyxml2 {
class XMLElement;
}  // namespace tinyxml2

namespace tamarin {

class XmlMarshallerHelper {
 public:
  // For a TeleComQueryResponseMessage answers what
  // unmarshal_TeleComQueryResponseMessage answers; for any other class
  // answers false and changes nothing.
  bool unmarshal_message(MessageBase& message, const tinyxml2::XMLElement& root) const;

  // Replaces message.data with the answer's results (an empty info when it
  // has none) and answers true. With a "ResultContent" element error
  // becomes 0; otherwise, with an "errorCode" element, the number its text
  // starts with, or -1 when that is 0 or there is none. A root that holds
  // neither element is no answer (an HTML page, say): false, message
  // unchanged.
  bool unmarshal_TeleComQueryResponseMessage(TeleComQueryResponseMessage& message,
                                             const tinyxml2::XMLElement& root) const;

  // Fills meta from one "SingleResult" element; false, meta untouched, when
  // the result has no phone, or has neither a name, an address nor both
  // coordinates.
  // REQUIRES: meta is a default message.
  bool unmarshal_TeleComQueryResultToChinaTelecomMetaMessage(
      ChinaTelecomMetaMessage& meta, const tinyxml2::XMLElement& result) const;
};

}  // namespace tamarin

#endif  // TAMARIN_MARSHALLER_XML_MARSHALLER_HELPER_H_
