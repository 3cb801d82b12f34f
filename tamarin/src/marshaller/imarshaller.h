// IMarshaller: turns a message into the text that goes on the wire, and the
// text of an answer back into a message. Implementations hold no state of
// their own, so one object serves any number of threads at once (each
// message is used by one thread at a time).

#ifndef TAMARIN_MARSHALLER_IMARSHALLER_H_
#define TAMARIN_MARSHALLER_IMARSHALLER_H_

#include <string>

#include "message/message_base.h"

namespace tamarin {

class IMarshaller {
 public:
  IMarshaller() = default;
  IMarshaller(const IMarshaller&) = delete;
  IMarshaller& operator=(const IMarshaller&) = delete;
  virtual ~IMarshaller() = default;

  // Appends the text form of message to output; false when this marshaller
  // has no text form for the message's class.
  virtual bool marshal(const MessageBase& message, std::string& output) const = 0;

  // Reads text into message, changing only what the text names; false when
  // the text does not parse or does not fit the message.
  virtual bool unmarshal(const std::string& text, MessageBase& message) const = 0;
};

}  // namespace tamarin

#endif  // TAMARIN_MARSHALLER_IMARSHALLER_H_
