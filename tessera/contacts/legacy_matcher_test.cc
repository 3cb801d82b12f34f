// The legacy name matchers (query modes below 0): each matcher's score
// cases with their highlight pairs, the order the acceptance test tries
// them in, the bigram fallback and the reading of combination types 8..15.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessera/contacts/index_table.h"

namespace tessera {
namespace {

using Pairs = std::vector<int>;

struct Row {
  const char16_t* name;
  const char16_t* query;
  int contacted;
  int score;
  Pairs hits;
};

enum class Matcher { kAbbrev, kFull, kPartial };

// Runs one matcher on the letter strings of a fresh contact per row.
void RunRows(Matcher matcher, const std::vector<Row>& rows) {
  IndexTable table(0);
  int32_t id = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(UTF8_STRING(row.name) + " / " + UTF8_STRING(row.query) + " / contacted " +
                 std::to_string(row.contacted));
    ASSERT_EQ(table.addContact(++id, row.name, row.contacted, 0, true, true), 1);
    table.requestQuery(row.query, 0, false, false);
    SearchResult hit(id, 0, 0);
    int score = 0;
    switch (matcher) {
      case Matcher::kAbbrev:
        score = table.abbrevMatcher(&hit, false, 0);
        break;
      case Matcher::kFull:
        score = table.fullMatcher(&hit, false, 0);
        break;
      case Matcher::kPartial:
        score = table.partialMatcher(&hit, false, 0);
        break;
    }
    EXPECT_EQ(score, row.score);
    if (score != 0) {
      EXPECT_EQ(hit.hitInfo, row.hits);
    }
  }
}

TEST(LegacyAbbrevMatcher, InitialsReadCyclically) {
  RunRows(Matcher::kAbbrev, {
      {u"Bob", u"b", 0, 1900, {0, 1}},
      {u"Bob", u"x", 0, 0, {}},
      {u"张三丰", u"z", 1, 1900, {0, 1}},
      {u"张三丰", u"z", 0, 1400, {0, 1}},
      {u"张三丰", u"zs", 1, 1400, {0, 1, 1, 1}},
      {u"张三丰", u"s", 0, 1200, {1, 1}},
      {u"张三丰", u"fz", 0, 1200, {2, 1, 0, 1}},
      {u"李伟", u"lw", 0, 2000, {0, 1, 1, 1}},
      {u"张三丰", u"zsf", 0, 2000, {0, 1, 1, 1, 2, 1}},
      {u"Li Wei", u"lw", 0, 1900, {0, 1, 3, 1}},  // spans above 1
      {u"John Ronald Reuel Tolkien", u"jrrt", 0, 1900, {0, 1, 5, 1, 12, 1, 18, 1}},
      {u"张三丰", u"sfz", 0, 1500, {0, 1, 1, 1, 2, 1}},
      {u"张三丰", u"zfs", 0, 0, {}},
      {u"李伟", u"lwz", 0, 0, {}},  // more units than parts
  });
}

TEST(LegacyFullMatcher, WholePartsTakenCyclically) {
  RunRows(Matcher::kFull, {
      {u"Bob", u"bob", 0, 2000, {0, 3}},
      {u"Anna Lee", u"ann", 0, 1600, {0, 3}},
      {u"李伟", u"li", 1, 1900, {0, 1}},
      {u"李伟", u"li", 0, 1700, {0, 1}},
      {u"Anna Lee", u"anna", 1, 1700, {0, 4}},  // four units
      {u"李伟", u"wei", 0, 1350, {1, 1}},
      {u"李伟", u"we", 0, 1250, {1, 1}},
      {u"李伟", u"liwei", 0, 2000, {0, 1, 1, 1}},
      {u"李伟", u"liwe", 0, 1900, {0, 1, 1, 1}},
      {u"张三丰", u"zhangsan", 1, 1900, {0, 1, 1, 1}},
      {u"张三丰", u"zhangsan", 0, 1700, {0, 1, 1, 1}},
      {u"张三丰", u"zhangsa", 1, 1600, {0, 1, 1, 1}},
      {u"张三丰", u"sanfengzhang", 0, 1800, {1, 1, 2, 1, 0, 1}},
      {u"张三丰", u"sanfeng", 0, 1350, {1, 1, 2, 1}},
      {u"张三丰", u"sanfe", 0, 1250, {1, 1, 2, 1}},
      {u"Anna Lee", u"leeann", 0, 1800, {5, 3, 0, 3}},
      // A part that breaks a run ends the matcher, later starts untried.
      {u"A Ab", u"ab", 0, 0, {}},
      // A query longer than one turn of the name.
      {u"Bob", u"bobbob", 0, 0, {}},
      {u"李伟", u"liweili", 0, 0, {}},
  });
}

TEST(LegacyPartialMatcher, PrefixesOfConsecutiveParts) {
  RunRows(Matcher::kPartial, {
      {u"李伟", u"lw", 0, 1150, {0, 1, 1, 1}},
      {u"张三丰", u"zsfeng", 0, 1300, {0, 1, 1, 1, 2, 1}},
      {u"张三丰", u"sfzhang", 0, 1100, {1, 1, 2, 1, 0, 1}},
      {u"张三丰", u"sfzh", 0, 1050, {1, 1, 2, 1, 0, 1}},
      // The look-ahead step takes the last unit.
      {u"Ab Bc Cd De", u"abc", 0, 1150, {0, 2, 3, 2, 6, 1}},
      // The first pass is misled by its look-ahead; the second matches.
      {u"Ab Bcd Ef", u"abbe", 0, 1150, {0, 2, 3, 1, 7, 1}},
      // A part passed over: the run is not whole.
      {u"Ab Xy Cd", u"acd", 0, 1150, {0, 1, 6, 2}},
      {u"A Ab", u"ab", 0, 1050, {2, 2}},
      {u"Ab Cd", u"ax", 0, 0, {}},
  });
}

// Which matchers the acceptance test tries, and the bigram score it falls
// back on.
TEST(LegacyAcceptance, MatcherOrderAndBigramFallback) {
  struct Case {
    const char16_t* name;
    int type;
    const char16_t* query;
    int contacted;
    int bigram;
    bool accepted;
    int score;
    Pairs hits;
  };
  const Case cases[] = {
      {u"张三丰", 0, u"z", 1, 500, true, 1900, {0, 1}},
      {u"张三丰", 0, u"z", 0, 500, true, 1400, {0, 1}},
      {u"Bob", 0, u"b", 0, 500, true, 1900, {0, 1}},
      {u"张三丰", 0, u"x", 0, 5000, false, 0, {}},  // one unit: no fallback
      // Initials strings try abbrevMatcher first.
      {u"李伟", 2, u"lw", 0, 500, true, 2000, {0, 1, 1, 1}},
      {u"John Ronald Reuel Tolkien", 2, u"jrrt", 0, 500, true, 1900, {0, 1, 5, 1, 12, 1, 18, 1}},
      // A whole-name string does not; the same query reaches partialMatcher.
      {u"李伟", 0, u"lw", 0, 500, true, 1150, {0, 1, 1, 1}},
      // An initials string with more query units than parts neither.
      {u"李伟", 2, u"liwei", 0, 500, true, 2000, {0, 1, 1, 1}},
      {u"Bob", 0, u"bob", 0, 500, true, 2000, {0, 3}},
      // No match: kept above 1001 with its bigram score and no highlight.
      {u"张三丰", 0, u"xyz", 0, 1002, true, 1002, {}},
      {u"张三丰", 0, u"xyz", 0, 1001, false, 0, {}},
      {u"张三丰", 0, u"zhangsanx", 0, 1002, true, 1002, {}},
      {u"Bob", 0, u"bobbob", 0, 1500, true, 1500, {}},
  };
  IndexTable table(0);
  int32_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(UTF8_STRING(c.name) + " / type " + std::to_string(c.type) + " / " +
                 UTF8_STRING(c.query));
    ASSERT_EQ(table.addContact(++id, c.name, c.contacted, 0, true, true), 1);
    table.requestQuery(c.query, 0, false, false);
    SearchResult hit(id, c.type, c.bigram);
    EXPECT_EQ(table.isReasonableResult(&hit), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(hit.score, c.score);
    EXPECT_EQ(hit.hitInfo, c.hits);
    EXPECT_EQ(hit.matchKind, 0);
  }
  table.requestQuery(u"zs", 0, false, false);
  SearchResult gone(99, 0, 5000);  // no such contact
  EXPECT_FALSE(table.isReasonableResult(&gone));
  EXPECT_FALSE(table.isReasonableResult(nullptr));
}

// Types 8..15 come from strings with one polyphonic part in its alternate
// reading (8..11 the second, 12..15 the first). The legacy matchers read
// them as whole letter strings in that same reading, whatever their keypad
// and initials bits say.
TEST(LegacyAcceptance, TypesEightToFifteenReadTheirOwnString) {
  struct Case {
    int type;
    const char16_t* query;
    bool accepted;
    int score;
  };
  const Case cases[] = {
      {12, u"zhangle", true, 2000},   // 长 zhang, 乐 le
      {13, u"zhangle", true, 2000},   // keypad type, read as letters
      {14, u"zhangle", true, 2000},   // initials type, read whole
      {8, u"changyue", true, 2000},   // 长 chang, 乐 yue
      {8, u"zhangle", false, 0},      // not this reading, bigram score 900
      {0, u"zhangle", false, 0},
      {4, u"zhangyue", true, 2000},
      {10, u"cy", true, 1150},        // whole-name matching, no initials
      {2, u"cl", true, 2000},
      {9, u"94264983", false, 0},     // digits never match letters
      {12, u"z", true, 1900},         // contacted
      {8, u"y", true, 1200},          // the second initial, read cyclically
  };
  IndexTable table(0);
  ASSERT_EQ(table.addContact(1, u"长乐", 3, 0, true, true), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " / " + UTF8_STRING(c.query));
    table.requestQuery(c.query, 0, false, false);
    SearchResult hit(1, c.type, 900);
    EXPECT_EQ(table.isReasonableResult(&hit), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(hit.score, c.score);
    }
  }
}

}  // namespace
}  // namespace tessera
