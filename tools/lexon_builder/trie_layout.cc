#include "lexon_builder/trie_layout.h"

#include <algorithm>

#include "lexon_builder/hash_index.h"

namespace lexon_tools {
namespace {

uint64_t Scramble(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

uint64_t Mix(uint64_t a, uint64_t b) {
  return Scramble(a * 0xD6E8FEB86659FD93ull ^ Scramble(b));
}

constexpr uint64_t kNoChildren = 0x6C6561661ull;
constexpr uint64_t kListEnd = 0x656E64ull;
constexpr uint64_t kChainEnd = 0x636861696Eull;
constexpr uint64_t kHeadCut = 0x637574ull;
constexpr uint64_t kHeadLast = 0x6C617374ull;

// Longest run of the subtree-head form; the run bounds need one word per
// length up to the longest.
constexpr uint32_t kMaxHeadRun = 1024;

class Layouter {
 public:
  Layouter(const KeyTrie& trie, const LayoutOptions& options)
      : trie_(trie), options_(options) {}

  TrieLayout Run() {
    if (options_.share_tails || options_.share_chains) ComputeHashes();
    out_.nodes.reserve(trie_.node_count());
    EmitNode(0);
    return std::move(out_);
  }

 private:
  struct StoredTail {
    uint32_t node;      // first key-trie node of the rest
    uint32_t position;  // where it is stored
    uint32_t size;      // positions it occupies there
  };

  // A form of run that a reference can stand for, from a node x that is the
  // last of its siblings and has children: the preorder range x .. x + n - 1,
  // whose last node z has children; the reference is followed by z's
  // children. hash[x] identifies the range (with z's children cut off).
  struct RunForm {
    std::vector<uint64_t> hash;
    std::vector<uint32_t> length;  // 0: no run from this node
    HashIndex stored;              // hash -> position of a plain copy
  };

  // list_hash_[i]: the rest of i's sibling list from i on (subtrees and
  // order). Two run forms for nodes with children:
  // - chain: from i down the nodes that have exactly one child, to the first
  //   that has several, or whose only child is a leaf;
  // - head: i's subtree up to the deepest node with children on its path of
  //   last children (the subtrees of all earlier children included).
  void ComputeHashes() {
    uint32_t n = trie_.node_count();
    list_hash_.assign(n, 0);
    if (!options_.share_chains) {
      for (uint32_t i = n; i-- > 0;) list_hash_[i] = ListHash(i);
      return;
    }
    chain_.hash.assign(n, 0);
    chain_.length.assign(n, 0);
    head_.hash.assign(n, 0);
    head_.length.assign(n, 0);
    last_in_list_.assign(n, 0);
    std::vector<uint64_t> head_list(n, 0);  // list rest with the head cut
    for (uint32_t i = n; i-- > 0;) {
      list_hash_[i] = ListHash(i);
      last_in_list_[i] = trie_.is_last(i) ? i : last_in_list_[i + trie_.size(i)];
      uint64_t own = Own(i);
      if (trie_.has_children(i)) {
        if (trie_.has_one_child(i) && trie_.has_children(i + 1) &&
            chain_.length[i + 1] < 255) {
          chain_.length[i] = chain_.length[i + 1] + 1;
          chain_.hash[i] = Mix(own, chain_.hash[i + 1]);
        } else {
          chain_.length[i] = 1;
          chain_.hash[i] = Mix(own, kChainEnd);
        }
        uint32_t last = last_in_list_[i + 1];
        if (trie_.has_children(last) && head_.length[last] != 0) {
          uint64_t length = uint64_t{trie_.size(i)} - trie_.size(last) + head_.length[last];
          if (length <= kMaxHeadRun) {
            head_.length[i] = static_cast<uint32_t>(length);
            head_.hash[i] = Mix(own, head_list[i + 1]);
          }
        } else {
          head_.length[i] = 1;
          head_.hash[i] = Mix(own, kHeadCut);
        }
      }
      if (!trie_.is_last(i)) {
        head_list[i] = Mix(SubtreeHash(i), head_list[i + trie_.size(i)]);
      } else if (trie_.has_children(i)) {
        head_list[i] = Mix(kHeadLast, head_.hash[i]);
      }
    }
  }

  uint64_t Own(uint32_t i) const {
    return trie_.symbol(i) | (trie_.ends_key(i) ? 0x100u : 0u);
  }
  uint64_t SubtreeHash(uint32_t i) const {
    return Mix(Own(i), trie_.has_children(i) ? list_hash_[i + 1] : kNoChildren);
  }
  uint64_t ListHash(uint32_t i) const {
    return Mix(SubtreeHash(i),
               trie_.is_last(i) ? kListEnd : list_hash_[i + trie_.size(i)]);
  }

  uint32_t Position() const { return static_cast<uint32_t>(out_.nodes.size()); }

  void EmitPlain(uint32_t node) {
    LaidNode laid;
    laid.a = node;
    out_.nodes.push_back(laid);
  }

  void EmitReference(uint32_t target, uint32_t length) {
    LaidNode laid;
    laid.a = target;
    laid.b = length;
    laid.reference = true;
    out_.nodes.push_back(laid);
  }

  // Whether the sibling-list rests starting at key-trie nodes s and x are
  // equal: the same nodes with the same subtrees.
  bool SameRest(uint32_t s, uint32_t x) const {
    uint64_t length = 0;
    for (uint32_t y = x;; y += trie_.size(y)) {
      length += trie_.size(y);
      if (trie_.is_last(y)) break;
    }
    if (s + length > trie_.node_count()) return false;
    for (uint32_t k = 0; k < length; ++k) {
      uint32_t p = s + k, q = x + k;
      if (trie_.symbol(p) != trie_.symbol(q) ||
          trie_.ends_key(p) != trie_.ends_key(q) ||
          trie_.is_last(p) != trie_.is_last(q) || trie_.size(p) != trie_.size(q)) {
        return false;
      }
    }
    return true;
  }

  // Whether the chains of `length` nodes from s and from x are equal.
  bool SameChain(uint32_t s, uint32_t x, uint32_t length) const {
    for (uint32_t k = 0; k < length; ++k) {
      uint32_t p = s + k, q = x + k;
      if (trie_.symbol(p) != trie_.symbol(q) ||
          trie_.ends_key(p) != trie_.ends_key(q) || !trie_.has_children(p) ||
          !trie_.has_children(q)) {
        return false;
      }
      if (k + 1 < length && (!trie_.has_one_child(p) || !trie_.has_one_child(q))) {
        return false;
      }
    }
    return true;
  }

  // Whether the head run of `length` nodes from x matches the nodes from s:
  // along the path of last children, the nodes and all earlier children's
  // subtrees are equal, down to the run's last node.
  bool SameHead(uint32_t s, uint32_t x, uint32_t length) const {
    const uint32_t end = x + length - 1;  // the run's last node
    for (;;) {
      if (trie_.symbol(s) != trie_.symbol(x) ||
          trie_.ends_key(s) != trie_.ends_key(x) || !trie_.has_children(s) ||
          !trie_.has_children(x)) {
        return false;
      }
      if (x == end) return true;
      uint32_t last = last_in_list_[x + 1];
      uint32_t offset = last - x;
      if (s + offset >= trie_.node_count() || last > end) return false;
      for (uint32_t k = 1; k < offset; ++k) {
        uint32_t p = s + k, q = x + k;
        if (trie_.symbol(p) != trie_.symbol(q) ||
            trie_.ends_key(p) != trie_.ends_key(q) ||
            trie_.is_last(p) != trie_.is_last(q) || trie_.size(p) != trie_.size(q)) {
          return false;
        }
      }
      if (!trie_.is_last(s + offset)) return false;
      s += offset;
      x = last;
    }
  }

  // Whether the `length` positions from `position` hold the plain nodes x,
  // x + 1, ... (a run stored without references).
  bool StoredPlain(uint32_t position, uint32_t x, uint32_t length) const {
    if (position + length > Position()) return false;
    for (uint32_t k = 0; k < length; ++k) {
      const LaidNode& laid = out_.nodes[position + k];
      if (laid.reference || laid.a != x + k) return false;
    }
    return true;
  }

  // Length of the run of `form` that may stand for x, or 0.
  uint32_t Candidate(const RunForm& form, uint32_t x) const {
    if (!options_.share_chains || x == 0 || !trie_.is_last(x) ||
        !trie_.has_children(x)) {
      return 0;
    }
    uint32_t length = form.length[x];
    return length >= options_.min_shared_nodes ? length : 0;
  }

  // Writes a reference for x when a run of `form` equal to x's was stored.
  bool TryReference(const RunForm& form, uint32_t x, bool head) {
    uint32_t length = Candidate(form, x);
    uint32_t stored;
    if (length == 0 || !form.stored.Find(form.hash[x], &stored)) return false;
    uint32_t s = out_.nodes[stored].a;
    if (head ? !SameHead(s, x, length) : !SameChain(s, x, length)) return false;
    EmitReference(stored, length);
    ++out_.chain_references;
    // The children of the run's last node follow the reference.
    EmitList(x + length);
    return true;
  }

  void EmitNode(uint32_t x) {
    if (options_.share_chains) {
      bool head_first = Candidate(head_, x) > Candidate(chain_, x);
      if (TryReference(head_first ? head_ : chain_, x, head_first) ||
          TryReference(head_first ? chain_ : head_, x, !head_first)) {
        return;
      }
    }
    uint32_t position = Position();
    EmitPlain(x);
    if (trie_.has_children(x)) EmitList(x + 1);
    for (RunForm* form : {&chain_, &head_}) {
      if (!options_.share_chains) break;
      uint32_t length = Candidate(*form, x);
      if (length != 0 && StoredPlain(position, x, length)) {
        form->stored.InsertIfAbsent(form->hash[x], position);
      }
    }
  }

  void EmitList(uint32_t first) {
    size_t frame = pending_.size();
    for (uint32_t x = first;;) {
      uint32_t position = Position();
      if (pending_.size() > frame) {
        uint32_t previous = pending_.back().position;
        out_.nodes[previous].b = position - previous;
      }
      if (options_.share_tails) {
        uint32_t index;
        if (tails_.Find(list_hash_[x], &index)) {
          const StoredTail& tail = tails_stored_[index];
          if (tail.size >= options_.min_shared_nodes && SameRest(tail.node, x)) {
            EmitReference(tail.position, 0);
            ++out_.tail_references;
            break;
          }
        }
      }
      pending_.push_back(StoredTail{x, position, 0});
      EmitNode(x);
      if (trie_.is_last(x)) break;
      x += trie_.size(x);
    }
    if (options_.share_tails) {
      uint32_t end = Position();
      for (size_t i = frame; i < pending_.size(); ++i) {
        StoredTail tail = pending_[i];
        tail.size = end - tail.position;
        if (tail.size < options_.min_shared_nodes) continue;
        if (tails_.InsertIfAbsent(list_hash_[tail.node],
                                  static_cast<uint32_t>(tails_stored_.size()))) {
          tails_stored_.push_back(tail);
        }
      }
    }
    pending_.resize(frame);
  }

  const KeyTrie& trie_;
  const LayoutOptions options_;
  TrieLayout out_;
  std::vector<uint64_t> list_hash_;
  std::vector<uint32_t> last_in_list_;  // last sibling from i on
  RunForm chain_;
  RunForm head_;
  std::vector<StoredTail> pending_;  // children of the lists being written
  std::vector<StoredTail> tails_stored_;
  HashIndex tails_;
};

}  // namespace

TrieLayout LayOutTrie(const KeyTrie& trie, const LayoutOptions& options) {
  Layouter layouter(trie, options);
  return layouter.Run();
}

}  // namespace lexon_tools
