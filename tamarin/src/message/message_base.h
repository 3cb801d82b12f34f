// The roots of every cloud message.
//
// A message is a plain class whose public data members are its fields; the
// marshallers turn it into text and back, choosing the codec by the class
// name that get_type() answers. Messages take no locks: one thread uses a
// message at a time, and copies share nothing.

#ifndef TAMARIN_MESSAGE_MESSAGE_BASE_H_
#define TAMARIN_MESSAGE_MESSAGE_BASE_H_

#include <cstdint>
#include <string>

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
};

// The base of the answers of the maker's service. It does not override
// get_type(): an object of this class alone reports "MessageBase" and has no
// text form; only its subclasses are converted.
class LMResponseMessage : public MessageBase {
 public:
  // The service's result code: 0 is success.
  int64_t error_code = 0;
};

}  // namespace tamarin

#endif  // TAMARIN_MESSAGE_MESSAGE_BASE_H_
