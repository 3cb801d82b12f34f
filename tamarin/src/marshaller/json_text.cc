#include "marshaller/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tamarin {
namespace {

// The length of the part of s that is written: up to the first NUL or the
// first C0 80.
size_t written_length(std::string_view s) {
  size_t end = s.find('\0');
  if (end == std::string_view::npos) end = s.size();
  for (size_t p = s.find('\xC0'); p != std::string_view::npos && p + 1 < end;
       p = s.find('\xC0', p + 1)) {
    if (s[p + 1] == '\x80') return p;
  }
  return end;
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const size_t end = written_length(s);
  out += '"';
  size_t run = 0;  // start of the bytes not yet appended
  for (size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(escape, sizeof escape);
      }
    }
  }
  out.append(s.data() + run, end - run);
  out += '"';
}

void append_json_number(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buffer[40];
  // A whole number below 10^16 prints as its digits: "%#.16g" gives them
  // followed by a point and zeros, which the trimming removes.
  if (v == std::trunc(v) && std::fabs(v) < 1e16) {
    if (v == 0 && std::signbit(v)) {
      out += "-0";
      return;
    }
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(v));
    out.append(buffer, r.ptr);
    return;
  }
  // Without an exponent, "%.16g" is the trimmed "%#.16g"; with one, the
  // zeros stay, so that text is made by printf itself.
  auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 16);
  if (std::memchr(buffer, 'e', static_cast<size_t>(r.ptr - buffer)) == nullptr) {
    out.append(buffer, r.ptr);
    return;
  }
  const int n = std::snprintf(buffer, sizeof buffer, "%#.16g", v);
  out.append(buffer, static_cast<size_t>(n));
}

}  // namespace tamarin
