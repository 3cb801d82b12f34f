// Insertion into the bigram index and the life of the process-wide index.

#include "tessera/contacts/search_engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tessera {
namespace {

using Docs = std::vector<uint16_t>;
using Types = std::vector<int>;

// Combination types of the engine's records in storage order; tests compare whole lists, so both
// the set and the order of the reading variants count.
Types TypesOf(const SearchEngine& engine) {
  Types types;
  for (const EngineRecord& r : engine.engineRecords()) types.push_back(r.combinationType);
  return types;
}

// The ids of the hits of query, in rank order.
std::vector<int32_t> Hits(SearchEngine& engine, const UString& query, int minScore = 50) {
  std::vector<int32_t> ids;
  // At most 500 hits scoring at least minScore are queued. fetchResult then hands them out in
  // batches of 50, appending to out, until it returns zero or less.
  engine.queryIndex(query, 500, minScore);
  std::vector<SearchResult*> out;
  while (engine.fetchResult(&out, 50) > 0) {
  }
  for (SearchResult* hit : out) {
    ids.push_back(hit->id);
    // The caller owns each fetched SearchResult, so it is freed here once its id is copied.
    delete hit;
  }
  return ids;
}

size_t SortedTokens() {
  // The guard yields null when no engine is alive to hold the process-wide index, and the count
  // then reads 0.
  InvertIndex::Guard guard;
  return guard.get() == nullptr ? 0 : guard.get()->sortedTokenCount();
}

size_t DenseTokens() {
  InvertIndex::Guard guard;
  return guard.get() == nullptr ? 0 : guard.get()->denseTokenCount();
}

TEST(SearchEngine, DocumentsNumberFromOneAndKeepTheirRecord) {
  SearchEngine engine(0);
  ASSERT_TRUE(engine.isInitialised());
  EXPECT_EQ(engine.insertSpellCheckIndex(u"ab cd", 7, 5), 1);
  EXPECT_EQ(engine.insertSpellCheckIndex(u"", 8, 0), 2);  // no token, still a document
  EXPECT_EQ(engine.insertSpellCheckIndex(u"cd", 9, 2), 3);
  InvertIndex::Guard guard;
  const InvertIndex* index = guard.get();
  ASSERT_NE(index, nullptr);
  // Three insertions give a count of 4: numbering starts at 1, so slot 0 is counted though none of
  // these insertions returns it.
  EXPECT_EQ(index->documentCount(), 4u);
  // The second and third arguments are stored per document as its record index and length.
  EXPECT_EQ(index->document(1).recordIndex, 7u);
  EXPECT_EQ(index->document(1).length, 5u);
  EXPECT_EQ(index->document(3).recordIndex, 9u);
}

TEST(SearchEngine, PostingListsHoldEachDocumentOnceInOrder) {
  SearchEngine engine(0);
  ASSERT_EQ(engine.insertSpellCheckIndex(u"aaa", 0, 3), 1);
  ASSERT_EQ(engine.insertSpellCheckIndex(u"ab cd", 1, 5), 2);
  ASSERT_EQ(engine.insertSpellCheckIndex(u"cab", 2, 3), 3);
  EXPECT_EQ(engine.postingsOf({u'a', u'a'}), (Docs{1}));  // three times in "aaa", once listed
  // $ marks the start token: "aaa" and "ab cd" begin with a, while "cab" begins with c and is not
  // listed.
  EXPECT_EQ(engine.postingsOf({u'$', u'a'}), (Docs{1, 2}));
  EXPECT_EQ(engine.postingsOf({u'a', u'b'}), (Docs{2, 3}));
  EXPECT_EQ(engine.postingsOf({u'c', u'a'}), (Docs{2, 3}));  // the wrap of "ab cd"; "cab"
  EXPECT_EQ(engine.postingsOf({u'a', u'c'}), (Docs{2}));     // word initials
  EXPECT_EQ(engine.postingsOf({u'b', u'c'}), (Docs{2, 3}));  // across the space; wrap of "cab"
  EXPECT_EQ(engine.postingsOf({u'z', u'z'}), Docs{});
  EXPECT_EQ(engine.postingsOf({u' ', u'a'}), Docs{});        // no token holds a space
}

TEST(SearchEngine, TokensOutsideTheAlphabetGoToTheSortedTableAndAreFound) {
  struct Case {
    const char16_t* text;
    Bigram token;
  } cases[] = {
      {u"Ab", {u'A', u'b'}},                 // upper case
      {u"\u00E9a", {u'\u00E9', u'a'}},       // accented letter
      {u"x\u738B", {u'x', u'\u738B'}},       // ideograph
      {u"a,b", {u'a', u','}},                // punctuation of alphabet 1 only
      {u"q\xD83D\xDE00", {u'\xD83D', u'\xDE00'}},  // a surrogate pair stays two units
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UTF8_STRING(c.text));
    // Each case gets a fresh engine. The previous one was the only live engine, so destroying it
    // freed the index and the new document is again number 1.
    SearchEngine engine(0);
    ASSERT_EQ(engine.insertSpellCheckIndex(c.text, 0, 3), 1);
    EXPECT_GT(SortedTokens(), 0u);
    EXPECT_EQ(engine.postingsOf(c.token), (Docs{1}));
    // The query is exactly the token's two units; with a threshold of 0.0 the one document must
    // come back.
    const UString query{c.token.first, c.token.second};
    std::vector<SearchResultItem> items;
    EXPECT_EQ(engine.querySpellCheckIndex(query, &items, 10, 0.0), 1);
  }
}

TEST(SearchEngine, AlphabetOneMakesPunctuationPairsDense) {
  for (int selector : {0, 1}) {
    SCOPED_TRACE(selector);
    SearchEngine engine(selector);
    ASSERT_EQ(engine.insertSpellCheckIndex(u"a-", 0, 2), 1);  // $a a- -a
    EXPECT_EQ(engine.postingsOf({u'a', u'-'}), (Docs{1}));
    // The three tokens split by alphabet: alphabet 0 keeps only $a dense and sorts a- and -a,
    // while alphabet 1 holds all three dense.
    EXPECT_EQ(SortedTokens(), selector == 0 ? 2u : 0u);
    EXPECT_EQ(DenseTokens(), selector == 0 ? 1u : 3u);
  }
}

TEST(SearchEngine, ContactStringsKeepTheirTypesAndLengths) {
  SearchEngine engine(0);
  const ContactIndexRecord record(42, u"长乐 Bob1", 0, 0, true, true);
  ASSERT_TRUE(engine.insertIndex(record, 0));
  std::vector<IndexCombination> strings;
  // getIndexCombination lists the strings that mode 0 produces. insertIndex stores one records
  // entry per string, in that order, with the contact id, the string's type and its length.
  record.getIndexCombination(&strings, 0);
  ASSERT_EQ(engine.engineRecords().size(), strings.size());
  for (size_t i = 0; i < strings.size(); ++i) {
    EXPECT_EQ(engine.engineRecords()[i].contactId, 42);
    EXPECT_EQ(engine.engineRecords()[i].combinationType, strings[i].second);
    EXPECT_EQ(engine.recordLengths()[i], strings[i].first.size());
  }
  ASSERT_TRUE(engine.insertIndex(record, 2));
  // Mode 2 adds four more entries for this name, appended after the first batch rather than
  // replacing it.
  EXPECT_EQ(engine.engineRecords().size(), strings.size() + 4);
  EXPECT_TRUE(engine.insertIndex(record, 5));  // no string
}

TEST(SearchEngine, OwnStringsOfEveryReadingVariant) {
  struct Case {
    const char16_t* name;
    int mode;
    Types types;
  } cases[] = {
      {u"Bob Li", 0, {0, 2, 1, 3}},
      {u"长Bob", 0, {0, 2, 1, 3, 4, 6, 5, 7}},  // one polyphonic part
      {u"长乐", 0, {0, 2, 1, 3, 4, 6, 5, 7, 12, 14, 13, 15, 8, 10, 9, 11}},
      {u"长乐", 2, {0, 2, 4, 6, 12, 14, 8, 10}},
      {u"长乐", 1, {1, 3, 5, 7, 13, 15, 9, 11}},
      {u"长乐", 3, {}},
      {u"", 0, {0, 2, 1, 3}},  // no part: empty documents
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UTF8_STRING(c.name) + " mode " + std::to_string(c.mode));
    SearchEngine engine(0);
    // Types come in blocks of four per reading. Mode 0 gives the whole block, mode 2 its even
    // types, mode 1 its odd ones and mode 3 none. Each polyphonic part doubles the readings, so 长乐
    // yields 16.
    EXPECT_TRUE(engine.insertIndex_New(ContactIndexRecord(3, c.name, 0, 0, true, true), c.mode));
    EXPECT_EQ(TypesOf(engine), c.types);
  }
}

TEST(SearchEngine, ReadingVariantsIndexTheirOwnText) {
  // 长 chang/zhang, 乐 le/yue: letter and keypad forms of each reading.
  SearchEngine engine(0);
  ASSERT_TRUE(engine.insertIndex_New(ContactIndexRecord(3, u"长乐", 0, 0, true, true), 0));
  EXPECT_EQ(engine.recordLengths(),
            (std::vector<uint32_t>{8, 2, 8, 2,     // chang le, cl, 24264 53, 25
                                   9, 2, 9, 2,     // zhang yue, zy, 94264 983, 99
                                   8, 2, 8, 2,     // zhang le (first alone)
                                   9, 2, 9, 2}));  // chang yue (second alone)
  // Doc d holds records entry d - 1.
  auto docsOfTypes = [&](Types types) {
    Docs docs;
    // Entries are scanned by index, so doc numbers come out ascending like a posting list. For
    // example, types {4, 8} sit at entries 4 and 12, giving docs 5 and 13.
    for (size_t i = 0; i < engine.engineRecords().size(); ++i) {
      for (int t : types) {
        if (engine.engineRecords()[i].combinationType == t) docs.push_back(static_cast<uint16_t>(i + 1));
      }
    }
    return docs;
  };
  EXPECT_EQ(engine.postingsOf({u'y', u'u'}), docsOfTypes({4, 8}));
  // zh starts zhang, so it appears in the letter forms of zhang yue (type 4) and zhang le (type
  // 12); keypad forms hold digits only.
  EXPECT_EQ(engine.postingsOf({u'z', u'h'}), docsOfTypes({4, 12}));
  EXPECT_EQ(engine.postingsOf({u'c', u'y'}), docsOfTypes({8, 10}));  // initials pair
  // 98 comes from the keypad form of yue, in types 5 (94264 983) and 9 (24264 983).
  EXPECT_EQ(engine.postingsOf({u'9', u'8'}), docsOfTypes({5, 9}));
  // $c is the start token of the letter readings that begin with chang: the full text and initials
  // of chang le and of chang yue.
  EXPECT_EQ(engine.postingsOf({u'$', u'c'}), docsOfTypes({0, 2, 8, 10}));
}

TEST(SearchEngine, LongNamesAreIndexedByTheirFirst399Units) {
  // 80 words "abcd" fill units 0..398 and the space at 399; "wxyz" follows.
  UString name;
  for (int i = 0; i < 80; ++i) name += u"abcd ";
  for (int i = 0; i < 20; ++i) name += u"wxyz ";
  SearchEngine engine(0);
  ASSERT_TRUE(engine.insertIndex_New(ContactIndexRecord(1, name, 0, 0, true, true), 2));
  // Mode 2 keeps the full-text and initials records. The full text is cut to 399 units, and the
  // initials cover only the 80 words inside that cut.
  EXPECT_EQ(engine.recordLengths(), (std::vector<uint32_t>{399, 80}));
  EXPECT_EQ(engine.postingsOf({u'c', u'd'}), (Docs{1}));
  EXPECT_EQ(engine.postingsOf({u'a', u'a'}), (Docs{1, 2}));  // initials, and the wrap
  EXPECT_EQ(engine.postingsOf({u'x', u'y'}), Docs{});
  // No initials pair links an abcd word to a wxyz word, so nothing past the cut is indexed in
  // either record.
  EXPECT_EQ(engine.postingsOf({u'a', u'w'}), Docs{});
  EXPECT_EQ(engine.postingsOf({u'w', u'w'}), Docs{});
}

TEST(SearchEngine, TheIndexRefusesDocumentNumber65535) {
  SearchEngine engine(0);
  ASSERT_EQ(engine.insertSpellCheckIndex(u"ab", 0, 2), 1);
  // Fills numbers 2 up to kMaxDocNumber - 1 with empty documents, each returning its own number.
  for (uint32_t d = 2; d < InvertIndex::kMaxDocNumber; ++d) {
    ASSERT_EQ(engine.insertSpellCheckIndex(u"", d, 0), static_cast<int>(d));
  }
  // cd takes 65534, the last number handed out; the next insertion is refused with -1 and its
  // tokens are not indexed.
  EXPECT_EQ(engine.insertSpellCheckIndex(u"cd", 0, 2), 65534);
  EXPECT_EQ(engine.insertSpellCheckIndex(u"ef", 0, 2), -1);
  EXPECT_EQ(engine.postingsOf({u'e', u'f'}), Docs{});

  const ContactIndexRecord record(5, u"Bob", 0, 0, true, true);
  EXPECT_FALSE(engine.insertIndex_New(record, 0));
  const size_t before = engine.engineRecords().size();
  EXPECT_FALSE(engine.insertIndex(record, 0));
  // Each refused string still took its records entry.
  EXPECT_EQ(engine.engineRecords().size(), before + 4);
  // The refusals left the earlier postings unchanged.
  EXPECT_EQ(engine.postingsOf({u'a', u'b'}), (Docs{1}));
}

TEST(SearchEngine, DeleteAndUpdateChangeNothing) {
  SearchEngine engine(0);
  const ContactIndexRecord record(9, u"Bob", 0, 0, true, true);
  ASSERT_TRUE(engine.insertIndex_New(record, 2));
  EXPECT_EQ(engine.deleteIndex(9), 1);
  EXPECT_EQ(engine.updateIndex(record), 1);
  EXPECT_EQ(Hits(engine, u"bob"), (std::vector<int32_t>{9}));
}

// The first engine sets the index up, the last tears it down; a second
// engine neither resets nor frees the first one's documents, and neither
// sees the other's.
TEST(SearchEngineLife, EnginesShareTheIndexByCount) {
  // Counts the engines sharing the process-wide index; it must start at 0, so no earlier test may
  // leave an engine alive.
  ASSERT_EQ(InvertIndex::liveEngines(), 0);
  auto first = std::make_unique<SearchEngine>(0);
  EXPECT_EQ(InvertIndex::liveEngines(), 1);
  // Mode 2 gives this name two documents, numbers 1 and 2, which is why the second engine's
  // continue at 3.
  ASSERT_TRUE(first->insertIndex_New(ContactIndexRecord(1, u"Anna Lee", 0, 0, true, true), 2));
  {
    SearchEngine second(1);
    EXPECT_EQ(InvertIndex::liveEngines(), 2);
    EXPECT_TRUE(second.isInitialised());
    EXPECT_EQ(Hits(*first, u"anna"), (std::vector<int32_t>{1}));
    ASSERT_TRUE(second.insertIndex_New(ContactIndexRecord(2, u"Anna Li", 0, 0, true, true), 2));
    // Each engine answers only from its own documents, though both names hold anna.
    EXPECT_EQ(Hits(second, u"anna"), (std::vector<int32_t>{2}));
    EXPECT_EQ(Hits(*first, u"anna"), (std::vector<int32_t>{1}));
    EXPECT_EQ(second.postingsOf({u'$', u'a'}), (Docs{3, 4}));  // numbers continue
  }
  EXPECT_EQ(InvertIndex::liveEngines(), 1);
  EXPECT_EQ(Hits(*first, u"anna"), (std::vector<int32_t>{1}));
  EXPECT_EQ(first->postingsOf({u'a', u'n'}), (Docs{1}));
  first.reset();
  EXPECT_EQ(InvertIndex::liveEngines(), 0);
  // With the count back at 0 the index is gone, and a new engine numbers documents from 1 again.
  EXPECT_EQ(InvertIndex::Guard().get(), nullptr);

  SearchEngine fresh(0);
  EXPECT_EQ(fresh.insertSpellCheckIndex(u"ab", 0, 2), 1);
}

TEST(SearchEngineLife, EnginesOfBothAlphabetsKeepTheirOwnTokens) {
  SearchEngine zero(0);
  SearchEngine one(1);
  ASSERT_EQ(zero.insertSpellCheckIndex(u"a-b", 0, 3), 1);
  ASSERT_EQ(one.insertSpellCheckIndex(u"a-b", 0, 3), 2);
  // Numbering is shared across alphabets (1 then 2), but each engine's postings for a- show only
  // its own document.
  EXPECT_EQ(zero.postingsOf({u'a', u'-'}), (Docs{1}));
  EXPECT_EQ(one.postingsOf({u'a', u'-'}), (Docs{2}));
  std::vector<SearchResultItem> items;
  EXPECT_EQ(zero.querySpellCheckIndex(u"a-", &items, 10, 0.0), 1);
  EXPECT_EQ(one.querySpellCheckIndex(u"a-", &items, 10, 0.0), 1);
}

TEST(SearchEngineConcurrency, ConcurrentEnginesIndexAndFindTheirOwnContacts) {
  constexpr int kEngines = 4;
  constexpr int kContacts = 300;
  std::vector<std::thread> threads;
  std::vector<int> failures(kEngines, 0);
  for (int e = 0; e < kEngines; ++e) {
    threads.emplace_back([e, &failures] {
      SearchEngine engine(e % 2);
      for (int c = 0; c < kContacts; ++c) {
        const int32_t id = e * 1000 + c;
        UString name = u"Lee ";
        // The suffix spells c in base 26, lowest digit first, so names within an engine differ and
        // c = 0 leaves just "Lee ".
        for (int v = c; v > 0; v /= 26) name.push_back(static_cast<char16_t>(u'a' + v % 26));
        if (!engine.insertIndex_New(ContactIndexRecord(id, name, 0, 0, true, true), 0)) {
          ++failures[e];
        }
        if (c % 50 == 0) {
          for (int32_t hit : Hits(engine, u"lee")) {
            // Ids carry the engine number in their thousands, so a hit from another engine counts
            // as a failure.
            if (hit / 1000 != e) ++failures[e];
          }
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int e = 0; e < kEngines; ++e) EXPECT_EQ(failures[e], 0) << e;
  // Every thread's engine is destroyed before its join returns, so the shared index is torn down.
  EXPECT_EQ(InvertIndex::liveEngines(), 0);
}

}  // namespace
}  // namespace tessera
