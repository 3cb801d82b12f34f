// The roots of every cloud message.
//
// A message is a plain class whose public data members are its fields; the
// marshallers turn it into text and back, choosing the codec by the class
// name that get_type() answers. Messages take no locks: one thread uses a
// message at a time, and copies share nothing.

#ifndef TAMARIN_MESSAGE_MESSAGE_BASE_H_
#define TAMARIN_MESSAGE_MESSAGE_BASE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>

namespace tamarin {

class MessageBase {
 public:
  MessageBase() = default;
  MessageBase(const MessageBase&) = default;
  MessageBase& operator=(const MessageBase&) = default;
  // Virtual, so that an owner deletes any message through a MessageBase
  // pointer.
  virtual ~MessageBase() = default;

  // Answers a new string holding the name of the object's class; no codec
  // knows "MessageBase".
  virtual std::string get_type() const { return "MessageBase"; }

  // Answers a new message of the object's own class with every field at
  // its default; the caller owns it.
  virtual std::unique_ptr<MessageBase> new_default() const {
    return std::make_unique<MessageBase>();
  }

  // Replaces every field of this message with source's, leaving source
  // valid but unspecified. False, nothing changed, unless both are exactly
  // of the class that answers: a class derived from a message class
  // overrides both members, or its messages are refused.
  virtual bool take_fields(MessageBase&& source) {
    return typeid(*this) == typeid(MessageBase) && typeid(source) == typeid(MessageBase);
  }
};

// The base of the answers of the maker's service. It does not override
// get_type(): an object of this class alone reports "MessageBase" and has no
// text form; only its subclasses are converted.
class LMResponseMessage : public MessageBase {
 public:
  // The service's result code: 0 is success.
  int64_t error_code = 0;

  std::unique_ptr<MessageBase> new_default() const override {
    return std::make_unique<LMResponseMessage>();
  }
  bool take_fields(MessageBase&& source) override {
    if (typeid(*this) != typeid(LMResponseMessage) ||
        typeid(source) != typeid(LMResponseMessage)) {
      return false;
    }
    error_code = static_cast<const LMResponseMessage&>(source).error_code;
    return true;
  }
};

}  // namespace tamarin

#endif  // TAMARIN_MESSAGE_MESSAGE_BASE_H_
