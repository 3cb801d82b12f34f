// Reads arbitrary bytes as a property list, as the settings reader does:
// PlistDocument::parse (XML or binary, behind the nesting check), the whole
// tree as values, one key read, one key changed and the document written
// and read back in its own form.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/plist.h"

namespace {

// Settings files are small; larger inputs only slow the search.
constexpr size_t kMaxInput = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<platform::PlistDocument> document = platform::PlistDocument::parse(bytes);
  if (!document) return 0;
  (void)document->root().description();
  (void)document->value("ZINTRA_SETTING_LATEST_TWEAK_VERSION").intValue();
  if (document->setValue("ZINTRA_SETTING_PREFIX_TAMARIN_SETTING_PREFIX_preesoh_ia_gvafuv",
                         platform::Value("cookie"))) {
    const std::string written = document->serialize();
    std::optional<platform::PlistDocument> again = platform::PlistDocument::parse(written);
    if (again) (void)again->root();
  }
  return 0;
}
