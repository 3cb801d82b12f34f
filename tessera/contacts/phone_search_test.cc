#include "tessera/contacts/phone_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessera {
namespace {

std::vector<int32_t> Find(const PhoneSearch& search, const UString& query, int maxDigits,
                          int expectAnswer = 1) {
  std::vector<int32_t> ids;
  EXPECT_EQ(search.PhoneQuery(query, maxDigits, &ids), expectAnswer) << UTF8_STRING(query);
  return ids;
}

using Ids = std::vector<int32_t>;

class PhoneSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(search.PhoneInsert(1, 100, u"+86-138-1234-5678"), 1);  // 13 digits
    ASSERT_EQ(search.PhoneInsert(2, 200, u"10086"), 1);              // service number
    ASSERT_EQ(search.PhoneInsert(3, 300, u"12-10086"), 1);           // 7 digits
    ASSERT_EQ(search.PhoneInsert(4, 400, u"1-800-FLOWERS"), 1);      // 18003569377
    ASSERT_EQ(search.PhoneInsert(5, 500, u"(222)"), 1);
  }
  PhoneSearch search;
};

TEST_F(PhoneSearchTest, ShortQueriesMatchWholeNumbersLongOnesSuffixes) {
  struct Case {
    const char16_t* query;
    int maxDigits;
    int answer;
    Ids ids;
  } cases[] = {
      {u"5678", 10, 1, {}},            // node exists, the 13-digit number is not whole
      {u"12345678", 10, 1, {100}},     // suffix of 8
      {u"8613812345678", 7, 1, {100}},  // the last 7 of all its digits
      {u"+86 138 1234 5678", 40, 1, {100}},
      {u"10086", 10, 1, {200}},        // only the whole 5-digit number
      {u"0086", 10, 1, {}},
      {u"1210086", 10, 1, {300}},
      {u"3569377", 11, 1, {400}},      // letters stored as keypad digits
      {u"FLOWERS", 11, 1, {400}},      // and queried as them
      {u"18003569377", 11, 1, {400}},
      {u"abc", 10, 1, {500}},          // 2, 2, 2
      {u"22", 10, 1, {}},
      {u"99999", 10, 0, {}},           // no number ends so
      {u"+- ()", 10, 0, {}},           // no digit
      {u"", 10, 0, {}},
      {u"10086", 0, 0, {}},
      {u"10086", -3, 0, {}},
      {u"10086", 4, 1, {}},            // 0086: a node, no 4-digit number
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Find(search, c.query, c.maxDigits, c.answer), c.ids)
        << UTF8_STRING(c.query) << " max " << c.maxDigits;
  }
}

TEST_F(PhoneSearchTest, NumbersOfOneContactAndDeletion) {
  ASSERT_EQ(search.PhoneInsert(6, 100, u"0571 1234 5678"), 1);
  EXPECT_EQ(Find(search, u"12345678", 10), (Ids{100, 100}));

  EXPECT_EQ(search.PhoneDelete(1, u"whatever"), 1);
  EXPECT_EQ(Find(search, u"12345678", 10), (Ids{100}));
  EXPECT_EQ(search.PhoneDelete(6, u""), 1);
  EXPECT_EQ(Find(search, u"12345678", 10), Ids{});  // the node stays: answer 1
  EXPECT_EQ(search.PhoneDelete(6, u""), 1);         // again: nothing changes
  EXPECT_EQ(search.PhoneDelete(77, u""), 1);

  ASSERT_EQ(search.PhoneInsert(1, 100, u"+86-138-1234-5678"), 1);
  EXPECT_EQ(Find(search, u"12345678", 10), (Ids{100}));
}

TEST(PhoneSearch, NumberLengthLimits) {
  PhoneSearch search;
  const UString digits54(54, u'7');
  EXPECT_EQ(search.PhoneInsert(1, 1, digits54), 1);
  EXPECT_EQ(search.PhoneInsert(2, 2, digits54 + u"7"), 0);
  EXPECT_EQ(search.PhoneInsert(3, 3, digits54 + u"-"), 1);  // still 54 digits
  EXPECT_EQ(search.PhoneInsert(4, 4, u"+()- "), 0);
  EXPECT_EQ(search.PhoneInsert(5, 5, u""), 0);
  EXPECT_EQ(search.storedEntries().size(), 2u);
  // A query uses at most 40 digits; a 54-digit number is found by them.
  EXPECT_EQ(Find(search, digits54, 100), (Ids{1, 3}));
  EXPECT_EQ(Find(search, UString(40, u'7'), 40), (Ids{1, 3}));
  EXPECT_EQ(Find(search, u"1" + UString(40, u'7'), 41), (Ids{1, 3}));
}

TEST(PhoneSearch, TrieSteps) {
  PhoneSearch search;
  EXPECT_EQ(search.nodes().size(), 1u);
  const int16_t number[] = {1, 2, 3};
  EXPECT_EQ(search.Insert(number, 3, 0), 1);
  EXPECT_EQ(search.nodes().size(), 4u);
  const int16_t bad[] = {1, 10, 3};
  EXPECT_EQ(search.Insert(bad, 3, 1), 0);
  EXPECT_EQ(search.nodes().size(), 4u);  // nothing threaded

  const int16_t reversed[] = {3, 2, 1};
  EXPECT_EQ(search.Query(reversed, 0), 0);
  const int node = search.Query(reversed, 3);
  ASSERT_GT(node, 0);
  EXPECT_EQ(search.nodes()[node].entryIndexes, (std::vector<int32_t>{0}));
  EXPECT_EQ(search.Query(reversed, 2) > 0, true);
  EXPECT_EQ(search.Query(number, 1), -1);
  const int16_t negative[] = {-1};
  EXPECT_EQ(search.Query(negative, 1), -1);
  EXPECT_EQ(search.NewItem(), 4);
}

// Far more numbers than 16-bit entry indexes could name: each is found, and
// only under its own contact.
TEST(PhoneSearch, FindsEveryNumberPastSixteenBitIndexes) {
  PhoneSearch search;
  constexpr int kNumbers = 70000;
  auto numberOf = [](int i) {
    std::string digits = std::to_string(i);
    digits.insert(0, 6 - digits.size(), '0');
    return UTF16_STRING(("+86 139 " + digits.substr(0, 3) + "-" + digits.substr(3) + "88").c_str());
  };
  for (int i = 0; i < kNumbers; ++i) {
    ASSERT_EQ(search.PhoneInsert(i, 1000000 + i, numberOf(i)), 1);
  }
  ASSERT_EQ(search.PhoneInsert(kNumbers, 5, u"95555"), 1);  // entry past 65536
  for (int i : {0, 32767, 32768, 32769, 40000, 65535, 65536, 65537, kNumbers - 1}) {
    const std::string tail = UTF8_STRING(numberOf(i)).substr(8);  // "ddd-ddd88"
    EXPECT_EQ(Find(search, UTF16_STRING(tail.c_str()), 11), (Ids{1000000 + i})) << i;
  }
  EXPECT_EQ(Find(search, u"95555", 11), (Ids{5}));
  // Seven trailing digits name one number; six name no whole number.
  EXPECT_EQ(Find(search, u"6553588", 11).size(), 1u);
  const Ids shared = Find(search, u"655388", 11);  // 6 digits: whole numbers only
  EXPECT_TRUE(shared.empty());
  EXPECT_EQ(search.PhoneDelete(65536, u""), 1);
  EXPECT_EQ(Find(search, u"06553688", 11), Ids{});
}

}  // namespace
}  // namespace tessera
