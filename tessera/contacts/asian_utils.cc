#include "tessera/contacts/asian_utils.h"

#include <algorithm>

namespace tessera {

UString AsianUtils::getPinyinByCHS(char16_t unit) {
  if (!isIdeograph(unit)) return UString();
  return syllable(ChineseSimpleTable::table[unit - kFirstIdeograph]);
}

uint16_t AsianUtils::getDuoyinIndex(uint16_t offset) {
  const DuoyinPair* end = duoyinTable + duoyinCount;
  const DuoyinPair* it = std::lower_bound(
      duoyinTable, end, offset,
      [](const DuoyinPair& pair, uint16_t key) { return pair.offset < key; });
  return it != end && it->offset == offset ? it->index : kNoReading;
}

// Every stored index lies inside pinyinTable (the table tests check it), so
// an entry counts exactly when its index names a syllable.
bool AsianUtils::isDuoyinChar(char16_t unit) {
  return isIdeograph(unit) && getDuoyinIndex(unit - kFirstIdeograph) < kSyllableCount;
}

UString AsianUtils::getDuoyinChar(char16_t unit) {
  if (!isIdeograph(unit)) return UString();
  return syllable(getDuoyinIndex(unit - kFirstIdeograph));
}

}  // namespace tessera
