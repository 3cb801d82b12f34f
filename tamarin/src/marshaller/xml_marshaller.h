// XmlMarshaller: the marshaller of MarshallerType::kXml. Reads the telecom
// platform's number-query answer into a TeleComQueryResponseMessage
// (XmlMarshallerHelper); it never writes XML. Stateless.

#ifndef TAMARIN_MARSHALLER_XML_MARSHALLER_H_
#define TAMARIN_MARSHALLER_XML_MARSHALLER_H_

#include <string>

#include "marshaller/imarshaller.h"
#include "marshaller/xml_marshaller_helper.h"

namespace tamarin {

class XmlMarshaller : public IMarshaller {
 public:
  // Writes nothing: false.
  bool marshal(const MessageBase& message, std::string& output) const override;

  // Parses text up to its first NUL byte (entities decoded, white space
  // kept) and reads its first element into message. False, with message
  // unchanged, when the text does not parse (nesting deeper than tinyxml2's
  // element limit included), has no element, its first element holds
  // neither a "ResultContent" nor an "errorCode" element, or message is not
  // a TeleComQueryResponseMessage; false before parsing when the nodes and
  // attributes the text can hold would take more than ReadBudget::for_text
  // of its length, or when one tag may hold more than 256 attributes.
  bool unmarshal(const std::string& text, MessageBase& message) const override;

 private:
  XmlMarshallerHelper helper_;
};

}  // namespace tamarin

#endif  // TAMARIN_MARSHALLER_XML_MARSHALLER_H_
