/*
 * Builds the name parts the contact matchers read, each holding its letter form in index and, for
 * letter and pinyin parts, a keypad form computed once from it. The alternate reading of a
 * polyphonic ideograph is looked up and converted again on every getIndex call, while digit parts
 * return their digits for any flags.
 */
#include "tessera/contacts/name_char_index.h"

#include <utility>

#include "tessera/contacts/asian_utils.h"
#include "tessera/contacts/latin_utils.h"

namespace tessera {
namespace {

// Each unit goes through LatinUtils::toPhonePad, and a unit without a key stays as it is, so
// "émile" gives "36453".
UString KeypadOf(const UString& letters) {
  UString keypad(letters);
  for (char16_t& unit : keypad) unit = LatinUtils::toPhonePad(unit);
  return keypad;
}

UString LowerCaseOf(const UString& letters) {
  UString lower(letters);
  for (char16_t& unit : lower) unit = LatinUtils::toLowerCase(unit);
  return lower;
}

}  // namespace

NameCharIndex::NameCharIndex(UString index, int start, int length)
    : index(std::move(index)), start(start), length(length) {}

DigitNameCharIndex::DigitNameCharIndex(const UString& digits, int start, int length)
    : NameCharIndex(digits, start, length) {}

UString DigitNameCharIndex::getIndex(bool, bool) const { return index; }

// keypad is built from index, which already holds the lowered letters because the base class is
// constructed first.
WestLetterNameCharIndex::WestLetterNameCharIndex(const UString& letters, int start, int length)
    : NameCharIndex(LowerCaseOf(letters), start, length), keypad(KeypadOf(index)) {}

UString WestLetterNameCharIndex::getIndex(bool keypadForm, bool) const {
  return keypadForm ? keypad : index;
}

PinyinNameCharIndex::PinyinNameCharIndex(char16_t ideograph, int start, int length)
    : NameCharIndex(AsianUtils::getPinyinByCHS(ideograph), start, length),
      character(ideograph),
      keypad(KeypadOf(index)),
      isPoly(AsianUtils::isDuoyinChar(ideograph)) {}

UString PinyinNameCharIndex::getIndex(bool keypadForm, bool alternate) const {
  // A part that is not polyphonic ignores alternate and returns its main reading.
  if (alternate && isPoly) {
    const UString reading = AsianUtils::getDuoyinChar(character);
    return keypadForm ? KeypadOf(reading) : reading;
  }
  return keypadForm ? keypad : index;
}

NameCharIndex* CharIndexFactory::newCharIndex(char16_t unit, int start, int length, int) {
  return new PinyinNameCharIndex(unit, start, length);
}

NameCharIndex* CharIndexFactory::newCharIndex(const UString& run, int start, int length,
                                              int kind) {
  // Any other kind, such as 7, makes a letter part.
  if (kind == kDigitPart) return new DigitNameCharIndex(run, start, length);
  return new WestLetterNameCharIndex(run, start, length);
}

}  // namespace tessera
