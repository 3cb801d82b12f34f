// Reads arbitrary text with the XML marshaller as the telecom platform's
// number-query answer, then stores the answer's data as the telecom answer
// cache does (JSON text) and reads it back.
//
// Input: the XML text. Check: the stored JSON text of the answer reads back.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "marshaller/json_marshaller.h"
#include "marshaller/xml_marshaller.h"
#include "message/route_messages.h"

namespace {

constexpr size_t kMaxInput = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  static const tamarin::XmlMarshaller xml;
  static const tamarin::JsonMarshaller json;
  const std::string text(reinterpret_cast<const char*>(data), size);

  tamarin::TeleComQueryResponseMessage answer;
  if (!xml.unmarshal(text, answer) || !answer.data) return 0;
  std::string stored;
  json.marshal(*answer.data, stored);
  tamarin::ChinaTelecomInfoMessage loaded;
  if (!json.unmarshal(stored, loaded)) std::abort();
  if (loaded.metas.size() != answer.data->metas.size()) std::abort();
  return 0;
}
