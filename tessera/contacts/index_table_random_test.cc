// Long names and random contacts, changes and queries through the contact
// index in every query mode. Run under ASan+UBSan in CI; the checks are the
// invariants every result list keeps.

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tessera/contacts/index_table.h"

namespace tessera {
namespace {

char16_t RandomUnit(std::mt19937& rng) {
  // Cases 0 to 7 each come one time in twelve; the default takes the other four, so a third of all
  // units are among six lowercase letters.
  switch (rng() % 12) {
    case 0: return u' ';
    case 1: return static_cast<char16_t>(0xD800 + rng() % 0x800);  // a lone surrogate
    case 2: return u"-;,./*#$'()&!"[rng() % 13];
    case 3: return u"长乐重行朝和都曾单解红张三丰李伟王"[rng() % 17];  // polyphonic ones first
    case 4: return static_cast<char16_t>(0x4E00 + rng() % 0x51A6);
    case 5: return static_cast<char16_t>(rng() % 0x10000);
    case 6: return static_cast<char16_t>(u'0' + rng() % 10);
    case 7: return static_cast<char16_t>(u'A' + rng() % 26);
    default: return static_cast<char16_t>(u'a' + rng() % 6);  // few letters: more matches
  }
}

UString RandomText(std::mt19937& rng, size_t maxShort) {
  // One text in ten gets a length below 800, enough to pass the 64 and 399 unit limits named
  // below; the others stay below maxShort.
  const size_t length = rng() % 10 == 0 ? rng() % 800 : rng() % maxShort;
  UString text;
  while (text.size() < length) text.push_back(RandomUnit(rng));
  return text;
}

// A query drawn from a contact's own forms, so that many queries match.
UString QueryFrom(const UString& name, std::mt19937& rng) {
  UString form;
  for (char16_t unit : name) {
    // ASCII capitals are lowered and spaces dropped, so the query follows the contact's letters as
    // they run.
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
    if (unit != u' ') form.push_back(unit);
  }
  if (form.empty()) return form;
  // One query in three starts inside the form; substr clamps the 1 to 12 units taken at the form's
  // end.
  const size_t start = rng() % 3 == 0 ? rng() % form.size() : 0;
  return form.substr(start, 1 + rng() % 12);
}

struct Filters {
  int account = 0;
  bool visibleOnly = false;
  bool withPhoneOnly = false;
};

// Checks the results of one query (all its getResultList calls) and deletes
// them.
void CheckAndDrop(IndexTable& table, std::vector<ISearchResult*>* out, int mode,
                  const Filters& filters) {
  std::set<int32_t> ids;
  // Starts at the largest value so the first result always passes the ordering check.
  int64_t previous = INT64_MAX;
  for (ISearchResult* result : *out) {
    auto* hit = dynamic_cast<SearchResult*>(result);
    ASSERT_NE(hit, nullptr);
    // Ids are collected across all getResultList calls of the query, so a contact returned by two
    // calls fails here.
    EXPECT_TRUE(ids.insert(hit->id).second) << "contact twice: " << hit->id;
    const IContactRecord* contact = table.getContactRecord(hit->id);
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(hit->name, contact->getName());
    EXPECT_EQ(hit->contactedTimes, contact->getContactedTimes());
    if (filters.visibleOnly) {
      EXPECT_TRUE(contact->isVisible());
    }
    if (filters.withPhoneOnly) {
      EXPECT_TRUE(contact->hasPhoneNumber());
    }
    if (filters.account != 0) {
      EXPECT_EQ(contact->getAccountId(), 0);
    }
    EXPECT_GT(hit->score, 0);
    // Modes 0..2 must score at most 2000 and report a matchKind no higher than the mode, so mode 0
    // allows only sequential matches; the legacy mode is expected to leave matchKind at 0.
    if (mode >= 0) {
      EXPECT_LE(hit->score, 2000);
      EXPECT_GE(hit->matchKind, 0);
      EXPECT_LE(hit->matchKind, mode);
    } else {
      EXPECT_EQ(hit->matchKind, 0);
    }
    // hitInfo holds start, length pairs, each expected inside the contact's current name.
    ASSERT_EQ(hit->hitInfo.size() % 2, 0u);
    for (size_t i = 0; i < hit->hitInfo.size(); i += 2) {
      const int start = hit->hitInfo[i], length = hit->hitInfo[i + 1];
      EXPECT_GE(start, 0);
      EXPECT_GE(length, 1);
      EXPECT_LE(static_cast<size_t>(start) + static_cast<size_t>(length), hit->name.size());
    }
    const int64_t rank = int64_t{hit->score} + hit->contactedTimes;
    // Ranks must not rise along the whole list, since each getResultList call re-sorts everything
    // appended so far.
    EXPECT_LE(rank, previous);
    previous = rank;
  }
  // Results belong to the caller, so they are deleted here.
  for (ISearchResult* result : *out) delete result;
  out->clear();
}

void RunQuery(IndexTable& table, const UString& query, int mode, const Filters& filters) {
  table.requestQuery(query, filters.account, filters.visibleOnly, filters.withPhoneOnly);
  std::vector<ISearchResult*> out;
  // At most 100 calls, each appending no more than two batches; a 0 ends the query.
  for (int calls = 0; calls < 100; ++calls) {
    const int appended = table.getResultList(out, mode);
    ASSERT_GE(appended, 0);
    ASSERT_LE(appended, 2 * IndexTable::kBatchSize);
    if (appended == 0) break;
  }
  CheckAndDrop(table, &out, mode, filters);
}

// Names past the 64 units of the record's own strings and the 399 units
// the index keeps of a string: stored, indexed as far as they go, matched
// on the whole name.
TEST(IndexTableLongNames, MatchAndHighlightWithinTheName) {
  IndexTable table(0);
  // Word i holds letters i and i + 1 (mod 26) and starts at offset 3 * i.
  UString words;  // 40 words of two letters: 119 units
  for (int i = 0; i < 40; ++i) {
    if (i > 0) words.push_back(u' ');
    words.push_back(static_cast<char16_t>(u'a' + i % 26));
    words.push_back(static_cast<char16_t>(u'a' + (i + 1) % 26));
  }
  UString ideographs;  // 500 ideographs
  for (int i = 0; i < 500; ++i) ideographs.push_back(u"张三丰长乐"[i % 5]);
  const UString letters = UString(450, u'q') + u" Smith";
  ASSERT_EQ(table.addContactandIndex(1, words, 0, 0, true, true), 1);
  ASSERT_EQ(table.addContactandIndex(2, ideographs, 0, 0, true, true), 1);
  ASSERT_EQ(table.addContactandIndex(3, letters, 0, 0, true, true), 1);
  ASSERT_EQ(table.addContact(4, words + u" x", 0, 0, true, true), 1);
  table.index(2);  // contact 4's strings are too long for the record's own strings
  table.index(1);

  for (int mode : {-1, 0, 1, 2}) {
    for (const UString& query : {UString(u"abbc"), UString(u"abbccd"), UString(u"zhangsanfeng"),
                                 UString(u"zsf"), UString(u"qqqq"), UString(u"smith"),
                                 UString(u"94264"), UString(u"ab"), UString(u"z")}) {
      SCOPED_TRACE(UTF8_STRING(query) + " / mode " + std::to_string(mode));
      RunQuery(table, query, mode, Filters{});
    }
  }
  // In mode 0 only contact 1 is expected; words 0, 1 and 2 start at 0, 3 and 6, giving pairs (0,
  // 2), (3, 2), (6, 2).
  table.requestQuery(u"abbccd", 0, false, false);
  std::vector<ISearchResult*> out;
  ASSERT_EQ(table.getResultList(out, 0), 1);
  EXPECT_EQ(out[0]->getId(), 1u);
  EXPECT_EQ(out[0]->getHitInfo(), (std::vector<int>{0, 2, 3, 2, 6, 2}));
  CheckAndDrop(table, &out, 0, Filters{});

  table.requestQuery(u"zhangsanfeng", 0, false, false);
  ASSERT_EQ(table.getResultList(out, 0), 1);
  EXPECT_EQ(out[0]->getId(), 2u);
  // The query covers the first three ideographs, one unit each.
  EXPECT_EQ(out[0]->getHitInfo(), (std::vector<int>{0, 1, 1, 1, 2, 1}));
  CheckAndDrop(table, &out, 0, Filters{});
}

TEST(IndexTableRandom, RandomContactsChangesAndQueries) {
  // A fixed seed makes every run draw the same contacts, changes and queries.
  std::mt19937 rng(20240612);
  for (int round = 0; round < 6; ++round) {
    IndexTable table(static_cast<int>(rng() % 2));
    std::vector<UString> names;
    for (int32_t id = 1; id <= 150; ++id) {
      names.push_back(RandomText(rng, 14));
      // One contact in eight gets contacted times near INT_MAX, whose rank only a 64-bit sum
      // holds.
      const int contacted = rng() % 8 == 0 ? INT_MAX - static_cast<int>(rng() % 3)
                                           : static_cast<int>(rng() % 4);
      const bool visible = rng() % 4 != 0, hasPhone = rng() % 4 != 0;
      const int account = rng() % 3 == 0 ? static_cast<int>(rng() % 3) : 0;
      // Half are indexed as they are added; the index calls below then cover every contact stored
      // so far, adding strings again for those.
      if (rng() % 2 == 0) {
        table.addContactandIndex(id, names.back(), contacted, account, visible, hasPhone);
      } else {
        table.addContact(id, names.back(), contacted, account, visible, hasPhone);
      }
    }
    table.index(2);
    table.index(1);
    for (int step = 0; step < 120; ++step) {
      const int32_t id = 1 + static_cast<int32_t>(rng() % names.size());
      // One step in eight deletes, one renames and six query; a deleted id may be picked again and
      // then changes nothing.
      switch (rng() % 8) {
        case 0:
          table.deleteContact(id);
          break;
        case 1:
          // names is updated even when the id is no longer stored, so later queries may draw on a
          // name that no contact has.
          names[id - 1] = RandomText(rng, 14);
          table.updateContact(id, names[id - 1], static_cast<int>(rng() % 5), 0, true, true);
          break;
        default: {
          const UString query =
              rng() % 3 == 0 ? RandomText(rng, 6) : QueryFrom(names[id - 1], rng);
          Filters filters;
          // One query in four filters on an account of -1, 0 or 1.
          if (rng() % 4 == 0) filters.account = static_cast<int>(rng() % 3) - 1;
          filters.visibleOnly = rng() % 4 == 0;
          filters.withPhoneOnly = rng() % 4 == 0;
          // Modes -1 to 2: the legacy matchers and each of the three newer modes.
          const int mode = static_cast<int>(rng() % 4) - 1;
          SCOPED_TRACE(UTF8_STRING(query) + " / mode " + std::to_string(mode));
          RunQuery(table, query, mode, filters);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tessera
