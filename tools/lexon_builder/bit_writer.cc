/*
 * Packs bit fields into a growing byte vector, least significant bit first, starting from bit
 * position bits_. The byte-aligned appends assert that no partial byte is pending, and AlignToByte
 * zero-pads to reach that state.
 */
#include "lexon_builder/bit_writer.h"

#include <cassert>

namespace lexon_tools {

void BitWriter::Put(uint64_t value, uint32_t width) {
  assert(width <= 57);
  if (width == 0) return;
  value &= (uint64_t{1} << width) - 1;
  uint32_t shift = static_cast<uint32_t>(bits_ & 7);
  uint64_t end = bits_ + width;
  bytes_.resize(static_cast<size_t>((end + 7) >> 3), 0);
  size_t at = static_cast<size_t>(bits_ >> 3);
  // Because width is at most 57, a shift of up to 7 still fits in 64 bits; with bits_ = 5, Put(3,
  // 4) ORs 0x60 into byte 0 and grows the buffer to 2 zeroed bytes.
  value <<= shift;
  while (value != 0) {
    bytes_[at++] |= static_cast<uint8_t>(value & 0xff);
    value >>= 8;
  }
  bits_ = end;
}

void BitWriter::PutMsbFirst(uint64_t value, uint32_t width) {
  uint64_t reversed = 0;
  for (uint32_t i = 0; i < width; ++i) reversed |= ((value >> i) & 1) << (width - 1 - i);
  Put(reversed, width);
}

void BitWriter::AlignToByte() {
  bits_ = (bits_ + 7) & ~uint64_t{7};
  bytes_.resize(static_cast<size_t>(bits_ >> 3), 0);
}

void BitWriter::PutU32(uint32_t value) {
  assert((bits_ & 7) == 0);
  Put(value, 32);
}

void BitWriter::PutU16(uint16_t value) {
  assert((bits_ & 7) == 0);
  Put(value, 16);
}

void BitWriter::PutBytes(std::string_view bytes) {
  assert((bits_ & 7) == 0);
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  bits_ += uint64_t{8} * bytes.size();
}

}  // namespace lexon_tools
