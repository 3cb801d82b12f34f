// Letter conversions of the contact search: lower case, punctuation and the
// phone keypad digit of a letter.
//
// Each function takes one 16-bit unit (surrogate pairs are never combined),
// costs a range test or one binary search over a sorted constant table, keeps
// no state and may be called from any thread.

#ifndef TESSERA_CONTACTS_LATIN_UTILS_H_
#define TESSERA_CONTACTS_LATIN_UTILS_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessera {

// A unit and the difference that gives its lower case.
struct LowerCasePair {
  uint16_t unit;
  int16_t difference;
};

// A letter and its keypad digit value (2 to 9).
struct PhonePadPair {
  uint16_t letter;
  uint16_t digit;
};

class LatinUtils {
 public:
  static constexpr size_t kLowerCaseCount = 715;
  static constexpr size_t kPuncCount = 32;
  static constexpr size_t kPhonePadCount = 575;

  // The simple lower-case mappings of the units that need a table, ascending
  // by unit.
  static const LowerCasePair lowerCase[kLowerCaseCount];
  // The printable ASCII units that are neither letters, digits nor the
  // space, ascending.
  static const std::array<char16_t, kPuncCount> punc;
  // Letters of the Latin, Greek, Cyrillic, Hebrew and Arabic scripts and
  // their keypad digits, ascending by letter.
  static const std::array<PhonePadPair, kPhonePadCount> phonePad;

  // The lower case of unit, or unit itself.
  static char16_t toLowerCase(char16_t unit);
  // True for ASCII punctuation, the fullwidth forms U+FF01..U+FF3D and the
  // CJK symbols U+3000..U+303F.
  static bool isPunctuation(char16_t unit);
  // The keypad digit character '2'..'9' of a letter, or unit itself.
  static char16_t toPhonePad(char16_t unit);
};

}  // namespace tessera

#endif  // TESSERA_CONTACTS_LATIN_UTILS_H_
