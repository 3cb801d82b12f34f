// Shop records of a city database and yellow-page candidates.
//
// table.img is a plain array of 24-byte ShopRecords, tableUpdate.img of
// 32-byte ShopDeltaRecords, both little-endian, without header, sorted by
// ascending shop id (unsigned), each id once. Node fields are ordinals in
// the data (or dataUpdate) dictionary; mainShopPos and basePos are record
// positions. NO_POS stands for "none" in every position and node field.
//
// IDItem is one yellow-page candidate made from a dictionary hit and its
// record; a plain copyable value.

#ifndef TESSERA_YELLOWPAGE_SHOP_RECORD_H_
#define TESSERA_YELLOWPAGE_SHOP_RECORD_H_

#include <cstdint>

namespace tessera {

inline constexpr uint32_t NO_POS = 1000000;

inline constexpr uint32_t kShopRecordSize = 24;
inline constexpr uint32_t kShopDeltaRecordSize = 32;

struct ShopRecord {
  uint32_t nameNode = 0;
  uint32_t phoneNode = 0;
  uint32_t mainShopPos = 0;
  uint16_t branchCount = 0;
  uint8_t flags = 0;  // bit 7 verified, bits 0..6 priority
  uint8_t form = 0;   // 0 normal, 1 main shop, 2 branch shop
  uint64_t shopId = 0;

  bool verified() const { return (flags & 0x80) != 0; }
  int priority() const { return flags & 0x7F; }
};

struct ShopDeltaRecord : ShopRecord {
  uint32_t basePos = 0;  // the same shop in table.img, or NO_POS
};

// Decodes the little-endian bytes of one record.
ShopRecord DecodeShopRecord(const uint8_t (&bytes)[kShopRecordSize]);
ShopDeltaRecord DecodeShopDeltaRecord(const uint8_t (&bytes)[kShopDeltaRecordSize]);

struct IDItem {
  uint32_t basePos = NO_POS;   // position in table.img
  uint32_t deltaPos = NO_POS;  // position in tableUpdate.img
  int dataSlot = 0;            // 0: table.img record, 5: tableUpdate.img record
  int keyLengths[3] = {0, 0, 0};  // matched key lengths, strictly increasing
  int keyLengthCount = 0;
  bool isMainShop = false;
  int priority = 0;
  int fileId = 0;
  uint32_t nameNode = NO_POS;
  uint32_t phoneNode = NO_POS;
  uint64_t shopId = 0;
  uint64_t mainShopId = 0;
  uint32_t recordPos = NO_POS;
  int branchCount = 0;
};

}  // namespace tessera

#endif  // TESSERA_YELLOWPAGE_SHOP_RECORD_H_
