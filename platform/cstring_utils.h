// CStringUtils: the crossing point between platform strings and the two
// string types of the portable code, the 8-bit string (UTF-8 bytes,
// std::string) and the 16-bit string (UTF-16 code units, std::u16string).
//
// A missing platform string becomes an empty string in both directions, and
// no operation reports an error:
// - u16str2nsstr: exactly the units of the argument (an unpaired surrogate
//   unit, which UTF-8 cannot carry, becomes U+FFFD); present, empty for an
//   empty argument.
// - nsstr2u16str: the UTF-16 units of the text (a character above U+FFFF
//   gives a surrogate pair; nothing is normalised); empty when missing.
// - cstr2nsstr: the UTF-8 text up to its first NUL byte; an empty present
//   string for a null pointer; a missing string for invalid UTF-8.
// - nsstr2cstr: the UTF-8 bytes of the text; empty when missing.
//
// Stateless; any thread may call.

#ifndef PLATFORM_CSTRING_UTILS_H_
#define PLATFORM_CSTRING_UTILS_H_

#include <string>

#include "platform/platform_string.h"

namespace platform {

class CStringUtils {
 public:
  CStringUtils() = delete;

  static String u16str2nsstr(const std::u16string& text);
  static std::u16string nsstr2u16str(const String& text);
  static String cstr2nsstr(const std::string& text);
  static String cstr2nsstr(const char* text);
  static std::string nsstr2cstr(const String& text);
};

}  // namespace platform

#endif  // PLATFORM_CSTRING_UTILS_H_
