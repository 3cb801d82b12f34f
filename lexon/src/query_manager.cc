// Query manager behind LX_Search: the handle's query slots, the conversion
// of the caller's key into symbols, the candidate buffer and the filling of
// the caller's result records.
//
// A handle holds at most one query at a time. A call with the held query's
// id continues it (next page); any other id replaces it. The walk itself is
// in lexon_search.cc.

#include <cstring>

#include "lexon_internal.h"

namespace {

// Growth of the candidate buffer: 20, 40, ... 640 slots, one always free.
constexpr int32_t kFirstCapacity = 20;

// lx_search_param.hash_symbol before the character set was looked at.
constexpr int32_t kUnknownSymbol = -3;

// Texts of result items are cut to this many bytes plus the NUL.
constexpr size_t kItemTextBytes = LX_KEY_TEXT_SIZE - 1;

bool ReserveSymbols(uint16_t** symbols, uint32_t* capacity, uint32_t needed) {
  if (needed == 0) needed = 1;
  if (*symbols != nullptr && *capacity >= needed) return true;
  void* grown = hx_realloc(*symbols, sizeof(uint16_t) * needed);
  if (grown == nullptr) return false;
  *symbols = static_cast<uint16_t*>(grown);
  *capacity = needed;
  return true;
}

// UTF-8 form of one 16-bit code unit; returns its length (1 to 3).
int32_t EncodeUnit(uint16_t ch, uint8_t out[3]) {
  if (ch <= 0x7F) {
    out[0] = static_cast<uint8_t>(ch);
    return 1;
  }
  if (ch < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (ch >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (ch & 0x3F));
    return 2;
  }
  out[0] = static_cast<uint8_t>(0xE0 | (ch >> 12));
  out[1] = static_cast<uint8_t>(0x80 | ((ch >> 6) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | (ch & 0x3F));
  return 3;
}

// Symbols of the key part of a candidate's text: the text before its first
// "#", one symbol per byte in a byte alphabet, per character otherwise.
int32_t KeyPartSymbols(const char* text, bool byte_alphabet) {
  int32_t n = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
       *c != '\0' && *c != '#'; ++c) {
    if (byte_alphabet || (*c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Exact mode: drops every candidate whose key part is longer than npos
// symbols; the others keep their order.
void ExactFilter(lx_candidate_buffer* b, int32_t npos, bool byte_alphabet) {
  int32_t kept = 0;
  for (int32_t i = 0; i < b->count; ++i) {
    lx_candidate_item* item = b->entries[i];
    if (KeyPartSymbols(item->text, byte_alphabet) > npos) {
      lx_candidate_item_release(b, item);
    } else {
      b->entries[kept++] = item;
    }
  }
  for (int32_t i = kept; i < b->count; ++i) b->entries[i] = nullptr;
  b->count = kept;
}

void ClearCandidates(lx_candidate_buffer* b) {
  for (int32_t i = 0; i < b->count; ++i) {
    lx_candidate_item_release(b, b->entries[i]);
    b->entries[i] = nullptr;
  }
  b->count = 0;
}

// Readies the record of a released query for a new one, keeping its
// allocations (cache, candidate buffer, symbols, ordinal sets).
void ResetSearchParam(lx_search_param* p) {
  ClearCandidates(p->candidates);
  p->cache->count = 0;
  p->cache->valid = 0;
  lx_dn_set_clear(p->reported);
  lx_dn_set_clear(p->told);
  if (p->frontier != nullptr) p->frontier->ready_valid = 0;
  p->stack_top = -1;
  p->state_top = 0;
  p->edit_pos = 0;
  p->edit_symbol = 0;
  p->symbol_count = 0;
  p->in_payload = 0;
  p->exact_walk = 0;
  p->failed = 0;
  p->no_match = 0;
  p->call_depth = 0;
  p->budget = 0;
}

// A new query record with its search record, cache and candidate buffer;
// null when memory cannot be had.
lx_query* NewQuery() {
  lx_query* q = new_lx_query();
  if (q == nullptr) return nullptr;
  q->param = new_lx_search_param();
  if (q->param != nullptr) {
    q->param->candidates = new_lx_candidate_buffer();
    q->param->cache = new_lx_cache();
  }
  if (q->param == nullptr || q->param->candidates == nullptr ||
      q->param->cache == nullptr) {
    deinit_lx_query(q);
    return nullptr;
  }
  q->param->stack_top = -1;
  q->param->hash_symbol = kUnknownSymbol;
  return q;
}

}  // namespace

int32_t lx_query_search(lx_handle* h, key_context* kc, lx_search_result* result) {
  if (result != nullptr) result->count = 0;
  if (h == nullptr || kc == nullptr || result == nullptr || h->queries == nullptr ||
      h->trie_a.map == nullptr) {
    return 0;
  }
  // Limits the caller must respect; a query beyond them has no hits.
  if (kc->npos < 0 || kc->npos > LX_MAX_KEY_POSITIONS || kc->wanted <= 0) return 0;

  int32_t slot = -1;
  for (int32_t i = 0; i < LX_QUERY_SLOTS; ++i) {
    if (h->queries[i] != nullptr && h->queries[i]->active == 1) {
      slot = i;
      break;
    }
  }
  lx_query* q = slot >= 0 ? h->queries[slot] : nullptr;
  if (q == nullptr || q->query_id != kc->query_id) {
    // A new query. The released query's record is reused when there is one:
    // the same as freeing it and building a new one, without the allocations.
    if (q != nullptr) {
      ResetSearchParam(q->param);
    } else {
      q = NewQuery();
      if (q == nullptr) return 0;
      slot = find_empty_query_index(h->queries);
      if (slot < 0) {
        deinit_lx_query(q);
        return 0;
      }
      h->queries[slot] = q;
    }
    q->active = 1;
    q->query_id = kc->query_id;
    lx_search_param* p = q->param;
    p->trie = &h->trie_a;
    if (!convert_charset_map(&p->key, kc, &p->trie->charset, &p->symbols,
                             &p->symbol_count, &p->symbol_capacity,
                             &p->no_match)) {
      deinit_lx_query(q);
      h->queries[slot] = nullptr;
      return 0;
    }
    p->do_search = lx_do_search_key;
    p->cache_enabled = 1;
    p->target_depth = p->key.npos;
    p->stop_depth = p->key.npos;
    p->one_edit = kc->one_edit != 0 ? 1 : 0;
    p->callback_ctx = kc->callback_ctx;
    p->callback = kc->callback;
    // A query record serves one handle: its "#" symbol is found once.
    if (p->hash_symbol == kUnknownSymbol) p->hash_symbol = lx_payload_symbol(&p->trie->charset);
  }

  lx_search_param* p = q->param;
  p->call_depth = 0;
  p->call_spent = 0;
  p->call_limit = lx_call_steps(p->trie);
  p->wanted = kc->wanted;
  // Passes of growing depth until enough candidates are held. Exact mode
  // runs the passes at npos and npos + 1 (the second finds the "#" entries
  // of keys of npos symbols) and counts in symbols of the converted key.
  while (p->candidates->count < kc->wanted && p->target_depth <= LX_MAX_DEPTH &&
         p->failed == 0 && p->no_match == 0) {
    lx_search_depth(p);
    p->call_spent += p->pass_credit - p->budget;
    if (p->cache->valid != 0 && p->cache->count == 0) {
      // The pass reached no node at its depth: no later pass can report
      // anything (the "#" subtrees of this depth were walked whole).
      p->target_depth = LX_MAX_DEPTH + 1;
      p->stop_depth = LX_MAX_DEPTH + 1;
      break;
    }
    if (kc->exact != 0 && p->target_depth > p->key.npos) break;
    p->stop_depth += 1;
    p->target_depth += 1;
    p->one_edit = 0;
  }
  if (kc->exact != 0) {
    ExactFilter(p->candidates, p->key.npos, p->trie->charset.count == 256);
  }
  lx_search_fill_result(h, kc->column_mask, result, p->candidates, kc->wanted);
  return 0;
}

int32_t find_empty_query_index(lx_query** slots) {
  for (int32_t i = 0; i < LX_QUERY_SLOTS; ++i) {
    if (slots[i] == nullptr) return i;
  }
  return -1;
}

bool convert_charset_map(lx_converted_key* out, const key_context* real_kc,
                         const lx_charset* set, uint16_t** symbols,
                         uint32_t* symbol_count, uint32_t* symbol_capacity,
                         uint32_t* no_match) {
  *symbol_count = 0;
  *no_match = 0;
  out->npos = 0;
  if (real_kc->npos <= 0) {
    out->npos = real_kc->npos;
    return true;
  }
  const int32_t npos = real_kc->npos < LX_MAX_KEY_POSITIONS ? real_kc->npos
                                                            : LX_MAX_KEY_POSITIONS;
  if (set->count == 256) {
    // Byte alphabet: one position per byte of each character's UTF-8 form.
    for (int32_t i = 0; i < npos; ++i) {
      if (real_kc->keys_size[i] != 1 || real_kc->keys[i] == nullptr) {
        *no_match = 1;
        return true;
      }
    }
    if (!ReserveSymbols(symbols, symbol_capacity, LX_MAX_KEY_POSITIONS)) return false;
    int32_t k = 0;
    for (int32_t i = 0; i < npos; ++i) {
      uint8_t bytes[3];
      int32_t len = EncodeUnit(real_kc->keys[i][0], bytes);
      if (k + len > LX_MAX_KEY_POSITIONS) break;  // cut before this character
      for (int32_t b = 0; b < len; ++b) (*symbols)[k + b] = bytes[b];
      k += len;
    }
    for (int32_t j = 0; j < k; ++j) {
      out->keys[j] = *symbols + j;
      out->keys_size[j] = 1;
    }
    out->npos = k;
    *symbol_count = static_cast<uint32_t>(k);
    return true;
  }

  uint32_t total = 0;
  for (int32_t i = 0; i < npos; ++i) {
    if (real_kc->keys[i] != nullptr) total += real_kc->keys_size[i];
  }
  if (!ReserveSymbols(symbols, symbol_capacity, total)) return false;
  uint32_t k = 0;
  for (int32_t i = 0; i < npos; ++i) {
    const uint16_t* alts = real_kc->keys[i];
    int32_t size = alts != nullptr ? real_kc->keys_size[i] : 0;
    uint16_t* first = *symbols + k;
    for (int32_t a = 0; a < size; ++a) {
      int32_t index = lx_charset_symbol(set, alts[a]);
      uint16_t symbol = index < 0 ? uint16_t{LX_ABSENT_SYMBOL} : static_cast<uint16_t>(index);
      // Keep the position's symbols ascending (insertion into the sorted run).
      int32_t at = a;
      while (at > 0 && first[at - 1] > symbol) {
        first[at] = first[at - 1];
        --at;
      }
      first[at] = symbol;
    }
    out->keys[i] = first;
    out->keys_size[i] = static_cast<uint8_t>(size);
    k += static_cast<uint32_t>(size);
  }
  out->npos = npos;
  *symbol_count = k;
  return true;
}

lx_query* new_lx_query() {
  return static_cast<lx_query*>(hx_malloc(sizeof(lx_query)));
}

void deinit_lx_query(lx_query* q) {
  if (q == nullptr) return;
  deinit_search_param(q->param);
  hx_free(q);
}

lx_search_param* new_lx_search_param() {
  return static_cast<lx_search_param*>(hx_malloc(sizeof(lx_search_param)));
}

void deinit_search_param(lx_search_param* p) {
  if (p == nullptr) return;
  deinit_lx_cache(p->cache);
  deinit_lx_candidate_buffer(p->candidates);
  hx_free(p->symbols);
  deinit_lx_dn_set(p->reported);
  deinit_lx_dn_set(p->told);
  deinit_lx_frontier(p->frontier);
  hx_free(p);
}

void deinit_lx_frontier(lx_frontier* f) {
  if (f == nullptr) return;
  hx_free(f->recorded);
  hx_free(f->ready);
  hx_free(f);
}

lx_cache* new_lx_cache() {
  // hx_malloc zero-fills: count 0, valid 0.
  return static_cast<lx_cache*>(hx_malloc(sizeof(lx_cache)));
}

void deinit_lx_cache(lx_cache* cache) { hx_free(cache); }

lx_candidate_buffer* new_lx_candidate_buffer() {
  lx_candidate_buffer* b =
      static_cast<lx_candidate_buffer*>(hx_malloc(sizeof(lx_candidate_buffer)));
  if (b == nullptr) return nullptr;
  b->entries = static_cast<lx_candidate_item**>(
      hx_malloc(sizeof(lx_candidate_item*) * kFirstCapacity));
  if (b->entries == nullptr) {
    hx_free(b);
    return nullptr;
  }
  b->capacity = kFirstCapacity;
  b->count = 0;
  return b;
}

void deinit_lx_candidate_buffer(lx_candidate_buffer* b) {
  if (b == nullptr) return;
  for (int32_t i = 0; i < b->capacity; ++i) lx_deinit_lx_candidate_item(b->entries[i]);
  while (b->spare != nullptr) {
    lx_candidate_item* next = b->spare->next_spare;
    hx_free(b->spare);
    b->spare = next;
  }
  hx_free(b->entries);
  hx_free(b);
}

void lx_candidate_buffer_push_back(lx_candidate_buffer* b, lx_candidate_item* item) {
  if (b->count == b->capacity - 1) lx_candidate_buffer_double_size(b);
  if (b->count < b->capacity - 1) {
    b->entries[b->count++] = item;
  } else {
    lx_candidate_item_release(b, item);  // 639 held: dropped
  }
}

void lx_candidate_buffer_double_size(lx_candidate_buffer* b) {
  if (b->capacity >= LX_CANDIDATE_CEILING) return;
  int32_t capacity = b->capacity * 2;
  void* grown = hx_realloc(b->entries, sizeof(lx_candidate_item*) * capacity);
  if (grown == nullptr) return;  // stays full: further candidates are dropped
  b->entries = static_cast<lx_candidate_item**>(grown);
  for (int32_t i = b->capacity; i < capacity; ++i) b->entries[i] = nullptr;
  b->capacity = capacity;
}

void lx_deinit_lx_candidate_item(lx_candidate_item* item) {
  if (item == nullptr) return;
  if (item->text_inline == 0) hx_free(item->text);
  hx_free(item);
}

lx_candidate_item* lx_candidate_item_take(lx_candidate_buffer* b) {
  lx_candidate_item* item = b->spare;
  if (item != nullptr) {
    b->spare = item->next_spare;
    b->spare_count -= 1;
  } else {
    item = static_cast<lx_candidate_item*>(
        hx_malloc(sizeof(lx_candidate_item) + LX_MAX_TEXT + 1));
    if (item == nullptr) return nullptr;
    item->text = reinterpret_cast<char*>(item + 1);
    item->text_inline = 1;
  }
  item->next_spare = nullptr;
  return item;
}

void lx_candidate_item_release(lx_candidate_buffer* b, lx_candidate_item* item) {
  if (item == nullptr) return;
  if (item->text_inline == 0 || b->spare_count >= LX_SPARE_ITEMS) {
    lx_deinit_lx_candidate_item(item);
    return;
  }
  item->next_spare = b->spare;
  b->spare = item;
  b->spare_count += 1;
}

void lx_search_fill_result(lx_handle* h, uint32_t column_mask,
                           lx_search_result* result, lx_candidate_buffer* b,
                           int32_t wanted) {
  int32_t n = wanted < b->count ? wanted : b->count;
  if (n < 0 || result->items == nullptr) n = 0;
  result->count = static_cast<uint32_t>(n);
  for (int32_t i = 0; i < n; ++i) {
    const lx_candidate_item* from = b->entries[i];
    lx_result_item* to = &result->items[i];
    size_t len = std::strlen(from->text);
    if (len > kItemTextBytes) len = kItemTextBytes;
    std::memcpy(to->key, from->text, len);
    to->key[len] = '\0';
    to->dn = from->dn;
    // A zero mask selects nothing: the item's value list stays as it is.
    if (column_mask != 0) lx_fill_value(h, to, column_mask);
  }
  for (int32_t i = 0; i < n; ++i) {
    lx_candidate_item_release(b, b->entries[i]);
    b->entries[i] = nullptr;
  }
  int32_t rest = b->count - n;
  if (n > 0 && rest > 0) {
    std::memmove(b->entries, b->entries + n, sizeof(lx_candidate_item*) * rest);
  }
  for (int32_t i = rest; i < b->count; ++i) b->entries[i] = nullptr;
  b->count = rest;
}

// ---------------------------------------------------------------------------
// Ordinal sets: open addressing with linear probing, at most half full.
// ---------------------------------------------------------------------------

namespace {

inline uint32_t SlotOf(uint64_t key, uint32_t capacity) {
  return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (capacity - 1);
}

bool GrowSet(lx_dn_set* set) {
  uint32_t capacity = set->capacity == 0 ? 16 : set->capacity * 2;
  if (capacity == 0) return false;
  uint64_t* slots = static_cast<uint64_t*>(hx_malloc(sizeof(uint64_t) * capacity));
  if (slots == nullptr) return false;
  for (uint32_t i = 0; i < set->capacity; ++i) {
    uint64_t key = set->slots[i];
    if (key == 0) continue;
    uint32_t at = SlotOf(key, capacity);
    while (slots[at] != 0) at = (at + 1) & (capacity - 1);
    slots[at] = key;
  }
  hx_free(set->slots);
  set->slots = slots;
  set->capacity = capacity;
  return true;
}

}  // namespace

int32_t lx_dn_set_insert(lx_dn_set** setp, int32_t dn) {
  lx_dn_set* set = *setp;
  if (set == nullptr) {
    set = static_cast<lx_dn_set*>(hx_malloc(sizeof(lx_dn_set)));
    if (set == nullptr) return -1;
    *setp = set;
  }
  if ((set->count + 1) * 2 > set->capacity && !GrowSet(set)) return -1;
  const uint64_t key = static_cast<uint64_t>(static_cast<uint32_t>(dn)) + 1;
  uint32_t at = SlotOf(key, set->capacity);
  while (set->slots[at] != 0) {
    if (set->slots[at] == key) return 0;
    at = (at + 1) & (set->capacity - 1);
  }
  set->slots[at] = key;
  set->count += 1;
  return 1;
}

void lx_dn_set_clear(lx_dn_set* set) {
  if (set == nullptr) return;
  if (set->slots != nullptr) std::memset(set->slots, 0, sizeof(uint64_t) * set->capacity);
  set->count = 0;
}

void deinit_lx_dn_set(lx_dn_set* set) {
  if (set == nullptr) return;
  hx_free(set->slots);
  hx_free(set);
}
