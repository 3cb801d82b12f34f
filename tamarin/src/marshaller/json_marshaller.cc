#include "marshaller/json_marshaller.h"

#include <json/reader.h>

#include <algorithm>
#include <string_view>

namespace tamarin {

bool JsonMarshaller::marshal(const MessageBase& message, std::string& output) const {
  if (!helper_.marshal_message(message, output)) output += "{}";
  output += '\n';
  return true;
}

bool JsonMarshaller::unmarshal(const std::string& text, MessageBase& message) const {
  const std::string_view body(text.data(), std::min(text.size(), text.find('\0')));
  Json::Value root;
  try {
    Json::Reader reader;
    if (!reader.parse(body.data(), body.data() + body.size(), root, false)) return false;
  } catch (const Json::Exception&) {
    // The parser throws when the text nests deeper than its stack limit.
    return false;
  }
  return helper_.unmarshal_message(message, root);
}

}  // namespace tamarin
