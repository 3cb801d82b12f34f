// The contact index: stored contacts and their indexing, the query's
// ranking and filters, and the batches of getResultList.

#include "tessera/contacts/index_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessera {
namespace {

// Owns the results of a list as the caller does.
class ResultList {
 public:
  ResultList() = default;
  // Deletes every element, contact hit or not, as the caller of getResultList must.
  ~ResultList() {
    for (ISearchResult* result : results) delete result;
  }
  ResultList(const ResultList&) = delete;
  ResultList& operator=(const ResultList&) = delete;

  std::vector<ISearchResult*> results;

  // Only contact hits yield ids; other results are skipped.
  std::vector<int32_t> ids() const {
    std::vector<int32_t> out;
    for (ISearchResult* result : results) {
      if (auto* hit = dynamic_cast<SearchResult*>(result)) out.push_back(hit->id);
    }
    return out;
  }
  // Used only at positions holding contact hits.
  const SearchResult& at(size_t i) const { return *dynamic_cast<SearchResult*>(results.at(i)); }
};

// A sorted copy, so comparisons ignore the order of the results.
std::vector<int32_t> Sorted(std::vector<int32_t> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Every result of a query, one getResultList call after another.
std::vector<int32_t> Search(IndexTable& table, const UString& query, int mode = 2,
                            int account = 0, bool visibleOnly = false,
                            bool withPhoneOnly = false) {
  // Results are gathered until a call appends 0, then sorted by id so the ranking order does not
  // matter.
  table.requestQuery(query, account, visibleOnly, withPhoneOnly);
  ResultList list;
  while (table.getResultList(list.results, mode) > 0) {
  }
  return Sorted(list.ids());
}

// The bigram scores of the last ranking by (contact, combination type).
std::map<std::pair<int32_t, int>, int> RankedScores(const IndexTable& table) {
  // Each ranked item is traced to its engine record; a later item with the same contact and type
  // overwrites an earlier score.
  std::map<std::pair<int32_t, int>, int> scores;
  const SearchEngine& engine = table.bigramIndex();
  for (const SearchResultItem& item : engine.rankedResults()) {
    const EngineRecord& record = engine.engineRecords().at(item.recordIndex);
    scores[{record.contactId, record.combinationType}] = item.score;
  }
  return scores;
}

TEST(IndexTable, AddsContactsOnceAndLendsThem) {
  IndexTable table(0);
  EXPECT_EQ(table.addContact(7, u"Li Wei", 3, 1, true, false), 1);
  // A repeated id is refused by both adds, and the first contact's fields stay.
  EXPECT_EQ(table.addContact(7, u"Other", 0, 0, false, true), 0);
  EXPECT_EQ(table.addContactandIndex(7, u"Other", 0, 0, false, true), 0);
  EXPECT_TRUE(table.isContactRecordExist(7));
  EXPECT_FALSE(table.isContactRecordExist(8));
  EXPECT_EQ(table.getContactRecord(8), nullptr);
  const IContactRecord* record = table.getContactRecord(7);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->getId(), 7);
  EXPECT_EQ(record->getName(), u"Li Wei");
  EXPECT_EQ(record->getContactedTimes(), 3);
  EXPECT_EQ(record->getAccountId(), 1);
  EXPECT_TRUE(record->isVisible());
  EXPECT_FALSE(record->hasPhoneNumber());
  EXPECT_EQ(table.contactCount(), 1u);
}

TEST(IndexTable, BufferSizeFollowsTheContactCount) {
  IndexTable table(0);
  EXPECT_EQ(table.getBufferSize(), 50);
  // Counts add up, since each step adds contacts to those already stored: 1 gives 50.5, truncated
  // to 50; 100 gives 100; 450 give 275; and 451 pass the 450 limit to the cap.
  const std::pair<int32_t, int> steps[] = {{1, 50}, {100, 100}, {450, 275}, {451, 500}, {600, 500}};
  int32_t added = 0;
  for (const auto& [count, size] : steps) {
    while (added < count) table.addContact(++added, u"x", 0, 0, true, true);
    EXPECT_EQ(table.getBufferSize(), size) << count;
  }
}

TEST(IndexTable, IndexesEachFormOnceForTheContactsStoredThen) {
  IndexTable table(0);
  table.addContact(1, u"Li Wei", 0, 0, true, true);
  table.addContact(2, u"Lin Wu", 0, 0, true, true);
  // Modes other than 1 and 2 return 0 and set no flag; with no letter strings yet, li finds
  // nothing.
  EXPECT_EQ(table.index(0), 0);
  EXPECT_EQ(table.index(3), 0);
  EXPECT_EQ(Search(table, u"li"), std::vector<int32_t>{});
  EXPECT_EQ(table.index(2), 1);
  EXPECT_EQ(table.index(2), 0);
  table.addContact(3, u"Liu Wen", 0, 0, true, true);  // after the letters were indexed
  // Contact 3 came after index(2) and so has no letter strings.
  EXPECT_EQ(Search(table, u"li"), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Search(table, u"54"), std::vector<int32_t>{});  // keypad strings not yet
  EXPECT_EQ(table.index(1), 1);
  EXPECT_EQ(table.index(1), 0);
  // index(1) ran after contact 3 was stored, so its keypad strings are there.
  EXPECT_EQ(Search(table, u"54"), (std::vector<int32_t>{1, 2, 3}));
  // A contact indexed on its own.
  EXPECT_EQ(table.addContactandIndex(4, u"Li Ming", 0, 0, true, true), 1);
  EXPECT_EQ(Search(table, u"li"), (std::vector<int32_t>{1, 2, 4}));
}

TEST(IndexTable, QueriesKeepTheirCase) {
  IndexTable table(0);
  table.addContactandIndex(1, u"Li Wei", 0, 0, true, true);
  // The uppercase query ranks nothing and is stored as given; an empty query ranks nothing, and
  // its result list is empty.
  EXPECT_EQ(table.requestQuery(u"LI", 0, false, false), 0);
  EXPECT_EQ(table.currentQuery(), u"LI");
  EXPECT_EQ(table.requestQuery(u"li", 0, false, false), 1);
  EXPECT_EQ(table.requestQuery(u"", 0, false, false), 0);
  ResultList list;
  EXPECT_EQ(table.getResultList(list.results, 2), 0);
}

TEST(IndexTable, DeletedContactsLeaveTheirStringsButNoResults) {
  IndexTable table(0);
  table.addContactandIndex(1, u"Li Wei", 0, 0, true, true);
  table.addContactandIndex(2, u"Li Na", 0, 0, true, true);
  EXPECT_EQ(table.deleteContact(1), 1);
  EXPECT_EQ(table.deleteContact(1), 0);
  EXPECT_EQ(table.deleteContact(99), 0);
  EXPECT_FALSE(table.isContactRecordExist(1));
  // The ranking still holds contact 1's string, but getResultList drops it because no record
  // answers for the id.
  EXPECT_EQ(table.requestQuery(u"liwei", 0, false, false), 1);  // still ranked
  EXPECT_EQ(RankedScores(table).count({1, 0}), 1u);
  EXPECT_EQ(Search(table, u"liwei"), std::vector<int32_t>{});
  EXPECT_EQ(Search(table, u"li"), std::vector<int32_t>{2});
}

TEST(IndexTable, UpdatesFieldByField) {
  IndexTable table(0);
  table.addContactandIndex(1, u"Li Wei", 2, 0, true, true);
  // With the same values nothing changes and the call answers 0, as it does for the unknown id 9.
  EXPECT_EQ(table.updateContact(1, u"Li Wei", 2, 0, true, true), 0);
  EXPECT_EQ(table.updateContact(9, u"Li Wei", 2, 0, true, true), 0);
  EXPECT_EQ(table.updateContact(1, u"Li Wei", 5, 0, true, true), 1);
  EXPECT_EQ(table.getContactRecord(1)->getContactedTimes(), 5);
  EXPECT_EQ(table.updateContact(1, u"Li Wei", 5, 4, false, false), 1);
  const IContactRecord* record = table.getContactRecord(1);
  EXPECT_EQ(record->getAccountId(), 4);
  EXPECT_FALSE(record->isVisible());
  EXPECT_FALSE(record->hasPhoneNumber());

  // A new name is cut into parts and indexed again; the old strings match
  // nothing any more.
  EXPECT_EQ(table.updateContact(1, u"张三", 5, 4, false, false), 1);
  EXPECT_EQ(table.getContactRecord(1)->getName(), u"张三");
  EXPECT_EQ(Search(table, u"liwei"), std::vector<int32_t>{});
  table.requestQuery(u"zhangsan", 0, false, false);
  ResultList list;
  ASSERT_EQ(table.getResultList(list.results, 2), 1);
  EXPECT_EQ(list.at(0).name, u"张三");
  EXPECT_EQ(list.at(0).contactedTimes, 5);
  // The renamed contact is found through its new strings, and the hit carries the current
  // contacted times.
  EXPECT_EQ(list.at(0).score, 2000);
  EXPECT_EQ(list.at(0).hitInfo, (std::vector<int>{0, 1, 1, 1}));
}

TEST(IndexTable, FiltersAndTheAccountRule) {
  IndexTable table(0);
  // id, account, visible, has phone
  table.addContactandIndex(1, u"Anna One", 0, 0, true, true);
  table.addContactandIndex(2, u"Anna Two", 0, 0, false, true);
  table.addContactandIndex(3, u"Anna Three", 0, 0, true, false);
  table.addContactandIndex(4, u"Anna Four", 0, 5, true, true);
  table.addContactandIndex(5, u"Anna Five", 0, 7, false, false);
  EXPECT_EQ(Search(table, u"anna"), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  // visibleOnly drops 2 and 5, withPhoneOnly drops 3 and 5, and both together keep 1 and 4.
  EXPECT_EQ(Search(table, u"anna", 2, 0, true), (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(Search(table, u"anna", 2, 0, false, true), (std::vector<int32_t>{1, 2, 4}));
  EXPECT_EQ(Search(table, u"anna", 2, 0, true, true), (std::vector<int32_t>{1, 4}));
  // Any non-zero filter keeps exactly the contacts of account 0.
  for (int filter : {5, 7, -1, INT_MAX}) {
    // Contacts 4 and 5, of accounts 5 and 7, fail every non-zero filter, even filter 5.
    EXPECT_EQ(Search(table, u"anna", 2, filter), (std::vector<int32_t>{1, 2, 3})) << filter;
  }
  // The legacy mode applies the same filters.
  EXPECT_EQ(Search(table, u"anna", -1, 5, true, true), std::vector<int32_t>{1});
}

TEST(IndexTable, LegalityMeetsContactsAgainUntilOneIsInTheList) {
  IndexTable table(0);
  table.addContact(1, u"Li Wei", 0, 0, true, true);
  table.addContact(2, u"Li Na", 0, 0, true, true);
  table.requestQuery(u"li", 0, false, false);
  ResultList list;
  const SearchResult first(1, 0, 500), second(1, 2, 500);
  // The first call marks contact 1 as met; the second scans out, finds no contact hit with id 1
  // and passes.
  EXPECT_TRUE(table.isLegalResult(first, list.results));
  EXPECT_TRUE(table.isLegalResult(second, list.results));  // the first was not kept
  list.results.push_back(new SearchResult_YellowPage(1, 0, 0, 1, 0, 0, 0, 0));  // a shop
  // The shop shares id 1 but is not a SearchResult, so the scan passes over it.
  EXPECT_TRUE(table.isLegalResult(second, list.results));
  list.results.push_back(new SearchResult(1, 0, 1800));
  // Now a contact hit with id 1 is in out, so the met contact is refused.
  EXPECT_FALSE(table.isLegalResult(second, list.results));
  EXPECT_TRUE(table.isLegalResult(SearchResult(2, 0, 500), list.results));
  EXPECT_FALSE(table.isLegalResult(SearchResult(3, 0, 500), list.results));  // not stored
  // A new query forgets the contacts it met.
  table.requestQuery(u"li", 0, false, false);
  // requestQuery cleared the met contacts, so out is not scanned even though it holds a hit of
  // contact 1.
  EXPECT_TRUE(table.isLegalResult(second, list.results));
}

TEST(IndexTable, OneResultPerContactWhateverItsStrings) {
  IndexTable table(0);
  table.addContactandIndex(1, u"Li Wei", 0, 0, true, true);
  table.addContactandIndex(2, u"长乐", 0, 0, true, true);  // sixteen strings
  table.addContact(3, u"Li Lei", 0, 0, true, true);
  // index(2) and index(1) add strings again for contacts 1 and 2, which were already indexed when
  // added; the second index(2) does nothing.
  table.index(2);
  table.index(1);
  table.index(2);
  table.requestQuery(u"l", 0, false, false);
  EXPECT_GE(table.bigramIndex().rankedResults().size(), 4u);
  // Several ranked strings per contact still yield one result each.
  EXPECT_EQ(Search(table, u"l"), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(Search(table, u"le", 2), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(Search(table, u"yue", 2), std::vector<int32_t>{2});
  EXPECT_EQ(Search(table, u"zhangyue", 0), std::vector<int32_t>{2});
  EXPECT_EQ(Search(table, u"5", 0), (std::vector<int32_t>{1, 3}));
}

// The bigram scores that decide what is ranked, as a query of the table
// sees them (minimum 50 thousandths).
TEST(IndexTable, WorkedBigramScores) {
  IndexTable table(0);
  table.addContactandIndex(1, u"ab", 0, 0, true, true);
  // The names differ in length and in where ab sits, which the scores below compare.
  table.addContactandIndex(2, u"abc", 0, 0, true, true);
  table.addContactandIndex(3, u"xab", 0, 0, true, true);
  table.addContactandIndex(4, u"abcdefghij", 0, 0, true, true);
  table.addContactandIndex(5, u"abcdefghijk", 0, 0, true, true);
  table.addContactandIndex(6, u"a" + UString(499, u'b'), 0, 0, true, true);  // cut to 399
  table.addContactandIndex(7, u"q" + UString(99, u'z'), 0, 0, true, true);

  ASSERT_EQ(table.requestQuery(u"ab", 0, false, false), 1);
  auto scores = RankedScores(table);
  EXPECT_EQ(scores.at({1, kFullLetters}), 9999);
  EXPECT_EQ(scores.at({2, kFullLetters}), 6666);
  EXPECT_EQ(scores.at({3, kFullLetters}), 769);

  ASSERT_EQ(table.requestQuery(u"a", 0, false, false), 1);
  scores = RankedScores(table);
  EXPECT_EQ(scores.at({4, kFullLetters}), 1000);
  EXPECT_EQ(scores.at({5, kFullLetters}), 634);
  EXPECT_EQ(scores.count({6, kFullLetters}), 0u);  // 32: below the minimum
  EXPECT_EQ(scores.count({6, kInitialLetters}), 1u);

  ASSERT_EQ(table.requestQuery(u"qabcdefghij", 0, false, false), 1);  // nine tokens looked at
  EXPECT_EQ(SearchEngine::lastQueryBigramCount(), 9);
  EXPECT_EQ(RankedScores(table).at({7, kFullLetters}), 61);

  // The matchers then give the final scores; xab is no sequential match.
  table.requestQuery(u"ab", 0, false, false);
  ResultList list;
  // Contact 3 is rejected in mode 0, leaving five; contact 1 sorts first with 2000 against 1702
  // for the rest, since all contacted times are 0.
  ASSERT_EQ(table.getResultList(list.results, 0), 5);
  EXPECT_EQ(Sorted(list.ids()), (std::vector<int32_t>{1, 2, 4, 5, 6}));
  EXPECT_EQ(list.at(0).id, 1);
  EXPECT_EQ(list.at(0).score, 2000);
  EXPECT_EQ(list.at(0).hitInfo, (std::vector<int>{0, 2}));
  for (size_t i = 1; i < 5; ++i) EXPECT_EQ(list.at(i).score, 1700 - 1 + 3);
}

// 120 contacts "Anna" + two letters share the query's four tokens: the
// buffer keeps 110 of their whole-name strings, all accepted.
class ResultBatches : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int32_t id = 1; id <= 120; ++id) {
      // Ids 1 to 26 end in a followed by a to z, ids 27 to 52 in b followed by a to z, and so on,
      // so id 120 ends in ep and every name is distinct.
      const UString name = u"Anna" + UString(1, static_cast<char16_t>(u'a' + (id - 1) / 26)) +
                           UString(1, static_cast<char16_t>(u'a' + (id - 1) % 26));
      // Contacted times equal the id, and odd ids are visible; 120 contacts give a buffer of 120 *
      // 0.5 + 50 = 110.
      ASSERT_EQ(table.addContactandIndex(id, name, id, 0, id % 2 == 1, true), 1);
    }
    ASSERT_EQ(table.getBufferSize(), 110);
  }

  IndexTable table{0};
};

TEST_F(ResultBatches, AFullFirstBatchFetchesOneMore) {
  ASSERT_EQ(table.requestQuery(u"anna", 0, false, false), 1);
  ResultList list;
  // The first batch accepts 50, which is not above kBatchSize, so a second batch runs: 100 in all,
  // and the cursor stops at 100.
  EXPECT_EQ(table.getResultList(list.results, 2), 100);
  EXPECT_EQ(table.bigramIndex().resultCursor(), 100u);
  // The next call takes the remaining 10 of the 110 ranked hits, and then the ranking is used up.
  EXPECT_EQ(table.getResultList(list.results, 2), 10);
  EXPECT_EQ(table.getResultList(list.results, 2), 0);
  ASSERT_EQ(list.results.size(), 110u);
  const std::vector<int32_t> ids = list.ids();
  EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()).size(), 110u);
  // Sorted by score plus contacted times (the id here): all scores 1702.
  for (size_t i = 0; i < list.results.size(); ++i) {
    EXPECT_EQ(list.at(i).score, 1702);
    EXPECT_EQ(list.at(i).matchKind, 0);
    if (i > 0) {
      EXPECT_GT(list.at(i - 1).contactedTimes, list.at(i).contactedTimes);
    }
    EXPECT_EQ(list.at(i).contactedTimes, list.at(i).id);
  }
}

TEST_F(ResultBatches, TheCountIsTestedBetweenBatches) {
  ASSERT_EQ(table.requestQuery(u"anna", 0, true, false), 1);  // half are hidden
  ResultList list;
  // Only odd ids pass: 25 from each of the first two batches, 50 still not above the limit, then 5
  // of the last 10.
  EXPECT_EQ(table.getResultList(list.results, 2), 55);  // 25 + 25 + 5
  // All 110 ranked hits were read by the first call.
  EXPECT_EQ(table.bigramIndex().resultCursor(), 110u);
  EXPECT_EQ(table.getResultList(list.results, 2), 0);
}

TEST_F(ResultBatches, OtherResultsKeepTheirPlace) {
  ASSERT_EQ(table.requestQuery(u"anna", 0, false, false), 1);
  ResultList list;
  // The shop's id equals contact 100's, yet contact 100 is still returned.
  auto* shop = new SearchResult_YellowPage(100, 0, 0, 1, 0, 0, 0, 0);  // a contact's id
  list.results.push_back(shop);
  auto* earlier = new SearchResult(500, 0, 5000);  // a contact hit from before
  list.results.push_back(earlier);
  ASSERT_EQ(table.getResultList(list.results, 2), 100);
  ASSERT_EQ(list.results.size(), 102u);
  // The shop keeps slot 0, since only contact-hit slots are rewritten.
  EXPECT_EQ(list.results[0], shop);
  EXPECT_EQ(list.results[1], earlier);  // sorted first among the contact hits
  // Of the new hits, contact 100 ranks highest at 1702 + 100 = 1802 and contact 1 lowest at 1703.
  EXPECT_EQ(list.at(2).id, 100);
  EXPECT_EQ(list.at(101).id, 1);
}

TEST(IndexTable, ScoresAndContactedTimesAddWithoutOverflow) {
  IndexTable table(0);
  table.addContactandIndex(1, u"Anna Lee", 0, 0, true, true);
  table.addContactandIndex(2, u"Anna Li", INT_MAX, 0, true, true);
  table.addContactandIndex(3, u"Anna Lo", 10, 0, true, true);
  table.requestQuery(u"anna", 0, false, false);
  ResultList list;
  ASSERT_EQ(table.getResultList(list.results, 2), 3);
  // Contact 2's rank passes INT_MAX once its positive score is added, yet it sorts first, then
  // contact 3 with 10 contacted times, then contact 1.
  EXPECT_EQ(list.ids(), (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(list.at(0).contactedTimes, INT_MAX);
}

// Documents are numbered in 16 bits: the contact whose strings no longer
// fit is not stored, and nothing of a later one fits either.
TEST(IndexTable, AContactWhoseStringsDoNotFitIsNotStored) {
  IndexTable table(0);
  int32_t stored = 0;
  for (int32_t id = 1; id <= 5000; ++id) {
    // Each contact with this two-character name adds sixteen strings; the first refused insert
    // ends the loop.
    if (table.addContactandIndex(id, u"长乐", 0, 0, true, true) == 0) break;
    ++stored;
  }
  // So the number of contacts stored is kMaxDocNumber / 16, with the division truncated.
  EXPECT_EQ(stored, static_cast<int32_t>(InvertIndex::kMaxDocNumber / 16));
  EXPECT_FALSE(table.isContactRecordExist(stored + 1));
  // Nothing more fits, so even a short name is refused and not stored.
  EXPECT_EQ(table.addContactandIndex(9999, u"Bob", 0, 0, true, true), 0);
  EXPECT_FALSE(table.isContactRecordExist(9999));
  EXPECT_EQ(table.addContact(9999, u"Bob", 0, 0, true, true), 1);  // stored without strings
  // The rename sticks although its strings are refused, so the call answers 0.
  EXPECT_EQ(table.updateContact(1, u"Bob", 0, 0, true, true), 0);  // renamed, not indexed
  EXPECT_EQ(table.getContactRecord(1)->getName(), u"Bob");
  const std::vector<int32_t> found = Search(table, u"zhangle");
  EXPECT_FALSE(found.empty());
  // Contact 1's old strings are still ranked, but its name no longer matches, so it is dropped.
  EXPECT_FALSE(std::binary_search(found.begin(), found.end(), 1));  // Bob now
}

}  // namespace
}  // namespace tessera
