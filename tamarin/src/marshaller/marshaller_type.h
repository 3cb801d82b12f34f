// The kinds of text a message is written as or read from.

#ifndef TAMARIN_MARSHALLER_MARSHALLER_TYPE_H_
#define TAMARIN_MARSHALLER_MARSHALLER_TYPE_H_

#include <cstdint>

namespace tamarin {

enum class MarshallerType : int32_t {
  kUrl = 0,   // URL query string (UrlMarshaller)
  kJson = 1,  // JSON (JsonMarshaller)
  kXml = 2,   // XML (XmlMarshaller)
};

}  // namespace tamarin

#endif  // TAMARIN_MARSHALLER_MARSHALLER_TYPE_H_
