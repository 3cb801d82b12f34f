// Canonical Huffman code over small integer symbols, in the form the value
// decoder reads: codes read most significant bit first; a code of length len
// ends at the first length not below the shortest code length where the bits
// read so far are not above limit[len]; it selects symbol-table position
// code + index[len] - limit[len].

#ifndef TOOLS_LEXON_BUILDER_CANONICAL_CODE_H_
#define TOOLS_LEXON_BUILDER_CANONICAL_CODE_H_

#include <cstdint>
#include <utility>
#include <vector>

namespace lexon_tools {

struct CanonicalCode {
  uint32_t min_length = 0;
  uint32_t max_length = 0;
  // Symbols ordered by (code length, symbol): the symbol table.
  std::vector<uint32_t> symbols;
  // limit[len] and index[len] for len 0..max_length (0 below min_length).
  std::vector<int64_t> limit;
  std::vector<int64_t> index;
  // Per symbol, ascending: the symbol, its code and its code length.
  std::vector<uint32_t> by_symbol;
  std::vector<uint32_t> codes;
  std::vector<uint32_t> lengths;

  // The code and code length of a symbol of the code.
  std::pair<uint32_t, uint32_t> CodeOf(uint32_t symbol) const;
};

// Builds a code for the symbols with their counts (pairs of symbol and
// count), no code longer than max_allowed_length. A single symbol gets a
// one-bit code.
// REQUIRES: counts not empty, sorted by symbol without repeats, every count
// >= 1, 2^max_allowed_length >= counts.size().
CanonicalCode BuildCanonicalCode(
    const std::vector<std::pair<uint32_t, uint64_t>>& counts,
    uint32_t max_allowed_length);

}  // namespace lexon_tools

#endif  // TOOLS_LEXON_BUILDER_CANONICAL_CODE_H_
