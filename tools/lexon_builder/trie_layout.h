// Lays a key trie out as the node sequence of an image: the trie in preorder,
// with repeated parts replaced by reference nodes.
//
// Two forms of reference are written:
// - run length 0 ("shared tail"): where the rest of a sibling list, from some
//   child on, equals the rest of a list stored earlier, one reference node
//   stands in its place and the list goes on at the stored copy;
// - run length n > 0: where the last child x of a node begins a preorder run
//   of n nodes equal to one stored earlier as plain nodes, one reference node
//   stands for the run and the children of the run's n-th node follow the
//   reference node. Two kinds of run are looked for: a chain (x and the nodes
//   below it that each have exactly one child, down to the first that has
//   several, or whose only child is a leaf) and a subtree head (x's subtree
//   down to the deepest node with children on its path of last children,
//   with every earlier child's subtree whole; at most 1024 nodes). The
//   longer of the two is tried first.
// Stored runs never hold reference nodes, so a walk never has more than one
// return point pending. References always point to earlier positions.

#ifndef TOOLS_LEXON_BUILDER_TRIE_LAYOUT_H_
#define TOOLS_LEXON_BUILDER_TRIE_LAYOUT_H_

#include <cstdint>
#include <vector>

#include "lexon_builder/key_trie.h"

namespace lexon_tools {

struct LaidNode {
  uint32_t a = 0;  // plain node: key-trie node; reference: target position
  uint32_t b = 0;  // plain node: jump to its next sibling (0: last sibling);
                   // reference: run length
  bool reference = false;
};

struct LayoutOptions {
  bool share_tails = false;
  bool share_chains = false;
  uint32_t min_shared_nodes = 2;
};

struct TrieLayout {
  std::vector<LaidNode> nodes;
  uint32_t tail_references = 0;   // run length 0
  uint32_t chain_references = 0;  // run length above 0
};

// REQUIRES: options.min_shared_nodes >= 1.
TrieLayout LayOutTrie(const KeyTrie& trie, const LayoutOptions& options);

}  // namespace lexon_tools

#endif  // TOOLS_LEXON_BUILDER_TRIE_LAYOUT_H_
