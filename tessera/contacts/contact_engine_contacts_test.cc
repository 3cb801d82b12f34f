// The facade's contact operations: each answers as the part it goes to,
// operations that feed two parts feed both, and the contact search of
// Query always asks with account filter 0 and every name matcher.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "tessera/contacts/contact_engine.h"
#include "tessera/contacts/bigram_tokenizer.h"
#include "tessera/contacts/invert_index.h"
#include "tessera/numbers/number_test_support.h"

namespace tessera {
namespace {

using testing_support::AttrImage;
using testing_support::NumberTest;

// Owns the results of a search, as the caller does.
struct Results {
  ~Results() {
    for (ISearchResult* r : hits) delete r;
  }
  // (contact id, score, match kind) of each contact hit, by id.
  std::vector<std::tuple<int32_t, int, int>> read() const {
    std::vector<std::tuple<int32_t, int, int>> out;
    for (ISearchResult* r : hits) {
      if (auto* hit = dynamic_cast<SearchResult*>(r)) {
        out.emplace_back(hit->id, hit->score, hit->matchKind);
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<int32_t> ids() const {
    std::vector<int32_t> out;
    for (const auto& [id, score, kind] : read()) out.push_back(id);
    return out;
  }
  std::vector<ISearchResult*> hits;
};

// Owns the groups of getCityGroups.
struct Groups {
  ~Groups() {
    for (ICityGroup* g : groups) delete g;
  }
  std::vector<std::pair<std::string, std::vector<int32_t>>> read() const {
    std::vector<std::pair<std::string, std::vector<int32_t>>> out;
    for (ICityGroup* g : groups) out.emplace_back(UTF8_STRING(g->getCityName()), g->getContactIDs());
    return out;
  }
  std::vector<ICityGroup*> groups;
};
using GroupList = std::vector<std::pair<std::string, std::vector<int32_t>>>;

const std::vector<std::string> kAttribution = {
    "+86#c:中国",
    "+861380013#a1:广东;a2:深圳",
    "+8610#a1:北京",
    "+1#c:美国",
};

struct Person {
  int32_t id;
  const char16_t* name;
  int contactedTimes;
  int account;
  bool visible;
  bool hasPhone;
};

const Person kPeople[] = {
    {1, u"John Ronald Reuel Tolkien", 3, 0, true, true},
    {2, u"张三丰", 0, 0, true, true},
    {3, u"Joan Tolkien", 1, 5, true, true},   // another account
    {4, u"Jo Tolland", 0, 0, false, true},    // hidden
    {5, u"Tom Jones", 2, 0, true, false},     // no number
    {6, u"李小龙", 7, 0, true, true},
};

// Every page of the current query, mode as given.
template <typename Searcher>
Results AllPages(Searcher& s, int mode) {
  Results r;
  while (s.getResultList(r.hits, mode) > 0) {
  }
  return r;
}

TEST(ContactEngineContacts, ContactOperationsAnswerAsTheContactIndex) {
  ContactEngine engine;
  IndexTable table(0);
  // Each step on both; the answers must agree.
  auto both = [&](auto&& op) {
    const auto a = op(engine);
    const auto b = op(table);
    EXPECT_EQ(a, b);
    return a;
  };
  for (const Person& p : kPeople) {
    SCOPED_TRACE(p.id);
    auto add = [&](auto& s) {
      return p.id % 2 == 0 ? s.addContactandIndex(p.id, p.name, p.contactedTimes, p.account,
                                                  p.visible, p.hasPhone)
                           : s.addContact(p.id, p.name, p.contactedTimes, p.account, p.visible,
                                          p.hasPhone);
    };
    EXPECT_EQ(both(add), 1);
    EXPECT_EQ(both(add), 0);  // already stored
  }
  EXPECT_EQ(both([](auto& s) { return s.index(2); }), 1);
  EXPECT_EQ(both([](auto& s) { return s.index(2); }), 0);
  EXPECT_EQ(both([](auto& s) { return s.index(1); }), 1);
  EXPECT_EQ(both([](auto& s) { return s.index(9); }), 0);

  EXPECT_EQ(both([](auto& s) { return s.updateContact(5, u"Tom Jones", 4, 0, true, true); }), 1);
  EXPECT_EQ(both([](auto& s) { return s.updateContact(5, u"Tom Jones", 4, 0, true, true); }), 0);
  EXPECT_EQ(both([](auto& s) { return s.updateContact(77, u"Nobody", 0, 0, true, true); }), 0);
  EXPECT_EQ(both([](auto& s) { return s.deleteContact(6); }), 1);
  EXPECT_EQ(both([](auto& s) { return s.deleteContact(6); }), 0);
  EXPECT_EQ(both([](auto& s) { return s.deleteContact(404); }), 0);  // never added
  EXPECT_FALSE(both([](auto& s) { return s.isContactRecordExist(6); }));
  EXPECT_TRUE(both([](auto& s) { return s.isContactRecordExist(5); }));

  IContactRecord* record = engine.getContactRecord(5);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->getContactedTimes(), 4);
  EXPECT_TRUE(record->hasPhoneNumber());
  EXPECT_EQ(engine.getContactRecord(5), record);  // lent, the same each time
  EXPECT_EQ(engine.getContactRecord(6), nullptr);

  struct Search {
    const char16_t* query;
    int account;
    bool visibleOnly;
    bool withPhoneOnly;
    int mode;
  };
  const Search searches[] = {
      {u"jo", 0, false, false, 2},      {u"jo", 1, false, false, 2},
      {u"jo", 0, true, true, 0},        {u"jorotol", 0, false, false, 0},
      {u"jorotol", 0, false, false, 2}, {u"zsf", 0, false, false, -1},
      {u"5667", 0, false, false, 1},    {u"", 0, false, false, 2},
  };
  for (const Search& s : searches) {
    SCOPED_TRACE(UTF8_STRING(s.query) + " mode " + std::to_string(s.mode));
    EXPECT_EQ(engine.requestQuery(s.query, s.account, s.visibleOnly, s.withPhoneOnly),
              table.requestQuery(s.query, s.account, s.visibleOnly, s.withPhoneOnly));
    EXPECT_EQ(AllPages(engine, s.mode).read(), AllPages(table, s.mode).read());
  }
}

TEST(ContactEngineContacts, ContactQueryUsesAccountZeroAndEveryMatcher) {
  ContactEngine engine;
  for (const Person& p : kPeople) {
    ASSERT_EQ(engine.addContactandIndex(p.id, p.name, p.contactedTimes, p.account, p.visible,
                                        p.hasPhone),
              1);
  }
  struct Case {
    const char16_t* query;
    bool visibleOnly;
    bool withPhoneOnly;
  };
  const Case cases[] = {
      {u"jo", false, false},      {u"jo", true, false}, {u"jo", false, true},
      {u"jo", true, true},        {u"jorotol", false, false}, {u"zsf", false, false},
      {u"tolkien", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UTF8_STRING(c.query) + " " + std::to_string(c.visibleOnly) +
                 std::to_string(c.withPhoneOnly));
    Results query;
    engine.Query(KEY_CONTACT, c.query, query.hits, c.visibleOnly, c.withPhoneOnly);
    // The same as one page of the index with filter 0 and query mode 2.
    engine.requestQuery(c.query, 0, c.visibleOnly, c.withPhoneOnly);
    Results page;
    engine.getResultList(page.hits, IndexTable::kSkippingMode);
    EXPECT_EQ(query.read(), page.read());
  }

  // The account filter stays 0: contact 3 of account 5 is found, as it is
  // not with a non-zero filter.
  Results tolkien;
  engine.Query(KEY_CONTACT, u"tolkien", tolkien.hits, false, false);
  EXPECT_EQ(tolkien.ids(), (std::vector<int32_t>{1, 3}));
  engine.requestQuery(u"tolkien", 1, false, false);
  Results filtered = AllPages(engine, 2);
  EXPECT_EQ(filtered.ids(), (std::vector<int32_t>{1}));

  // The skipping matcher takes part: "jorotol" passes over "Reuel".
  Results skipping;
  engine.Query(KEY_CONTACT, u"jorotol", skipping.hits, true, true);
  EXPECT_EQ(skipping.read(), (std::vector<std::tuple<int32_t, int, int>>{{1, 1050, 2}}));
  engine.requestQuery(u"jorotol", 0, true, true);
  EXPECT_TRUE(AllPages(engine, 0).read().empty());

  // The flags filter: hidden contact 4, numberless contact 5.
  Results all, visible, withPhone;
  engine.Query(KEY_CONTACT, u"jo", all.hits, false, false);
  engine.Query(KEY_CONTACT, u"jo", visible.hits, true, false);
  engine.Query(KEY_CONTACT, u"jo", withPhone.hits, false, true);
  EXPECT_EQ(all.ids(), (std::vector<int32_t>{1, 3, 4, 5}));
  EXPECT_EQ(visible.ids(), (std::vector<int32_t>{1, 3, 5}));
  EXPECT_EQ(withPhone.ids(), (std::vector<int32_t>{1, 3, 4}));
}

TEST(ContactEngineContacts, OtherQueryKindsLeaveTheContactIndexAlone) {
  ContactEngine engine;
  for (const Person& p : kPeople) {
    ASSERT_EQ(engine.addContactandIndex(p.id, p.name, p.contactedTimes, p.account, p.visible,
                                        p.hasPhone),
              1);
  }
  ASSERT_EQ(engine.requestQuery(u"tolkien", 0, false, false), 1);
  for (KEYTYPE kind : {KEY_NONE, KEY_KEYWORD, KEY_PHONE, KEY_SHOP_ID, KEY_MAIN_SHOP}) {
    Results none;
    engine.Query(kind, u"jo", none.hits, true, true);
    EXPECT_TRUE(none.hits.empty()) << kind;  // no city registered
  }
  // The contact query started before is where it was.
  EXPECT_EQ(AllPages(engine, 2).ids(), (std::vector<int32_t>{1, 3}));
}

TEST(ContactEngineContacts, AlphabetSelectsTheIndexTokens) {
  // The postings of "ab" are kept under the alphabet of the engine's index.
  auto postedUnder = [](ContactEngine& engine) {
    EXPECT_EQ(engine.addContactandIndex(1, u"ab", 0, 0, true, true), 1);
    InvertIndex::Guard guard;
    std::vector<int> selectors;
    for (int selector : {0, 1}) {
      if (guard.get()->findPostingList(TokenAlphabet::get(selector), {u'a', u'b'}) != nullptr) {
        selectors.push_back(selector);
      }
    }
    return selectors;
  };
  {
    ContactEngine byDefault;
    EXPECT_EQ(postedUnder(byDefault), std::vector<int>{0});
  }
  {
    ContactEngine wide(1);
    EXPECT_EQ(postedUnder(wide), std::vector<int>{1});
  }
}

class ContactEngineNumbers : public NumberTest {
 protected:
  void SetUp() override {
    NumberTest::SetUp();
    useOperators("46000", "46000");
  }
  GroupList groups() {
    Groups g;
    last = engine.getCityGroups(g.groups, 0);
    return g.read();
  }
  std::vector<int32_t> byDigits(const UString& query, int maxDigits = 20) {
    std::vector<int32_t> ids;
    last = engine.queryPhoneNuber(query, maxDigits, ids);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  ContactEngine engine;
  int last = 0;
};

TEST_F(ContactEngineNumbers, NumbersFeedTheCityGroupsAndTheDigitSearch) {
  AttrImage image(kAttribution);
  EXPECT_EQ(groups(), GroupList{});
  EXPECT_EQ(last, -1);

  // The label and the flag change nothing.
  EXPECT_EQ(engine.addPhoneNumber(100, 1, u"13800130001", u"mobile", true), 1);
  EXPECT_EQ(engine.addPhoneNumber(101, 2, u"13800130002", u"", false), 1);
  EXPECT_EQ(engine.addPhoneNumber(102, 2, u"010-1234 5678", u"home", true), 1);
  EXPECT_EQ(engine.addPhoneNumber(103, 3, u"+12125551234", u"work", false), 1);
  // Refused by the digit search (no digit), still recorded for the groups.
  EXPECT_EQ(engine.addPhoneNumber(104, 4, u"+()- ", u"", false), 0);

  EXPECT_EQ(groups(), (GroupList{{"深圳", {1, 2}},
                                 {"北京", {2}},
                                 {"Foreigners", {3}},
                                 {"Others", {4}}}));
  EXPECT_EQ(last, 1);
  // A short query matches whole numbers only; its node exists all the same.
  EXPECT_EQ(byDigits(u"0001"), std::vector<int32_t>{});
  EXPECT_EQ(last, 1);
  EXPECT_EQ(byDigits(u"999"), std::vector<int32_t>{});
  EXPECT_EQ(last, 0);
  EXPECT_EQ(byDigits(u"0013 0001"), (std::vector<int32_t>{1}));
  EXPECT_EQ(last, 1);
  EXPECT_EQ(byDigits(u"800130002"), (std::vector<int32_t>{2}));
  EXPECT_EQ(byDigits(u"12345678"), (std::vector<int32_t>{2}));
  EXPECT_EQ(byDigits(u"12345678", 0), std::vector<int32_t>{});
  EXPECT_EQ(last, 0);

  // deletePhoneNumber: the group of the contact's number, the digit search
  // by phone id; always 1.
  EXPECT_EQ(engine.deletePhoneNumber(101, 2, u"13800130002"), 1);
  EXPECT_EQ(engine.deletePhoneNumber(999, 9, u"13800130001"), 1);  // nothing stored
  EXPECT_EQ(byDigits(u"800130002"), std::vector<int32_t>{});
  EXPECT_EQ(byDigits(u"800130001"), (std::vector<int32_t>{1}));
  EXPECT_EQ(groups(), (GroupList{{"北京", {2}},
                                 {"深圳", {1}},
                                 {"Foreigners", {3}},
                                 {"Others", {4}}}));
}

TEST_F(ContactEngineNumbers, DeleteContactLeavesTheDigitSearch) {
  AttrImage image(kAttribution);
  ASSERT_EQ(engine.addContact(1, u"Li Wei", 0, 0, true, true), 1);
  ASSERT_EQ(engine.addPhoneNumber(100, 1, u"13800130001", u"", false), 1);
  ASSERT_EQ(engine.addPhoneNumber(101, 1, u"01012345678", u"", false), 1);
  ASSERT_EQ(engine.addPhoneNumber(200, 2, u"01087654321", u"", false), 1);
  EXPECT_EQ(groups(), (GroupList{{"北京", {1, 2}}, {"深圳", {1}}}));

  EXPECT_EQ(engine.deleteContact(1), 1);
  EXPECT_FALSE(engine.isContactRecordExist(1));
  EXPECT_EQ(groups(), (GroupList{{"北京", {2}}}));
  EXPECT_EQ(byDigits(u"13800130001"), (std::vector<int32_t>{1}));

  // A contact the index never stored: the groups still drop it, and the
  // answer is the index's.
  EXPECT_EQ(engine.deleteContact(2), 0);
  EXPECT_EQ(groups(), GroupList{});
  EXPECT_EQ(last, -1);
}

TEST_F(ContactEngineNumbers, UpdateContactLeavesTheGroupsAndClearRecomputes) {
  AttrImage image(kAttribution);
  ASSERT_EQ(engine.addContactandIndex(1, u"Li Wei", 0, 0, true, true), 1);
  ASSERT_EQ(engine.addPhoneNumber(100, 1, u"01012345678", u"", false), 1);
  ASSERT_EQ(engine.addPhoneNumber(101, 1, u"01087654321", u"", false), 1);
  EXPECT_EQ(groups(), (GroupList{{"北京", {1}}}));
  EXPECT_EQ(engine.updateContact(1, u"Wang Fang", 2, 0, false, false), 1);
  EXPECT_EQ(groups(), (GroupList{{"北京", {1}}}));

  // Two numbers in one region: one goes, the contact leaves the group...
  EXPECT_EQ(engine.deletePhoneNumber(100, 1, u"01012345678"), 1);
  EXPECT_EQ(groups(), GroupList{});
  EXPECT_EQ(last, -1);
  // ...until the groups are computed afresh.
  engine.clearCityGroups();
  EXPECT_EQ(groups(), (GroupList{{"北京", {1}}}));
  EXPECT_EQ(last, 1);
}

TEST_F(ContactEngineNumbers, WithoutAnAttributionImageEveryNumberIsOther) {
  EXPECT_EQ(engine.addPhoneNumber(100, 1, u"13800130001", u"", false), 1);
  EXPECT_EQ(engine.addPhoneNumber(101, 2, u"+12125551234", u"", false), 1);
  EXPECT_EQ(engine.addPhoneNumber(102, 3, u"10086", u"", false), 1);
  EXPECT_EQ(groups(), (GroupList{{"Others", {1, 2, 3}}}));
}

}  // namespace
}  // namespace tessera
