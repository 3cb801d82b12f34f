#include "feature/envelope.h"

#include <cassert>
#include <memory>
#include <utility>

#include "feature/feature_runner.h"

namespace tamarin {

bool IRequest::marshal_by() {
  assert(data_ != nullptr && "data_");
  IMarshaller* marshaller = FeatureRunner::instance().get_marshaller(get_marshaller_type());
  assert(marshaller != nullptr && "marshaller");
  if (marshaller == nullptr || data_ == nullptr) return false;
  message_string_.clear();
  return marshaller->marshal(*data_, message_string_);
}

bool IResponse::unmarshal_by() {
  assert(data_ != nullptr && "data_");
  IMarshaller* marshaller = FeatureRunner::instance().get_marshaller(get_marshaller_type());
  assert(marshaller != nullptr && "marshaller");
  if (marshaller == nullptr || data_ == nullptr) return false;
  // The marshallers read over what a message holds (lists grow, fields the
  // text leaves out keep their values) and keep what they read before a
  // failure. A fresh message takes the answer, and only a whole answer
  // replaces the old one.
  std::unique_ptr<MessageBase> answer = data_->new_default();
  if (!marshaller->unmarshal(message_string_, *answer)) return false;
  const bool taken = data_->take_fields(std::move(*answer));
  assert(taken && "a message class without its own new_default and take_fields");
  return taken;
}

}  // namespace tamarin
