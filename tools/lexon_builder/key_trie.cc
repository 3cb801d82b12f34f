#include "lexon_builder/key_trie.h"

#include <algorithm>

namespace lexon_tools {

uint32_t KeyTrie::AddNode(uint8_t symbol) {
  symbol_.push_back(symbol);
  flags_.push_back(kLast);
  size_.push_back(1);
  keys_.push_back(0);
  return static_cast<uint32_t>(symbol_.size() - 1);
}

KeyTrie::KeyTrie(const std::vector<std::string>& keys) {
  size_t total = 1;
  for (const std::string& k : keys) total += k.size();
  // The trie has at most one node per symbol; reserve a fair share of that.
  size_t guess = std::min<size_t>(total, 1 + total / 2);
  symbol_.reserve(guess);
  flags_.reserve(guess);
  size_.reserve(guess);
  keys_.reserve(guess);

  // path[d] is the open node at depth d; closing a node fixes its size and
  // hands its key count to its parent.
  std::vector<uint32_t> path;
  path.push_back(AddNode(0));
  auto close_top = [&]() {
    uint32_t node = path.back();
    path.pop_back();
    size_[node] = node_count() - node;
    keys_[path.back()] += keys_[node];
  };

  const std::string* prev = nullptr;
  for (const std::string& key : keys) {
    size_t common = 0;
    if (prev != nullptr) {
      size_t limit = std::min(prev->size(), key.size());
      while (common < limit && (*prev)[common] == key[common]) ++common;
    }
    uint32_t previous_sibling = 0;
    bool has_previous_sibling = false;
    while (path.size() > common + 1) {
      if (path.size() == common + 2) {
        previous_sibling = path.back();
        has_previous_sibling = true;
      }
      close_top();
    }
    for (size_t d = common; d < key.size(); ++d) {
      uint32_t node = AddNode(static_cast<uint8_t>(key[d]));
      if (d == common && has_previous_sibling) {
        flags_[previous_sibling] &= static_cast<uint8_t>(~kLast);
      }
      path.push_back(node);
    }
    uint32_t last = path.back();
    flags_[last] |= kEnd;
    keys_[last] += 1;
    prev = &key;
  }
  while (path.size() > 1) close_top();
  size_[0] = node_count();
}

}  // namespace lexon_tools
