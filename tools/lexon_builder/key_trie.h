// The trie of a sorted key set, in preorder, before it is laid out as an
// image: node i's first child is i + 1 (when it has children) and its next
// sibling i + size(i) (when it is not the last of its siblings).

#ifndef TOOLS_LEXON_BUILDER_KEY_TRIE_H_
#define TOOLS_LEXON_BUILDER_KEY_TRIE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace lexon_tools {

class KeyTrie {
 public:
  // Builds the trie of `keys`, each a string of symbols (one byte each).
  // REQUIRES: keys sorted ascending by unsigned bytes and distinct.
  // Node 0 is the root; it ends a key when the empty key is present.
  explicit KeyTrie(const std::vector<std::string>& keys);

  KeyTrie(const KeyTrie&) = delete;
  KeyTrie& operator=(const KeyTrie&) = delete;

  uint32_t node_count() const { return static_cast<uint32_t>(symbol_.size()); }
  uint8_t symbol(uint32_t i) const { return symbol_[i]; }
  bool ends_key(uint32_t i) const { return (flags_[i] & kEnd) != 0; }
  bool is_last(uint32_t i) const { return (flags_[i] & kLast) != 0; }
  bool has_children(uint32_t i) const { return size_[i] > 1; }
  // Nodes in the subtree of i, i included.
  uint32_t size(uint32_t i) const { return size_[i]; }
  // Keys in the subtree of i, its own included.
  uint32_t keys(uint32_t i) const { return keys_[i]; }
  bool has_one_child(uint32_t i) const {
    return has_children(i) && is_last(i + 1);
  }

 private:
  static constexpr uint8_t kEnd = 1;
  static constexpr uint8_t kLast = 2;

  uint32_t AddNode(uint8_t symbol);

  std::vector<uint8_t> symbol_;
  std::vector<uint8_t> flags_;
  std::vector<uint32_t> size_;
  std::vector<uint32_t> keys_;
};

}  // namespace lexon_tools

#endif  // TOOLS_LEXON_BUILDER_KEY_TRIE_H_
