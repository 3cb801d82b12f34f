// Pinyin readings of the CJK ideographs U+4E00..U+9FA5 for the contact
// search.
//
// Every ideograph has at most one main reading and, when it is polyphonic,
// one alternate reading, both given as an index into pinyinTable (471
// toneless lower-case syllables, "v" written for u-umlaut). The functions
// take one 16-bit unit at a time (surrogate pairs are never combined), keep
// no state and may be called from any thread.

#ifndef TESSERA_CONTACTS_ASIAN_UTILS_H_
#define TESSERA_CONTACTS_ASIAN_UTILS_H_

#include <cstddef>
#include <cstdint>

#include "tessera/numbers/text_conversion.h"

namespace tessera {

// The first and last ideograph the tables cover; an ideograph's offset is
// the unit minus kFirstIdeograph.
inline constexpr char16_t kFirstIdeograph = 0x4E00;
inline constexpr char16_t kLastIdeograph = 0x9FA5;
inline constexpr bool isIdeograph(char16_t unit) {
  return unit >= kFirstIdeograph && unit <= kLastIdeograph;
}

// The main reading of each ideograph, by offset: an index into
// AsianUtils::pinyinTable, or kNoReading. The two entries past the last
// ideograph are kNoReading.
struct ChineseSimpleTable {
  static constexpr size_t kSize = 20904;
  static const uint16_t table[kSize];
};

// One alternate reading: ideograph offset and pinyinTable index.
struct DuoyinPair {
  uint16_t offset;
  uint16_t index;
};

class AsianUtils {
 public:
  static constexpr size_t kSyllableCount = 471;
  static constexpr size_t kSyllableSlot = 10;  // units per slot, zero-filled
  static constexpr uint16_t kNoReading = 0xFFFF;

  // The syllables in alphabetical order.
  static const char16_t pinyinTable[kSyllableCount][kSyllableSlot];
  // The alternate readings, ascending by offset, no offset twice.
  static const DuoyinPair duoyinTable[];
  static const size_t duoyinCount;

  // The main reading of unit; empty for a unit that is not an ideograph and
  // for an ideograph without a reading.
  static UString getPinyinByCHS(char16_t unit);
  // True when unit is an ideograph with an alternate reading.
  static bool isDuoyinChar(char16_t unit);
  // The alternate reading's pinyinTable index for an ideograph offset, or
  // kNoReading when the offset has none.
  static uint16_t getDuoyinIndex(uint16_t offset);
  // The alternate reading of a polyphonic ideograph; empty otherwise.
  static UString getDuoyinChar(char16_t unit);

  // The syllable at a pinyinTable index, without its filling zeros; empty
  // for an index past the table.
  static UString syllable(uint16_t index);
};

}  // namespace tessera

#endif  // TESSERA_CONTACTS_ASIAN_UTILS_H_
