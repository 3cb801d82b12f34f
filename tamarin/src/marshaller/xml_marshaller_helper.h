// XmlMarshallerHelper: reads the telecom platform's number-query answer, a
// parsed XML document, into a TeleComQueryResponseMessage. Stateless.
//
// The answer's root element holds either a "ResultContent" element with
// "SingleResult" elements, each a list of "ContentTag" elements of a
// "propertyName" and a "propertyValue", or an "errorCode" element.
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
  // For a TeleComQueryResponseMessage reads root into it and answers true;
  // for any other class answers false and changes nothing.
  bool unmarshal_message(MessageBase& message, const tinyxml2::XMLElement& root) const;

  // Replaces message.data with the answer's results (an empty info when it
  // has none). With a "ResultContent" element error becomes 0; otherwise,
  // with an "errorCode" element, the number its text starts with, or -1
  // when that is 0 or there is none; otherwise error is left as it was.
  // Always true.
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
