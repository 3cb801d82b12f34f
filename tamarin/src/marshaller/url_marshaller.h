// UrlMarshaller: the marshaller of MarshallerType::kUrl. Writes the query
// string of the request classes that have one (UrlMarshallerHelper); it
// never reads. Stateless.

#ifndef TAMARIN_MARSHALLER_URL_MARSHALLER_H_
#define TAMARIN_MARSHALLER_URL_MARSHALLER_H_

#include <string>

#include "marshaller/imarshaller.h"
#include "marshaller/url_marshaller_helper.h"

namespace tamarin {

class UrlMarshaller : public IMarshaller {
 public:
  // Appends "?" and the non-empty pieces joined by "&" (nothing when all
  // are empty); false, with output unchanged, for a class without a
  // query-string form.
  bool marshal(const MessageBase& message, std::string& output) const override;

  // No answer is read as a query string: false, message unchanged.
  bool unmarshal(const std::string& text, MessageBase& message) const override;

 private:
  UrlMarshallerHelper helper_;
};

}  // namespace tamarin

#endif  // TAMARIN_MARSHALLER_URL_MARSHALLER_H_
