// Literal prefix helpers of the number layer.

#ifndef TESSERA_NUMBERS_TEXT_PREFIX_H_
#define TESSERA_NUMBERS_TEXT_PREFIX_H_

#include <string>
#include <string_view>

namespace tessera {

// True when prefix occurs in text at position 0 (compared literally, blanks
// and commas included); the empty prefix begins every text.
inline bool beginsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// text without its first count characters; empty when text is shorter.
inline std::string dropFirst(const std::string& text, size_t count) {
  return count >= text.size() ? std::string() : text.substr(count);
}

}  // namespace tessera

#endif  // TESSERA_NUMBERS_TEXT_PREFIX_H_
