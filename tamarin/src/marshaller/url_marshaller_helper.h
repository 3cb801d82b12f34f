// UrlMarshallerHelper: the query-string forms of the request classes that
// travel as the query string of a GET. A form is an ordered list of keys;
// each key gives one piece, "key=value", or nothing when its condition does
// not hold. Stateless.
//
// TAMARIN_URL_FORMS lists the classes that have a form; each one's keys,
// conditions and value forms are a table in url_marshaller_helper.cc.
// Adding a form is: a line in the list and a table.

#ifndef TAMARIN_MARSHALLER_URL_MARSHALLER_HELPER_H_
#define TAMARIN_MARSHALLER_URL_MARSHALLER_HELPER_H_

#include <string>
#include <string_view>
#include <vector>

#include "message/catalogue.h"

#define TAMARIN_URL_FORMS(X)          \
  X(YellowpageInfoRequestMessage)     \
  X(TeleComAuthRequestMessage)        \
  X(TeleComQueryRequestMessage)       \
  X(YellowpageInfo2RequestMessage)    \
  X(YellowpageShopInfoRequestMessage) \
  X(LocationRequestMessage)           \
  X(StatisticInfoRequestMessage)

namespace tamarin {

class UrlMarshallerHelper {
 public:
  // Appends the keys of the message's class, in order; false (nothing
  // appended) for a class without a query-string form.
  bool get_message_keys(const MessageBase& message, std::vector<std::string>& keys) const;

  // Appends the piece of one key (possibly nothing, when its condition does
  // not hold); false for a class without a form or a key not in it.
  bool marshal_message_key(const MessageBase& message, std::string_view key,
                           std::string& piece) const;

  // Appends the query string of message: "?" and the non-empty pieces in
  // key order joined by "&", or nothing when every piece is empty. False,
  // with out unchanged, for a class without a form.
  bool marshal_message(const MessageBase& message, std::string& out) const;

  // The key writer of each class, named after it.
#define TAMARIN_URL_HELPER_MEMBER_(Name) \
  bool marshal_##Name##_key(const Name& message, std::string_view key, std::string& piece) const;
  TAMARIN_URL_FORMS(TAMARIN_URL_HELPER_MEMBER_)
#undef TAMARIN_URL_HELPER_MEMBER_
};

}  // namespace tamarin

#endif  // TAMARIN_MARSHALLER_URL_MARSHALLER_HELPER_H_
