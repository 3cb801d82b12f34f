// The optional VIP file of a city database: VIP id to two texts.
//
// Layout, little-endian: a 32-bit record count, then per record a 32-bit
// VIP id, a 32-bit length A, A bytes of text A (UTF-8 ended by a NUL that A
// counts), a 32-bit length B and B bytes of text B. Text A becomes
// secondText, text B firstText.
//
// The file is outside input: reading stops at the first short read (the
// record in progress is dropped), a negative count reads nothing, a text
// longer than kMaxVipTextBytes is cut to that many bytes (the rest of it is
// passed over and the next record read), and a text without a NUL keeps all
// its bytes. So a hostile file neither hangs the reader nor makes it
// allocate more than one capped text at a time.

#ifndef TESSERA_YELLOWPAGE_VIP_FILE_H_
#define TESSERA_YELLOWPAGE_VIP_FILE_H_

#include <cstdint>
#include <cstdio>
#include <map>

#include "tessera/numbers/text_conversion.h"

namespace tessera {

struct VipInfo {
  UString firstText;   // text B of the record
  UString secondText;  // text A of the record
  int vipId = 0;
};

inline constexpr uint32_t kMaxVipTextBytes = 4096;

// Reads the records from the stream's current position into *table (an
// entry replaces one of the same id); neither seeks nor closes the stream.
// With noneAsEmpty a text that is exactly "none" is stored empty. Answers
// the number of records stored.
// REQUIRES: table != nullptr; stream may be null (nothing is read).
int ReadVipFile(FILE* stream, bool noneAsEmpty, std::map<int, VipInfo>* table);

}  // namespace tessera

#endif  // TESSERA_YELLOWPAGE_VIP_FILE_H_
