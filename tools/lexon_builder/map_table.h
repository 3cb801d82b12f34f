// Writes the map-table section: per key ordinal, the list of value-trie
// ordinals, as a canonical-Huffman-coded stream of running differences with
// a 24-bit sample (stream offset) for every 50 ordinals.

#ifndef TOOLS_LEXON_BUILDER_MAP_TABLE_H_
#define TOOLS_LEXON_BUILDER_MAP_TABLE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "lexon_builder/bit_writer.h"

namespace lexon_tools {

// Key ordinals per sample.
constexpr uint32_t kSampleInterval = 50;

// lists[dn] are the value ordinals of key ordinal dn, in list order; an empty
// list is written as one placeholder entry. Appends the section (24-byte
// header, bit tables, code stream) to `out`, which must be at a byte
// boundary, and leaves it at a byte boundary. Returns false with *error set
// when an entry would be wider than 25 bits or the code stream would reach
// 2^24 bits.
// REQUIRES: lists not empty.
bool WriteMapTable(const std::vector<std::vector<uint32_t>>& lists,
                   BitWriter* out, std::string* error);

}  // namespace lexon_tools

#endif  // TOOLS_LEXON_BUILDER_MAP_TABLE_H_
