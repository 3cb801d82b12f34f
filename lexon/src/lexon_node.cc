// Trie node decoding: node values, classes, flags, symbols, link entries,
// reference runs and subtree sizes, and the map table's bit tables.
//
// Nodes are never held decoded; every decoder reads its field afresh through
// the trie's io. Reads outside the image come back as zeros from the io, so a
// damaged index yields a wrong answer, never an out-of-bounds access; walks
// are bounded by the limits of the format and a step budget.

#include "lexon_internal.h"

namespace {

// Number of entries among bounds[0..count-1] that are not above x.
inline int32_t UpperBound(const int32_t* bounds, int32_t count, int32_t x) {
  int32_t low = 0, high = count;
  while (low < high) {
    int32_t middle = low + (high - low) / 2;
    if (bounds[middle] <= x) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

inline bool IsRef(const lx_trie* trie, uint32_t v) {
  return static_cast<int32_t>(v) >= trie->map->first_ref_value;
}

// Deepest nesting a subtree walk may reach: one level per key symbol, plus
// the root.
constexpr int32_t kMaxSubtreeDepth = LX_MAX_DEPTH + 1;

// Counts the nodes of the subtree of i (start 0) or of the chain that begins
// at i (start 1), stopping once the count reaches `limit`. `value` is the
// value of node i when `known`, saving the walk a read. Each ordinary node
// read takes a step of the budget; references take none but may not follow
// each other endlessly. -1 on a damaged image.
int64_t CountSubtree(lx_trie* trie, uint32_t i, int32_t start, int64_t* budget,
                     int64_t limit, int32_t depth, bool known, uint32_t value) {
  if (depth > kMaxSubtreeDepth) return -1;
  const lx_trie_map* m = trie->map;
  const int32_t max_siblings = lx_max_siblings(trie);
  int64_t acc = 0;
  int32_t references = 0;  // followed since the last ordinary node
  int32_t listed = 0;      // ordinary siblings of the chain counted so far
  for (;;) {
    if (acc >= limit) return limit;
    uint32_t v = known ? value : lx_fast_node_value(trie, i);
    known = false;
    if (IsRef(trie, v)) {
      if (++references > LX_MAX_REFERENCES_IN_ROW) return -1;
      int32_t n = lx_ref_length(trie, v);
      if (n > 0) {
        acc += n;
        i += 1;
      } else {
        uint32_t target = static_cast<uint32_t>(lx_ref_target(trie, v));
        if (target == i) return -1;  // a list that goes on at itself
        i = target;
      }
      start = 1;
      continue;
    }
    references = 0;
    int64_t sum;
    if (start == 0) {
      if (--*budget < 0) return -1;
      if (!lx_value_has_children(m->class_bound, static_cast<int32_t>(v))) return acc + 1;
      sum = 1;
      i += 1;
    } else {
      sum = 0;
    }
    // The chain of siblings beginning at i.
    for (;;) {
      if (acc + sum >= limit) return limit;
      uint32_t w = lx_fast_node_value(trie, i);
      if (IsRef(trie, w)) {
        acc += sum;
        start = 1;
        // The loop above reads node i again first.
        known = true;
        value = w;
        break;
      }
      references = 0;
      if (++listed > max_siblings) return -1;
      int64_t child = CountSubtree(trie, i, 0, budget, limit - acc - sum, depth + 1, true, w);
      if (child < 0) return -1;
      sum += child;
      if (sum + acc > INT32_MAX) return -1;
      int32_t sv = static_cast<int32_t>(w);
      if (sv < m->first_linked_value) return acc + sum;
      int32_t jump = lx_fast_link_jump(trie, sv);
      if (jump == 0) return acc + sum;
      i += static_cast<uint32_t>(jump);
    }
    if (acc > INT32_MAX) return -1;
  }
}

}  // namespace

uint32_t lx_node_value(lx_trie* trie, uint32_t i) {
  return lx_fast_node_value(trie, i);
}

int32_t lx_get_trie_node_index(lx_trie* trie, int32_t v) {
  const int32_t* b = trie->map->class_bound;
  if (v < b[2]) {
    if (v < b[1]) return v < b[0] ? 0 : 1;
    return 2;
  }
  if (v >= b[4]) return 5;
  return v >= b[3] ? 4 : 3;
}

int32_t lx_check_cont_flag(lx_trie* trie, uint32_t i) {
  const int32_t* b = trie->map->class_bound;
  int32_t v = static_cast<int32_t>(lx_node_value(trie, i));
  if (v >= b[0] && v < b[1]) return 0;
  if (v < b[3]) return 1;
  return v >= b[4] ? 1 : 0;
}

int32_t lx_check_end_flag(lx_trie* trie, uint32_t i) {
  const int32_t* b = trie->map->class_bound;
  int32_t v = static_cast<int32_t>(lx_node_value(trie, i));
  if (v >= b[0] && v < b[2]) return 1;
  if (v < b[3]) return 0;
  return v < b[5] ? 1 : 0;
}

int32_t lx_node_symbol(lx_trie* trie, int32_t v) {
  const lx_trie_map* m = trie->map;
  int32_t x = lx_get_trie_node_index(trie, v);
  int64_t o = x == 0 ? v : static_cast<int64_t>(v) - m->class_bound[x - 1];
  if (o > INT32_MAX) o = INT32_MAX;
  if (o < INT32_MIN) o = INT32_MIN;
  return UpperBound(m->symbol_bound[x], 255, static_cast<int32_t>(o));
}

int32_t lx_link_jump(lx_trie* trie, int32_t v) { return lx_fast_link_jump(trie, v); }

int32_t lx_link_key_count(lx_trie* trie, int32_t v) {
  return lx_fast_link_key_count(trie, v);
}

int32_t lx_ref_target(lx_trie* trie, uint32_t v) {
  const lx_trie_map* m = trie->map;
  int64_t j = static_cast<int64_t>(v) - m->first_ref_value;
  uint64_t pos = trie->data_start +
                 static_cast<uint64_t>(m->first_ref_value - m->first_linked_value) *
                     static_cast<uint64_t>(m->link_jump_bits + m->key_count_bits) +
                 static_cast<uint64_t>(j) * static_cast<uint64_t>(m->offset_bits);
  return static_cast<int32_t>(
      lx_read_field(trie->io, pos, static_cast<uint32_t>(m->offset_bits)));
}

int32_t lx_ref_length(const lx_trie* trie, uint32_t v) {
  const lx_trie_map* m = trie->map;
  if (m->run_count <= 0) return 0;
  int64_t j = static_cast<int64_t>(v) - m->first_ref_value;
  if (j > INT32_MAX) j = INT32_MAX;
  return UpperBound(m->runs, m->run_count, static_cast<int32_t>(j));
}

int32_t lx_get_compress_offset(lx_trie* trie, uint32_t i) {
  return lx_ref_target(trie, lx_node_value(trie, i));
}

int32_t lx_get_compress_length(lx_trie* trie, uint32_t i) {
  if (trie->map->run_count <= 0) return 0;
  return lx_ref_length(trie, lx_node_value(trie, i));
}

int32_t lx_max_siblings(const lx_trie* trie) {
  return static_cast<int32_t>(trie->charset.count);
}

int32_t lx_longest_run(const lx_trie* trie) {
  return trie->map->run_count > 0 ? trie->map->run_count : 0;
}

int64_t lx_walk_budget(const lx_trie* trie) {
  // Per level: the node entered, its list scanned (a step per sibling) and
  // the first child read again when entered; the bounded runs entered along
  // the path, at most one a level, each counted at most whole.
  constexpr int64_t kLevels = LX_MAX_DEPTH + 1;
  return kLevels * (lx_max_siblings(trie) + 4) + kLevels * lx_longest_run(trie);
}

int32_t lx_calc_child_count_budget(lx_trie* trie, uint32_t i, int32_t start,
                                   int64_t* budget, int32_t limit) {
  int64_t n = CountSubtree(trie, i, start, budget, limit, 0, false, 0);
  if (n < 0 || n > INT32_MAX) return -1;
  return static_cast<int32_t>(n);
}

int32_t lx_calc_child_count(lx_trie* trie, uint32_t i, int32_t start) {
  // A whole subtree may be as large as the trie: every ordinary node read
  // adds to the count, so the count's 31 bits bound the steps.
  int64_t budget = INT32_MAX;
  int32_t n = lx_calc_child_count_budget(trie, i, start, &budget, INT32_MAX);
  return n == INT32_MAX ? -1 : n;
}

// ---------------------------------------------------------------------------
// Map-table bit tables.
// ---------------------------------------------------------------------------

namespace {

inline uint64_t SamplesEnd(const lx_map_table* map) {
  return static_cast<uint64_t>(map->offset) + 192 +
         24 * static_cast<uint64_t>(map->sample_count);
}

inline uint32_t EntryWidth(const lx_map_table* map) {
  return static_cast<uint32_t>(lx_calc_bits_size(map->max_value)) + 1;
}

}  // namespace

uint32_t lx_auxiliary_table_get(lx_map_table* map, int32_t i) {
  uint64_t pos = static_cast<uint64_t>(map->offset) + 192 +
                 24 * static_cast<uint64_t>(static_cast<uint32_t>(i));
  return map->io->read_bits(map->io, pos, 24);
}

uint32_t lx_limit_table_get(lx_map_table* map, int32_t len) {
  uint32_t m = static_cast<uint32_t>(map->max_code_length);
  return map->io->read_bits(
      map->io, SamplesEnd(map) + static_cast<uint64_t>(m) * static_cast<uint32_t>(len), m);
}

uint32_t lx_index_table_get(lx_map_table* map, int32_t len) {
  uint64_t m = static_cast<uint32_t>(map->max_code_length);
  uint32_t w = EntryWidth(map);
  return map->io->read_bits(
      map->io, SamplesEnd(map) + m * (m + 1) + uint64_t{w} * static_cast<uint32_t>(len), w);
}

uint32_t lx_symbol_table_get(lx_map_table* map, int32_t k) {
  uint64_t m = static_cast<uint32_t>(map->max_code_length);
  uint32_t w = EntryWidth(map);
  return map->io->read_bits(
      map->io, SamplesEnd(map) + m * (m + 1) + uint64_t{w} * (m + 1 + static_cast<uint32_t>(k)),
      w);
}
