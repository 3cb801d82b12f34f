#include "feature/envelope.h"

#include <cassert>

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
  return marshaller->unmarshal(message_string_, *data_);
}

}  // namespace tamarin
