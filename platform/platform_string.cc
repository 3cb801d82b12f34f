/*
 * Implements the present-or-missing UTF-8 String and the free text helpers. Every constructor that
 * takes bytes runs isValidUtf8, which walks the input with decodeSequence, so invalid bytes leave
 * the String missing. fromUtf16 and utf16 convert through utf16ToUtf8 and utf8ToUtf16, which share
 * decodeSequence and appendUtf8. intValue and longLongValue both go through readDecimal, passing
 * the limits of their type. compareNumeric orders version-like texts by their digit runs, and
 * nothing here keeps state between calls.
 */
#include "platform/platform_string.h"

#include <cstdint>
#include <limits>
#include <ostream>

namespace platform {

namespace {

// Length of the valid UTF-8 sequence at the start of bytes, and its code
// point in *cp; 0 when the sequence is invalid or cut short.
size_t decodeSequence(std::string_view bytes, char32_t* cp) {
  // bytes[0] is read unchecked: both callers stop before the view is empty, so a non-empty view is
  // a precondition.
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  size_t len;
  char32_t value;
  char32_t min;
  // Leads C0 and C1 could only start overlong two-byte forms, and F5 and above would exceed
  // U+10FFFF, so they fall to the else with the continuation bytes 80 to BF and are refused at
  // once.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, value = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, value = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, value = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A lead byte whose continuation bytes run past the end of the view gives 0 rather than reading
  // beyond it.
  if (bytes.size() < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  // min refuses overlong forms that pass the lead check, such as a three-byte form of a value
  // below 0x800; the other two tests refuse surrogates and values past U+10FFFF.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  *cp = value;
  return len;
}

// Expects a scalar value up to U+10FFFF, which its only caller guarantees by pairing or replacing
// surrogates. For example, U+00E9 is below 0x800 and gives C0|(0xE9>>6) = C3, then 80|(0xE9&0x3F)
// = A9.
void appendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
         c == '\f';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a signed decimal number as the platform's string readings do,
// saturating at [lo, hi].
int64_t readDecimal(std::string_view text, int64_t lo, int64_t hi) {
  size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate as a negative number so that lo itself fits.
  int64_t value = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    const int digit = text[i] - '0';
    // This is value*10-digit >= lo rearranged so that it cannot overflow: C++ division truncates
    // toward zero, which rounds the negative bound up. A result past the limit returns the limit
    // on the side of the sign.
    if (value < (lo + digit) / 10) {
      return negative ? lo : hi;
    }
    value = value * 10 - digit;
  }
  if (negative) return value;
  // -hi is lo+1, so -value overflows only when value is lo; that case returns hi. No digits leave
  // value at 0.
  return value < -hi ? hi : -value;
}

}  // namespace

// Both early returns leave present_ false and text_ empty, so a missing String always has empty
// text; isEmpty, utf8 and operator== rely on that. Reading through strlen stops at the first NUL.
String::String(const char* utf8) {
  if (utf8 == nullptr) return;
  std::string_view view(utf8);
  if (!isValidUtf8(view)) return;
  text_.assign(view);
  present_ = true;
}

// Unlike the const char* form, the view's length is kept, so embedded NUL bytes stay in the text.
String::String(std::string_view utf8) {
  if (!isValidUtf8(utf8)) return;
  text_.assign(utf8);
  present_ = true;
}

String::String(const std::string& utf8) : String(std::string_view(utf8)) {}

// The result is present even for no units, because utf16ToUtf8 replaces bad surrogates instead of
// failing.
String String::fromUtf16(std::u16string_view units) {
  String s;
  s.text_ = utf16ToUtf8(units);
  s.present_ = true;
  return s;
}

std::u16string String::utf16() const { return utf8ToUtf16(text_); }

// Counts without converting. Each byte that is not a continuation byte (10xxxxxx) starts a
// character, and a four-byte lead (F0 and up) counts 2 for its surrogate pair. This relies on
// text_ being valid UTF-8.
size_t String::length() const {
  size_t units = 0;
  for (char c : text_) {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

// readDecimal has already saturated within the int32 range, so the cast never truncates. A missing
// String reads its empty text and gives 0.
int32_t String::intValue() const {
  return static_cast<int32_t>(readDecimal(text_, std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max()));
}

int64_t String::longLongValue() const {
  return readDecimal(text_, std::numeric_limits<int64_t>::min(),
                     std::numeric_limits<int64_t>::max());
}

bool String::boolValue() const {
  size_t i = 0;
  while (i < text_.size() && isSpace(text_[i])) ++i;
  // The sign is skipped and ignored, and then any zeros are skipped too, so "-1" is true while
  // "-0" and "000" run to the end and are false.
  if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
  while (i < text_.size() && text_[i] == '0') ++i;
  if (i == text_.size()) return false;
  const char c = text_[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

bool String::contains(std::string_view needle) const {
  return !needle.empty() && text_.find(needle) != std::string::npos;
}

bool String::hasPrefix(std::string_view prefix) const {
  // substr clamps to the text's length, so a prefix longer than the text compares unequal instead
  // of throwing.
  return !prefix.empty() && std::string_view(text_).substr(0, prefix.size()) == prefix;
}

String String::replacingOccurrences(std::string_view target,
                                    std::string_view replacement) const {
  if (!present_ || target.empty()) return *this;
  std::string out;
  size_t from = 0;
  // Searching resumes after the end of each match, so matches never overlap: in "aaa" the target
  // "aa" matches only at 0, and the tail "a" is appended, giving "ba".
  for (size_t at; (at = text_.find(target, from)) != std::string::npos;
       from = at + target.size()) {
    out.append(text_, from, at - from);
    out.append(replacement);
  }
  out.append(text_, from, std::string::npos);
  // Both inputs are whole UTF-8 texts and a match starts on a character
  // boundary, so the result is valid; the constructor checks it anyway.
  return String(out);
}

String String::trimmingCharacters(std::string_view chars) const {
  if (!present_) return *this;
  const size_t first = text_.find_first_not_of(chars);
  // npos means every byte is in chars, including when the text is empty; the result is then a
  // present empty String, never a missing one.
  if (first == std::string::npos) return String("");
  const size_t last = text_.find_last_not_of(chars);
  return String(std::string_view(text_).substr(first, last - first + 1));
}

std::ostream& operator<<(std::ostream& out, const String& s) {
  return out << (s.isMissing() ? std::string_view("(null)") : std::string_view(s.utf8()));
}

// An empty view is valid and returns true without calling decodeSequence, which needs at least one
// byte.
bool isValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    char32_t cp;
    const size_t len = decodeSequence(bytes, &cp);
    if (len == 0) return false;
    bytes.remove_prefix(len);
  }
  return true;
}

std::u16string utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Each UTF-16 unit takes at least one UTF-8 byte (a four-byte character gives two units), so the
  // byte count is an upper bound.
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    char32_t cp;
    size_t len = decodeSequence(utf8, &cp);
    if (len == 0) {  // Not reached for valid input; stay bounded anyway.
      cp = 0xFFFD;
      len = 1;
    }
    utf8.remove_prefix(len);
    // Example: U+1F600 minus 0x10000 is 0xF600. Shifting right by 10 gives 0x3D, so the high unit
    // is D83D; the low ten bits are 0x200, so the low unit is DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t cp = units[i];
    // Only a high unit followed by a low unit forms a pair and consumes two units. Any other
    // surrogate becomes U+FFFD on its own, so the unit after it is read again, as a separate
    // character.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() &&
        units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    appendUtf8(cp, &out);
  }
  return out;
}

// Digit runs are compared as text of equal length after stripping leading zeros, so runs of any
// length compare by value without integer overflow. For example, "5.1" equals "5.01".
int compareNumeric(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      // Compare two digit runs by value: without leading zeros, the longer
      // run is larger; runs of one length compare digit by digit.
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      size_t ei = i;
      size_t ej = j;
      while (ei < a.size() && isDigit(a[ei])) ++ei;
      while (ej < b.size() && isDigit(b[ej])) ++ej;
      // Example: for "10.0" against "7.0", the runs "10" and "7" have lengths 2 and 1, so the
      // result is 1 before any digit is compared.
      if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
      const int c = a.substr(i, ei - i).compare(b.substr(j, ej - j));
      if (c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  // When every compared part is equal, the longer text sorts last: "7" against "7.0" leaves ".0"
  // in b and returns -1.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace platform
