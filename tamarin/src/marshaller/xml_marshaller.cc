#include "marshaller/xml_marshaller.h"

#include <tinyxml2.h>

#include <algorithm>

namespace tamarin {

bool XmlMarshaller::marshal(const MessageBase&, std::string&) const { return false; }

bool XmlMarshaller::unmarshal(const std::string& text, MessageBase& message) const {
  const size_t length = std::min(text.size(), text.find('\0'));
  if (length == 0) return false;
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  if (document.Parse(text.data(), length) != tinyxml2::XML_SUCCESS) return false;
  const tinyxml2::XMLElement* root = document.FirstChildElement();
  if (root == nullptr) return false;
  return helper_.unmarshal_message(message, *root);
}

}  // namespace tamarin
