// IRequest and IResponse: the envelopes a feature owns. An envelope holds a
// typed message and its text form. Before the send the request's message is
// written out as text by the marshaller its get_marshaller_type() names;
// after the answer the response's text is read back into its message the
// same way. Both marshallers come from the feature runner.
//
// The concrete envelope creates its message in its constructor and deletes
// it in its destructor; these bases delete no message. Envelopes are not
// copyable. One thread uses an envelope at a time.

#ifndef TAMARIN_FEATURE_ENVELOPE_H_
#define TAMARIN_FEATURE_ENVELOPE_H_

#include <string>

#include "marshaller/marshaller_type.h"
#include "message/message_base.h"

namespace tamarin {

class IRequest {
 public:
  IRequest() = default;
  IRequest(const IRequest&) = delete;
  IRequest& operator=(const IRequest&) = delete;
  virtual ~IRequest() = default;

  virtual MarshallerType get_marshaller_type() const = 0;

  // Replaces the message string with the text form of the message, written
  // by the runner's marshaller of get_marshaller_type(); answers the
  // marshaller's result.
  // REQUIRES: the runner is initialised and the envelope has a message.
  virtual bool marshal_by();

  MessageBase* get_data() const { return data_; }
  std::string& get_message_string() { return message_string_; }
  const std::string& get_message_string() const { return message_string_; }

 protected:
  MessageBase* data_ = nullptr;  // set by the concrete envelope
  std::string message_string_;
};

class IResponse {
 public:
  IResponse() = default;
  IResponse(const IResponse&) = delete;
  IResponse& operator=(const IResponse&) = delete;
  virtual ~IResponse() = default;

  virtual MarshallerType get_marshaller_type() const = 0;

  // Reads the message string with the runner's marshaller of
  // get_marshaller_type() into a new default message of the message's
  // class, which then replaces the message: afterwards the message holds
  // this answer only (a list holds this answer's entries, a field the
  // answer leaves out is at its default). Answers the marshaller's result;
  // an empty or unreadable text leaves the message as it was.
  // REQUIRES: the runner is initialised and the envelope has a message.
  virtual bool unmarshal_by();

  MessageBase* get_data() const { return data_; }
  const std::string& get_message_string() const { return message_string_; }
  void set_message_string(const std::string& text) { message_string_ = text; }
  // Whether an HTTP 200 answer arrived; the channel sets it, nothing clears
  // it.
  bool is_valid() const { return valid_; }
  void set_valid(bool valid) { valid_ = valid; }

 protected:
  MessageBase* data_ = nullptr;  // set by the concrete envelope
  std::string message_string_;
  bool valid_ = false;
};

}  // namespace tamarin

#endif  // TAMARIN_FEATURE_ENVELOPE_H_
