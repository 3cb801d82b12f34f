// Reads arbitrary bytes as a string table (".strings" file) of a bundle:
// the text form in UTF-8 or UTF-16, or a property-list dictionary.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/strings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > platform::kMaxTableBytes) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<platform::StringsTable> table = platform::parseStringsTable(bytes);
  if (table) {
    for (const auto& [key, text] : *table) (void)(key.size() + text.size());
  }
  return 0;
}
