// The cost of the tree that jsoncpp's reader builds of a JSON text, found
// by one scan of the text before anything is parsed or allocated.
//
// The scan reads the first value of the text as the reader does (comments
// skipped, text after the value not examined) without checking its
// grammar: a text that does not parse is charged about what it looks like
// and refused by the parser afterwards. Every value is charged its tree
// node, an object or array also the map it allocates, and a string (keys
// included) its own block and twice its bytes (the tree's copy and the one
// a message field takes).

#ifndef TAMARIN_MARSHALLER_JSON_TREE_COST_H_
#define TAMARIN_MARSHALLER_JSON_TREE_COST_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "marshaller/read_budget.h"

namespace tamarin {

// jsoncpp 1.9: a value held in an object or array is a map node of 88
// bytes (a 96-byte block); an object or array allocates its map (48 bytes,
// a 64-byte block); a string and a member name each take a block of their
// own, at least 32 bytes.
inline constexpr uint64_t kJsonValueCharge = 96;
inline constexpr uint64_t kJsonContainerCharge = 64;
inline constexpr uint64_t kJsonStringCharge = 32;
inline constexpr uint64_t kJsonStringByteCharge = 2;
// The reader's own limit of nested arrays and objects.
inline constexpr size_t kMaxJsonDepth = 1000;

// What reading the first value of text builds, by the charges above.
struct JsonTreeCost {
  uint64_t bytes = 0;
  size_t depth = 0;  // the deepest nesting of arrays and objects
};

// Scans text; never reads past its end. The scan stops early, with the
// cost so far, once the nesting goes past kMaxJsonDepth.
JsonTreeCost json_tree_cost(std::string_view text);

// Charges budget with the cost of text's tree; false, charging nothing,
// when the budget does not cover it or the text nests deeper than
// kMaxJsonDepth.
bool charge_json_tree(std::string_view text, ReadBudget& budget);

}  // namespace tamarin

#endif  // TAMARIN_MARSHALLER_JSON_TREE_COST_H_
