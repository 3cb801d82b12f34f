/*
 * Marshals requests into URL query strings through the helper; unmarshalling always returns false.
 */
#include "marshaller/url_marshaller.h"

namespace tamarin {

bool UrlMarshaller::marshal(const MessageBase& message, std::string& output) const {
  return helper_.marshal_message(message, output);
}

bool UrlMarshaller::unmarshal(const std::string&, MessageBase&) const { return false; }

}  // namespace tamarin
