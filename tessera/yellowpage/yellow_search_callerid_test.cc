/*
 * Tests caller-ID lookup through YellowSearch against a generated city. Lookup builds base shops,
 * number entries, a data update, a number update and raw dictionary entries. Each test opens that
 * city through City, makes a reader with Reader and compares answers with Expected rows in Check.
 * The rows follow the lookup order: number update, base numbers, data update, base data. Other
 * tests cover name joining, ownership of the answer's shop, misses leaving the answer untouched,
 * readers without update files, phone presence, shops by phone and malformed queries.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tessera/yellowpage/city_test_support.h"
#include "tessera/yellowpage/yellow_search.h"

namespace tessera {
namespace {

using city_tools::DataUpdate;
using city_tools::NumberUpdate;
using tessera_test::City;
using tessera_test::CityListing;
using tessera_test::MakeNumber;
using tessera_test::MakeShop;
using tessera_test::NumberEntry;

// Base shops carry data time 100 and base numbers 300; the data update carries 200 and the number
// update 400. Business answers expect 100 or 200, and number answers expect 400 even when a base
// entry answers.
CityListing Lookup() {
  CityListing c;
  c.data_time = 100;
  c.number_time = 300;
  c.shops = {MakeShop(1, "Bank", "Bank of China", {"+8695566"}),
             MakeShop(2, "Alpha", "Omega", {"+861011111111"}),
             MakeShop(3, "Solo", "", {"+861022222222"}),
             MakeShop(4, "Gone", "", {"+861033333333"}),
             MakeShop(5, "Pizza", "", {"+861044444444"}),
             MakeShop(7, "Old Name", "", {"+861066666666"}),
             MakeShop(8, "Mover", "", {"+8613800000010"}),
             MakeShop(9, "Dup", "", {"+861077777777"})};
  // Numbers 7 to 13 pair base entries with update operations. 7 loses A1 to an exact withdrawal, 8
  // has a withdrawal whose text differs by one byte, 9 and 12 get additions, and 10 is withdrawn
  // so that it falls back on shop 8.
  c.numbers = {
      MakeNumber("+8613800000001", "Zhang", "fraud", "others"),
      MakeNumber("+8613800000002", "Li", "crank", "others"),
      MakeNumber("+8613800000003", "Wang", "crank", "financial products"),
      MakeNumber("+8613800000004", "Zhao", "normal", ""),
      MakeNumber("+8613800000005", "Qian", "", "", "12"),
      MakeNumber("+8613800000006", "Sun", "", "", "abc"),
      MakeNumber("+8613800000007", "A1", "crank", "others"),
      MakeNumber("+8613800000007", "B1", "fraud", ""),
      MakeNumber("+8613800000008", "C1", "crank", "others"),
      MakeNumber("+8613800000009", "D1"),
      MakeNumber("+8613800000010", "Mover Person"),
      MakeNumber("+8613800000012", "Early"),
      MakeNumber("+8613800000016", "Huge", "", "", "99999999999999999999"),
      MakeNumber("+8613800000017", "\xE5\xBC\xA0\xE4\xB8\x89", "express", "\xE5\xBF\xAB"),
  };
  // Six base entries E1 to E6 for number 11. The update withdraws E1 to E5, and the base reader
  // reads only five hits, so nothing answers.
  for (char e = '1'; e <= '6'; ++e) {
    c.numbers.push_back(MakeNumber("+8613800000011", std::string("E") + e));
  }
  // One payload that is only a name and one entry with nothing after '!'. The data entry
  // "+8613600000000!#abc" has a payload without digits.
  c.extra_entries["number.img"] = {"+8613800000014!#OnlyName", "+8613800000015!"};
  c.extra_entries["data.img"] = {"+8613600000000!#abc"};

  DataUpdate u;
  u.data_time = 200;
  u.shops = {MakeShop(6, "Fresh", "F", {"+861055555555"}),
             MakeShop(7, "New Name", "NN", {"+861066666666"}),
             MakeShop(10, "Dupe", "", {"+861077777777"})};
  // Shop 4 is withdrawn whole, and phone +861044444444 is withdrawn from shop 5. Both miss with
  // the update and answer without it.
  u.withdrawn_shops = {4};
  u.withdrawn_phones = {{"+861044444444", 5}};
  c.data_update = u;

  NumberUpdate n;
  n.data_time = 400;
  n.withdrawn = {MakeNumber("+8613800000007", "A1", "crank", "others"),
                 MakeNumber("+8613800000010", "Mover Person")};
  for (char e = '1'; e <= '5'; ++e) {
    n.withdrawn.push_back(MakeNumber("+8613800000011", std::string("E") + e));
  }
  n.added = {MakeNumber("+8613800000009", "D2", "fraud"),
             MakeNumber("+8613800000012", "Late"),
             MakeNumber("+8613800000013", "Both")};
  // Number 13 is both added and withdrawn with the same text. The add still answers, because
  // removedEntries only filters base entries.
  n.withdrawn.push_back(MakeNumber("+8613800000013", "Both"));
  c.number_update = n;
  // The trailing '#' makes this withdrawal differ from the C1 base payload, so C1 still answers.
  c.extra_entries["numberUpdate.img"] = {"+8613800000008!#-C1#crank#others#"};
  // Ten "*" entries for number 12 carry an operator the delta reader skips. With them the test
  // expects the base entry Early to answer, not the added Late.
  for (char op = 'a'; op <= 'j'; ++op) {
    c.extra_entries["numberUpdate.img"].push_back(std::string("+8613800000012!#*") + op);
  }
  c.extra_entries["numberUpdate.img"].push_back("+8613800000012!#");
  return c;
}

// One expected lookup: the result, the answer's fields and shopId, where shopId 0 marks a number
// answer that must carry no shop.
struct Expected {
  const char* number;
  int result;
  const char16_t* name;
  const char16_t* markType;
  const char16_t* classifyType;
  bool hasVip;
  int32_t vipId;
  uint64_t dataTime;
  uint64_t shopId;  // 0: a number answer
};

class CallerIdTest : public ::testing::Test {
 protected:
  void Open(const CityListing& listing) {
    city_ = std::make_unique<City>(listing);
    ASSERT_TRUE(city_->ok()) << city_->error();
  }
  // Without tableUpdate the reader has no data update, so deltaPresent is false. The number update
  // dictionary still counts.
  std::unique_ptr<YellowSearch> Reader(bool withUpdate = true) {
    YSFile files = city_->Files(true, 3);
    if (!withUpdate) files.tableUpdate = nullptr;
    auto reader = std::make_unique<YellowSearch>(files, 1);
    EXPECT_TRUE(reader->usable);
    return reader;
  }
  // The number is passed as a std::string and checked afterwards to show that the lookup leaves it
  // unchanged. A miss must leave the default answer empty, with no shop and dataTime 0.
  void Check(YellowSearch* reader, const Expected& e) {
    SCOPED_TRACE(e.number);
    SearchResult_CallerID answer;
    const std::string number = e.number;
    ASSERT_EQ(reader->GetCallerIDResult(&answer, number), e.result);
    EXPECT_EQ(number, e.number);
    if (e.result == 0) {
      EXPECT_TRUE(answer.name.empty());
      EXPECT_EQ(answer.detail, nullptr);
      EXPECT_EQ(answer.dataTime, 0u);
      return;
    }
    EXPECT_EQ(answer.getName(), e.name);
    EXPECT_EQ(answer.markType, e.markType);
    EXPECT_EQ(answer.getClassifyType(), e.classifyType);
    EXPECT_EQ(answer.hasVip, e.hasVip);
    EXPECT_EQ(answer.GetVipID(), e.vipId);
    EXPECT_EQ(answer.GetDataTime(), e.dataTime);
    EXPECT_EQ(answer.GetCrankCount(), 0);
    // Number answers attach no shop. A business answer owns the shop it carries, and that shop's
    // id must match.
    if (e.shopId == 0) {
      EXPECT_EQ(answer.detail, nullptr);
      EXPECT_FALSE(answer.ownsDetail);
    } else {
      ASSERT_NE(answer.detail, nullptr);
      EXPECT_TRUE(answer.ownsDetail);
      EXPECT_EQ(answer.detail->getId(), e.shopId);
    }
  }

  std::unique_ptr<City> city_;
};

TEST_F(CallerIdTest, NumberAndBusinessAnswers) {
  Open(Lookup());
  auto reader = Reader();
  ASSERT_TRUE(reader->deltaPresent);
  // The first eight rows read base number entries: the classify rules, VIP parsing including
  // saturation, and UTF-8 text carried into UTF-16.
  const Expected cases[] = {
      {"+8613800000001", 1, u"Zhang", u"fraud", u"fraud", false, 0, 400, 0},
      {"+8613800000002", 1, u"Li", u"crank", u"crank", false, 0, 400, 0},
      {"+8613800000003", 1, u"Wang", u"crank", u"financial products", false, 0, 400, 0},
      {"+8613800000004", 1, u"Zhao", u"normal", u"", false, 0, 400, 0},
      {"+8613800000005", 1, u"Qian", u"", u"", true, 12, 400, 0},
      {"+8613800000006", 1, u"Sun", u"", u"", true, 0, 400, 0},
      {"+8613800000016", 1, u"Huge", u"", u"", true, INT32_MAX, 400, 0},
      {"+8613800000017", 1, u"\x5F20\x4E09", u"express", u"\x5FEB", false, 0, 400, 0},
      // A withdrawal matched byte for byte skips A1; one byte short, nothing.
      {"+8613800000007", 1, u"B1", u"fraud", u"fraud", false, 0, 400, 0},
      {"+8613800000008", 1, u"C1", u"crank", u"crank", false, 0, 400, 0},
      // An add entry answers before the base entry, even beside a
      // withdrawal of the same text.
      {"+8613800000009", 1, u"D2", u"fraud", u"fraud", false, 0, 400, 0},
      {"+8613800000013", 1, u"Both", u"", u"", false, 0, 400, 0},
      // Withdrawn number falls back to the business answer.
      {"+8613800000010", 1, u"Mover ", u"normal", u"others", false, 0, 200, 8},
      // The sixth base entry and the eleventh update entry are never read.
      {"+8613800000011", 0, nullptr, nullptr, nullptr, false, 0, 0, 0},
      {"+8613800000012", 1, u"Early", u"", u"", false, 0, 400, 0},
      // Only a name; an entry without '#' answers empty fields.
      {"+8613800000014", 1, u"OnlyName", u"", u"", false, 0, 400, 0},
      {"+8613800000015", 1, u"", u"", u"", false, 0, 400, 0},
      // Business answers and name joining.
      {"+8695566", 1, u"Bank", u"normal", u"others", false, 0, 200, 1},
      {"+861011111111", 1, u"Alpha Omega", u"normal", u"others", false, 0, 200, 2},
      {"+861022222222", 1, u"Solo ", u"normal", u"others", false, 0, 200, 3},
      {"+861055555555", 1, u"Fresh F", u"normal", u"others", false, 0, 200, 6},
      {"+861066666666", 1, u"New Name NN", u"normal", u"others", false, 0, 200, 7},
      // A payload without digits names record 0.
      {"+8613600000000", 1, u"Bank", u"normal", u"others", false, 0, 200, 1},
      // Withdrawn shop and withdrawn phone: no answer; and plain misses.
      {"+861033333333", 0, nullptr, nullptr, nullptr, false, 0, 0, 0},
      {"+861044444444", 0, nullptr, nullptr, nullptr, false, 0, 0, 0},
      {"+8613999999999", 0, nullptr, nullptr, nullptr, false, 0, 0, 0},
      {"", 0, nullptr, nullptr, nullptr, false, 0, 0, 0},
  };
  for (const Expected& e : cases) Check(reader.get(), e);
}

TEST_F(CallerIdTest, BusinessAnswerCarriesTheShop) {
  Open(Lookup());
  auto reader = Reader();
  SearchResult_CallerID answer;
  // The detail is the full shop, and its phone is expected as "95566", without the "+86".
  ASSERT_EQ(reader->GetCallerIDResult(&answer, "+8695566"), 1);
  ASSERT_NE(answer.detail, nullptr);
  EXPECT_EQ(answer.detail->getName(), u"Bank");
  EXPECT_EQ(answer.detail->getShortName(), u"Bank of China");
  EXPECT_EQ(answer.detail->getPhoneNumber(), (std::vector<UString>{u"95566"}));
}

// A short name is left out only when it is longer than the name and holds
// it; a short name equal to the name is joined like any other.
TEST_F(CallerIdTest, NameJoining) {
  CityListing listing;
  struct Case {
    const char* name;
    const char* shortName;
    const char16_t* joined;
  } cases[] = {
      {"Same", "Same", u"Same Same"},
      {"Tea", "Green Tea", u"Tea"},
      {"Tea", "Teas", u"Tea"},
      {"Teas", "Tea", u"Teas Tea"},
      {"Tea", "Cafe", u"Tea Cafe"},
      {"Tea", "TEA House", u"Tea TEA House"},
  };
  // Each shop gets a phone ending in its id, so lookup i answers shop i.
  uint64_t id = 1;
  for (const Case& c : cases) {
    listing.shops.push_back(
        MakeShop(id, c.name, c.shortName, {"+86105000000" + std::to_string(id)}));
    ++id;
  }
  Open(listing);
  auto reader = Reader();
  id = 1;
  for (const Case& c : cases) {
    SearchResult_CallerID answer;
    ASSERT_EQ(reader->GetCallerIDResult(&answer, "+86105000000" + std::to_string(id++)), 1);
    EXPECT_EQ(answer.getName(), c.joined) << c.name << " / " << c.shortName;
  }
}

// A business answer replaces the shop that the answer owned before (the
// leak checker fails this test when the first shop is not deleted); a shop
// that the answer does not own is left to its owner.
TEST_F(CallerIdTest, ReusedAnswerReplacesItsShop) {
  Open(Lookup());
  auto reader = Reader();
  SearchResult_CallerID answer;
  ASSERT_EQ(reader->GetCallerIDResult(&answer, "+8695566"), 1);
  ASSERT_EQ(reader->GetCallerIDResult(&answer, "+861011111111"), 1);
  ASSERT_NE(answer.detail, nullptr);
  EXPECT_EQ(answer.detail->getId(), 2u);
  EXPECT_EQ(answer.getName(), u"Alpha Omega");
  // A number answer keeps the shop (and the ownership) it found.
  ASSERT_EQ(reader->GetCallerIDResult(&answer, "+8613800000001"), 1);
  EXPECT_EQ(answer.detail->getId(), 2u);
  EXPECT_TRUE(answer.ownsDetail);

  // A detail that the answer does not own is replaced without being deleted, and the answer then
  // owns the new shop.
  SearchResult_YellowPage borrowed(1, -1, 1);
  SearchResult_CallerID lent;
  lent.detail = &borrowed;
  ASSERT_EQ(reader->GetCallerIDResult(&lent, "+861022222222"), 1);
  EXPECT_EQ(lent.detail->getId(), 3u);
  EXPECT_TRUE(lent.ownsDetail);
}

TEST_F(CallerIdTest, MissLeavesTheAnswerAsItWas) {
  Open(Lookup());
  auto reader = Reader();
  SearchResult_CallerID answer;
  answer.name = u"kept";
  answer.hasVip = true;
  answer.vipId = 5;
  answer.dataTime = 9;
  // A miss returns 0 before any field is written, so earlier contents stay.
  EXPECT_EQ(reader->GetCallerIDResult(&answer, "+8613999999999"), 0);
  EXPECT_EQ(answer.name, u"kept");
  EXPECT_EQ(answer.vipId, 5);
  EXPECT_EQ(answer.dataTime, 9u);
  EXPECT_TRUE(answer.markType.empty());
  // A number answer without a VIP field leaves the VIP fields alone.
  EXPECT_EQ(reader->GetCallerIDResult(&answer, "+8613800000001"), 1);
  EXPECT_TRUE(answer.hasVip);
  EXPECT_EQ(answer.vipId, 5);
}

TEST_F(CallerIdTest, WithoutUpdateFiles) {
  Open(Lookup());
  auto reader = Reader(false);
  ASSERT_FALSE(reader->deltaPresent);
  // Without the data update, withdrawn shop 4 and withdrawn phone 5 answer from the base with data
  // time 100, and shop 7 keeps its old name. Update-only shop 6 misses.
  const Expected cases[] = {
      {"+861033333333", 1, u"Gone ", u"normal", u"others", false, 0, 100, 4},
      {"+861044444444", 1, u"Pizza ", u"normal", u"others", false, 0, 100, 5},
      {"+861066666666", 1, u"Old Name ", u"normal", u"others", false, 0, 100, 7},
      {"+861055555555", 0, nullptr, nullptr, nullptr, false, 0, 0, 0},
      // The number updates still count: they do not belong to the data set.
      {"+8613800000009", 1, u"D2", u"fraud", u"fraud", false, 0, 400, 0},
  };
  for (const Expected& e : cases) Check(reader.get(), e);
}

// Damaging shop 10's update record makes its candidate unreadable. With the update the lookup ends
// at 0, while a reader without the update answers from base shop 9.
TEST_F(CallerIdTest, UnreadableUpdateCandidateEndsTheLookup) {
  Open(Lookup());
  // Shop 10 (update only, phone shared with base shop 9) loses its name.
  std::vector<uint8_t> table = city_->built().files.at(city_tools::kTableUpdateFile);
  // update_positions maps a shop id to its record index in the update table, whose records this
  // test treats as 32 bytes.
  const uint32_t pos = city_->built().update_positions.at(10);
  for (int i = 0; i < 4; ++i) table[pos * 32 + i] = i == 2 ? 0x0F : 0;  // node 983040
  city_->Replace(city_tools::kTableUpdateFile, table);
  auto reader = Reader();
  Check(reader.get(), {"+861077777777", 0, nullptr, nullptr, nullptr, false, 0, 0, 0});
  auto base = Reader(false);
  Check(base.get(), {"+861077777777", 1, u"Dup ", u"normal", u"others", false, 0, 100, 9});
}

// Without the base number dictionary numberPresent is false, and the update number dictionary is
// skipped too. So D2 misses, and number 10 answers from its shop.
TEST_F(CallerIdTest, NumberDictionariesNeedTheBaseOne) {
  CityListing listing = Lookup();
  listing.write_numbers = false;
  Open(listing);
  auto reader = Reader();
  EXPECT_FALSE(reader->numberPresent);
  EXPECT_TRUE(reader->numberUpdatePresent);
  Check(reader.get(), {"+8613800000009", 0, nullptr, nullptr, nullptr, false, 0, 0, 0});
  Check(reader.get(),
        {"+8613800000010", 1, u"Mover ", u"normal", u"others", false, 0, 200, 8});
}

TEST_F(CallerIdTest, PhoneInDataDictionary) {
  Open(Lookup());
  auto reader = Reader();
  EXPECT_TRUE(reader->PhoneInDB(u"+8695566"));
  EXPECT_TRUE(reader->PhoneInDB(u"+861033333333"));   // withdrawn by the update
  EXPECT_FALSE(reader->PhoneInDB(u"+861055555555"));  // only in the update
  // A shorter prefix of +8695566 is expected to miss.
  EXPECT_FALSE(reader->PhoneInDB(u"+869556"));
  EXPECT_FALSE(reader->PhoneInDB(u""));
}

// Each phone lookup returns a caller-owned shop with details. A withdrawn shop, a withdrawn phone,
// an unknown number and the empty string give null.
TEST_F(CallerIdTest, ShopOfAPhoneNumber) {
  Open(Lookup());
  auto reader = Reader();
  struct Case {
    const char* number;
    const char16_t* name;  // null: no shop
  } cases[] = {
      {"+861011111111", u"Alpha"},     {"+861055555555", u"Fresh"},
      {"+861066666666", u"New Name"},  {"+8695566", u"Bank"},
      {"+861033333333", nullptr},      {"+861044444444", nullptr},
      {"+8613999999999", nullptr},     {"", nullptr},
  };
  for (const Case& k : cases) {
    // The shop is new and owned by the caller, so the unique_ptr frees it.
    std::unique_ptr<SearchResult_YellowPage> shop(reader->GetDetailInfoByPhoneNumber(k.number));
    if (k.name == nullptr) {
      EXPECT_EQ(shop, nullptr) << k.number;
      continue;
    }
    ASSERT_NE(shop, nullptr) << k.number;
    EXPECT_EQ(shop->getName(), k.name);
    EXPECT_TRUE(shop->HaveDetailInfo());
  }
}

// Over-long numbers, bytes that are not valid UTF-8, a cut UTF-8 sequence and an embedded NUL must
// all miss without writing the answer. PhoneInDB gets a 400-unit key.
TEST_F(CallerIdTest, HostileQueries) {
  Open(Lookup());
  auto reader = Reader();
  SearchResult_CallerID answer;
  EXPECT_EQ(reader->GetCallerIDResult(&answer, std::string(300, '9')), 0);
  EXPECT_EQ(reader->GetCallerIDResult(&answer, std::string(300, '\xE4')), 0);
  EXPECT_EQ(reader->GetCallerIDResult(&answer, "\xE4\xB8"), 0);
  EXPECT_EQ(reader->GetCallerIDResult(&answer, std::string("+86\0" "123", 7)), 0);
  EXPECT_FALSE(reader->PhoneInDB(UString(400, u'1')));
  EXPECT_TRUE(answer.name.empty());
}

}  // namespace
}  // namespace tessera
