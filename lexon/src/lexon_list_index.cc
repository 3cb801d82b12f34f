// Decoded sibling lists for the key search.
//
// A search for one key scans, at every level, the whole list of children of
// the node it is in, reading each child's node value and link entry. The
// lists at the top of the trie are the same for every search, so the first
// search that scans one decodes it into a small table: its children in chain
// order (node index, ordinal offset) and their positions sorted by symbol.
// Later searches find the children of one symbol by bisection.
//
// Only lists that a walk would read through to their end without meeting a
// reference node or an index outside the image are decoded; any other list is
// remembered as not decoded and scanned as before. The tables live in one
// block of at most 32 KB per trie, filled first come, first served, and freed
// when the dictionary is closed.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lexon_internal.h"

namespace {

constexpr uint32_t kSlots = 1024;         // lists remembered
constexpr uint32_t kArenaWords = 6144;    // 24 KB of decoded lists
constexpr uint32_t kMaxChildren = 512;    // longer lists are not decoded
constexpr uint32_t kNotDecoded = UINT32_MAX;

inline uint32_t SlotHome(uint32_t node) {
  return (node * 0x9E3779B1u) >> (32 - 10);
}
static_assert(kSlots == 1u << 10, "SlotHome takes 10 bits");

// Whether every class's symbol bounds ascend: then each node value carries
// exactly one symbol, and a child "is" symbol s exactly when its decoded
// symbol is s (the walk tests the former, the table sorts by the latter).
bool BoundsAscend(const lx_trie_map* map) {
  for (int x = 0; x < 6; ++x) {
    for (int k = 1; k < 255; ++k) {
      if (map->symbol_bound[x][k - 1] > map->symbol_bound[x][k]) return false;
    }
  }
  return true;
}

}  // namespace

struct lx_list_index {
  uint64_t slots[kSlots];  // (node + 1) | (arena offset or kNotDecoded) << 32
  uint32_t used_slots;
  uint32_t arena_used;     // words
  uint32_t arena[kArenaWords];
};

namespace {

// Decodes the list that begins at node m0 (value v0) into `rec`, which has
// room for 1 + 3 * kMaxChildren words; returns the words used, or 0 when the
// list is not decoded.
uint32_t DecodeList(lx_trie* trie, uint32_t m0, int32_t v0, uint32_t* rec) {
  const lx_trie_map* map = trie->map;
  uint32_t nodes[kMaxChildren];
  uint32_t offsets[kMaxChildren];
  uint8_t symbols[kMaxChildren];
  uint32_t count = 0;
  uint32_t m = m0;
  int32_t v = v0;
  uint64_t dn = 0;
  for (;;) {
    if (v >= map->first_ref_value || count == kMaxChildren) return 0;
    // Offsets beyond any ordinal of a valid image: the scan node by node
    // fails the walk on them.
    if (dn > INT32_MAX) return 0;
    nodes[count] = m;
    offsets[count] = static_cast<uint32_t>(dn);
    symbols[count] = static_cast<uint8_t>(lx_node_symbol(trie, v));
    ++count;
    if (v < map->first_linked_value) break;
    const int32_t jump = lx_fast_link_jump(trie, v);
    if (jump <= 0) break;
    dn += static_cast<uint32_t>(lx_fast_link_key_count(trie, v));
    m += static_cast<uint32_t>(jump);
    if (m >= trie->node_limit || m < static_cast<uint32_t>(jump)) return 0;
    v = static_cast<int32_t>(lx_fast_node_value(trie, m));
  }
  // Layout: count, nodes, offsets, then (symbol << 16 | position) ascending.
  rec[0] = count;
  uint32_t* keys = rec + 1 + 2 * count;
  for (uint32_t j = 0; j < count; ++j) {
    rec[1 + j] = nodes[j];
    rec[1 + count + j] = offsets[j];
    keys[j] = static_cast<uint32_t>(symbols[j]) << 16 | j;
  }
  // Insertion sort: lists are short, and mostly sorted already.
  for (uint32_t j = 1; j < count; ++j) {
    const uint32_t key = keys[j];
    uint32_t k = j;
    for (; k > 0 && keys[k - 1] > key; --k) keys[k] = keys[k - 1];
    keys[k] = key;
  }
  return 1 + 3 * count;
}

}  // namespace

bool lx_sibling_list_get(lx_trie* trie, uint32_t m0, int32_t v0,
                         lx_sibling_list* out) {
  lx_list_index* index = trie->lists;
  if (index == nullptr) {
    if (trie->lists_state != 0) return false;  // unusable or out of memory
    if (!BoundsAscend(trie->map)) {
      trie->lists_state = 1;
      return false;
    }
    // Only the slots and counts need zeros: the arena is read only where a
    // decoded list was written, so its 24 KB are left as they come.
    index = static_cast<lx_list_index*>(hx_realloc(nullptr, sizeof(lx_list_index)));
    if (index == nullptr) {
      trie->lists_state = 1;
      return false;
    }
    std::memset(index, 0, offsetof(lx_list_index, arena));
    trie->lists = index;
  }
  if (m0 == UINT32_MAX) return false;
  const uint64_t tag = static_cast<uint64_t>(m0) + 1;
  uint32_t i = SlotHome(m0);
  for (;; i = (i + 1) & (kSlots - 1)) {
    const uint64_t slot = index->slots[i];
    if (slot == 0) break;
    if ((slot & 0xFFFFFFFFu) == tag) {
      const uint32_t at = static_cast<uint32_t>(slot >> 32);
      if (at == kNotDecoded) return false;
      const uint32_t* rec = index->arena + at;
      out->count = rec[0];
      out->node = rec + 1;
      out->dn_offset = rec + 1 + rec[0];
      out->keys = rec + 1 + 2 * rec[0];
      return true;
    }
  }
  // A list met for the first time; the table keeps at most half its slots.
  if (index->used_slots >= kSlots / 2) return false;
  // No decoding once the arena could not take the longest list.
  if (kArenaWords - index->arena_used < 1 + 3 * kMaxChildren) return false;
  uint32_t at = kNotDecoded;
  const uint32_t words = DecodeList(trie, m0, v0, index->arena + index->arena_used);
  if (words != 0) {
    at = index->arena_used;
    index->arena_used += words;
  }
  index->slots[i] = tag | static_cast<uint64_t>(at) << 32;
  index->used_slots += 1;
  if (at == kNotDecoded) return false;
  const uint32_t* rec = index->arena + at;
  out->count = rec[0];
  out->node = rec + 1;
  out->dn_offset = rec + 1 + rec[0];
  out->keys = rec + 1 + 2 * rec[0];
  return true;
}

void lx_list_index_deinit(lx_trie* trie) {
  hx_free(trie->lists);
  trie->lists = nullptr;
  trie->lists_state = 0;
}

void lx_list_index_usage(const lx_trie* trie, uint32_t* lists, uint32_t* words) {
  const lx_list_index* index = trie->lists;
  *lists = index != nullptr ? index->used_slots : 0;
  *words = index != nullptr ? index->arena_used : 0;
}
