// Appends bit fields to a byte buffer in the image bit order: bit position p
// is bit p & 7 of byte p >> 3, and a field holds its bit i at position p + i.

#ifndef TOOLS_LEXON_BUILDER_BIT_WRITER_H_
#define TOOLS_LEXON_BUILDER_BIT_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lexon_tools {

class BitWriter {
 public:
  BitWriter() = default;

  // Appends the low `width` bits of `value`, least significant bit first.
  // REQUIRES: width <= 57.
  void Put(uint64_t value, uint32_t width);

  // Appends the low `width` bits of `value`, most significant bit first (the
  // order in which code words are read).
  void PutMsbFirst(uint64_t value, uint32_t width);

  // Pads with zero bits to the next byte boundary.
  void AlignToByte();

  // Byte-aligned appends. REQUIRES: the writer is at a byte boundary.
  void PutU32(uint32_t value);
  void PutU16(uint16_t value);
  void PutBytes(std::string_view bytes);

  uint64_t bit_size() const { return bits_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> Release() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t bits_ = 0;
};

}  // namespace lexon_tools

#endif  // TOOLS_LEXON_BUILDER_BIT_WRITER_H_
