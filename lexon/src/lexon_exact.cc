// The exact-key walk: the key search's walk from the root for a query whose
// every position holds one symbol, in plain mode and without edits, whose
// pass stops at the query's own depth. LX_Search_DN walks so, and so does
// the first pass of an exact LX_Search, with or without the path callback
// (the attribution lookup, whose payload walks below "#" are taken here too).
//
// It is the walk of lexon_search.cc (Walk, TakeBranches, ScanDecodedList)
// for these queries, step for step: the same nodes read in the same order,
// the same budget spent and earned, the same events, reports, frontier
// states and failure points. What it leaves out is what cannot apply: no
// edit or swap branch, so a child takes at most one branch (its match, or
// the payload walk of a "#" child), and at the query's positions only the
// wanted symbol and "#" are tested. The budget is held in a local and a
// memory image's words are read in place.

#include <cstring>

#include "lexon_internal.h"

namespace {

struct ExactWalk {
  lx_search_param* p;
  lx_trie* trie;
  const int32_t* bounds;
  int64_t budget;  // p->budget while the walk runs
  bool credit;     // the pass earns steps (not an ordinal search)
  // The image's words: read in place from memory (bytes non-null), else
  // through the io.
  const uint8_t* bytes;
  uint64_t size;
  lx_io* io;
  uint64_t node_start;
  uint64_t data_start;
  uint32_t node_bits;
  uint32_t link_bits;
  uint32_t count_bits;
  uint32_t node_limit;
  int32_t first_ref;
  int32_t first_linked;
  int32_t max_siblings;
};

// lx_read_field, with the memory image's bytes at hand.
inline uint32_t Field(const ExactWalk& w, uint64_t pos, uint32_t width) {
  const uint64_t byte = pos >> 3;
  if (w.bytes != nullptr && byte + 8 <= w.size && width <= 32) {
    uint64_t word;
    std::memcpy(&word, w.bytes + byte, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return static_cast<uint32_t>((word >> (pos & 7)) & ((uint64_t{1} << width) - 1));
  }
  return lx_read_field(w.io, pos, width);
}

inline int32_t NodeValue(const ExactWalk& w, uint32_t i) {
  return static_cast<int32_t>(
      Field(w, w.node_start + static_cast<uint64_t>(w.node_bits) * i, w.node_bits));
}

inline uint64_t LinkPos(const ExactWalk& w, int32_t v) {
  const int64_t j = static_cast<int64_t>(v) - w.first_linked;
  return w.data_start + static_cast<uint64_t>(j) * static_cast<uint64_t>(w.link_bits + w.count_bits);
}

inline int32_t LinkJump(const ExactWalk& w, int32_t v) {
  return static_cast<int32_t>(Field(w, LinkPos(w, v), w.link_bits));
}

inline int32_t LinkKeyCount(const ExactWalk& w, int32_t v) {
  return static_cast<int32_t>(Field(w, LinkPos(w, v) + w.link_bits, w.count_bits));
}

inline void Fail(ExactWalk& w) { w.p->failed = 1; }

inline bool Step(ExactWalk& w) {
  if (--w.budget >= 0) return true;
  Fail(w);
  return false;
}

inline bool Steps(ExactWalk& w, int64_t steps) {
  if (steps <= 0) return true;
  if (w.budget - steps >= 0) {
    w.budget -= steps;
    return true;
  }
  if (w.budget >= 0) w.budget = -1;
  Fail(w);
  return false;
}

inline void Credit(ExactWalk& w, int64_t steps) {
  if (w.credit) lx_grant_steps(w.p, &w.budget, steps);
}

inline bool Event(ExactWalk& w, uint32_t n, int32_t dn) {
  lx_search_param* p = w.p;
  const int64_t at = dn;
  const int32_t node = static_cast<int32_t>(n);
  if (at < 0 || (at < p->event_dn) || (at == p->event_dn && node != p->event_node)) {
    Fail(w);
    return false;
  }
  p->event_dn = at;
  p->event_node = node;
  Credit(w, LX_EVENT_STEPS);
  return true;
}

// An ordinary node value as the symbol test reads it: the symbol bounds of
// its class and its offset in the class.
struct ClassOffset {
  const int32_t* bounds;
  int64_t o;
};

inline ClassOffset OffsetOf(const lx_trie_map* map, int32_t v) {
  const int32_t* b = map->class_bound;
  int32_t x = (v >= b[0]) + (v >= b[1]) + (v >= b[2]) + (v >= b[3]) + (v >= b[4]);
  return {map->symbol_bound[x], x == 0 ? v : static_cast<int64_t>(v) - b[x - 1]};
}

// Whether the value carries symbol sigma (0 to 255).
inline bool SymbolIs(const ClassOffset& c, uint32_t sigma) {
  if (sigma > 0 && c.bounds[sigma - 1] > c.o) return false;
  return sigma >= 255 || c.o < c.bounds[sigma];
}

bool FollowReference(ExactWalk& w, uint32_t* n, uint32_t v, int32_t* r) {
  lx_trie* trie = w.trie;
  int32_t j = lx_ref_length(trie, v);
  uint32_t t = static_cast<uint32_t>(lx_ref_target(trie, v));
  if (t >= w.node_limit || j < 0) return false;
  if (j > 0 && (*r == 0 || j < *r)) {
    if (lx_push_param_stack(w.p, *n + 1, *r > 0 ? *r - j : 0) != 0) return false;
  }
  if (j > 0) Credit(w, static_cast<int64_t>(LX_MAX_DEPTH + 1) * j);
  if (j > 0) *r = (*r == 0 || j < *r) ? j : *r;
  *n = t;
  return true;
}

// `known`, when not null, holds the value of node n, read by the caller.
void Enter(ExactWalk& w, int32_t d, uint32_t n, int32_t r, int32_t dn, const int32_t* known);

// The branch child m (symbol sigma) at depth d takes: its match, or the
// payload walk of a "#" child; none beyond the deepest path. Both at once
// (a "#" the query itself holds) is left to the general walk: the queries
// taken here never meet it, so the walk fails rather than answer otherwise.
enum BranchKind { kNone, kMatch, kPayload, kBoth };

inline BranchKind ChooseBranch(const ExactWalk& w, int32_t d, uint32_t sigma) {
  const lx_search_param* p = w.p;
  if (d + 1 > LX_MAX_DEPTH) return kNone;
  const bool match = d >= p->key.npos || p->in_payload != 0 ||
                     (p->key.keys_size[d] > 0 && p->key.keys[d][0] == sigma);
  const bool payload = p->callback != nullptr && p->in_payload == 0 && p->exact_walk == 0 &&
                       lx_is_payload_mark(&w.trie->charset, sigma);
  if (match && payload) return kBoth;
  return match ? kMatch : payload ? kPayload : kNone;
}

void TakeBranch(ExactWalk& w, BranchKind kind, int32_t d, uint32_t m, uint32_t sigma,
                int32_t r, int32_t dn, const int32_t* known) {
  lx_search_param* p = w.p;
  if (kind == kBoth) {
    Fail(w);
  } else if (kind == kMatch) {
    p->path[d] = static_cast<uint8_t>(sigma);
    Enter(w, d + 1, m, r, dn, known);
  } else if (kind == kPayload) {
    // A context of its own, as every walk but the match's.
    const int64_t saved_dn = p->event_dn;
    const int32_t saved_node = p->event_node;
    p->event_dn = -1;
    p->path[d] = static_cast<uint8_t>(sigma);
    p->in_payload = 1;
    Enter(w, d + 1, m, r, dn, known);
    p->in_payload = 0;
    p->event_dn = saved_dn;
    p->event_node = saved_node;
  }
}

// ScanDecodedList of lexon_search.cc.
void ScanDecodedList(ExactWalk& w, const lx_sibling_list& list, int32_t d, int32_t dn,
                     uint32_t wanted, bool hash_test, int32_t listed, bool region) {
  lx_search_param* p = w.p;
  const uint32_t* keys = list.keys;
  const uint32_t count = list.count;
  if (static_cast<int64_t>(listed) + count > w.max_siblings) {
    Fail(w);
    return;
  }
  uint32_t w_lo = 0, w_hi = 0, h_lo = 0, h_hi = 0;
  if (wanted <= 255) lx_sibling_list_range(list, wanted, &w_lo, &w_hi);
  if (region && w_hi - w_lo > 1) {
    Fail(w);
    return;
  }
  const uint32_t hash = static_cast<uint32_t>(p->hash_symbol);
  if (hash_test && hash != wanted) lx_sibling_list_range(list, hash, &h_lo, &h_hi);
  uint32_t done = 0;
  while (w_lo < w_hi || h_lo < h_hi) {
    uint32_t key;
    if (h_lo >= h_hi || (w_lo < w_hi && (keys[w_lo] & 0xFFFF) < (keys[h_lo] & 0xFFFF))) {
      key = keys[w_lo++];
    } else {
      key = keys[h_lo++];
    }
    const uint32_t j = key & 0xFFFF;
    if (!Steps(w, static_cast<int64_t>(j) + 1 - done)) return;
    done = j + 1;
    const int32_t at = lx_add_wrapped(dn, static_cast<int32_t>(list.dn_offset[j]));
    if (at < 0) {
      Fail(w);
      return;
    }
    TakeBranch(w, ChooseBranch(w, d, key >> 16), d, list.node[j], key >> 16, 0, at, nullptr);
    if (p->failed != 0) return;
  }
  (void)Steps(w, static_cast<int64_t>(count) - done);
}

// Walk of lexon_search.cc in plain mode. The last child of a list, when it
// branches into its match, is walked in this call's loop instead of a call
// of its own (nothing of this level's walk follows it): the levels entered
// so count in the call depth as their calls would, and the return stack is
// set back as their returns would set it, innermost first.
void Walk(ExactWalk& w, int32_t d, uint32_t n, int32_t r, int32_t dn, const int32_t* known) {
  lx_search_param* p = w.p;
  lx_trie* trie = w.trie;
  const int32_t* bounds = w.bounds;
  const int32_t first_ref = w.first_ref;
  const int32_t first_linked = w.first_linked;
  const uint32_t node_limit = w.node_limit;
  const int32_t max_siblings = w.max_siblings;
  const uint32_t hash = static_cast<uint32_t>(p->hash_symbol);
  int32_t levels = 0;        // levels entered in the loop
  int32_t outer_top = -2;    // the return stack height the outermost of them sets back
  int32_t last_child = 0;    // the value of the last child entered in the loop

  for (;;) {
    // One level: the body of Walk for node n at depth d.
    // At a position of the query every position holds one symbol: the list
    // is scanned narrowly (lx_exact_walk_applies).
    const bool region = d < p->key.npos && p->in_payload == 0;
    const bool narrow = region;
    const int32_t alternatives = region ? p->key.keys_size[d] : 0;
    const uint32_t wanted = narrow ? p->key.keys[d][0] : 0;
    const bool hash_test = narrow && p->callback != nullptr && p->exact_walk == 0 &&
                           p->hash_symbol >= 0;
    int32_t noted_top = -2;
    int32_t references_in_row = 0;
    int32_t listed = 0;
    int32_t matched = 0;
    int32_t s = 0;
    bool descend = false;  // the level ends by entering its last child m
    uint32_t m = 0;

    for (;;) {
      if (n >= node_limit) {
        Fail(w);
        break;
      }
      int32_t v = known != nullptr ? *known : NodeValue(w, n);
      known = nullptr;
      bool reference = v >= first_ref;
      if (s == 0) {
        if ((p->target_depth <= d || p->callback != nullptr) &&
            p->stop_depth != LX_UNLIMITED_DEPTH && d >= 1 && p->exact_walk == 0 &&
            lx_is_payload_mark(&trie->charset, p->path[d - 1])) {
          int32_t saved = p->stop_depth;
          p->stop_depth = LX_UNLIMITED_DEPTH;
          Enter(w, d, n, r, dn, &v);
          p->stop_depth = saved;
          break;
        }
        if (!reference) {
          if (!Step(w)) break;
          if (region) Credit(w, LX_REGION_STEPS);
          const bool ends = lx_value_ends_key(bounds, v);
          if (ends && !Event(w, n, dn)) break;
          if (p->target_depth <= d || p->in_payload != 0) {
            if (ends) p->do_search(p, d, static_cast<int32_t>(n), dn, LX_MODE_PLAIN);
            if (d == p->stop_depth) {
              if (!Event(w, n, dn)) break;
              if (p->cache_enabled != 0) lx_record_frontier(p, d, n, r, dn, LX_MODE_PLAIN);
              break;
            }
          }
        }
      }
      if (reference) {
        if (++references_in_row > LX_MAX_REFERENCES_IN_ROW) {
          Fail(w);
          break;
        }
        if (noted_top == -2) noted_top = p->stack_top;
        if (!FollowReference(w, &n, static_cast<uint32_t>(v), &r)) {
          Fail(w);
          break;
        }
        continue;
      }
      references_in_row = 0;

      int32_t vm;
      if (s == 0) {
        if (!lx_value_has_children(bounds, v)) break;
        if (lx_value_ends_key(bounds, v)) {
          dn = lx_add_wrapped(dn, 1);
          if (dn < 0) {
            Fail(w);
            break;
          }
        }
        listed = 0;
        matched = 0;
        if (r == 1) {
          if (p->stack_top < 0) {
            Fail(w);
            break;
          }
          lx_pop_param_stack(p, &n, &r);
          s = 1;
          continue;
        }
        if (r > 0) r -= 1;
        m = n + 1;
        if (m >= node_limit) {
          Fail(w);
          break;
        }
        vm = NodeValue(w, m);
      } else {
        m = n;
        vm = v;
      }

      bool resume = false;
      lx_sibling_list list;
      if (narrow && r == 0 && d <= LX_DECODED_LIST_DEPTH && vm < first_ref &&
          lx_sibling_list_get(trie, m, vm, &list)) {
        ScanDecodedList(w, list, d, dn, wanted, hash_test, listed, region);
        break;
      }
      for (;;) {
        if (vm >= first_ref) {
          if (noted_top == -2) noted_top = p->stack_top;
          n = m;
          if (!FollowReference(w, &n, static_cast<uint32_t>(vm), &r)) {
            Fail(w);
            break;
          }
          s = 1;
          references_in_row = 1;
          resume = true;
          break;
        }
        if (!Step(w)) break;
        if (++listed > max_siblings) {
          Fail(w);
          break;
        }
        uint32_t sigma;
        bool branching = true;
        if (narrow) {
          const ClassOffset c = OffsetOf(trie->map, vm);
          if (wanted <= 255 && SymbolIs(c, wanted)) {
            sigma = wanted;
          } else if (hash_test && SymbolIs(c, hash)) {
            sigma = hash;
          } else {
            sigma = 0;
            branching = false;
          }
        } else {
          sigma = lx_walk_symbol(trie, vm);
        }
        if (branching && region && sigma == wanted && ++matched > alternatives) {
          Fail(w);
          break;
        }
        if (branching) {
          const BranchKind kind = ChooseBranch(w, d, sigma);
          if (kind == kMatch && vm < first_linked) {
            // The last child: after its walk the list ends.
            p->path[d] = static_cast<uint8_t>(sigma);
            last_child = vm;
            descend = true;
            break;
          }
          TakeBranch(w, kind, d, m, sigma, r, dn, &vm);
          if (p->failed != 0) break;
        }

        if (vm < first_linked) break;
        int32_t jump = LinkJump(w, vm);
        if (jump <= 0) break;
        if (r > 0) {
          int32_t nodes = lx_calc_child_count_budget(trie, m, 0, &w.budget, r);
          if (nodes < 0) {
            Fail(w);
            break;
          }
          r -= nodes;
          if (r <= 0) break;
        }
        dn = lx_add_wrapped(dn, LinkKeyCount(w, vm));
        m += static_cast<uint32_t>(jump);
        if (dn < 0 || m >= node_limit || m < static_cast<uint32_t>(jump)) {
          Fail(w);
          break;
        }
        vm = NodeValue(w, m);
      }
      if (!resume || descend || p->failed != 0) break;
    }
    // Entering the last child, as lx_search_node would.
    if (descend && (p->call_depth >= LX_MAX_WALK_CALLS || r < 0 || p->stack_top < -1 ||
                    p->stack_top >= LX_RETURN_FRAMES)) {
      Fail(w);
      descend = false;
    }
    if (!descend) {
      if (noted_top != -2) p->stack_top = noted_top;
      break;
    }
    if (outer_top == -2) outer_top = noted_top;
    p->call_depth += 1;
    levels += 1;
    d += 1;
    n = m;
    known = &last_child;
  }
  if (outer_top != -2) p->stack_top = outer_top;
  p->call_depth -= levels;
}

// lx_search_node.
void Enter(ExactWalk& w, int32_t d, uint32_t n, int32_t r, int32_t dn, const int32_t* known) {
  lx_search_param* p = w.p;
  if (p->failed != 0) return;
  if (p->call_depth >= LX_MAX_WALK_CALLS || d < 0 || d > LX_MAX_DEPTH || r < 0 ||
      p->stack_top < -1 || p->stack_top >= LX_RETURN_FRAMES) {
    Fail(w);
    return;
  }
  p->call_depth += 1;
  Walk(w, d, n, r, dn, known);
  p->call_depth -= 1;
}

}  // namespace

bool lx_exact_walk_applies(const lx_search_param* p) {
  if (p->trie->general_walk != 0) return false;
  if (p->one_edit != 0 || p->in_payload != 0) return false;
  const int32_t npos = p->key.npos;
  if (npos < 0 || npos > LX_MAX_DEPTH || p->target_depth != npos || p->stop_depth != npos) {
    return false;
  }
  const bool payload_rule = p->exact_walk == 0;
  if (payload_rule && p->callback != nullptr && p->hash_symbol == -2) return false;
  const lx_charset* set = &p->trie->charset;
  for (int32_t k = 0; k < npos; ++k) {
    if (p->key.keys_size[k] != 1) return false;
    // A "#" of the query itself would bring the "#" rule to its own path.
    if (payload_rule && p->key.keys[k][0] <= 255 && lx_is_payload_mark(set, p->key.keys[k][0])) {
      return false;
    }
  }
  return true;
}

void lx_exact_walk(lx_search_param* p) {
  ExactWalk w;
  lx_trie* trie = p->trie;
  const lx_trie_map* map = trie->map;
  w.p = p;
  w.trie = trie;
  w.bounds = map->class_bound;
  w.budget = p->budget;
  w.credit = p->exact_walk == 0;
  lx_io* io = trie->io;
  w.io = io;
  w.bytes = nullptr;
  w.size = 0;
  if (io->read_bits == lx_io_array_read_bits && io->img->handle != nullptr) {
    w.bytes = static_cast<const uint8_t*>(io->img->handle);
    w.size = io->img->size;
  }
  w.node_start = trie->node_start;
  w.data_start = trie->data_start;
  w.node_bits = static_cast<uint32_t>(map->node_bits);
  w.link_bits = static_cast<uint32_t>(map->link_jump_bits);
  w.count_bits = static_cast<uint32_t>(map->key_count_bits);
  w.node_limit = trie->node_limit;
  w.first_ref = map->first_ref_value;
  w.first_linked = map->first_linked_value;
  w.max_siblings = lx_max_siblings(trie);
  Enter(w, 0, 0, 0, 0, nullptr);
  p->budget = w.budget;
}
