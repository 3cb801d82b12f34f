// Turns key texts into symbol strings over a trie's character set: a byte
// alphabet (256 codes, symbol = byte) or a 16-bit alphabet (the sorted
// distinct UTF-16 code units of the texts, BMP characters only).

#ifndef TOOLS_LEXON_BUILDER_KEY_ALPHABET_H_
#define TOOLS_LEXON_BUILDER_KEY_ALPHABET_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexon_builder/image_builder.h"
#include "lexon_builder/trie_section.h"

namespace lexon_tools {

// Longest key the walks handle: symbols and bytes of UTF-8 text.
constexpr size_t kMaxKeySymbols = 255;
constexpr size_t kMaxKeyBytes = 254;

// Decodes strict UTF-8 of characters U+0001..U+FFFF (no surrogates, shortest
// forms only) into code units. Returns false on anything else.
bool DecodeBmpUtf8(std::string_view text, std::vector<uint16_t>* units);

class KeyAlphabet {
 public:
  explicit KeyAlphabet(Alphabet kind) : kind_(kind) {}

  KeyAlphabet(const KeyAlphabet&) = delete;
  KeyAlphabet& operator=(const KeyAlphabet&) = delete;

  // Checks a text and notes its characters. On failure *problem says what
  // is wrong with it (e.g. "holds a NUL byte").
  bool Add(std::string_view text, std::string* problem);

  // Fixes the character set after every text was added. Returns false when a
  // 16-bit alphabet has 256 units or more.
  bool Finish(std::string* error);

  // The symbol string of a text that was added. REQUIRES: Finish() succeeded.
  std::string Symbols(std::string_view text) const;

  const Charset& charset() const { return charset_; }

 private:
  Alphabet kind_;
  std::vector<bool> seen_ = std::vector<bool>(65536, false);
  std::vector<uint16_t> symbol_of_ = std::vector<uint16_t>(65536, 0);
  Charset charset_;
};

}  // namespace lexon_tools

#endif  // TOOLS_LEXON_BUILDER_KEY_ALPHABET_H_
