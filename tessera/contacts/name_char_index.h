// Name parts of the contact search: one ideograph, one run of letters or one
// run of ASCII digits of a contact's name, with its letter form (lower-case
// letters, or the pinyin of the ideograph) and its keypad form (the keypad
// digits of the letter form). A polyphonic ideograph also gives both forms of
// its alternate reading.
//
// Parts are made by CharIndexFactory (the caller owns them) and never change
// afterwards; getIndex builds a new string on each call.

#ifndef TESSERA_CONTACTS_NAME_CHAR_INDEX_H_
#define TESSERA_CONTACTS_NAME_CHAR_INDEX_H_

#include "tessera/numbers/text_conversion.h"

namespace tessera {

class NameCharIndex {
 public:
  NameCharIndex(UString index, int start, int length);
  NameCharIndex(const NameCharIndex&) = delete;
  NameCharIndex& operator=(const NameCharIndex&) = delete;

  // The keypad form when keypad is set, else the letter form; alternate
  // selects a polyphonic ideograph's alternate reading.
  virtual UString getIndex(bool keypad, bool alternate) const = 0;
  virtual ~NameCharIndex() = default;
  virtual bool getIsPoly() const { return false; }

  UString index;  // letter form (the digits of a digit part)
  int start;      // position of the part's first unit in the name
  int length;     // name units the part covers (1 for an ideograph)
};

// A run of ASCII digits: both forms are the digits.
class DigitNameCharIndex : public NameCharIndex {
 public:
  DigitNameCharIndex(const UString& digits, int start, int length);
  UString getIndex(bool keypad, bool alternate) const override;
};

// A run of letters: letter form lower case (LatinUtils::toLowerCase), keypad
// form LatinUtils::toPhonePad of each letter; a unit without a lower case or
// a key stays as it is.
class WestLetterNameCharIndex : public NameCharIndex {
 public:
  WestLetterNameCharIndex(const UString& letters, int start, int length);
  UString getIndex(bool keypad, bool alternate) const override;

  UString keypad;
};

// One ideograph: letter form its main pinyin reading (empty without one).
class PinyinNameCharIndex : public NameCharIndex {
 public:
  PinyinNameCharIndex(char16_t ideograph, int start, int length);
  UString getIndex(bool keypad, bool alternate) const override;
  bool getIsPoly() const override { return isPoly; }

  char16_t character;
  UString keypad;
  bool isPoly;
};

class CharIndexFactory {
 public:
  // A pinyin part of one ideograph; the last argument is not used.
  static NameCharIndex* newCharIndex(char16_t unit, int start, int length, int unused);
  // kind kDigitPart gives a digit part of run, any other kind a letter part.
  static NameCharIndex* newCharIndex(const UString& run, int start, int length, int kind);

  static constexpr int kLetterPart = 1;
  static constexpr int kDigitPart = 2;
};

}  // namespace tessera

#endif  // TESSERA_CONTACTS_NAME_CHAR_INDEX_H_
