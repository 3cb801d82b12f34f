/*
 * Encodes a laid-out trie as a section in which each plain node becomes a value chosen by its
 * class and symbol, each reference a value after all node classes, and a word map plus a bit area
 * record how to decode them. WriteTrieSection sizes the link fields, counts values per class and
 * symbol, turns the counts into prefix-sum starts, and gives every laid node its value before
 * writing the map, run bounds, charset codes and bit-packed tables. All width checks run before
 * anything is written to out.
 */
#include "lexon_builder/trie_section.h"

#include <algorithm>
#include <array>

namespace lexon_tools {
namespace {

constexpr uint32_t kMapWords = 1555;
constexpr uint32_t kSymbolBoundWord = 18;
constexpr uint32_t kRunCountWord = 1554;

// Classes 0 to 2 are unlinked: 0 has children and ends no key, 1 ends a key without children, and
// 2 ends a key and has children. Linked classes add 3.
struct NodeKind {
  uint32_t cls;  // 0..5
  bool linked;
};

NodeKind KindOf(const KeyTrie& trie, const LaidNode& laid, bool link_every_node) {
  bool children = trie.has_children(laid.a);
  // A lone root that ends no key (an empty value trie) has no class of its
  // own; it is written as ending the empty key.
  bool end = trie.ends_key(laid.a) || !children;
  // A node is linked when it has a next sibling to jump to, or when every node must carry a link
  // entry.
  bool linked = laid.b > 0 || link_every_node;
  uint32_t cls = !end ? 0 : (!children ? 1 : 2);
  return NodeKind{linked ? cls + 3 : cls, linked};
}

// Fails with a message naming the field when the bit length exceeds kMaxFieldBits; width is set
// either way.
bool CheckWidth(const char* what, uint64_t max_value, uint32_t* width,
                std::string* error) {
  *width = BitLength(max_value);
  if (*width > kMaxFieldBits) {
    *error = std::string(what) + " needs " + std::to_string(*width) +
             " bits, more than the 25-bit field limit";
    return false;
  }
  return true;
}

// Link entry packed for sorting: class - 3, symbol, jump, key count.
uint64_t PackLink(uint32_t cls, uint32_t symbol, uint32_t jump, uint32_t keys) {
  // Sorting these entries orders them by class, then symbol, then jump and key count, the same
  // order in which values are assigned. An entry's index in the sorted list is therefore its
  // offset from first_linked.
  return (uint64_t{cls - 3} << 60) | (uint64_t{symbol} << 52) |
         (uint64_t{jump} << 26) | keys;
}

}  // namespace

// At least 1, so a zero maximum still gets a one-bit field; for example 5 gives 3 and 256 gives 9.
uint32_t BitLength(uint64_t value) {
  uint32_t bits = 1;
  while (bits < 64 && (value >> bits) != 0) ++bits;
  return bits;
}

bool WriteTrieSection(const KeyTrie& trie, const TrieLayout& layout,
                      const Charset& charset, const SectionOptions& options,
                      BitWriter* out, std::string* error) {
  const std::vector<LaidNode>& nodes = layout.nodes;
  const size_t n = nodes.size();

  // Widths of the link entry fields.
  uint64_t max_jump = 0, max_keys = 0, max_target = 0;
  for (const LaidNode& laid : nodes) {
    if (laid.reference) {
      max_target = std::max<uint64_t>(max_target, laid.a);
    } else {
      max_jump = std::max<uint64_t>(max_jump, laid.b);
      max_keys = std::max<uint64_t>(max_keys, trie.keys(laid.a));
    }
  }
  uint32_t jump_bits, key_bits, offset_bits;
  if (!CheckWidth("a sibling jump", max_jump, &jump_bits, error) ||
      !CheckWidth("a key count", max_keys, &key_bits, error) ||
      !CheckWidth("a reference target", max_target, &offset_bits, error)) {
    return false;
  }

  // Values per class and symbol.
  std::array<std::array<uint32_t, 256>, 6> count{};
  std::vector<uint64_t> links;         // packed link entries
  std::vector<uint64_t> references;    // run length << 32 | target
  for (const LaidNode& laid : nodes) {
    if (laid.reference) {
      references.push_back((uint64_t{laid.b} << 32) | laid.a);
      continue;
    }
    NodeKind kind = KindOf(trie, laid, options.link_every_node);
    uint32_t symbol = trie.symbol(laid.a);
    if (!kind.linked) {
      // Unlinked nodes of one class and symbol share a single value, so the count stays 1 however
      // many there are.
      count[kind.cls][symbol] = 1;
    } else if (options.distinct_link_values) {
      ++count[kind.cls][symbol];
    } else {
      links.push_back(PackLink(kind.cls, symbol, laid.b, trie.keys(laid.a)));
    }
  }
  if (!options.distinct_link_values) {
    std::sort(links.begin(), links.end());
    // Nodes with equal class, symbol, jump and key count then share one value and one link-table
    // entry.
    links.erase(std::unique(links.begin(), links.end()), links.end());
    for (uint64_t packed : links) {
      ++count[3 + (packed >> 60)][(packed >> 52) & 0xff];
    }
  }
  // Sorted by run length, then target, so references of one length get consecutive values that the
  // run bounds can delimit.
  std::sort(references.begin(), references.end());
  references.erase(std::unique(references.begin(), references.end()),
                   references.end());

  std::array<uint64_t, 7> class_start{};
  std::array<std::array<uint64_t, 256>, 6> symbol_start{};
  // Prefix sums: if class 0 has counts 2 for 'a' and 3 for 'b' and nothing else, the symbol starts
  // are 0 and 2 and class 1 starts at 5.
  for (uint32_t c = 0; c < 6; ++c) {
    uint64_t total = 0;
    for (uint32_t s = 0; s < 256; ++s) {
      symbol_start[c][s] = total;
      total += count[c][s];
    }
    class_start[c + 1] = class_start[c] + total;
  }
  const uint64_t first_linked = class_start[3];
  const uint64_t first_ref = class_start[6];
  const uint64_t offset_count = references.size();
  uint32_t node_bits;
  // The root makes first_ref at least 1.
  if (!CheckWidth("a node value", first_ref + offset_count - 1, &node_bits,
                  error)) {
    return false;
  }

  // Node values and the link table in value order.
  const uint64_t link_count = first_ref - first_linked;
  std::vector<uint32_t> values(n);
  std::vector<std::pair<uint32_t, uint32_t>> link_table(link_count);
  std::array<std::array<uint64_t, 256>, 6> next = symbol_start;
  for (size_t i = 0; i < n; ++i) {
    const LaidNode& laid = nodes[i];
    if (laid.reference) {
      uint64_t key = (uint64_t{laid.b} << 32) | laid.a;
      size_t j = std::lower_bound(references.begin(), references.end(), key) -
                 references.begin();
      values[i] = static_cast<uint32_t>(first_ref + j);
      continue;
    }
    NodeKind kind = KindOf(trie, laid, options.link_every_node);
    uint32_t symbol = trie.symbol(laid.a);
    uint64_t value;
    if (!kind.linked) {
      value = class_start[kind.cls] + symbol_start[kind.cls][symbol];
    } else if (options.distinct_link_values) {
      // Each linked node takes the next free value of its class and symbol.
      value = class_start[kind.cls] + next[kind.cls][symbol]++;
    } else {
      uint64_t key = PackLink(kind.cls, symbol, laid.b, trie.keys(laid.a));
      value = first_linked +
              (std::lower_bound(links.begin(), links.end(), key) - links.begin());
    }
    if (kind.linked) {
      // A shared value is written with the same (jump, keys) pair each time, because the pair is
      // part of its sort key.
      link_table[value - first_linked] = {laid.b, trie.keys(laid.a)};
    }
    values[i] = static_cast<uint32_t>(value);
  }

  // Run bounds: runs[m] = number of references whose run length is at most m.
  uint32_t run_count = references.empty()
                           ? 0
                           : static_cast<uint32_t>(references.back() >> 32);
  std::vector<uint32_t> runs(run_count + 1, 0);
  // Example: run lengths 0, 0, 3 give bounds 2, 2, 2, 3, so length-m references hold values
  // first_ref + runs[m-1] up to first_ref + runs[m] - 1.
  for (uint64_t r : references) ++runs[r >> 32];
  for (uint32_t m = 1; m <= run_count; ++m) runs[m] += runs[m - 1];
  // runs[run_count] is now the reference count: read but never searched.

  // Map header.
  std::vector<uint32_t> map(kMapWords, 0);
  map[0] = static_cast<uint32_t>(n);
  map[1] = trie.keys(0);
  map[2] = jump_bits;
  map[3] = offset_bits;
  map[7] = node_bits;
  map[8] = static_cast<uint32_t>(first_ref);
  map[9] = static_cast<uint32_t>(offset_count);
  map[10] = static_cast<uint32_t>(first_linked);
  map[11] = key_bits;
  for (uint32_t c = 0; c < 5; ++c) map[12 + c] = static_cast<uint32_t>(class_start[c + 1]);
  map[17] = static_cast<uint32_t>(first_ref);  // B5: every class-5 value ends a key
  for (uint32_t c = 0; c < 6; ++c) {
    for (uint32_t s = 0; s < 256; ++s) {
      // Bounds are relative to the class start; for symbol 255 the class size equals its start
      // plus count anyway.
      uint64_t bound = s < 255 ? symbol_start[c][s] + count[c][s]
                               : class_start[c + 1] - class_start[c];
      map[kSymbolBoundWord + 256 * c + s] = static_cast<uint32_t>(bound);
    }
  }
  map[kRunCountWord] = run_count;
  // Map words, then run_count + 1 run bounds, then the charset count and codes, all before the bit
  // area.
  for (uint32_t w : map) out->PutU32(w);
  for (uint32_t w : runs) out->PutU32(w);
  out->PutU32(charset.count);
  for (uint16_t code : charset.codes) out->PutU16(code);

  // Bit area.
  for (const auto& [jump, keys] : link_table) {
    out->Put(jump, jump_bits);
    out->Put(keys, key_bits);
  }
  for (uint64_t r : references) out->Put(static_cast<uint32_t>(r), offset_bits);
  for (uint32_t v : values) out->Put(v, node_bits);
  out->AlignToByte();
  return true;
}

}  // namespace lexon_tools
