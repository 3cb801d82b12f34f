// String: the platform's string object, a text that is present or missing.
//
// A present String holds valid UTF-8 (it may be empty); a missing one stands
// for the platform's nil string and reads as empty text everywhere a text is
// asked for. Building a String from bytes that are not valid UTF-8 gives a
// missing String, as the platform's UTF-8 constructor does. Lengths and
// positions count UTF-16 code units, as on the platform.
//
// The number readings follow the platform's string rules:
// - intValue / longLongValue: leading white space is skipped, an optional
//   "+" or "-" and the decimal digits that follow are read up to the first
//   other character; no digits give 0; a value out of range gives the
//   type's limit. A missing String gives 0.
// - boolValue: leading white space, then an optional sign and any zeros are
//   skipped; true when the next character is "Y", "y", "T", "t" or a digit
//   1 to 9, whatever follows; false otherwise (also when missing).
//
// Strings are values: copy freely; no shared state.

#ifndef PLATFORM_PLATFORM_STRING_H_
#define PLATFORM_PLATFORM_STRING_H_

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace platform {

class String {
 public:
  // A missing String.
  String() = default;
  // The text of utf8; missing when utf8 is null or not valid UTF-8.
  String(const char* utf8);  // NOLINT(google-explicit-constructor)
  String(std::string_view utf8);  // NOLINT(google-explicit-constructor)
  String(const std::string& utf8);  // NOLINT(google-explicit-constructor)

  // The text made of the UTF-16 units of units, in order; each unpaired
  // surrogate unit becomes U+FFFD. Always present.
  static String fromUtf16(std::u16string_view units);

  bool isMissing() const { return !present_; }
  bool isPresent() const { return present_; }
  // True when missing or of length 0.
  bool isEmpty() const { return text_.empty(); }

  // The UTF-8 text; empty when missing.
  const std::string& utf8() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  // The UTF-16 units of the text; empty when missing.
  std::u16string utf16() const;
  // The number of UTF-16 units.
  size_t length() const;

  int32_t intValue() const;
  int64_t longLongValue() const;
  bool boolValue() const;

  // Whether the text holds needle; an empty needle is never found, and a
  // missing String holds nothing.
  bool contains(std::string_view needle) const;
  // Whether the text begins with prefix; false for an empty prefix.
  bool hasPrefix(std::string_view prefix) const;
  // A copy in which every occurrence of target (from left to right, not
  // overlapping) is replaced; an empty target changes nothing. Missing
  // stays missing.
  String replacingOccurrences(std::string_view target,
                              std::string_view replacement) const;
  // A copy without the leading and trailing bytes found in chars (an ASCII
  // set). Missing stays missing.
  String trimmingCharacters(std::string_view chars) const;

  // Equal when both are missing, or both present with the same text.
  friend bool operator==(const String& a, const String& b) {
    return a.present_ == b.present_ && a.text_ == b.text_;
  }

 private:
  std::string text_;
  bool present_ = false;
};

// Prints the text, or "(null)" when missing (also for test failures).
std::ostream& operator<<(std::ostream& out, const String& s);

// Whether bytes are valid UTF-8: no overlong forms, no surrogates, nothing
// above U+10FFFF. Embedded NUL bytes are valid.
bool isValidUtf8(std::string_view bytes);

// The UTF-16 units of valid UTF-8 text (characters above U+FFFF give
// surrogate pairs). REQUIRES: isValidUtf8(utf8).
std::u16string utf8ToUtf16(std::string_view utf8);

// The UTF-8 encoding of units; each unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view units);

// Compares a and b as the platform's numeric string comparison does: runs
// of decimal digits compare by their value, every other byte by its value,
// and a text that is a prefix of the other sorts first. Returns -1, 0 or 1.
// ("6.1.3" < "7.0" < "7.0.4" < "10.0").
int compareNumeric(std::string_view a, std::string_view b);

}  // namespace platform

#endif  // PLATFORM_PLATFORM_STRING_H_
