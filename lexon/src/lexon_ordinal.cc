// Ordinal lookup: from an ordinal back to its key text.
//
// The walk follows the trie in preorder, skipping whole sibling subtrees by
// their stored key counts. It keeps its state in fixed arrays; a damaged
// image that would overflow them (too deep, references nested too deeply, a
// reference cycle, a list longer than the character set) fails the lookup,
// as does one that outruns the walk's budget (lx_walk_budget), which depends
// only on the format's limits: each lookup of an image of any size ends
// within a fixed number of steps.

#include <cstring>

#include "lexon_internal.h"

namespace {

// The walk failed on a damaged image.
void Fail(lx_fd_param* param) {
  param->failed = 1;
  param->found = 0;
}

// The symbol of the ordinary value v, as lx_node_symbol gives it: through
// the trie's symbol table once a long-open image has one (made only when the
// symbol bounds ascend, where the table and lx_node_symbol agree).
inline uint8_t EnteredSymbol(lx_trie* trie, int32_t v) {
  const lx_symbol_table* table = trie->symbols;
  if (table != nullptr) {
    const uint32_t u = static_cast<uint32_t>(v);
    if (u < table->limit) {
      const uint32_t s = table->bucket[u >> table->shift];
      if (s != LX_MIXED_BUCKET) return static_cast<uint8_t>(s);
    }
  } else if (trie->symbol_uses < LX_SYMBOL_TABLE_AFTER &&
             ++trie->symbol_uses == LX_SYMBOL_TABLE_AFTER) {
    lx_symbol_table_build(trie);
  }
  return static_cast<uint8_t>(lx_node_symbol(trie, v));
}

// The child of the decoded list that the walk enters: the first whose
// following siblings begin beyond the target (the scan node by node stops
// there: count + its key count > target), else the last.
uint32_t ChildHoldingTarget(const lx_sibling_list& list, int64_t left) {
  uint32_t a = 0, b = list.count - 1;
  while (a < b) {
    const uint32_t mid = (a + b) / 2;
    if (static_cast<int64_t>(list.dn_offset[mid + 1]) > left) b = mid; else a = mid + 1;
  }
  return a;
}

}  // namespace

int32_t lx_push_fdparam_stack(lx_fd_param* param, uint32_t node,
                              int32_t remainder) {
  if (param->retstack.top + 1 >= LX_RETURN_FRAMES) return -1;
  param->retstack.top += 1;
  param->retstack.node[param->retstack.top] = node;
  param->retstack.remainder[param->retstack.top] = remainder;
  return 0;
}

void lx_pop_fdparam_stack(lx_fd_param* param, uint32_t* node,
                          int32_t* remainder) {
  LX_ASSERT(param->retstack.top >= 0, "param->retstack.top >= 0", "lexon");
  *node = param->retstack.node[param->retstack.top];
  *remainder = param->retstack.remainder[param->retstack.top];
  param->retstack.top -= 1;
}

void lx_search_fd(lx_fd_param* param, uint32_t i, int32_t count_in,
                  int32_t r, int32_t start) {
  lx_trie* trie = param->trie;
  const lx_trie_map* m = trie->map;
  const int32_t ref = m->first_ref_value;
  const int32_t linked = m->first_linked_value;
  const int32_t max_siblings = lx_max_siblings(trie);
  int64_t count = count_in;
  const int64_t target = param->target;
  const int32_t* bounds = m->class_bound;
  int32_t v = 0;
  bool have_v = false;  // v already holds the value of node i
  int32_t references = 0;  // followed since the last ordinary node
  int32_t listed = 0;      // ordinary siblings of the current list so far

  enum Step { kNode, kSiblings, kEnter, kReference };
  Step step = kNode;
  for (;;) {
    switch (step) {
      case kNode: {
        if (!have_v) v = static_cast<int32_t>(lx_fast_node_value(trie, i));
        have_v = true;
        if (v >= ref) {
          step = kReference;
          break;
        }
        references = 0;
        if (start == 1) {
          step = kSiblings;
          break;
        }
        // Node i is entered (the flags as lx_check_end_flag and
        // lx_check_cont_flag give them).
        if (--param->budget < 0) return Fail(param);
        const bool end = (v >= bounds[0] && v < bounds[2]) ||
                         (v >= bounds[3] && v < bounds[5]);
        if (end && count + 1 > target) {
          param->found = 1;
          return;
        }
        const bool children = !(v >= bounds[0] && v < bounds[1]) &&
                              (v < bounds[3] || v >= bounds[4]);
        if (!children) return;
        if (end) count += 1;
        listed = 0;  // its children begin a list
        if (r == 1) {
          if (param->retstack.top < 0) return Fail(param);
          lx_pop_fdparam_stack(param, &i, &r);
          have_v = false;
          start = 1;
          step = kNode;
          break;
        }
        if (r != 0) r -= 1;
        i += 1;
        have_v = false;
        step = kSiblings;
        break;
      }
      case kSiblings: {
        if (!have_v) v = static_cast<int32_t>(lx_fast_node_value(trie, i));
        have_v = true;
        if (v >= ref) {
          start = 1;
          step = kReference;
          break;
        }
        references = 0;
        lx_sibling_list list;
        if (listed == 0 && r == 0 && param->path_length <= LX_DECODED_LIST_DEPTH &&
            lx_sibling_list_get(trie, i, v, &list)) {
          // The same children as the scan below reads, found by bisection:
          // it takes a step for each child up to the one it enters.
          const uint32_t j = ChildHoldingTarget(list, target - count);
          // The first child whose step would fail: the budget spent, or more
          // children than the character set has.
          const int64_t failing = param->budget < max_siblings ? param->budget : max_siblings;
          if (failing <= static_cast<int64_t>(j)) {
            param->budget -= failing + 1;
            return Fail(param);
          }
          param->budget -= static_cast<int64_t>(j) + 1;
          listed = static_cast<int32_t>(j) + 1;
          count += list.dn_offset[j];
          i = list.node[j];
          v = static_cast<int32_t>(lx_fast_node_value(trie, i));
          step = kEnter;
          break;
        }
        if (--param->budget < 0 || ++listed > max_siblings) return Fail(param);
        if (v < linked) {
          step = kEnter;
          break;
        }
        int32_t jump = lx_fast_link_jump(trie, v);
        if (jump == 0) {
          step = kEnter;
          break;
        }
        int64_t keys = lx_fast_link_key_count(trie, v);
        if (count + keys > target) {
          step = kEnter;
          break;
        }
        if (r != 0) {
          // The sibling's subtree lies inside the run: count no further
          // than the run's end, where the walk ends.
          int32_t nodes = lx_calc_child_count_budget(trie, i, 0, &param->budget, r);
          if (nodes < 0) return Fail(param);
          r -= nodes;
          if (r <= 0) return;
        }
        i += static_cast<uint32_t>(jump);
        have_v = false;
        count += keys;
        break;
      }
      case kEnter: {
        if (param->path_length >= LX_MAX_DEPTH) return Fail(param);
        param->path[param->path_length++] = EnteredSymbol(trie, v);
        start = 0;  // node i, whose value v holds, is entered
        step = kNode;
        break;
      }
      case kReference: {
        // v is the value of the reference node i.
        if (++references > LX_MAX_REFERENCES_IN_ROW) return Fail(param);
        int32_t n = lx_ref_length(trie, static_cast<uint32_t>(v));
        uint32_t t = static_cast<uint32_t>(lx_ref_target(trie, static_cast<uint32_t>(v)));
        have_v = false;
        if (n == 0) {
          if (t == i) return Fail(param);  // a list that goes on at itself
          i = t;
          start = 1;
          step = kNode;
          break;
        }
        if (r == 0 || n < r) {
          if (lx_push_fdparam_stack(param, i + 1, r == 0 ? 0 : r - n) != 0) {
            return Fail(param);
          }
        }
        if (r != 0 && n > r) n = r;
        r = n;
        i = t;
        start = 1;
        step = kNode;
        break;
      }
    }
  }
}

int32_t lx_symbols_to_text(const lx_charset* set, const uint8_t* symbols,
                           int32_t count, char* out, int32_t room) {
  // Each character is written in place once its bytes are known to fit
  // before the NUL.
  const int32_t limit = room - 1;
  int32_t len = 0;
  if (set->count == 256) {
    for (int32_t k = 0; k < count; ++k) {
      if (len + 1 > limit) return -1;
      out[len++] = static_cast<char>(set->code[symbols[k]] & 0xFF);
    }
  } else {
    for (int32_t k = 0; k < count; ++k) {
      const uint16_t u = set->code[symbols[k]];
      if (u <= 0x7F) {
        if (len + 1 > limit) return -1;
        out[len++] = static_cast<char>(u);
      } else if (u < 0x800) {
        if (len + 2 > limit) return -1;
        out[len] = static_cast<char>(0xC0 | ((u >> 6) & 0x1F));
        out[len + 1] = static_cast<char>(0x80 | (u & 0x3F));
        len += 2;
      } else {
        if (len + 3 > limit) return -1;
        out[len] = static_cast<char>(0xE0 | (u >> 12));
        out[len + 1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out[len + 2] = static_cast<char>(0x80 | (u & 0x3F));
        len += 3;
      }
    }
  }
  out[len] = '\0';
  return len;
}

namespace {

// Walks to ordinal dn; true when a key stands there (its symbols in param).
bool WalkToOrdinal(lx_trie* trie, int32_t dn, lx_fd_param* param) {
  if (trie == nullptr || trie->map == nullptr || dn < 0) return false;
  std::memset(param, 0, sizeof *param);
  param->trie = trie;
  param->retstack.top = -1;
  param->target = dn;
  param->budget = lx_walk_budget(trie);
  lx_search_fd(param, 0, 0, 0, 0);
  return param->found != 0;
}

}  // namespace

int32_t lx_has_ordinal(lx_trie* trie, int32_t dn) {
  lx_fd_param param;
  return WalkToOrdinal(trie, dn, &param) ? 1 : 0;
}

char* lx_get_key(lx_trie* trie, int32_t dn) {
  lx_fd_param param;
  if (!WalkToOrdinal(trie, dn, &param)) return nullptr;

  char text[LX_MAX_TEXT + 1];
  int32_t len = lx_symbols_to_text(&trie->charset, param.path, param.path_length,
                                   text, LX_MAX_TEXT + 1);
  if (len < 0) return nullptr;
  char* out = static_cast<char*>(hx_malloc(static_cast<size_t>(len) + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text, static_cast<size_t>(len) + 1);
  return out;
}

int32_t LX_Find_Key(lx_handle* handle, int32_t dn, char* buf, int32_t buflen) {
  if (handle == nullptr || buf == nullptr || buflen < 1 || dn < 0) return -1;
  char* text = lx_get_key(&handle->trie_a, dn);
  if (text == nullptr) return -1;
  size_t len = std::strlen(text);
  if (len >= static_cast<size_t>(buflen)) {
    std::memcpy(buf, text, static_cast<size_t>(buflen) - 1);
    buf[buflen - 1] = '\0';
  } else {
    std::memcpy(buf, text, len + 1);
  }
  hx_free(text);
  return 0;
}
