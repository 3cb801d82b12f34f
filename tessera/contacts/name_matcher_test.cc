// The name matchers of query modes 0..2: the name forms, each matcher's
// score cases with their highlight pairs, and the acceptance test.
//
// Names used (part strings, start and span in the name):
//   张三丰 zhang(0,1) san(1,1) feng(2,1), Chinese
//   Li Wei li(0,2) wei(3,3); Anna Lee anna(0,4) lee(5,3)
//   John Ronald Reuel Tolkien john(0,4) ronald(5,6) reuel(12,5) tolkien(18,7)
//   长乐 chang|zhang(0,1) le|yue(1,1): two polyphonic ideographs

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessera/contacts/index_table.h"

namespace tessera {
namespace {

using Pairs = std::vector<int>;

struct Row {
  const char16_t* name;
  int type;
  const char16_t* query;
  int score;
  Pairs hits;
};

std::string Describe(const Row& row) {
  return UTF8_STRING(row.name) + " / type " + std::to_string(row.type) + " / " +
         UTF8_STRING(row.query);
}

enum class Matcher { kSequential, kCyclic, kSkipping };

// Runs one matcher on a fresh contact per row, after the name form the
// row's combination type selects.
void RunRows(Matcher matcher, const std::vector<Row>& rows) {
  IndexTable table(0);
  int32_t id = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(Describe(row));
    ASSERT_EQ(table.addContact(++id, row.name, 0, 0, true, true), 1);
    table.requestQuery(row.query, 0, false, false);
    SearchResult hit(id, row.type, 0);
    const bool keypad = (row.type & 1) != 0, initials = (row.type & 2) != 0;
    ASSERT_TRUE(table.toNameString(hit, keypad, row.type / 4, IndexTable::kSkippingMode));
    int score = 0;
    switch (matcher) {
      case Matcher::kSequential:
        score = table.Seq_NoSkip_Match(&hit, row.query, initials);
        break;
      case Matcher::kCyclic:
        score = table.Cyc_NoSkip_Match(&hit, row.query, initials);
        break;
      case Matcher::kSkipping:
        score = table.Skip_Match(&hit, row.query);
        break;
    }
    EXPECT_EQ(score, row.score);
    if (score != 0) {  // a failed attempt may leave pairs the caller drops
      EXPECT_EQ(hit.hitInfo, row.hits);
    }
  }
}

TEST(NameForm, PartsInEachReadingVariant) {
  IndexTable table(0);
  ASSERT_EQ(table.addContact(1, u"长乐", 0, 0, true, true), 1);
  table.requestQuery(u"x", 0, false, false);
  const SearchResult hit(1, 0, 0);
  const char16_t* const expected[] = {u"changle", u"zhangyue", u"changyue", u"zhangle"};
  for (int variant = 0; variant < 4; ++variant) {
    ASSERT_TRUE(table.toNameString(hit, false, variant, 0));
    EXPECT_EQ(table.currentNameForm().text, expected[variant]) << variant;
  }
  ASSERT_TRUE(table.toNameString(hit, true, 3, 0));
  EXPECT_EQ(table.currentNameForm().text, u"9426453");
  EXPECT_TRUE(table.currentNameHasChinese());
}

TEST(NameForm, OffsetsSpansAndTheDoubledForm) {
  IndexTable table(0);
  ASSERT_EQ(table.addContact(1, u"Li  Wei-Ming", 0, 0, true, true), 1);
  table.requestQuery(u"lw", 0, false, false);
  const SearchResult hit(1, 0, 0);
  ASSERT_TRUE(table.toNameString(hit, false, 0, IndexTable::kSequentialMode));
  const nameToMatch& form = table.currentNameForm();
  EXPECT_EQ(form.text, u"liweiming");
  EXPECT_EQ(form.partStarts, (std::vector<uint32_t>{0, 2, 5, 9}));
  EXPECT_EQ(form.hitPairs, (Pairs{0, 2, 4, 3, 8, 4}));
  EXPECT_TRUE(table.currentCyclicNameForm().text.empty());  // mode 0 builds no doubled form
  EXPECT_FALSE(table.currentNameHasChinese());

  ASSERT_TRUE(table.toNameString(hit, true, 0, IndexTable::kCyclicMode));
  const nameToMatch& doubled = table.currentCyclicNameForm();
  EXPECT_EQ(table.currentNameForm().text, u"549346464");
  EXPECT_EQ(doubled.text, u"549346464549346464");
  EXPECT_EQ(doubled.partStarts, (std::vector<uint32_t>{0, 2, 5, 9, 11, 14, 18}));
  EXPECT_EQ(doubled.hitPairs, (Pairs{0, 2, 4, 3, 8, 4, 0, 2, 4, 3, 8, 4}));
}

TEST(NameForm, RefusedWithoutContactQueryOrValidVariant) {
  IndexTable table(0);
  ASSERT_EQ(table.addContact(1, u"Li Wei", 0, 0, true, true), 1);
  ASSERT_EQ(table.addContact(2, u"!!", 0, 0, true, true), 1);  // no part at all
  const SearchResult hit(1, 0, 0);
  table.requestQuery(u"", 0, false, false);
  EXPECT_FALSE(table.toNameString(hit, false, 0, 0));  // empty query
  table.requestQuery(u"li", 0, false, false);
  EXPECT_TRUE(table.toNameString(hit, false, 0, 0));
  EXPECT_FALSE(table.toNameString(hit, false, 4, 0));
  EXPECT_FALSE(table.toNameString(hit, false, -1, 0));
  EXPECT_FALSE(table.toNameString(SearchResult(3, 0, 0), false, 0, 0));  // not stored
  EXPECT_FALSE(table.toNameString(SearchResult(2, 0, 0), false, 0, 2));
  EXPECT_TRUE(table.currentNameForm().text.empty());
}

// Offsets past 65535 units stay exact.
TEST(NameForm, LongNamesKeepTheirOffsets) {
  IndexTable table(0);
  const UString name = UString(70000, u'a') + u" bc";
  ASSERT_EQ(table.addContact(1, name, 0, 0, true, true), 1);
  table.requestQuery(u"bc", 0, false, false);
  SearchResult hit(1, 0, 0);
  ASSERT_TRUE(table.toNameString(hit, false, 0, IndexTable::kCyclicMode));
  EXPECT_EQ(table.currentNameForm().partStarts, (std::vector<uint32_t>{0, 70000, 70002}));
  EXPECT_EQ(table.currentCyclicNameForm().partStarts.back(), 140004u);
  EXPECT_EQ(table.Seq_NoSkip_Match(&hit, u"bc", false), 1600 - 2 + 15);
  EXPECT_EQ(hit.hitInfo, (Pairs{70001, 2}));
}

TEST(MatchForAChar, OnlyTheFirstPartAnswers) {
  IndexTable table(0);
  ASSERT_EQ(table.addContact(1, u"张三丰", 0, 0, true, true), 1);
  ASSERT_EQ(table.addContact(2, u"长乐", 0, 0, true, true), 1);
  ASSERT_EQ(table.addContact(3, u"Anna Lee", 0, 0, true, true), 1);
  struct Case {
    int32_t id;
    const char16_t* query;
    bool keypad;
    bool alternate;
    int score;
    Pairs hits;
  };
  const Case cases[] = {
      {1, u"z", false, false, 1800, {0, 1}},
      {1, u"s", false, false, 0, {}},  // second part
      {1, u"9", true, false, 1800, {0, 1}},
      {2, u"c", false, false, 1800, {0, 1}},
      {2, u"z", false, false, 0, {}},
      {2, u"z", false, true, 1800, {0, 1}},  // alternate reading zhang
      {3, u"a", false, false, 1800, {0, 4}},  // the part highlighted whole
      {3, u"an", false, false, 0, {}},        // two units
      {4, u"a", false, false, 0, {}},         // no contact
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UTF8_STRING(c.query) + " on " + std::to_string(c.id));
    SearchResult hit(c.id, 0, 0);
    EXPECT_EQ(table.MatchForAChar(&hit, c.query, c.keypad, c.alternate), c.score);
    EXPECT_EQ(hit.hitInfo, c.hits);
  }
}

TEST(SequentialMatcher, Initials) {
  RunRows(Matcher::kSequential, {
      {u"张三丰", 2, u"zsf", 1900, {0, 1, 1, 1, 2, 1}},
      {u"张三丰", 2, u"zs", 1800 - 3 + 12, {0, 1, 1, 1}},
      {u"张三丰", 2, u"sf", 1600 - 3 + 12, {1, 1, 2, 1}},
      {u"张三丰", 3, u"973", 1900, {0, 1, 1, 1, 2, 1}},  // keypad initials
      {u"Anna Lee", 2, u"al", 1900, {0, 1, 5, 1}},
      {u"张三丰", 0, u"zs", 0, {}},  // a whole-name string has no initials phase
  });
}

TEST(SequentialMatcher, SubstringAtAPartStart) {
  RunRows(Matcher::kSequential, {
      {u"张三丰", 0, u"zhangsanfeng", 2000, {0, 1, 1, 1, 2, 1}},
      {u"张三丰", 0, u"zhangsan", 1800 - 3 + 20, {0, 1, 1, 1}},
      {u"Anna Lee", 0, u"anna", 1800 - 2 + 15, {0, 4}},
      {u"张三丰", 0, u"zhan", 1600 - 3 + 0, {0, 1}},  // inside the first part, Chinese
      {u"Anna Lee", 0, u"ann", 1700 - 2 + 3, {0, 3}},
      {u"Anna Lee", 0, u"annal", 1700 - 2 + 18, {0, 4, 5, 1}},
      {u"张三丰", 0, u"zhangs", 1700 - 3 + 10, {0, 1, 1, 1}},
      {u"张三丰", 0, u"sanfeng", 1600 - 3 + 20, {1, 1, 2, 1}},
      {u"张三丰", 0, u"sa", 1400 - 3 + 0, {1, 1}},
      {u"张三丰", 0, u"sanf", 1500 - 3 + 10, {1, 1, 2, 1}},
      {u"Anna Lee", 0, u"le", 1500 - 2 + 3, {5, 2}},  // a part of three units
  });
}

TEST(SequentialMatcher, PartPrefixRuns) {
  RunRows(Matcher::kSequential, {
      // Attempt A ending in the last part; the penalty for three and four
      // query units.
      {u"张三丰", 0, u"zsfeng", 1800 - 3 + 16, {0, 1, 1, 1, 2, 1}},
      {u"张三丰", 0, u"zsfen", 1800 - 3 + 9, {0, 1, 1, 1, 2, 1}},
      {u"张三丰", 0, u"zsfe", 1800 - 3 + 9 - 50, {0, 1, 1, 1, 2, 1}},
      {u"张三丰", 0, u"zsf", 1800 - 3 + 9 - 100, {0, 1, 1, 1, 2, 1}},
      // Ending in an earlier part.
      {u"John Ronald Reuel Tolkien", 0, u"joro", 1600 - 4 + 6 - 50, {0, 2, 5, 2}},
      // Chinese with a partial part of two units or more.
      {u"张三丰", 0, u"zhasf", 1500 - 3 + 9, {0, 1, 1, 1, 2, 1}},
      {u"张三丰", 0, u"zhas", 1450 - 3 + 6, {0, 1, 1, 1}},
      // A later start part.
      {u"John Ronald Reuel Tolkien", 0, u"rorto", 1450 - 4 + 9, {5, 2, 12, 1, 18, 2}},
      // The look-ahead step takes the last query unit.
      {u"Ab Bc Cd De", 0, u"abc", 1606 - 4 + 0 - 100, {0, 2, 3, 2, 6, 2}},
      {u"Xy Ab Bc Cd De", 0, u"abc", 1456 - 5 + 0 - 100, {3, 2, 6, 2, 9, 2}},
      {u"张 Ab Bc Cd De", 0, u"zhaabc", 1456 - 5 + 3, {0, 1, 2, 2, 5, 2, 8, 2}},
      // Attempt A is misled by its look-ahead; attempt B matches.
      {u"Ab Bcd Ef", 0, u"abbe", 1800 - 50, {0, 2, 3, 1, 7, 1}},
      {u"Ab Bcd Ef Gh", 0, u"abbe", 1600 - 4 + 21 - 50, {0, 2, 3, 1, 7, 1}},
      {u"Xy Ab Bcd Ef", 0, u"abbe", 1450 - 4 + 21 - 50, {3, 2, 6, 1, 10, 1}},
      {u"张 Ab Bcd Ef", 0, u"zhaabbe", 1500 - 4 + 24, {0, 1, 2, 2, 5, 1, 9, 1}},
      {u"张 Ab Bcd Ef Gh", 0, u"zhaabbe", 1450 - 5 + 24, {0, 1, 2, 2, 5, 1, 9, 1}},
      // A run that needs the name to wrap is not sequential.
      {u"Li Wei", 0, u"weili", 0, {}},
  });
}

TEST(CyclicMatcher, MatchesRunningPastTheLastPart) {
  RunRows(Matcher::kCyclic, {
      {u"张三丰", 0, u"sanfengzhang", 1300, {1, 1, 2, 1, 0, 1}},
      {u"Li Wei", 0, u"weili", 1300, {3, 3, 0, 2}},
      {u"张三丰", 2, u"sfz", 1250, {1, 1, 2, 1, 0, 1}},
      {u"张三丰", 2, u"fz", 1200 - 3 + 12, {2, 1, 0, 1}},
      {u"张三丰", 0, u"fengzhang", 1200 - 3 + 20, {2, 1, 0, 1}},
      {u"张三丰", 0, u"fengzh", 1150 - 3 + 13, {2, 1, 0, 1}},
      {u"张三丰", 0, u"fzs", 1200 - 3 + 9 - 100, {2, 1, 0, 1, 1, 1}},
      {u"张三丰", 0, u"fzh", 1100 - 3 + 6 - 100, {2, 1, 0, 1}},
      {u"Bc Cd Dx Ab", 0, u"abc", 1106 - 4 + 12 - 100, {9, 2, 0, 2, 3, 2}},
      // Substrings that fit before the end are the sequential matcher's.
      {u"Li Wei", 0, u"we", 0, {}},
      // A prefix run is tried from every later part the query is long
      // enough to wrap from (query units + start part > parts).
      {u"张三丰", 0, u"sanfeng", 1100 - 3 + 20, {1, 1, 2, 1}},
      {u"张三丰", 2, u"sf", 0, {}},
  });
}

TEST(SkippingMatcher, OnePartPassedOver) {
  RunRows(Matcher::kSkipping, {
      {u"John Ronald Reuel Tolkien", 0, u"jrt", 1050, {0, 1, 5, 1, 18, 1}},
      {u"John Ronald Reuel Tolkien", 0, u"jorotol", 1050, {0, 2, 5, 2, 18, 3}},
      {u"John Ronald Reuel Tolkien", 0, u"tj", 1050, {18, 1, 0, 1}},  // wraps
      {u"John Ronald Reuel Tolkien", 0, u"jt", 0, {}},                // two parts skipped
      {u"张三丰", 0, u"zf", 1050, {0, 1, 2, 1}},
      {u"Li Wei", 0, u"lw", 0, {}},  // fewer than three parts
  });
}

// The acceptance test: score, matchKind and the query modes that admit it.
TEST(NameAcceptance, QueryModesAndMatchKinds) {
  struct Case {
    const char16_t* name;
    int type;
    const char16_t* query;
    int mode;
    bool accepted;
    int score;
    int kind;
  };
  const Case cases[] = {
      {u"张三丰", 0, u"z", 0, true, 1800, 0},
      {u"张三丰", 0, u"s", 2, false, 0, 0},  // one unit: first part only
      {u"张三丰", 2, u"zsf", 0, true, 1900, 0},
      {u"张三丰", 0, u"zhangsanfeng", 0, true, 2000, 0},
      {u"Li Wei", 0, u"weili", 0, false, 0, 0},
      {u"Li Wei", 0, u"weili", 1, true, 1300, 1},
      {u"Li Wei", 0, u"weili", 2, true, 1300, 1},
      {u"John Ronald Reuel Tolkien", 0, u"jrt", 1, false, 0, 0},
      {u"John Ronald Reuel Tolkien", 0, u"jrt", 2, true, 1050, 2},
      {u"Li Wei Ming", 0, u"lm", 2, true, 1050, 2},
      {u"Li Ming", 0, u"lxm", 2, false, 0, 0},
      // Polyphonic readings follow the type: 12 the first alone alternate.
      {u"长乐", 12, u"zhangle", 0, true, 2000, 0},
      {u"长乐", 0, u"zhangle", 2, false, 0, 0},
      {u"长乐", 8, u"changyue", 0, true, 2000, 0},
      {u"长乐", 5, u"94264983", 0, true, 2000, 0},
      {u"长乐", 16, u"changle", 0, false, 0, 0},  // no such type
  };
  IndexTable table(0);
  int32_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(UTF8_STRING(c.name) + " / " + UTF8_STRING(c.query) + " / mode " +
                 std::to_string(c.mode));
    ASSERT_EQ(table.addContact(++id, c.name, 0, 0, true, true), 1);
    table.requestQuery(c.query, 0, false, false);
    SearchResult hit(id, c.type, 777);
    EXPECT_EQ(table.isReasonableResult_New(&hit, c.mode), c.accepted);
    EXPECT_EQ(hit.score, c.accepted ? c.score : 777);
    if (c.accepted) {
      EXPECT_EQ(hit.matchKind, c.kind);
    }
  }
  EXPECT_FALSE(table.isReasonableResult_New(nullptr, 2));
}

}  // namespace
}  // namespace tessera
