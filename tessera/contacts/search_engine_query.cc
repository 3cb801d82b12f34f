// SearchEngine: ranking a query and handing out its hits.

#include <algorithm>
#include <array>
#include <bit>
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
// SearchEngine::compare's order, as a function object the sorts inline.
struct RankedBefore {
  bool operator()(const DocScoreMember& a, const DocScoreMember& b) const {
    return a.score > b.score || (a.score == b.score && a.doc < b.doc);
  }
};

// Writes the best `count` of members (ascending by doc) to *ranked in
// RankedBefore order, by a counting sort over their distinct scores: a
// score depends on a document's hit count and length only, so a query's
// members share a few dozen values. false (nothing written) when they hold
// more than kMaxDistinct; the caller then sorts.
bool rankByBuckets(std::span<const DocScoreMember> members, size_t count,
                   std::vector<DocScoreMember>* ranked) {
  constexpr size_t kSlots = 256;
  constexpr size_t kMaxDistinct = kSlots / 2;
  std::array<uint64_t, kSlots> scoreBits;
  std::array<uint32_t, kSlots> counts{};
  auto slotOf = [&](uint64_t bits) {
    size_t slot = static_cast<size_t>((bits * 0x9E3779B97F4A7C15u) >> 56);
    while (counts[slot] != 0 && scoreBits[slot] != bits) slot = (slot + 1) % kSlots;
    return slot;
  };
  size_t distinct = 0;
  for (const DocScoreMember& m : members) {
    const uint64_t bits = std::bit_cast<uint64_t>(m.score);
    const size_t slot = slotOf(bits);
    if (counts[slot]++ == 0) {
      if (++distinct > kMaxDistinct) return false;
      scoreBits[slot] = bits;
    }
  }
  // Each score's first place in the ranking, best score first.
  std::array<std::pair<double, size_t>, kMaxDistinct> order;
  size_t n = 0;
  for (size_t slot = 0; slot < kSlots; ++slot) {
    if (counts[slot] != 0) order[n++] = {std::bit_cast<double>(scoreBits[slot]), slot};
  }
  std::sort(order.begin(), order.begin() + n,
            [](const auto& a, const auto& b) { return a.first > b.first; });
  std::array<uint32_t, kSlots> next;
  uint32_t place = 0;
  for (size_t i = 0; i < n; ++i) {
    next[order[i].second] = place;
    place += counts[order[i].second];
  }
  // Members arrive by ascending doc, so equal scores keep doc order.
  ranked->resize(count);
  for (const DocScoreMember& m : members) {
    const uint32_t at = next[slotOf(std::bit_cast<uint64_t>(m.score))]++;
    if (at < count) (*ranked)[at] = m;
  }
  return true;
}

}  // namespace

int SearchEngine::compare(const DocScoreMember& a, const DocScoreMember& b) {
  if (a.score > b.score) return -1;
  if (a.score < b.score) return 1;
  return 0;
}

void SearchEngine::resultRank(std::span<DocScoreMember> members) {
  std::sort(members.begin(), members.end(), RankedBefore());
}

int SearchEngine::joinPostingList(std::vector<DocScoreMember>* members,
                                  std::span<const PostingList* const> lists) {
  members->clear();
  if (lists.empty() || lists.size() > kMaxJoinLists) return 0;
  // Every posting is counted once in its doc's slot and the doc marked in a
  // bitmap; the bitmap then gives the docs in ascending order, and its walk
  // clears both for the next merge. Linear in the postings, whatever the
  // number of lists. The slots grow to the highest doc met so far (each
  // list ends with its highest), so a small index keeps a small scratch.
  size_t slots = 0;
  for (const PostingList* list : lists) {
    if (!list->empty()) slots = std::max<size_t>(slots, size_t{list->back()} + 1);
  }
  const size_t words = (slots + 63) / 64;
  if (joinMarks.size() < words) {
    joinCounts.resize(words * 64, 0);
    joinMarks.resize(words, 0);
  }
  for (const PostingList* list : lists) {
    for (const uint16_t doc : *list) {
      if (joinCounts[doc]++ == 0) joinMarks[doc >> 6] |= uint64_t{1} << (doc & 63);
    }
  }
  for (size_t word = 0; word < words; ++word) {
    for (uint64_t bits = joinMarks[word]; bits != 0; bits &= bits - 1) {
      const uint32_t doc = static_cast<uint32_t>(word * 64 + std::countr_zero(bits));
      members->push_back(DocScoreMember{doc, joinCounts[doc], 0.0});
      joinCounts[doc] = 0;
    }
    joinMarks[word] = 0;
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
  const DocScoreMember* best;
  if (rankByBuckets(std::span(members.data(), kept), count, &ranked)) {
    best = ranked.data();
  } else {
    if (count < kept) {
      std::nth_element(members.begin(), members.begin() + count, members.begin() + kept,
                       RankedBefore());
    }
    std::sort(members.begin(), members.begin() + count, RankedBefore());
    best = members.data();
  }
  items->reserve(count);
  for (size_t i = 0; i < count; ++i) {
    items->push_back(SearchResultItem{index->document(best[i].doc).recordIndex,
                                      static_cast<int>(best[i].score * 1000.0)});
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
