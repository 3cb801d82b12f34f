// The symbols of node values by value range, for the walks of a long-open
// image.
//
// The key search decodes the symbol of every child it lists below the
// query's positions (completions, the "#" payload walk) by a bisection over
// 255 symbol bounds. Node values of one symbol form one range in each class,
// so a table of value buckets answers most values with one load: a bucket
// whose first and last values carry the same symbol, in the same class,
// carries it throughout. The table is made after the walks of a trie have
// decoded LX_SYMBOL_TABLE_AFTER symbols (so a dictionary opened for one
// lookup never pays for it), takes 32 KB, and is freed with the trie.

#include "lexon_internal.h"

namespace {

// Whether every class's symbol bounds ascend (then the bisection gives the
// number of bounds at or below the offset, which grows with the value).
bool BoundsAscend(const lx_trie_map* map) {
  for (int x = 0; x < 6; ++x) {
    for (int k = 1; k < 255; ++k) {
      if (map->symbol_bound[x][k - 1] > map->symbol_bound[x][k]) return false;
    }
  }
  return true;
}

inline int32_t ClassOf(const lx_trie_map* map, int32_t v) {
  const int32_t* b = map->class_bound;
  return (v >= b[0]) + (v >= b[1]) + (v >= b[2]) + (v >= b[3]) + (v >= b[4]);
}

}  // namespace

void lx_symbol_table_build(lx_trie* trie) {
  trie->symbol_uses = LX_SYMBOL_TABLE_NONE;
  const lx_trie_map* map = trie->map;
  if (map == nullptr || map->first_ref_value <= 0 || !BoundsAscend(map)) return;
  const uint32_t limit = static_cast<uint32_t>(map->first_ref_value);
  uint32_t shift = 0;
  while (((static_cast<uint64_t>(limit) + (uint64_t{1} << shift) - 1) >> shift) >
         LX_SYMBOL_BUCKETS) {
    shift += 1;
  }
  lx_symbol_table* table = static_cast<lx_symbol_table*>(hx_malloc(sizeof(lx_symbol_table)));
  if (table == nullptr) return;
  table->limit = limit;
  table->shift = shift;
  const uint32_t buckets = static_cast<uint32_t>(
      (static_cast<uint64_t>(limit) + (uint64_t{1} << shift) - 1) >> shift);
  for (uint32_t k = 0; k < LX_SYMBOL_BUCKETS; ++k) {
    table->bucket[k] = static_cast<uint16_t>(LX_MIXED_BUCKET);
    if (k >= buckets) continue;
    const uint64_t first = static_cast<uint64_t>(k) << shift;
    uint64_t last = first + (uint64_t{1} << shift) - 1;
    if (last >= limit) last = limit - 1;
    // Values below limit fit in 31 bits.
    const int32_t a = static_cast<int32_t>(first);
    const int32_t b = static_cast<int32_t>(last);
    if (ClassOf(map, a) != ClassOf(map, b)) continue;
    const uint32_t s = lx_bisect_symbol(map, a);
    if (s == lx_bisect_symbol(map, b)) table->bucket[k] = static_cast<uint16_t>(s);
  }
  trie->symbols = table;
}

void lx_symbol_table_deinit(lx_trie* trie) {
  hx_free(trie->symbols);
  trie->symbols = nullptr;
  trie->symbol_uses = 0;
}
