// SearchEngine: ranking a query and handing out its hits.

#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include "tessera/contacts/search_engine.h"

namespace tessera {
namespace {

// Similarity of a document of indexed length `length` met in `hits` of the
// query's q lists; computed in this order so that the worked scores come out
// to the unit.
double similarity(uint32_t hits, uint32_t length, int q) {
  const double h = std::min(hits, length);
  const double l = length;
  const double w = length <= 10 ? 0.2 * l : 0.15 * (l - 10) + 3.0;
  return 2.0 * h / ((w + 2.0 * q) - 2.0 * h);
}

// Best first; equal scores by doc number, so a ranking can be repeated.
bool rankedBefore(const DocScoreMember& a, const DocScoreMember& b) {
  const int order = SearchEngine::compare(a, b);
  return order < 0 || (order == 0 && a.doc < b.doc);
}

}  // namespace

int SearchEngine::compare(const DocScoreMember& a, const DocScoreMember& b) {
  if (a.score > b.score) return -1;
  if (a.score < b.score) return 1;
  return 0;
}

void SearchEngine::resultRank(std::span<DocScoreMember> members) {
  std::sort(members.begin(), members.end(), rankedBefore);
}

int SearchEngine::joinPostingList(std::vector<DocScoreMember>* members,
                                  std::span<const PostingList* const> lists) {
  members->clear();
  const size_t k = lists.size();
  if (k == 0 || k > kMaxJoinLists) return 0;
  constexpr size_t kMaxLeaves = 16;  // the power of two above kMaxJoinLists
  static_assert(kMaxLeaves >= kMaxJoinLists);
  size_t leaves = 1;
  while (leaves < k) leaves <<= 1;

  // A winner tree over the lists' heads: node n holds the leaf with the
  // smaller head of its two children; node 1 the smallest of all. An
  // exhausted (or absent) list shows kEndOfList, which no doc number is.
  std::array<uint16_t, kMaxLeaves> head;
  std::array<size_t, kMaxLeaves> next{};
  std::array<uint8_t, 2 * kMaxLeaves> tree;
  for (size_t i = 0; i < leaves; ++i) {
    const bool live = i < k && !lists[i]->empty();
    head[i] = live ? (*lists[i])[0] : InvertIndex::kEndOfList;
    next[i] = 1;
    tree[leaves + i] = static_cast<uint8_t>(i);
  }
  auto winner = [&](size_t node) {
    const uint8_t a = tree[2 * node];
    const uint8_t b = tree[2 * node + 1];
    return head[a] <= head[b] ? a : b;
  };
  for (size_t node = leaves - 1; node >= 1; --node) tree[node] = winner(node);

  for (;;) {
    const uint8_t leaf = tree[1];
    const uint16_t doc = head[leaf];
    if (doc == InvertIndex::kEndOfList) break;
    if (!members->empty() && members->back().doc == doc) {
      ++members->back().hits;
    } else {
      members->push_back(DocScoreMember{doc, 1, 0.0});
    }
    const PostingList& list = *lists[leaf];
    head[leaf] = next[leaf] < list.size() ? list[next[leaf]++] : InvertIndex::kEndOfList;
    for (size_t node = (leaves + leaf) / 2; node >= 1; node /= 2) tree[node] = winner(node);
  }
  return static_cast<int>(members->size());
}

int SearchEngine::querySpellCheckIndex(std::u16string_view query,
                                       std::vector<SearchResultItem>* items, int capacity,
                                       double threshold) {
  if (items == nullptr) return 0;
  items->clear();

  InvertIndex::Guard guard;
  const InvertIndex* index = initialised ? guard.get() : nullptr;
  std::array<const PostingList*, kMaxQueryTokens> lists;
  size_t listCount = 0;
  const int q = static_cast<int>(forEachBigram(
      query, false, std::min<size_t>(kQueryTokenCapacity / kUnitsPerToken, kMaxQueryTokens),
      [&](Bigram token) {
        // A token repeated in the query brings its list twice.
        const PostingList* list =
            index != nullptr ? index->findPostingList(alphabet, token) : nullptr;
        if (list != nullptr) lists[listCount++] = list;
        return true;
      }));
  InvertIndex::setLastQueryBigramCount(q);
  if (listCount == 0 || capacity <= 0) return 0;

  joinPostingList(&members, std::span(lists.data(), listCount));
  // Score this engine's documents and keep those that reach the threshold;
  // the best `capacity` of them are the ranking.
  size_t kept = 0;
  for (const DocScoreMember& member : members) {
    const DocRecord& doc = index->document(member.doc);
    if (doc.owner != owner) continue;
    const double score = similarity(member.hits, doc.length, q);
    if (score >= threshold) members[kept++] = DocScoreMember{member.doc, member.hits, score};
  }
  const size_t count = std::min(kept, static_cast<size_t>(capacity));
  std::partial_sort(members.begin(), members.begin() + count, members.begin() + kept,
                    rankedBefore);
  items->reserve(count);
  for (size_t i = 0; i < count; ++i) {
    items->push_back(SearchResultItem{index->document(members[i].doc).recordIndex,
                                      static_cast<int>(members[i].score * 1000.0)});
  }
  return static_cast<int>(count);
}

int SearchEngine::queryIndex(const UString& query, int bufferSize, int minScore) {
  cursor = 0;
  queryLength = query.size();
  try {
    querySpellCheckIndex(query, &results, bufferSize, static_cast<double>(minScore) / 1000.0);
  } catch (const std::bad_alloc&) {
    results.clear();
  }
  return results.empty() ? 0 : 1;
}

int SearchEngine::fetchResult(std::vector<SearchResult*>* out, int n) {
  int taken = 0;
  while (taken < n && cursor < results.size()) {
    const SearchResultItem& item = results[cursor++];
    if (item.recordIndex >= records.size() || lengths[item.recordIndex] < queryLength) continue;
    const EngineRecord& record = records[item.recordIndex];
    auto hit = std::make_unique<SearchResult>(record.contactId, record.combinationType, item.score);
    out->push_back(hit.get());
    hit.release();
    ++taken;
  }
  return taken;
}

}  // namespace tessera
