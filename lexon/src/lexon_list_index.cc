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
// block of 32 KB per trie, filled first come, first served, and freed when
// the dictionary is closed. A trie builds its table only once it has served
// LX_LIST_TABLE_AFTER lookups of lists by scanning: a dictionary opened for
// one lookup (the city readers') is searched a few times and is closed
// again, and would spend more on the table than its bisections save. Once a trie has served kGrowAfter lookups of its
// lists (a long-open dictionary), a table that is full grows: its slots to
// 2048 (16 KB), and its words by blocks of kArenaWords, up to kMostArenas
// blocks (192 KB in all), which take only lists of kWideChildren children or
// more. Decoded lists never move, so a walk may hold one while a deeper level
// decodes another.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lexon_internal.h"

namespace {

constexpr uint32_t kSlotBits = 10;
constexpr uint32_t kSlots = 1u << kSlotBits;  // slots of the first table
constexpr uint32_t kArenaWords = 6144;    // 24 KB of decoded lists a block
constexpr uint32_t kMaxChildren = 512;    // longer lists are not decoded
constexpr uint32_t kNotDecoded = UINT32_MAX;
// Growth of a long-open trie's table.
constexpr uint32_t kGrowAfter = 65536;    // lookups of lists served first
constexpr uint32_t kMostSlotBits = 11;    // 2048 slots
constexpr uint32_t kMostArenas = 8;       // blocks of kArenaWords
// Lists decoded once the first block is full: the wide ones, whose scan node
// by node costs the most (a short list is read about as fast in place).
constexpr uint32_t kWideChildren = 16;

inline uint32_t SlotHome(uint32_t node, uint32_t bits) {
  return (node * 0x9E3779B1u) >> (32 - bits);
}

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

// A slot: (node + 1) | (where << 32), where is the block number times
// kArenaWords plus the offset in the block, or kNotDecoded; 0 when free.
struct lx_list_index {
  uint64_t first_slots[kSlots];
  uint64_t* slots;         // first_slots, or a grown table (owned)
  uint32_t slot_bits;
  uint32_t used_slots;
  uint32_t served;         // lookups of lists served, up to kGrowAfter
  uint32_t arena_count;    // blocks in use: arena, then grown[0 .. count-2]
  uint32_t arena_used;     // words used in the last block
  uint32_t words;          // words used in all blocks
  uint32_t* grown[kMostArenas - 1];  // owned
  uint32_t arena[kArenaWords];
};

namespace {

// Decodes the list that begins at node m0 (value v0) into `rec`, which has
// room for `room` words; returns the words used, 0 when the list is not
// decoded (or, when `wide_only`, has fewer than kWideChildren children), or
// kNoRoom when it would not fit.
constexpr uint32_t kNoRoom = UINT32_MAX;

uint32_t DecodeList(lx_trie* trie, uint32_t m0, int32_t v0, uint32_t* rec, uint32_t room,
                    bool wide_only) {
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
  if (wide_only && count < kWideChildren) return 0;
  if (1 + 3 * count > room) return kNoRoom;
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

namespace {

uint32_t* Block(lx_list_index* index, uint32_t block) {
  return block == 0 ? index->arena : index->grown[block - 1];
}

void Fill(lx_list_index* index, uint32_t where, lx_sibling_list* out) {
  const uint32_t* rec = Block(index, where / kArenaWords) + where % kArenaWords;
  out->count = rec[0];
  out->node = rec + 1;
  out->dn_offset = rec + 1 + rec[0];
  out->keys = rec + 1 + 2 * rec[0];
}

// The slot of node tag - 1 in the table, or the free slot where it goes.
uint32_t FindSlot(const lx_list_index* index, uint64_t tag) {
  const uint32_t mask = (1u << index->slot_bits) - 1;
  uint32_t i = SlotHome(static_cast<uint32_t>(tag - 1), index->slot_bits);
  for (;; i = (i + 1) & mask) {
    const uint64_t slot = index->slots[i];
    if (slot == 0 || (slot & 0xFFFFFFFFu) == tag) return i;
  }
}

// Doubles the slots of a long-open trie's table; false when it may not or
// memory ran out (the table then stays as it is).
bool GrowSlots(lx_list_index* index) {
  if (index->served < kGrowAfter || index->slot_bits >= kMostSlotBits) return false;
  const uint32_t bits = index->slot_bits + 1;
  uint64_t* slots = static_cast<uint64_t*>(hx_malloc(sizeof(uint64_t) << bits));
  if (slots == nullptr) return false;
  uint64_t* old = index->slots;
  const uint32_t old_count = 1u << index->slot_bits;
  index->slots = slots;
  index->slot_bits = bits;
  for (uint32_t k = 0; k < old_count; ++k) {
    if (old[k] != 0) slots[FindSlot(index, old[k] & 0xFFFFFFFFu)] = old[k];
  }
  if (old != index->first_slots) hx_free(old);
  return true;
}

// Opens another block of words for a long-open trie's table.
bool GrowArena(lx_list_index* index) {
  if (index->served < kGrowAfter || index->arena_count >= kMostArenas) return false;
  uint32_t* block = static_cast<uint32_t*>(hx_realloc(nullptr, sizeof(uint32_t) * kArenaWords));
  if (block == nullptr) return false;
  index->grown[index->arena_count - 1] = block;
  index->arena_count += 1;
  index->arena_used = 0;
  return true;
}

}  // namespace

bool lx_sibling_list_get(lx_trie* trie, uint32_t m0, int32_t v0,
                         lx_sibling_list* out) {
  lx_list_index* index = trie->lists;
  if (index == nullptr) {
    if (trie->lists_state != 0) return false;  // unusable or out of memory
    if (trie->list_lookups == 0 && !BoundsAscend(trie->map)) {
      trie->lists_state = 1;
      return false;
    }
    if (trie->list_lookups < LX_LIST_TABLE_AFTER) {
      trie->list_lookups += 1;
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
    index->slots = index->first_slots;
    index->slot_bits = kSlotBits;
    index->arena_count = 1;
    trie->lists = index;
  }
  if (m0 == UINT32_MAX) return false;
  if (index->served < kGrowAfter) index->served += 1;
  const uint64_t tag = static_cast<uint64_t>(m0) + 1;
  uint32_t i = FindSlot(index, tag);
  const uint64_t slot = index->slots[i];
  if (slot != 0) {
    const uint32_t where = static_cast<uint32_t>(slot >> 32);
    if (where == kNotDecoded) return false;
    Fill(index, where, out);
    return true;
  }
  // A list met for the first time; the table keeps at most half its slots.
  if (index->used_slots >= (1u << index->slot_bits) / 2) {
    if (!GrowSlots(index)) return false;
    i = FindSlot(index, tag);
  }
  // Once the first block is full, only wide lists are decoded.
  bool wide_only = index->arena_count > 1;
  uint32_t words = DecodeList(trie, m0, v0, Block(index, index->arena_count - 1) + index->arena_used,
                              kArenaWords - index->arena_used, wide_only);
  if (words == kNoRoom) {
    // Not remembered: the list is decoded once there is room.
    if (!GrowArena(index)) return false;
    words = DecodeList(trie, m0, v0, Block(index, index->arena_count - 1), kArenaWords, true);
    if (words == kNoRoom) return false;
  }
  uint32_t where = kNotDecoded;
  if (words != 0) {
    where = (index->arena_count - 1) * kArenaWords + index->arena_used;
    index->arena_used += words;
    index->words += words;
  }
  index->slots[i] = tag | static_cast<uint64_t>(where) << 32;
  index->used_slots += 1;
  if (where == kNotDecoded) return false;
  Fill(index, where, out);
  return true;
}

void lx_list_index_deinit(lx_trie* trie) {
  lx_list_index* index = trie->lists;
  if (index != nullptr) {
    if (index->slots != index->first_slots) hx_free(index->slots);
    for (uint32_t k = 1; k < index->arena_count; ++k) hx_free(index->grown[k - 1]);
  }
  hx_free(index);
  trie->lists = nullptr;
  trie->lists_state = 0;
  trie->list_lookups = 0;
}

void lx_list_index_usage(const lx_trie* trie, uint32_t* lists, uint32_t* words) {
  const lx_list_index* index = trie->lists;
  *lists = index != nullptr ? index->used_slots : 0;
  *words = index != nullptr ? index->words : 0;
}
