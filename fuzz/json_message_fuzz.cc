// Reads arbitrary text with the JSON marshaller into a message of any
// catalogue class, then writes the message and reads that text again, as
// the telecom answer cache does with what it stores.
//
// Input: byte 0 picks the class (its index in the catalogue, modulo the
// number of classes); the rest is the JSON text, read within the budget
// that answers get. Checks: what the writer writes reads back (without a
// budget: our own text may be denser than an answer may be), and the
// second writing is stable.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "marshaller/json_marshaller.h"
#include "message/catalogue.h"

namespace {

constexpr size_t kMaxInput = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  static const tamarin::JsonMarshaller marshaller;
  const auto& types = tamarin::message_types();
  const std::string_view type = types[data[0] % types.size()];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  auto message = tamarin::new_message(type);
  marshaller.unmarshal(text, *message);
  std::string written;
  marshaller.marshal(*message, written);

  // Our own text must read back; after one more pass it is a fixed point
  // (a -0 coordinate, say, comes back as 0).
  auto again = tamarin::new_message(type);
  tamarin::ReadBudget unlimited = tamarin::ReadBudget::unlimited();
  if (!marshaller.unmarshal(written, *again, unlimited)) std::abort();
  std::string second;
  marshaller.marshal(*again, second);
  auto third = tamarin::new_message(type);
  unlimited = tamarin::ReadBudget::unlimited();
  if (!marshaller.unmarshal(second, *third, unlimited)) std::abort();
  std::string third_text;
  marshaller.marshal(*third, third_text);
  if (third_text != second) std::abort();
  return 0;
}
