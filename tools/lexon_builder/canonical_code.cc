#include "lexon_builder/canonical_code.h"

#include <algorithm>
#include <utility>

namespace lexon_tools {
namespace {

// Huffman code lengths for the weights, in their order. Two-queue method:
// leaves sorted by weight, inner nodes made in ascending weight order.
std::vector<uint32_t> HuffmanLengths(const std::vector<uint64_t>& weights) {
  const size_t n = weights.size();
  std::vector<uint32_t> lengths(n, 1);
  if (n == 1) return lengths;
  std::vector<size_t> leaves(n);
  for (size_t i = 0; i < n; ++i) leaves[i] = i;
  std::stable_sort(leaves.begin(), leaves.end(),
                   [&](size_t a, size_t b) { return weights[a] < weights[b]; });
  // Nodes 0..n-1 are the leaves, n.. the inner nodes in order of making.
  std::vector<uint64_t> inner_weight;
  inner_weight.reserve(n - 1);
  std::vector<size_t> parent(2 * n - 1, 0);
  size_t next_leaf = 0, next_inner = 0;
  auto take = [&]() {
    bool leaf = next_leaf < n &&
                (next_inner >= inner_weight.size() ||
                 weights[leaves[next_leaf]] <= inner_weight[next_inner]);
    if (leaf) {
      size_t node = leaves[next_leaf++];
      return std::make_pair(node, weights[node]);
    }
    size_t node = n + next_inner;
    return std::make_pair(node, inner_weight[next_inner++]);
  };
  for (size_t made = 0; made + 1 < n; ++made) {
    auto [a, wa] = take();
    auto [b, wb] = take();
    parent[a] = parent[b] = n + made;
    inner_weight.push_back(wa + wb);
  }
  // The root is the last inner node; every node's parent is made after it,
  // so depths fill from the root down.
  std::vector<uint32_t> depth(2 * n - 1, 0);
  for (size_t i = 2 * n - 2; i-- > 0;) depth[i] = depth[parent[i]] + 1;
  for (size_t i = 0; i < n; ++i) lengths[i] = depth[i];
  return lengths;
}

}  // namespace

std::pair<uint32_t, uint32_t> CanonicalCode::CodeOf(uint32_t symbol) const {
  size_t i = std::lower_bound(by_symbol.begin(), by_symbol.end(), symbol) -
             by_symbol.begin();
  return {codes[i], lengths[i]};
}

CanonicalCode BuildCanonicalCode(
    const std::vector<std::pair<uint32_t, uint64_t>>& counts,
    uint32_t max_allowed_length) {
  std::vector<uint32_t> symbols;
  std::vector<uint64_t> weights;
  for (const auto& [symbol, count] : counts) {
    symbols.push_back(symbol);
    weights.push_back(count);
  }
  std::vector<uint32_t> lengths = HuffmanLengths(weights);
  // Too long: flatten the weights until the code fits.
  while (*std::max_element(lengths.begin(), lengths.end()) > max_allowed_length) {
    for (uint64_t& w : weights) w = (w + 1) / 2;
    lengths = HuffmanLengths(weights);
  }

  CanonicalCode code;
  std::vector<size_t> order(symbols.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return lengths[a] != lengths[b] ? lengths[a] < lengths[b]
                                    : symbols[a] < symbols[b];
  });
  code.min_length = lengths[order.front()];
  code.max_length = lengths[order.back()];
  std::vector<uint32_t> per_length(code.max_length + 1, 0);
  for (uint32_t len : lengths) ++per_length[len];

  code.limit.assign(code.max_length + 1, 0);
  code.index.assign(code.max_length + 1, 0);
  int64_t first = 0;
  int64_t before = 0;  // symbols of shorter codes
  for (uint32_t len = code.min_length; len <= code.max_length; ++len) {
    if (len > code.min_length) first = (code.limit[len - 1] + 1) * 2;
    code.limit[len] = first + per_length[len] - 1;
    code.index[len] = before + per_length[len] - 1;
    before += per_length[len];
  }

  std::vector<int64_t> next_code(code.max_length + 1, 0);
  for (uint32_t len = code.min_length; len <= code.max_length; ++len) {
    next_code[len] = code.limit[len] - per_length[len] + 1;
  }
  code.by_symbol = symbols;
  code.codes.assign(symbols.size(), 0);
  code.lengths = lengths;
  code.symbols.reserve(symbols.size());
  for (size_t i : order) {
    code.symbols.push_back(symbols[i]);
    code.codes[i] = static_cast<uint32_t>(next_code[lengths[i]]++);
  }
  return code;
}

}  // namespace lexon_tools
