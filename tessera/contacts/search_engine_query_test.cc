// Ranking queries over the bigram index and handing out their hits.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tessera/contacts/search_engine.h"

namespace tessera {
namespace {

struct Hit {
  int32_t id;
  int type;
  int score;
  friend bool operator==(const Hit&, const Hit&) = default;
};

std::vector<Hit> Fetch(SearchEngine& engine, int n, int expected) {
  std::vector<SearchResult*> out;
  EXPECT_EQ(engine.fetchResult(&out, n), expected);
  std::vector<Hit> hits;
  for (SearchResult* r : out) {
    hits.push_back({r->id, r->combinationType, r->score});
    delete r;
  }
  return hits;
}

TEST(BigramQuery, WorkedScores) {
  struct Case {
    const char16_t* document;
    uint32_t length;  // its indexed length
    const char16_t* query;
    int score;
  } cases[] = {
      {u"ab", 2, u"ab", 9999},  // just below 10 in double precision
      {u"abc", 3, u"ab", 6666},
      {u"xab", 3, u"ab", 769},
      {u"abcdefghij", 10, u"a", 1000},
      {u"abcdefghijk", 11, u"a", 634},  // w jumps from 2.0 to 3.15
      {u"ab", 1, u"ab", 909},           // h 2 cut to the length 1 (else 20000)
      {u"aa", 2, u"aaaa", 909},         // a repeated query token counts per list
      {u"abc", 3, u"abc", 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UTF8_STRING(c.document) + " / " + UTF8_STRING(c.query));
    SearchEngine engine(0);
    ASSERT_EQ(engine.insertSpellCheckIndex(c.document, 5, c.length), 1);
    std::vector<SearchResultItem> items;
    ASSERT_EQ(engine.querySpellCheckIndex(c.query, &items, 10, 0.0), 1);
    EXPECT_EQ(items[0].recordIndex, 5u);
    EXPECT_EQ(items[0].score, c.score);
  }
}

TEST(BigramQuery, MinimumScoreAndNineQueryTokens) {
  SearchEngine engine(0);
  // Length 399 sharing "$a" with a one-unit query: 32.
  ASSERT_TRUE(engine.addDocument(1, 0, u"a" + UString(398, u'b'), 399));
  EXPECT_EQ(engine.queryIndex(u"a", 50, 50), 0);
  EXPECT_EQ(SearchEngine::lastQueryBigramCount(), 1);
  EXPECT_EQ(engine.queryIndex(u"a", 50, 30), 1);
  EXPECT_EQ(Fetch(engine, 50, 1), (std::vector<Hit>{{1, 0, 32}}));

  // Length 100 sharing one token of nine: 61. The query has eleven units;
  // only its first nine tokens count.
  SearchEngine other(0);
  ASSERT_TRUE(other.addDocument(2, 3, u"a" + UString(99, u'z'), 100));
  EXPECT_EQ(other.queryIndex(u"abcdefghijk", 50, 50), 1);
  EXPECT_EQ(SearchEngine::lastQueryBigramCount(), 9);
  EXPECT_EQ(Fetch(other, 50, 1), (std::vector<Hit>{{2, 3, 61}}));
  // A document holding only the tenth token ("jk") is not met.
  ASSERT_TRUE(other.addDocument(3, 0, u"jk", 2));
  EXPECT_EQ(other.queryIndex(u"abcdefghijk", 50, 0), 1);
  EXPECT_EQ(Fetch(other, 50, 1), (std::vector<Hit>{{2, 3, 61}}));
}

TEST(BigramQuery, NothingToRank) {
  SearchEngine engine(0);
  ASSERT_TRUE(engine.addDocument(1, 0, u"abc", 3));
  struct Case {
    const char16_t* query;
    int bufferSize;
    int tokens;
  } cases[] = {
      {u"", 50, 0}, {u"   ", 50, 0}, {u"zz", 50, 2}, {u"abc", 0, 3}, {u"abc", -4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UTF8_STRING(c.query));
    EXPECT_EQ(engine.queryIndex(c.query, c.bufferSize, 50), 0);
    EXPECT_EQ(SearchEngine::lastQueryBigramCount(), c.tokens);
    EXPECT_EQ(Fetch(engine, 50, 0), std::vector<Hit>{});
  }
  EXPECT_EQ(engine.querySpellCheckIndex(u"abc", nullptr, 10, 0.0), 0);
}

TEST(BigramQuery, RankingIsBestFirstAndCutAtTheBufferSize) {
  SearchEngine engine(0);
  ASSERT_TRUE(engine.addDocument(1, 0, u"abc" + UString(17, u'x'), 20));  // 1333
  ASSERT_TRUE(engine.addDocument(2, 0, u"ab", 2));                        // 1666
  ASSERT_TRUE(engine.addDocument(3, 0, u"abcde", 5));                     // 6000
  ASSERT_TRUE(engine.addDocument(4, 0, u"abc", 3));                       // 10000
  std::vector<SearchResultItem> items;
  ASSERT_EQ(engine.querySpellCheckIndex(u"abc", &items, 10, 0.0), 4);
  std::vector<int> order;
  for (const SearchResultItem& item : items) order.push_back(item.score);
  EXPECT_EQ(order, (std::vector<int>{10000, 6000, 1666, 1333}));
  EXPECT_EQ(items[0].recordIndex, 3u);
  ASSERT_EQ(engine.querySpellCheckIndex(u"abc", &items, 2, 0.0), 2);
  EXPECT_EQ(items[1].score, 6000);
  // The threshold keeps the best of those that reach it.
  ASSERT_EQ(engine.querySpellCheckIndex(u"abc", &items, 10, 1.5), 3);
}

// The ranking is best score first, equal scores in insertion order, and cut
// at the capacity; with few distinct scores (the usual case) and with many.
TEST(BigramQuery, RankingOrderWithFewOrManyDistinctScores) {
  for (int distinctLengths : {5, 300}) {
    SCOPED_TRACE(distinctLengths);
    SearchEngine engine(0);
    // Every document holds both tokens of "ab"; the score falls as the
    // length grows, so the order is by length, then by record.
    std::vector<std::pair<uint32_t, uint32_t>> expected;  // (length, record)
    for (uint32_t i = 0; i < 300; ++i) {
      const uint32_t length = 2 + (i * 7) % distinctLengths;
      ASSERT_TRUE(engine.addDocument(static_cast<int32_t>(i), 0, u"abc", length));
      expected.emplace_back(length, i);
    }
    std::sort(expected.begin(), expected.end());
    for (int capacity : {100, 300}) {
      std::vector<SearchResultItem> items;
      ASSERT_EQ(engine.querySpellCheckIndex(u"ab", &items, capacity, 0.0), capacity);
      for (int i = 0; i < capacity; ++i) {
        ASSERT_EQ(items[i].recordIndex, expected[i].second) << i;
      }
    }
  }
}

TEST(BigramQuery, BatchesSkipDocumentsShorterThanTheQuery) {
  SearchEngine engine(0);
  ASSERT_TRUE(engine.addDocument(1, 0, u"abc" + UString(17, u'x'), 20));  // 1333
  ASSERT_TRUE(engine.addDocument(2, 2, u"ab", 2));                        // 1666, too short
  ASSERT_TRUE(engine.addDocument(3, 1, u"abcde", 5));                     // 6000
  ASSERT_TRUE(engine.addDocument(4, 0, u"abc", 3));                       // 10000
  ASSERT_EQ(engine.queryIndex(u"abc", 50, 50), 1);
  EXPECT_EQ(engine.rankedResults().size(), 4u);
  EXPECT_EQ(Fetch(engine, 2, 2), (std::vector<Hit>{{4, 0, 10000}, {3, 1, 6000}}));
  EXPECT_EQ(engine.resultCursor(), 2u);
  // "ab" is examined and passed over; the cursor moves past it.
  EXPECT_EQ(Fetch(engine, 2, 1), (std::vector<Hit>{{1, 0, 1333}}));
  EXPECT_EQ(engine.resultCursor(), 4u);
  EXPECT_EQ(Fetch(engine, 2, 0), std::vector<Hit>{});
  // A new query starts from the first hit again.
  ASSERT_EQ(engine.queryIndex(u"abc", 50, 50), 1);
  EXPECT_EQ(Fetch(engine, 1, 1), (std::vector<Hit>{{4, 0, 10000}}));
}

TEST(BigramQuery, SuccessiveBatchesNeverRepeat) {
  SearchEngine engine(0);
  for (int i = 0; i < 120; ++i) {
    const UString text = {u'a', u'b', static_cast<char16_t>(u'a' + i / 26),
                          static_cast<char16_t>(u'a' + i % 26)};
    ASSERT_TRUE(engine.addDocument(i + 1, 0, text, 4));  // each 5000 for "ab"
  }
  ASSERT_EQ(engine.queryIndex(u"ab", 500, 50), 1);
  std::vector<int32_t> ids;
  for (int expected : {50, 50, 20, 0}) {
    for (const Hit& hit : Fetch(engine, 50, expected)) ids.push_back(hit.id);
  }
  ASSERT_EQ(ids.size(), 120u);
  for (int i = 0; i < 120; ++i) EXPECT_EQ(ids[i], i + 1);  // equal scores: insertion order
}

TEST(BigramQuery, KeypadDigitsFindContacts) {
  SearchEngine engine(0);
  ASSERT_TRUE(engine.insertIndex_New(ContactIndexRecord(1, u"张三", 0, 0, true, true), 0));
  ASSERT_TRUE(engine.insertIndex_New(ContactIndexRecord(2, u"Li Wei", 0, 0, true, true), 0));
  ASSERT_EQ(engine.queryIndex(u"94264", 50, 50), 1);  // zhang
  const std::vector<Hit> hits = Fetch(engine, 50, 1);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].id, 1);
  EXPECT_EQ(hits[0].type, kFullKeypad);
  ASSERT_EQ(engine.queryIndex(u"lw", 50, 50), 1);  // initials of Li Wei
  EXPECT_EQ(Fetch(engine, 50, 2)[0], (Hit{2, kInitialLetters, 9999}));
}

TEST(BigramJoin, MergesListsCountingHits) {
  SearchEngine engine(0);
  const PostingList a = {1, 3, 5}, b = {2, 3, 6}, c = {3, 5}, empty;
  std::vector<DocScoreMember> members = {{9, 9, 9.0}};
  const PostingList* lists[] = {&a, &b, &c, &empty};
  ASSERT_EQ(engine.joinPostingList(&members, lists), 5);
  std::vector<std::pair<uint32_t, uint32_t>> got;
  for (const DocScoreMember& m : members) got.emplace_back(m.doc, m.hits);
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{
                     {1, 1}, {2, 1}, {3, 3}, {5, 2}, {6, 1}}));

  const PostingList* none[] = {&empty, &empty};
  EXPECT_EQ(engine.joinPostingList(&members, none), 0);
  EXPECT_TRUE(members.empty());
  EXPECT_EQ(engine.joinPostingList(&members, {}), 0);
  const PostingList* eleven[11];
  for (auto& list : eleven) list = &a;
  EXPECT_EQ(engine.joinPostingList(&members, eleven), 0);
  const PostingList* same[2] = {&a, &a};  // a list given twice counts twice
  ASSERT_EQ(engine.joinPostingList(&members, same), 3);
  EXPECT_EQ(members[0].hits, 2u);
}

TEST(BigramJoin, UpToTenLongListsMatchACount) {
  SearchEngine engine(0);  // one engine: each merge starts clean
  std::mt19937 rng(3);
  for (int k = 1; k <= 10; ++k) {
    SCOPED_TRACE(k);
    std::vector<PostingList> lists(k);
    std::map<uint32_t, uint32_t> expected;
    for (PostingList& list : lists) {
      for (uint32_t doc = 1; doc < InvertIndex::kMaxDocNumber; ++doc) {
        if (rng() % 16 == 0) {
          list.push_back(static_cast<uint16_t>(doc));
          ++expected[doc];
        }
      }
    }
    // The last doc number can be listed.
    lists[0].push_back(InvertIndex::kMaxDocNumber);
    ++expected[InvertIndex::kMaxDocNumber];
    std::vector<const PostingList*> pointers;
    for (const PostingList& list : lists) pointers.push_back(&list);
    std::vector<DocScoreMember> members;
    ASSERT_EQ(engine.joinPostingList(&members, pointers),
              static_cast<int>(expected.size()));
    auto it = expected.begin();
    for (const DocScoreMember& m : members) {
      ASSERT_EQ(m.doc, it->first);
      ASSERT_EQ(m.hits, it->second);
      ++it;
    }
  }
}

TEST(BigramJoin, CompareOrdersByScoreHighestFirst) {
  const DocScoreMember low{1, 1, 0.5}, high{2, 1, 2.0}, same{3, 4, 0.5};
  EXPECT_EQ(SearchEngine::compare(high, low), -1);
  EXPECT_EQ(SearchEngine::compare(low, high), 1);
  EXPECT_EQ(SearchEngine::compare(low, same), 0);
  std::vector<DocScoreMember> members = {low, high, same};
  SearchEngine::resultRank(members);
  EXPECT_EQ(members[0].doc, 2u);
}

}  // namespace
}  // namespace tessera
