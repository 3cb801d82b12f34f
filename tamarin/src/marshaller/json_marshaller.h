// JsonMarshaller: the marshaller of MarshallerType::kJson. Writes any
// catalogue message as one line of compact JSON and reads JSON text into a
// message (see JsonMarshallerHelper for the rules). Stateless.

#ifndef TAMARIN_MARSHALLER_JSON_MARSHALLER_H_
#define TAMARIN_MARSHALLER_JSON_MARSHALLER_H_

#include <string>
#include <string_view>

#include "marshaller/imarshaller.h"
#include "marshaller/json_marshaller_helper.h"
#include "marshaller/read_budget.h"

namespace tamarin {

class JsonMarshaller : public IMarshaller {
 public:
  // Appends the message's JSON text and one line feed to output. Always
  // true: a class outside the catalogue is written "{}".
  bool marshal(const MessageBase& message, std::string& output) const override;

  // Parses text up to its first NUL byte (comments allowed, any value as
  // the root, text after the first complete value not examined) and walks
  // it into message. False, with message unchanged, when the text does not
  // parse, nests deeper than the parser allows (1000 levels) or would take
  // more than ReadBudget::for_text of its length to hold (checked before
  // parsing); false for a class outside the catalogue; false at the first
  // value that fails its read rule or message that the budget cannot pay
  // for, with what was read before kept.
  bool unmarshal(const std::string& text, MessageBase& message) const override;

  // The same reading with the budget given: ReadBudget::unlimited() reads
  // a text of our own whatever it costs.
  bool unmarshal(std::string_view text, MessageBase& message, ReadBudget& budget) const;

 private:
  JsonMarshallerHelper helper_;
};

}  // namespace tamarin

#endif  // TAMARIN_MARSHALLER_JSON_MARSHALLER_H_
