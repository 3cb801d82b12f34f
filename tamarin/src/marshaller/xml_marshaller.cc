#include "marshaller/xml_marshaller.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "marshaller/read_budget.h"

namespace tamarin {
namespace {

// tinyxml2 9: an element, a text, a comment or a declaration takes a pool
// slot of 104 to 120 bytes, and its place in the list of nodes not yet
// linked while the document is parsed: 128 bytes a node. Every node but a
// text begins with "<" and a text ends at one, so a "<" stands for at most
// two nodes; an attribute (a pool slot of 80 bytes) has its "=". The
// document copies the text, and the strings it holds are copied into the
// message twice (a result, then the answer).
constexpr uint64_t kXmlNodeCharge = 2 * 128;   // each "<"
constexpr uint64_t kXmlAttributeCharge = 80;   // each "="
constexpr uint64_t kXmlTextByteCharge = 4;
// tinyxml2 looks for a new attribute's name among those before it, so an
// element's attributes take time by their square. The platform's answers
// carry none; a "<" may be followed by this many "=" before the next.
constexpr uint64_t kMaxXmlAttributesPerTag = 256;

// Charges budget with what parsing text can hold; false, charging nothing,
// when the budget does not cover it or a tag may hold too many attributes.
bool charge_xml_tree(std::string_view text, ReadBudget& budget) {
  uint64_t nodes = 0;
  uint64_t attributes = 0;
  uint64_t since_tag = 0;
  for (const char c : text) {
    if (c == '<') {
      ++nodes;
      since_tag = 0;
    } else if (c == '=') {
      ++attributes;
      if (++since_tag > kMaxXmlAttributesPerTag) return false;
    }
  }
  return budget.take(nodes * kXmlNodeCharge + attributes * kXmlAttributeCharge +
                     text.size() * kXmlTextByteCharge);
}

}  // namespace

bool XmlMarshaller::marshal(const MessageBase&, std::string&) const { return false; }

bool XmlMarshaller::unmarshal(const std::string& text, MessageBase& message) const {
  const size_t length = std::min(text.size(), text.find('\0'));
  if (length == 0) return false;
  ReadBudget budget = ReadBudget::for_text(length);
  if (!charge_xml_tree(std::string_view(text.data(), length), budget)) return false;
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  if (document.Parse(text.data(), length) != tinyxml2::XML_SUCCESS) return false;
  const tinyxml2::XMLElement* root = document.FirstChildElement();
  if (root == nullptr) return false;
  return helper_.unmarshal_message(message, *root);
}

}  // namespace tamarin
