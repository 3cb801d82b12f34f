/*
 * Converts numbers and booleans to text and text back to numbers, and percent-encodes bytes. Each
 * function is a pure conversion with no shared state. Integers are written by std::to_chars and
 * doubles by snprintf's "%f". The readers use the strto* functions in base 10, or strtod's own
 * syntax for doubles.
 */
#include "marshaller/value_conversion.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace tamarin {

std::string numeric_to_string(int64_t value) {
  // 24 bytes hold the longest int64 text, "-9223372036854775808", which is 20 characters.
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no terminating NUL, so r.ptr marks where the digits end.
  return std::string(buffer, r.ptr);
}

std::string ulonglong_to_string(uint64_t value) {
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

std::string double_to_string(double value) {
  // The longest "%f" text, of -DBL_MAX, has 317 characters.
  char buffer[400];
  const int n = std::snprintf(buffer, sizeof buffer, "%f", value);
  // A negative n, which snprintf returns on an encoding error, gives empty text.
  return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string boolean_to_string(bool value) { return value ? "true" : "false"; }

std::string url_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // The cast to unsigned char keeps bytes above 127 from sign-extending, so the shifts below
    // index kHex only by 0 to 15: byte 0xE5 gives "%E5".
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// strtoll, strtod and strtoull read what sscanf's conversions read, and
// saturate where sscanf's behaviour on overflow is undefined.
int64_t string_to_numeric(const std::string& text) {
  return std::strtoll(text.c_str(), nullptr, 10);
}

double string_to_double(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

uint64_t string_to_ulonglong(const std::string& text) {
  return std::strtoull(text.c_str(), nullptr, 10);
}

}  // namespace tamarin
