/*
 * Converts between UTF-8 bytes and 16-bit units. decodeUtf8Text cuts the text at its first NUL and
 * decodes one sequence at a time with decodeUtf8Unit. UTF16_STRING adds the null-pointer case on
 * top of it. UTF8_STRING writes each unit as one to three bytes, with no pairing of surrogates.
 */
#include "tessera/numbers/text_conversion.h"

#include <cstring>

namespace tessera {

int32_t decodeUtf8Unit(std::string_view text, char16_t* unit) {
  if (text.empty()) return -1;
  const uint8_t lead = static_cast<uint8_t>(text[0]);
  if (lead < 0x80) {
    *unit = lead;
    return 1;
  }
  size_t following;
  uint32_t value;
  // The lead is tested from the most high bits down, so 0xF8..0xFF also take the four-byte branch,
  // and a 10xxxxxx byte falls to the else.
  if ((lead & 0xF0) == 0xF0) {
    following = 3;
    value = lead & 0x07;
  } else if ((lead & 0xE0) == 0xE0) {
    following = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xC0) == 0xC0) {
    following = 1;
    value = lead & 0x1F;
  } else {
    return -1;  // a continuation byte cannot begin a sequence
  }
  // A sequence cut short by the end of the text is invalid; the bytes that
  // would complete it are not there to be read.
  if (text.size() - 1 < following) return -1;
  for (size_t k = 1; k <= following; ++k) {
    value = (value << 6) | (static_cast<uint8_t>(text[k]) & 0x3F);
  }
  // Four-byte values keep only their low 16 bits: F0 9F 98 80 builds 0x1F600 and gives 0xF600.
  const char16_t decoded = static_cast<char16_t>(value & 0xFFFF);
  if (decoded == 0xFFFF) return -1;
  *unit = decoded;
  return static_cast<int32_t>(following + 1);
}

UString decodeUtf8Text(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  UString result;
  result.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char16_t unit = 0;
    const int32_t used = decodeUtf8Unit(text.substr(pos), &unit);
    if (used < 0) {
      result.push_back(kReplacementUnit);
      // Moving one byte on re-reads the following bytes as sequences of their own, so "\xE4\xB8"
      // gives two replacement units.
      pos += 1;
    } else {
      result.push_back(unit);
      pos += static_cast<size_t>(used);
    }
  }
  return result;
}

UString UTF16_STRING(const char* text) {
  if (text == nullptr) return UString();
  return decodeUtf8Text(std::string_view(text, std::strlen(text)));
}

std::string UTF8_STRING(const UString& text) {
  std::string result;
  result.reserve(text.size() * 3);
  for (const char16_t unit : text) {
    if (unit < 0x80) {
      result.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
      result.push_back(static_cast<char>(0xC0 | (unit >> 6)));
      result.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
      result.push_back(static_cast<char>(0xE0 | (unit >> 12)));
      result.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
      result.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
  }
  return result;
}

}  // namespace tessera
