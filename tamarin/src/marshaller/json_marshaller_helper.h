// JsonMarshallerHelper: the JSON writer and reader of every catalogue class,
// chosen by the name that get_type() answers. Stateless; any number of
// threads may use one helper at once.
//
// Writing follows each class's field table (message/message_table.h):
// members in ascending byte order of their keys, no spaces, strings and
// numbers by the rules of json_text.h. Reading walks a parsed jsoncpp value
// (see json_codec.h for the walk) and changes only the fields the value
// names; it never clears a message or empties a list first.

#ifndef TAMARIN_MARSHALLER_JSON_MARSHALLER_HELPER_H_
#define TAMARIN_MARSHALLER_JSON_MARSHALLER_HELPER_H_

#include <json/value.h>

#include <string>
#include <string_view>

#include "marshaller/read_budget.h"
#include "message/catalogue.h"

namespace tamarin {

class JsonMarshallerHelper {
 public:
  // Appends the JSON text of message (without a line feed) to out; false,
  // with out unchanged, for a class outside the catalogue ("MessageBase"
  // and LMResponseMessage itself included).
  bool marshal_message(const MessageBase& message, std::string& out) const;

  // Reads value into message under name by the reader of the message's
  // class; false for a class outside the catalogue or a value that fails
  // the read rule of the field named name. A name no field has reads
  // nothing and succeeds.
  bool unmarshal_message(MessageBase& message, std::string_view name,
                         const Json::Value& value) const;

  // Walks value into message; false for a class outside the catalogue or
  // at the first value that fails its read rule (what was read stays).
  bool unmarshal_message(MessageBase& message, const Json::Value& value) const;
  // The same walk, charging budget with every message it makes and every
  // string it appends to a list; false also at the first charge that does
  // not fit.
  bool unmarshal_message(MessageBase& message, const Json::Value& value,
                         ReadBudget& budget) const;

  // The writer and reader of each class, named after it
  // (marshal_CallerInfoMessage, unmarshal_CallerInfoMessage).
#define TAMARIN_JSON_HELPER_MEMBERS_(Name, Base)                            \
  bool marshal_##Name(const Name& message, std::string& out) const;        \
  bool unmarshal_##Name(Name& message, std::string_view name,              \
                        const Json::Value& value) const;
  TAMARIN_MESSAGE_CATALOGUE(TAMARIN_JSON_HELPER_MEMBERS_)
#undef TAMARIN_JSON_HELPER_MEMBERS_

  // No class reaches these: MessageBase has no text form.
  bool marshal_MessageBase(const MessageBase&, std::string&) const { return false; }
  bool unmarshal_MessageBase(MessageBase&, std::string_view, const Json::Value&) const {
    return false;
  }
};

}  // namespace tamarin

#endif  // TAMARIN_MARSHALLER_JSON_MARSHALLER_HELPER_H_
