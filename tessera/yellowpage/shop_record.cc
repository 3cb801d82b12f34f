/*
 * Decodes the fixed little-endian layouts of table.img and tableUpdate.img. Both share a 24-byte
 * prefix that DecodeCommon reads, and the delta form adds basePos at byte 24.
 */
#include "tessera/yellowpage/shop_record.h"

namespace tessera {

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Each byte is widened before its shift, so p[3] << 24 never shifts into an int's sign bit.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint64_t Le64(const uint8_t* p) {
  return static_cast<uint64_t>(Le32(p)) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}

// Offsets are 0 nameNode, 4 phoneNode, 8 mainShopPos, 12 branchCount (2 bytes), 14 flags, 15 form
// and 16 shopId (8 bytes), 24 bytes in all.
ShopRecord DecodeCommon(const uint8_t* p) {
  ShopRecord r;
  r.nameNode = Le32(p);
  r.phoneNode = Le32(p + 4);
  r.mainShopPos = Le32(p + 8);
  r.branchCount = Le16(p + 12);
  r.flags = p[14];
  r.form = p[15];
  r.shopId = Le64(p + 16);
  return r;
}

}  // namespace

ShopRecord DecodeShopRecord(const uint8_t (&bytes)[kShopRecordSize]) {
  return DecodeCommon(bytes);
}

ShopDeltaRecord DecodeShopDeltaRecord(const uint8_t (&bytes)[kShopDeltaRecordSize]) {
  ShopDeltaRecord r;
  // Assigning the base slice fills the shared fields and leaves basePos for the next line.
  static_cast<ShopRecord&>(r) = DecodeCommon(bytes);
  r.basePos = Le32(bytes + 24);
  return r;
}

}  // namespace tessera
