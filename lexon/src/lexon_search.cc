// Key search: the passes of LX_Search over the key trie, the recursive walk
// with its edit branches and the "#" payload rule, the per-key operations,
// and the exact-key operations built on the same walk (LX_Search_DN,
// LX_FindNearbyKeys, LX_ChangeValue).
//
// The walk keeps all its state in fixed arrays of the search record: the
// path (255 symbols), the return stack (16 frames) and the state area (1024
// entries). A damaged image that would need more, a node index outside the
// image, a reference loop, a sibling list longer than the character set,
// ordinals that do not grow in walk order or a walk beyond its step budget
// fails the search: the walk stops and the query runs no further pass.
// Following a reference is a loop, not a call, so the walk nests at most one
// call per symbol. The budgets are described in lexon_internal.h.

#include <cstddef>
#include <cstring>

#include "lexon_internal.h"

namespace {

inline void Fail(lx_search_param* p) { p->failed = 1; }

// One step of the walk's budget; false once it is spent.
inline bool Step(lx_search_param* p) {
  if (--p->budget >= 0) return true;
  Fail(p);
  return false;
}

// More steps for the current pass of LX_Search (lexon_internal.h says for
// what). The exact-key walk keeps its fixed budget.
inline void Credit(lx_search_param* p, int64_t steps) {
  if (p->exact_walk != 0) return;
  lx_grant_steps(p, &p->budget, steps);
}

// A key or a node at the stop depth met at node n, whose ordinal (of the
// first key at or after it) is dn. Within one walk context the ordinals of
// a valid image grow; the same node may be met twice in a row (a key at the
// stop depth). false, the walk failed, otherwise.
inline bool Event(lx_search_param* p, uint32_t n, int32_t dn) {
  const int64_t at = dn;
  const int32_t node = static_cast<int32_t>(n);
  if (at < 0 || (at < p->event_dn) || (at == p->event_dn && node != p->event_node)) {
    Fail(p);
    return false;
  }
  p->event_dn = at;
  p->event_node = node;
  Credit(p, LX_EVENT_STEPS);
  return true;
}

// Whether the ordinary node value v carries symbol sigma (0 to 255): with
// ascending bounds, the values of one symbol form a range in each class.
inline bool SymbolIs(const lx_trie_map* map, int32_t v, uint32_t sigma) {
  const int32_t* b = map->class_bound;
  int32_t x = (v >= b[0]) + (v >= b[1]) + (v >= b[2]) + (v >= b[3]) + (v >= b[4]);
  int64_t o = x == 0 ? v : static_cast<int64_t>(v) - b[x - 1];
  const int32_t* bounds = map->symbol_bound[x];
  if (sigma > 0 && bounds[sigma - 1] > o) return false;
  return sigma >= 255 || o < bounds[sigma];
}

// Whether symbol is among the (ascending) symbols of query position k.
inline bool Among(const lx_converted_key* key, int32_t k, uint32_t symbol) {
  int32_t size = key->keys_size[k];
  const uint16_t* s = key->keys[k];
  if (size == 1) return s[0] == symbol;
  int32_t low = 0, high = size - 1;
  while (low <= high) {
    int32_t middle = (low + high) / 2;
    if (s[middle] == symbol) return true;
    if (s[middle] < symbol) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return false;
}

// in(k, symbol): every symbol matches beyond the query and inside a payload.
inline bool Matches(const lx_search_param* p, int32_t k, uint32_t symbol) {
  if (k >= p->key.npos || p->in_payload) return true;
  return p->key.keys_size[k] > 0 && Among(&p->key, k, symbol);
}

// The walk position of a state: everything but its path and frames.
inline void FillPosition(const lx_search_param* p, lx_search_state* st, int32_t d, uint32_t n,
                         int32_t r, int32_t dn, int32_t mode) {
  st->stack_top = p->stack_top;
  st->depth = d;
  st->dn = dn;
  st->node = static_cast<int32_t>(n);
  st->remainder = r;
  st->start = 0;
  st->mode = mode;
  st->edit_pos = p->edit_pos;
  st->edit_symbol = p->edit_symbol;
}

void FillState(const lx_search_param* p, lx_search_state* st, int32_t d, uint32_t n,
               int32_t r, int32_t dn, int32_t mode) {
  std::memcpy(st->path, p->path, sizeof st->path);
  std::memcpy(st->stack_node, p->stack_node, sizeof st->stack_node);
  std::memcpy(st->stack_remainder, p->stack_remainder, sizeof st->stack_remainder);
  FillPosition(p, st, d, n, r, dn, mode);
}

// Room for `needed` states in the frontier's recorded buffer; false when
// there is none (beyond LX_FRONTIER_STATES, or no memory).
bool ReserveFrontier(lx_frontier* f, uint32_t needed) {
  if (needed > LX_FRONTIER_STATES) return false;
  if (needed <= f->recorded_capacity) return true;
  uint32_t capacity = f->recorded_capacity == 0 ? 2 * LX_CACHE_STATES : 2 * f->recorded_capacity;
  if (capacity > LX_FRONTIER_STATES) capacity = LX_FRONTIER_STATES;
  void* grown = hx_realloc(f->recorded, sizeof(lx_search_state) * capacity);
  if (grown == nullptr) return false;
  f->recorded = static_cast<lx_search_state*>(grown);
  f->recorded_capacity = capacity;
  return true;
}

// The frontier state beyond the cache's LX_CACHE_STATES, number `index`.
void RecordBeyondCache(lx_search_param* p, uint32_t index, int32_t d, uint32_t n, int32_t r,
                       int32_t dn, int32_t mode) {
  lx_cache* cache = p->cache;
  if (index == LX_CACHE_STATES) {
    // The first state beyond the cache: the frontier begins with the cache's.
    if (p->frontier == nullptr) {
      p->frontier = static_cast<lx_frontier*>(hx_malloc(sizeof(lx_frontier)));
      if (p->frontier == nullptr) return;
    }
    lx_frontier* f = p->frontier;
    f->incomplete = 0;
    for (uint32_t i = 0; i < LX_CACHE_STATES; ++i) {
      if (cache->states[i].mode != LX_MODE_PLAIN) f->incomplete = 1;
    }
    if (f->incomplete == 0 && ReserveFrontier(f, LX_CACHE_STATES + 1)) {
      // What a resumed frontier state is read for: its position, the path to
      // its depth and its live frames.
      for (uint32_t i = 0; i < LX_CACHE_STATES; ++i) {
        const lx_search_state* from = &cache->states[i];
        lx_search_state* to = &f->recorded[i];
        const int32_t depth = from->depth > 0 ? from->depth : 0;
        const int32_t frames = from->stack_top + 1;
        std::memcpy(to->path, from->path, static_cast<size_t>(depth < 256 ? depth : 256));
        if (frames > 0 && frames <= LX_RETURN_FRAMES) {
          std::memcpy(to->stack_node, from->stack_node, sizeof(uint32_t) * frames);
          std::memcpy(to->stack_remainder, from->stack_remainder, sizeof(int32_t) * frames);
        }
        std::memcpy(&to->stack_top, &from->stack_top,
                    sizeof(lx_search_state) - offsetof(lx_search_state, stack_top));
      }
    } else {
      f->incomplete = 1;
    }
  }
  lx_frontier* f = p->frontier;
  if (f == nullptr || f->incomplete != 0) return;
  // With the candidates this call needs, no pass of this call follows: a
  // later call walks from the root (or from the cache) instead.
  if (mode != LX_MODE_PLAIN || p->candidates == nullptr ||
      p->candidates->count >= p->wanted || !ReserveFrontier(f, index + 1)) {
    f->incomplete = 1;
    return;
  }
  // A state of the frontier keeps the path to its depth and its live
  // frames: a walk in plain mode reads nothing else of them.
  lx_search_state* st = &f->recorded[index];
  const int32_t frames = p->stack_top + 1;
  std::memcpy(st->path, p->path, static_cast<size_t>(d));
  if (frames > 0) {
    std::memcpy(st->stack_node, p->stack_node, sizeof(uint32_t) * frames);
    std::memcpy(st->stack_remainder, p->stack_remainder, sizeof(int32_t) * frames);
  }
  FillPosition(p, st, d, n, r, dn, mode);
}

void RecordFrontier(lx_search_param* p, int32_t d, uint32_t n, int32_t r,
                    int32_t dn, int32_t mode) {
  lx_cache* cache = p->cache;
  if (cache == nullptr) return;
  if (cache->count >= 0 && cache->count < LX_CACHE_STATES) {
    FillState(p, &cache->states[cache->count], d, n, r, dn, mode);
  } else if (cache->count >= LX_CACHE_STATES &&
             static_cast<uint32_t>(cache->count) < LX_FRONTIER_STATES) {
    RecordBeyondCache(p, static_cast<uint32_t>(cache->count), d, n, r, dn, mode);
  } else if (p->frontier != nullptr) {
    p->frontier->incomplete = 1;
  }
  cache->count += 1;
}

// Follows the reference node n (value v): pushes the return point when its run ends
// before the enclosing one and narrows the remainder. false on a damaged
// image (target outside the image, stack full).
bool FollowReference(lx_search_param* p, uint32_t* n, uint32_t v, int32_t* r) {
  lx_trie* trie = p->trie;
  int32_t j = lx_ref_length(trie, v);
  uint32_t t = static_cast<uint32_t>(lx_ref_target(trie, v));
  if (t >= trie->node_limit || j < 0) return false;
  if (j > 0 && (*r == 0 || j < *r)) {
    if (lx_push_param_stack(p, *n + 1, *r > 0 ? *r - j : 0) != 0) return false;
  }
  // Counting the subtrees inside the run reads at most its nodes once per
  // level it spans.
  if (j > 0) Credit(p, static_cast<int64_t>(LX_MAX_DEPTH + 1) * j);
  if (j > 0) *r = (*r == 0 || j < *r) ? j : *r;
  *n = t;
  return true;
}

// The branches of child m (symbol sigma) at depth d, in table order.
enum Branch { kMatch, kInsert, kTranspose, kDelete, kTransposeEnd, kPayload };

int32_t ChooseBranches(const lx_search_param* p, int32_t d, uint32_t sigma,
                       int32_t mode, Branch* out) {
  int32_t n = 0;
  const bool plain_edit = mode == LX_MODE_PLAIN && p->one_edit != 0;
  // A branch is taken only while its path stays within 255 symbols.
  if (mode != LX_MODE_SWAPPING && d + 1 <= LX_MAX_DEPTH && Matches(p, d, sigma)) {
    out[n++] = kMatch;
  }
  if (plain_edit && d >= 1 && d < p->key.npos && p->in_payload == 0 &&
      (p->key.keys_size[d] == 0 || !Among(&p->key, d, sigma))) {
    out[n++] = kInsert;
  }
  if (plain_edit && d < p->target_depth - 1 && d + 1 <= LX_MAX_DEPTH &&
      Matches(p, d + 1, sigma)) {
    out[n++] = kTranspose;
  }
  if (plain_edit && d >= 1 && d < p->target_depth - 1 && d + 2 <= LX_MAX_DEPTH &&
      Matches(p, d + 1, sigma)) {
    out[n++] = kDelete;
  }
  if (mode == LX_MODE_SWAPPING && d >= 1 && d + 1 <= LX_MAX_DEPTH &&
      Matches(p, d - 1, sigma)) {
    out[n++] = kTransposeEnd;
  }
  // Inside a payload the match branch already follows a "#" child.
  if (p->callback != nullptr && p->in_payload == 0 && p->exact_walk == 0 &&
      d + 1 <= LX_MAX_DEPTH && lx_is_payload_mark(&p->trie->charset, sigma)) {
    out[n++] = kPayload;
  }
  return n;
}

void TakeBranch(lx_search_param* p, Branch branch, int32_t d, uint32_t m,
                uint32_t sigma, int32_t r, int32_t dn, int32_t mode) {
  const int32_t node = static_cast<int32_t>(m);
  const uint8_t symbol = static_cast<uint8_t>(sigma);
  // The match branch (or the end of a swap, which excludes it) goes on in
  // walk order; every other branch walks m again, in a context of its own.
  const bool own_context = branch != kMatch && branch != kTransposeEnd;
  const int64_t saved_dn = p->event_dn;
  const int32_t saved_node = p->event_node;
  if (own_context) p->event_dn = -1;
  switch (branch) {
    case kMatch:
      p->path[d] = symbol;
      lx_search_node(p, d + 1, node, r, 0, dn, mode);
      break;
    case kInsert:
      p->edit_pos = d;
      p->edit_symbol = static_cast<int32_t>(sigma);
      lx_search_node(p, d, node, r, 0, dn, LX_MODE_INSERTED);
      break;
    case kTranspose:
      p->path[d] = symbol;
      p->edit_pos = d;
      lx_search_node(p, d + 1, node, r, 0, dn, LX_MODE_SWAPPING);
      break;
    case kDelete:
      p->path[d + 1] = symbol;
      p->edit_pos = d;
      lx_search_node(p, d + 2, node, r, 0, dn, LX_MODE_DELETED);
      break;
    case kTransposeEnd:
      p->path[d] = symbol;
      lx_search_node(p, d + 1, node, r, 0, dn, LX_MODE_SWAPPED);
      break;
    case kPayload: {
      // A nested "#" keeps the enclosing state.
      int32_t saved = p->in_payload;
      p->path[d] = symbol;
      p->in_payload = 1;
      lx_search_node(p, d + 1, node, r, 0, dn, mode);
      p->in_payload = saved;
      break;
    }
  }
  if (own_context) {
    p->event_dn = saved_dn;
    p->event_node = saved_node;
  }
}

// The branches of child m (symbol sigma), each from the live frames as they
// are now. Fails the walk when the state area has no room for their copy.
void TakeBranches(lx_search_param* p, int32_t d, uint32_t m, uint32_t sigma,
                  int32_t r, int32_t dn, int32_t mode) {
  Branch branches[6];
  int32_t count = ChooseBranches(p, d, sigma, mode, branches);
  if (count == 1) {
    TakeBranch(p, branches[0], d, m, sigma, r, dn, mode);
  } else if (count > 1) {
    int32_t frames = p->stack_top + 1;
    int32_t base = p->state_top;
    if (base + frames > LX_STATE_ENTRIES) {
      Fail(p);
      return;
    }
    if (frames > 0) {
      std::memcpy(p->state_node + base, p->stack_node, sizeof(uint32_t) * frames);
      std::memcpy(p->state_remainder + base, p->stack_remainder,
                  sizeof(int32_t) * frames);
    }
    p->state_top = base + frames;
    for (int32_t b = 0; b < count && p->failed == 0; ++b) {
      if (b > 0 && frames > 0) {
        std::memcpy(p->stack_node, p->state_node + base, sizeof(uint32_t) * frames);
        std::memcpy(p->stack_remainder, p->state_remainder + base,
                    sizeof(int32_t) * frames);
      }
      p->stack_top = frames - 1;
      TakeBranch(p, branches[b], d, m, sigma, r, dn, mode);
    }
    p->state_top = base;
  }
}

// The completion shortcut: child m (ordinary value vm, symbol sigma) of a
// node at depth d, when the child lies at the stop depth of a plain pass
// beyond the query, with no edit, callback or payload walk (LeafPass). It
// does what TakeBranches -> lx_search_node -> Walk do for such a child, in
// the same order: the call checks, the child's step, the key event and the
// report, the stop event and the frontier record. The caller sends a "#"
// child (the payload rule walks its subtree) the general way. false when the
// walk failed.
bool EnterLeaf(lx_search_param* p, const int32_t* bounds, int32_t d, uint32_t m, int32_t vm,
               uint32_t sigma, int32_t r, int32_t dn) {
  p->path[d] = static_cast<uint8_t>(sigma);
  if (p->call_depth >= LX_MAX_WALK_CALLS || r < 0 || p->stack_top < -1 ||
      p->stack_top >= LX_RETURN_FRAMES) {
    Fail(p);
    return false;
  }
  if (!Step(p)) return false;
  if (lx_value_ends_key(bounds, vm)) {
    if (!Event(p, m, dn)) return false;
    p->do_search(p, d + 1, static_cast<int32_t>(m), dn, LX_MODE_PLAIN);
  }
  if (!Event(p, m, dn)) return false;
  if (p->cache_enabled != 0) RecordFrontier(p, d + 1, m, r, dn, LX_MODE_PLAIN);
  return true;
}

// Whether the children of a node at depth d, walked in `mode`, go through
// EnterLeaf: they lie at the stop depth of an LX_Search pass, beyond the
// query (every symbol matches, no region), in plain mode without the edit
// branches, the callback or a payload walk. Then the match branch is the
// only branch of every child.
inline bool LeafPass(const lx_search_param* p, int32_t d, int32_t mode) {
  return mode == LX_MODE_PLAIN && d + 1 == p->stop_depth && p->target_depth <= d + 1 &&
         d >= p->key.npos && d + 1 <= LX_MAX_DEPTH && p->one_edit == 0 &&
         p->callback == nullptr && p->in_payload == 0 && p->exact_walk == 0 &&
         p->trie->plain_walk == 0;
}

// `steps` steps of the budget at once: the same outcome as taking them one
// by one, each with Step().
inline bool Steps(lx_search_param* p, int64_t steps) {
  if (steps <= 0) return true;
  if (p->budget - steps >= 0) {
    p->budget -= steps;
    return true;
  }
  if (p->budget >= 0) p->budget = -1;
  Fail(p);
  return false;
}

// The narrow scan of a decoded list of children outside a bounded run: the
// children that carry `wanted` (or the "#" symbol when hash_test) branch, in
// chain order, and every other child costs its step, as in the scan of the
// list node by node. `listed` children of the list came before it; `region`
// when the list is compared with a position of the query, where a valid list
// holds one child of the wanted symbol at most.
void ScanDecodedList(lx_search_param* p, const lx_sibling_list& list, int32_t d,
                     int32_t dn, int32_t mode, uint32_t wanted, bool hash_test,
                     int32_t listed, bool region) {
  // The positions of the two symbols' children: two ranges of the sorted keys.
  const uint32_t* keys = list.keys;
  const uint32_t count = list.count;
  if (static_cast<int64_t>(listed) + count > lx_max_siblings(p->trie)) {
    Fail(p);
    return;
  }
  uint32_t w_lo = 0, w_hi = 0, h_lo = 0, h_hi = 0;
  if (wanted <= 255) lx_sibling_list_range(list, wanted, &w_lo, &w_hi);
  if (region && w_hi - w_lo > 1) {
    Fail(p);
    return;
  }
  const uint32_t hash = static_cast<uint32_t>(p->hash_symbol);
  if (hash_test && hash != wanted) lx_sibling_list_range(list, hash, &h_lo, &h_hi);
  uint32_t done = 0;  // children whose steps are taken
  while (w_lo < w_hi || h_lo < h_hi) {
    uint32_t key;
    if (h_lo >= h_hi || (w_lo < w_hi && (keys[w_lo] & 0xFFFF) < (keys[h_lo] & 0xFFFF))) {
      key = keys[w_lo++];
    } else {
      key = keys[h_lo++];
    }
    const uint32_t j = key & 0xFFFF;
    if (!Steps(p, static_cast<int64_t>(j) + 1 - done)) return;
    done = j + 1;
    const int32_t at = lx_add_wrapped(dn, static_cast<int32_t>(list.dn_offset[j]));
    if (at < 0) {
      Fail(p);
      return;
    }
    TakeBranches(p, d, list.node[j], key >> 16, 0, at, mode);
    if (p->failed != 0) return;
  }
  (void)Steps(p, static_cast<int64_t>(count) - done);
}

// The body of lx_search_node. Reference nodes are followed in the loop; the
// return stack is set back to its height at the first reference on return.
void Walk(lx_search_param* p, int32_t d, uint32_t n, int32_t r, int32_t s,
          int32_t dn, int32_t mode) {
  lx_trie* trie = p->trie;
  const lx_trie_map* map = trie->map;
  const int32_t* bounds = map->class_bound;
  const int32_t first_ref = map->first_ref_value;
  const int32_t first_linked = map->first_linked_value;
  const uint32_t node_limit = trie->node_limit;
  const int32_t max_siblings = lx_max_siblings(trie);
  // The children of a node at this depth are compared with a position of
  // the query (not in a payload walk, where every symbol matches).
  const bool region = d < p->key.npos && p->in_payload == 0;
  const int32_t alternatives = region ? p->key.keys_size[d] : 0;
  int32_t noted_top = -2;  // -2: no reference followed yet
  int32_t references_in_row = 0;
  int32_t listed = 0;   // ordinary children of the current list so far
  int32_t matched = 0;  // of them, children that match the query position
  const bool leaf = LeafPass(p, d, mode);

  for (;;) {
    // Node n, entered (s = 0) or beginning a list of children (s = 1).
    if (n >= node_limit) {
      Fail(p);
      break;
    }
    int32_t v = static_cast<int32_t>(lx_fast_node_value(trie, n));
    bool reference = v >= first_ref;
    if (s == 0) {
      // "#" rule: below a "#" the whole subtree is walked, whatever its depth.
      if ((p->target_depth <= d || p->callback != nullptr) &&
          p->stop_depth != LX_UNLIMITED_DEPTH && d >= 1 && p->exact_walk == 0 &&
          lx_is_payload_mark(&trie->charset, p->path[d - 1])) {
        int32_t saved = p->stop_depth;
        p->stop_depth = LX_UNLIMITED_DEPTH;
        lx_search_node(p, d, static_cast<int32_t>(n), r, 0, dn, mode);
        p->stop_depth = saved;
        break;
      }
      if (!reference) {
        if (!Step(p)) break;
        if (region) Credit(p, LX_REGION_STEPS);
        if (lx_value_ends_key(bounds, v) && !Event(p, n, dn)) break;
        if (p->target_depth <= d || p->in_payload != 0) {
          if (lx_value_ends_key(bounds, v)) p->do_search(p, d, static_cast<int32_t>(n), dn, mode);
          if (d == p->stop_depth) {
            if (!Event(p, n, dn)) break;
            if (p->cache_enabled != 0) RecordFrontier(p, d, n, r, dn, mode);
            break;
          }
        }
      }
    }
    if (reference) {
      if (++references_in_row > LX_MAX_REFERENCES_IN_ROW) {
        Fail(p);
        break;
      }
      if (noted_top == -2) noted_top = p->stack_top;
      if (!FollowReference(p, &n, static_cast<uint32_t>(v), &r)) {
        Fail(p);
        break;
      }
      continue;  // s unchanged: the target is entered or begins the list
    }
    references_in_row = 0;

    uint32_t m;
    int32_t vm;
    if (s == 0) {
      if (!lx_value_has_children(bounds, v)) break;
      if (lx_value_ends_key(bounds, v)) {
        dn = lx_add_wrapped(dn, 1);
        if (dn < 0) {
          Fail(p);
          break;
        }
      }
      listed = 0;
      matched = 0;
      if (r == 1) {
        // The last node of its run: its children follow the return point.
        if (p->stack_top < 0) {
          Fail(p);
          break;
        }
        lx_pop_param_stack(p, &n, &r);
        s = 1;
        continue;
      }
      if (r > 0) r -= 1;
      m = n + 1;
      if (m >= node_limit) {
        Fail(p);
        break;
      }
      vm = static_cast<int32_t>(lx_fast_node_value(trie, m));
    } else {
      m = n;
      vm = v;
    }

    // The children m, one after another.
    bool resume = false;
    const bool narrow = d < p->key.npos && p->key.keys_size[d] == 1 && p->in_payload == 0 &&
                        mode != LX_MODE_SWAPPING &&
                        !(mode == LX_MODE_PLAIN && p->one_edit != 0) &&
                        (p->callback == nullptr || p->exact_walk != 0 || p->hash_symbol != -2);
    const uint32_t wanted = narrow ? p->key.keys[d][0] : 0;
    const bool hash_test = narrow && p->callback != nullptr && p->exact_walk == 0 &&
                           p->hash_symbol >= 0;
    lx_sibling_list list;
    if (narrow && r == 0 && d <= LX_DECODED_LIST_DEPTH && vm < first_ref &&
        lx_sibling_list_get(trie, m, vm, &list)) {
      ScanDecodedList(p, list, d, dn, mode, wanted, hash_test, listed, region);
      break;  // the list ends without a reference: the walk of n is done
    }
    for (;;) {
      if (vm >= first_ref) {
        // The rest of the list is supplied by the reference's run.
        if (noted_top == -2) noted_top = p->stack_top;
        n = m;
        if (!FollowReference(p, &n, static_cast<uint32_t>(vm), &r)) {
          Fail(p);
          break;
        }
        s = 1;
        references_in_row = 1;
        resume = true;
        break;
      }
      if (!Step(p)) break;
      if (++listed > max_siblings) {
        Fail(p);
        break;
      }
      // Inside the query, with one symbol wanted and no edit or payload walk
      // possible, only that symbol (or "#" for the callback) can branch:
      // test for those without decoding the child's symbol.
      uint32_t sigma;
      bool branching = true;
      if (narrow) {
        if (wanted <= 255 && SymbolIs(map, vm, wanted)) {
          sigma = wanted;
        } else if (hash_test && SymbolIs(map, vm, static_cast<uint32_t>(p->hash_symbol))) {
          sigma = static_cast<uint32_t>(p->hash_symbol);
        } else {
          sigma = 0;
          branching = false;
        }
      } else {
        sigma = lx_walk_symbol(trie, vm);
      }
      // A valid list holds one child per symbol: at a position of the
      // query, no more children match than the position has alternatives.
      if (branching && region && mode != LX_MODE_SWAPPING &&
          Among(&p->key, d, sigma) && ++matched > alternatives) {
        Fail(p);
        break;
      }
      if (leaf && !lx_is_payload_mark(&trie->charset, sigma)) {
        if (!EnterLeaf(p, bounds, d, m, vm, sigma, r, dn)) break;
      } else if (branching) {
        TakeBranches(p, d, m, sigma, r, dn, mode);
      }
      if (p->failed != 0) break;

      // Next sibling.
      if (vm < first_linked) break;
      int32_t jump = lx_fast_link_jump(trie, vm);
      if (jump <= 0) break;
      if (r > 0) {
        // The child's subtree lies inside the run: count no further than
        // the run's end, where the list ends.
        int32_t nodes = lx_calc_child_count_budget(trie, m, 0, &p->budget, r);
        if (nodes < 0) {
          Fail(p);
          break;
        }
        r -= nodes;
        if (r <= 0) break;
      }
      dn = lx_add_wrapped(dn, lx_fast_link_key_count(trie, vm));
      m += static_cast<uint32_t>(jump);
      if (dn < 0 || m >= node_limit || m < static_cast<uint32_t>(jump)) {
        Fail(p);
        break;
      }
      vm = static_cast<int32_t>(lx_fast_node_value(trie, m));
    }
    if (!resume || p->failed != 0) break;
  }
  if (noted_top != -2) p->stack_top = noted_top;
}

}  // namespace

void lx_record_frontier(lx_search_param* p, int32_t d, uint32_t n, int32_t r, int32_t dn,
                        int32_t mode) {
  RecordFrontier(p, d, n, r, dn, mode);
}

int32_t lx_payload_symbol(const lx_charset* set) {
  int32_t found = -1;
  for (uint32_t symbol = 0; symbol < 256; ++symbol) {
    if (!lx_is_payload_mark(set, symbol)) continue;
    if (found >= 0) return -2;
    found = static_cast<int32_t>(symbol);
  }
  return found;
}

int32_t LX_Search(lx_handle* handle, key_context* kc, lx_search_result* result) {
  return lx_query_search(handle, kc, result);
}

namespace {

// After a pass: the cache is valid when it holds the whole frontier; else
// the next pass resumes from the larger frontier when that one was kept.
void EndPass(lx_search_param* p) {
  lx_cache* cache = p->cache;
  cache->valid = cache->count <= LX_CACHE_STATES ? 1 : 0;
  lx_frontier* f = p->frontier;
  if (f == nullptr) return;
  f->ready_valid = 0;
  if (cache->valid == 0 && f->incomplete == 0 &&
      static_cast<uint32_t>(cache->count) <= LX_FRONTIER_STATES) {
    // The recorded states become the ready ones; the old buffer is reused.
    lx_search_state* states = f->ready;
    uint32_t capacity = f->ready_capacity;
    f->ready = f->recorded;
    f->ready_capacity = f->recorded_capacity;
    f->ready_count = static_cast<uint32_t>(cache->count);
    f->ready_valid = 1;
    f->recorded = states;
    f->recorded_capacity = capacity;
  }
}

}  // namespace

void lx_search_depth(lx_search_param* p) {
  p->state_top = 0;
  lx_cache* cache = p->cache;
  lx_frontier* frontier = p->frontier;
  const bool from_cache = cache != nullptr && cache->valid != 0;
  const bool from_frontier = cache != nullptr && !from_cache && frontier != nullptr &&
                             frontier->ready_valid != 0;
  const int32_t states =
      from_cache ? (cache->count < LX_CACHE_STATES ? cache->count : LX_CACHE_STATES)
      : from_frontier ? static_cast<int32_t>(frontier->ready_count)
                      : 0;
  // The pass's own steps: a start from the root, or one per state resumed;
  // the walk earns more as it finds keys and frontier nodes.
  p->budget = 0;
  p->pass_credit = 0;
  lx_grant_steps(p, &p->budget, LX_EVENT_STEPS * (1 + states));
  p->event_dn = -1;
  if (frontier != nullptr) {
    frontier->incomplete = 0;
    frontier->ready_valid = 0;  // `ready` is read below, then replaced
  }
  if (!from_cache && !from_frontier) {
    p->stack_top = -1;
    if (cache != nullptr) cache->count = 0;
    if (lx_exact_walk_applies(p)) {
      lx_exact_walk(p);
    } else {
      lx_search_node(p, 0, 0, 0, 0, 0, LX_MODE_PLAIN);
    }
    if (cache != nullptr) EndPass(p);
    return;
  }
  // Resume from the frontier that the previous pass saved. The states in
  // plain mode stand in walk order and share one context; a state reached
  // through an edit begins a context of its own.
  lx_search_state saved_cache[LX_CACHE_STATES];
  const lx_search_state* saved = frontier != nullptr && from_frontier ? frontier->ready
                                                                      : saved_cache;
  if (from_cache && states > 0) {
    std::memcpy(saved_cache, cache->states, sizeof(lx_search_state) * states);
  }
  cache->count = 0;
  int64_t plain_dn = -1;
  int32_t plain_node = 0;
  for (int32_t i = 0; i < states && p->failed == 0; ++i) {
    const lx_search_state* st = &saved[i];
    if (from_frontier) {
      // The beginning of the frontier came from the cache whole; the rest
      // holds the path to the state's depth and its live frames.
      const int32_t frames = st->stack_top + 1;
      std::memcpy(p->path, st->path, static_cast<size_t>(st->depth));
      if (frames > 0) {
        std::memcpy(p->stack_node, st->stack_node, sizeof(uint32_t) * frames);
        std::memcpy(p->stack_remainder, st->stack_remainder, sizeof(int32_t) * frames);
      }
    } else {
      std::memcpy(p->path, st->path, sizeof p->path);
      std::memcpy(p->stack_node, st->stack_node, sizeof p->stack_node);
      std::memcpy(p->stack_remainder, st->stack_remainder, sizeof p->stack_remainder);
    }
    p->stack_top = st->stack_top;
    p->edit_pos = st->edit_pos;
    p->edit_symbol = st->edit_symbol;
    const bool plain = st->mode == LX_MODE_PLAIN;
    p->event_dn = plain ? plain_dn : -1;
    p->event_node = plain_node;
    lx_search_node(p, st->depth, st->node, st->remainder, st->start, st->dn, st->mode);
    if (plain) {
      plain_dn = p->event_dn;
      plain_node = p->event_node;
    }
  }
  EndPass(p);
}

void lx_search_node(lx_search_param* p, int32_t d, int32_t n, int32_t r, int32_t s,
                    int32_t dn, int32_t mode) {
  if (p->failed != 0) return;
  if (p->call_depth >= LX_MAX_WALK_CALLS || d < 0 || d > LX_MAX_DEPTH || r < 0 ||
      p->stack_top < -1 || p->stack_top >= LX_RETURN_FRAMES) {
    Fail(p);
    return;
  }
  p->call_depth += 1;
  Walk(p, d, static_cast<uint32_t>(n), r, s, dn, mode);
  p->call_depth -= 1;
}

void lx_do_search_key(lx_search_param* p, int32_t d, int32_t /*node*/, int32_t dn,
                      int32_t mode) {
  // One report per ordinal and query, to the candidates and to the callback.
  lx_dn_set** seen = p->in_payload != 0 ? &p->told : &p->reported;
  if (lx_dn_set_insert(seen, dn) == 0) return;

  uint8_t symbols[LX_MAX_DEPTH + 2];
  int32_t count = 0;
  if (mode == LX_MODE_INSERTED && p->edit_pos >= 0 && p->edit_pos <= d) {
    std::memcpy(symbols, p->path, static_cast<size_t>(p->edit_pos));
    symbols[p->edit_pos] = static_cast<uint8_t>(p->edit_symbol);
    std::memcpy(symbols + p->edit_pos + 1, p->path + p->edit_pos,
                static_cast<size_t>(d - p->edit_pos));
    count = d + 1;
  } else if (mode == LX_MODE_DELETED && p->edit_pos >= 0 && p->edit_pos < d) {
    std::memcpy(symbols, p->path, static_cast<size_t>(p->edit_pos));
    std::memcpy(symbols + p->edit_pos, p->path + p->edit_pos + 1,
                static_cast<size_t>(d - p->edit_pos - 1));
    count = d - 1;
  } else {
    std::memcpy(symbols, p->path, static_cast<size_t>(d));
    count = d;
  }
  if (p->in_payload != 0) {
    char text[LX_MAX_TEXT + 1];
    if (lx_symbols_to_text(&p->trie->charset, symbols, count, text, LX_MAX_TEXT + 1) < 0) {
      return;  // beyond the text limit of a key
    }
    p->callback(p->callback_ctx, text);
    return;
  }
  // The text is written into the candidate's own block (a zero byte in it
  // ends the text there).
  lx_candidate_item* item = lx_candidate_item_take(p->candidates);
  if (item == nullptr) return;
  if (lx_symbols_to_text(&p->trie->charset, symbols, count, item->text, LX_MAX_TEXT + 1) < 0) {
    lx_candidate_item_release(p->candidates, item);
    return;  // beyond the text limit of a key
  }
  item->dn = dn;
  lx_candidate_buffer_push_back(p->candidates, item);
}

void lx_do_search_dn(lx_search_param* p, int32_t d, int32_t /*node*/, int32_t dn,
                     int32_t mode) {
  if (d == p->target_depth && mode == LX_MODE_PLAIN) p->edit_pos = dn;
}

void construct_key_context_by_key(lx_converted_key* out, const char* key,
                                  const lx_charset* set, uint16_t* symbols,
                                  uint32_t* symbol_count) {
  out->npos = 0;
  *symbol_count = 0;
  if (key[0] == '\0') return;

  const bool bytes = set->count == 256;
  const int32_t count = static_cast<int32_t>(bytes ? 256 : set->count);
  const unsigned char* c = reinterpret_cast<const unsigned char*>(key);
  int32_t npos = 0;
  while (*c != '\0') {
    if (npos == LX_MAX_KEY_POSITIONS) {
      out->npos = LX_MAX_KEY_POSITIONS;  // longer than any key of a trie
      *symbol_count = LX_MAX_KEY_POSITIONS;
      return;
    }
    int32_t ch = -1;  // -1: no character, matches nothing
    if (bytes || c[0] < 0x80) {
      ch = c[0];
      c += 1;
    } else if ((c[0] & 0xE0) == 0xC0 && (c[1] & 0xC0) == 0x80) {
      ch = ((c[0] & 0x1F) << 6) | (c[1] & 0x3F);
      c += 2;
    } else if ((c[0] & 0xF0) == 0xE0 && (c[1] & 0xC0) == 0x80 &&
               (c[2] & 0xC0) == 0x80) {
      ch = ((c[0] & 0x0F) << 12) | ((c[1] & 0x3F) << 6) | (c[2] & 0x3F);
      c += 3;
    } else {
      c += 1;  // a stray or truncated byte; a NUL after it still ends the key
    }
    int32_t index = -1;
    if (ch >= 0 && ch < count && set->code[ch] == ch) {
      index = ch;  // what the bisection finds in an ascending set
    } else if (ch >= 0) {
      index = lx_charset_symbol(set, static_cast<uint16_t>(ch));
    }
    symbols[npos] = index < 0 ? uint16_t{LX_ABSENT_SYMBOL} : static_cast<uint16_t>(index);
    out->keys_size[npos] = 1;
    npos += 1;
  }
  for (int32_t i = 0; i < npos; ++i) out->keys[i] = symbols + i;
  out->npos = npos;
  *symbol_count = static_cast<uint32_t>(npos);
}

int32_t lx_push_param_stack(lx_search_param* p, uint32_t node, int32_t remainder) {
  if (p->stack_top + 1 >= LX_RETURN_FRAMES) return -1;
  p->stack_top += 1;
  p->stack_node[p->stack_top] = node;
  p->stack_remainder[p->stack_top] = remainder;
  return 0;
}

void lx_pop_param_stack(lx_search_param* p, uint32_t* node, int32_t* remainder) {
  LX_ASSERT(p->stack_top >= 0, "p->stack_top >= 0", "lexon");
  *node = p->stack_node[p->stack_top];
  *remainder = p->stack_remainder[p->stack_top];
  p->stack_top -= 1;
}

// ---------------------------------------------------------------------------
// Exact-key operations
// ---------------------------------------------------------------------------

namespace {

// Zero-fills every field of the record but its arrays.
void ZeroScalars(lx_search_param* p) {
  auto zero = [p](size_t from, size_t to) {
    std::memset(reinterpret_cast<char*>(p) + from, 0, to - from);
  };
  zero(0, offsetof(lx_search_param, path));
  zero(offsetof(lx_search_param, stack_top), offsetof(lx_search_param, state_node));
  zero(offsetof(lx_search_param, one_edit), offsetof(lx_search_param, key));
  p->key.npos = 0;
  zero(offsetof(lx_search_param, candidates), sizeof *p);
}

}  // namespace

int32_t lx_find_key_dn(lx_handle* h, const char* key, int64_t* steps) {
  if (steps != nullptr) *steps = 0;
  if (h == nullptr || key == nullptr || h->trie_a.map == nullptr) return -1;
  // The search record lives on the stack. Its arrays (about 11 KB: path,
  // frames, state area, converted positions) are written before they are
  // read, so only the fields around them are zero-filled; the walk's scalar
  // fields and the converted key are then set.
  lx_search_param p;
  ZeroScalars(&p);
  p.trie = &h->trie_a;
  p.stack_top = -1;
  p.edit_pos = -1;
  p.do_search = lx_do_search_dn;
  p.exact_walk = 1;
  p.budget = lx_walk_budget(p.trie);
  p.hash_symbol = -1;  // no callback: never tested
  p.event_dn = -1;
  uint16_t symbols[LX_MAX_KEY_POSITIONS];
  construct_key_context_by_key(&p.key, key, &p.trie->charset, symbols, &p.symbol_count);
  int32_t dn = -1;
  if (p.key.npos <= LX_MAX_DEPTH) {
    p.target_depth = p.key.npos;
    p.stop_depth = p.key.npos;
    const int64_t budget = p.budget;
    if (lx_exact_walk_applies(&p)) {
      lx_exact_walk(&p);
    } else {
      lx_search_node(&p, 0, 0, 0, 0, 0, LX_MODE_PLAIN);
    }
    if (p.failed == 0) dn = p.edit_pos;
    if (steps != nullptr) *steps = budget - p.budget;
  }
  return dn;
}

int32_t LX_Search_DN(lx_handle* handle, const char* key) {
  return lx_find_key_dn(handle, key);
}

int32_t LX_FindNearbyKeys(lx_handle* handle, const char* key, int32_t before,
                          int32_t after, lx_nearby_keys* out) {
  if (out == nullptr) return 0;
  out->before_count = 0;
  out->after_count = 0;
  out->before = nullptr;
  out->after = nullptr;
  int32_t dn = lx_find_key_dn(handle, key);
  if (dn < 0) return 0;
  lx_trie* trie = &handle->trie_a;

  int32_t want_before = before < dn ? before : dn;
  if (want_before > 0) {
    out->before = static_cast<char**>(hx_malloc(sizeof(char*) * want_before));
    if (out->before != nullptr) {
      for (int32_t i = 0; i < want_before; ++i) {
        char* text = lx_get_key(trie, dn - 1 - i);
        if (text == nullptr) break;  // a damaged image
        out->before[i] = text;
        out->before_count = i + 1;
      }
    }
  }

  int32_t capacity = 0;
  for (int64_t j = static_cast<int64_t>(dn) + 1;
       after > 0 && j <= static_cast<int64_t>(dn) + after && j <= INT32_MAX; ++j) {
    char* text = lx_get_key(trie, static_cast<int32_t>(j));
    if (text == nullptr) break;  // past the last key
    if (out->after_count == capacity) {
      int32_t grown_capacity = capacity == 0 ? 8 : capacity * 2;
      void* grown = hx_realloc(out->after, sizeof(char*) * grown_capacity);
      if (grown == nullptr) {
        hx_free(text);
        break;
      }
      out->after = static_cast<char**>(grown);
      capacity = grown_capacity;
    }
    out->after[out->after_count++] = text;
  }
  return 0;
}

int32_t LX_ChangeValue(lx_handle* handle, const char* key, int32_t column,
                       const lx_value* value) {
  int32_t dn = lx_find_key_dn(handle, key);
  if (dn < 0) return -1;
  return lx_change_entry(handle, dn, column, value, 1);  // the walk found dn by its key
}
