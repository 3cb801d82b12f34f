/*
 * Checks key texts and maps them to the symbol strings of a trie character set. For a 16-bit
 * alphabet, Add decodes each text with DecodeBmpUtf8 and marks its code units in seen_, which is
 * shared across calls. Finish then walks the units in ascending order, giving each marked unit the
 * next symbol number and recording the unit in charset_. Symbols uses that mapping to turn a text
 * into one byte per character. A byte alphabet skips decoding, since every byte is its own symbol.
 * Calls go Add for every text, then Finish, then Symbols.
 */
#include "lexon_builder/key_alphabet.h"

namespace lexon_tools {

bool DecodeBmpUtf8(std::string_view text, std::vector<uint16_t>* units) {
  units->clear();
  size_t i = 0;
  while (i < text.size()) {
    uint8_t b0 = static_cast<uint8_t>(text[i]);
    uint32_t ch;
    size_t len;
    if (b0 < 0x80) {
      ch = b0;
      len = 1;
    } else if ((b0 & 0xE0) == 0xC0) {
      ch = b0 & 0x1F;
      len = 2;
    } else if ((b0 & 0xF0) == 0xE0) {
      ch = b0 & 0x0F;
      len = 3;
    } else {
      return false;  // continuation byte or a character beyond U+FFFF
    }
    // A sequence cut off by the end of the text fails here rather than reading past it.
    if (i + len > text.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      uint8_t b = static_cast<uint8_t>(text[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      ch = (ch << 6) | (b & 0x3F);
    }
    if (ch == 0) return false;
    // Overlong forms are rejected; for example, C1 BF decodes to 0x7F, which needs only one byte.
    if ((len == 2 && ch < 0x80) || (len == 3 && ch < 0x800)) return false;
    if (ch >= 0xD800 && ch <= 0xDFFF) return false;
    units->push_back(static_cast<uint16_t>(ch));
    i += len;
  }
  return true;
}

bool KeyAlphabet::Add(std::string_view text, std::string* problem) {
  if (text.find('\0') != std::string_view::npos) {
    *problem = "holds a NUL byte";
    return false;
  }
  if (text.size() > kMaxKeyBytes) {
    *problem = "is longer than 254 bytes";
    return false;
  }
  // Only the NUL and length limits apply here, because every byte value is already a symbol.
  if (kind_ == Alphabet::kByte) return true;
  std::vector<uint16_t> units;
  if (!DecodeBmpUtf8(text, &units)) {
    *problem = "is not UTF-8 of BMP characters";
    return false;
  }
  if (units.size() > kMaxKeySymbols) {
    *problem = "has more than 255 characters";
    return false;
  }
  for (uint16_t u : units) seen_[u] = true;
  return true;
}

bool KeyAlphabet::Finish(std::string* error) {
  if (kind_ == Alphabet::kByte) {
    charset_.count = 256;
    for (uint32_t b = 0; b < 256; ++b) charset_.codes[b] = static_cast<uint16_t>(b);
    return true;
  }
  uint32_t count = 0;
  for (uint32_t u = 0; u < 65536; ++u) {
    if (!seen_[u]) continue;
    // The check runs before a unit is assigned, so at most 255 units get symbols 0..254 and the
    // 256th distinct unit fails.
    if (count == 255) {
      *error = "the 16-bit alphabet has 256 or more code units";
      return false;
    }
    symbol_of_[u] = static_cast<uint16_t>(count);
    charset_.codes[count++] = static_cast<uint16_t>(u);
  }
  charset_.count = count;
  // Unused places stay ascending.
  for (uint32_t s = count; s < 256; ++s) charset_.codes[s] = 0xFFFF;
  return true;
}

std::string KeyAlphabet::Symbols(std::string_view text) const {
  if (kind_ == Alphabet::kByte) return std::string(text);
  std::vector<uint16_t> units;
  // The result is ignored because the text is expected to have passed Add already.
  DecodeBmpUtf8(text, &units);
  std::string symbols;
  symbols.reserve(units.size());
  for (uint16_t u : units) symbols.push_back(static_cast<char>(symbol_of_[u]));
  return symbols;
}

}  // namespace lexon_tools
