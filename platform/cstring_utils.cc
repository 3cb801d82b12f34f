/*
 * Converts between the platform String and std::string or std::u16string by handing off to
 * String's UTF-8 and UTF-16 constructors and accessors; a null C string becomes an empty String.
 */
#include "platform/cstring_utils.h"

namespace platform {

String CStringUtils::u16str2nsstr(const std::u16string& text) {
  return String::fromUtf16(text);
}

std::u16string CStringUtils::nsstr2u16str(const String& text) {
  return text.utf16();
}

String CStringUtils::cstr2nsstr(const std::string& text) {
  return cstr2nsstr(text.c_str());
}

String CStringUtils::cstr2nsstr(const char* text) {
  if (text == nullptr) return String("");
  return String(text);
}

std::string CStringUtils::nsstr2cstr(const String& text) { return text.utf8(); }

}  // namespace platform
