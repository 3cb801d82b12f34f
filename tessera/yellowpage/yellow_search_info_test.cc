// A caller-ID reader that reads its data times and location entry and opens
// its number dictionaries only when first needed (WhenNeeded, the manager's
// registrations) refuses the same files and answers every question exactly
// as one that did all of it at construction.

#include <gtest/gtest.h>

#include <memory>
#include <set>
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

CityListing Listing() {
  CityListing c;
  c.city_prefix = "+8610";
  c.area_prefix = "010";
  c.data_time = 100;
  c.number_time = 300;
  c.shops = {MakeShop(1, "Bank", "Bank of China", {"+8695566"}),
             MakeShop(2, "Alpha", "Omega", {"+861011111111", "+861011111112"}),
             MakeShop(3, "Gone", "", {"+861033333333"}),
             MakeShop(4, "Moved", "", {"+861044444444"})};
  c.numbers = {MakeNumber("+8613800000001", "Zhang", "fraud", "others"),
               MakeNumber("+8613800000002", "Li", "crank", "others", "12"),
               MakeNumber("+8613800000003", "Wang"),
               MakeNumber("+8613800000004", "Zhao", "normal", "")};
  c.extra_entries["number.img"] = {"+8613800000005!#OnlyName", "+8613800000006!"};
  DataUpdate u;
  u.data_time = 200;
  u.shops = {MakeShop(5, "Fresh", "F", {"+861055555555"}),
             MakeShop(4, "Moved Here", "MH", {"+861044444444"})};
  u.withdrawn_shops = {3};
  c.data_update = u;
  NumberUpdate n;
  n.data_time = 400;
  n.withdrawn = {MakeNumber("+8613800000003", "Wang")};
  n.added = {MakeNumber("+8613800000007", "Added", "crank", "others"),
             MakeNumber("+8613800000001", "Zhang Again", "crank", "")};
  c.number_update = n;
  return c;
}

// Numbers, shop phones, withdrawn ones and misses.
const char* const kAsked[] = {
    "+8613800000001", "+8613800000002", "+8613800000003", "+8613800000004",
    "+8613800000005", "+8613800000006", "+8613800000007", "+8695566",
    "+861011111111",  "+861011111112",  "+861033333333",  "+861044444444",
    "+861055555555",  "+8613999999999", "+86138",         "",
};

// Everything an answer shows, as one text.
std::string Shown(int found, const SearchResult_CallerID& a) {
  std::string s = std::to_string(found) + "|" + UTF8_STRING(a.name) + "|" +
                  UTF8_STRING(a.markType) + "|" + UTF8_STRING(a.classifyType) + "|" +
                  std::to_string(a.hasVip) + "|" + std::to_string(a.vipId) + "|" +
                  std::to_string(a.dataTime);
  if (a.detail != nullptr) {
    s += "|shop " + std::to_string(a.detail->getId()) + " " +
         UTF8_STRING(a.detail->getName()) + " " + std::to_string(a.detail->GetDataTime());
  }
  return s;
}

std::string ShopShown(SearchResult_YellowPage* shop) {
  if (shop == nullptr) return "none";
  std::string s = std::to_string(shop->getId()) + " " + UTF8_STRING(shop->getName()) + " " +
                  std::to_string(shop->GetDataTime());
  delete shop;
  return s;
}

std::string Info(const YellowSearch& r) {
  return std::to_string(r.dataTime) + "|" + std::to_string(r.numberDataTime) + "|" +
         r.countryPrefix + "|" + r.cityPrefix + "|" + r.areaPrefix;
}

struct Variant {
  const char* name;
  bool numberUpdate;  // the numberUpdate handle is given
  bool updateSet;     // dataUpdate and tableUpdate are given
  int type;           // database type
  std::vector<std::string> dataExtra;
};

class InfoWhenNeededTest : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    CityListing listing = Listing();
    listing.extra_entries["data.img"] = GetParam().dataExtra;
    city_ = std::make_unique<City>(listing);
    ASSERT_TRUE(city_->ok()) << city_->error();
  }
  YSFile Files() const {
    YSFile files = city_->Files(true, 1, GetParam().type);
    if (!GetParam().numberUpdate) files.numberUpdate = nullptr;
    if (!GetParam().updateSet) files.dataUpdate = files.tableUpdate = nullptr;
    return files;
  }
  std::unique_ptr<YellowSearch> Eager() const {
    auto r = std::make_unique<YellowSearch>(Files(), 1);
    EXPECT_TRUE(r->usable);
    return r;
  }
  std::unique_ptr<YellowSearch> Deferred() const {
    auto r = std::make_unique<YellowSearch>(Files(), 1, YellowSearch::WhenNeeded());
    EXPECT_TRUE(r->usable);
    return r;
  }
  std::unique_ptr<City> city_;
};

// One question to a fresh reader (the first use reads the info), and all
// questions in a row to one reader of each kind.
TEST_P(InfoWhenNeededTest, AnswersAsTheEagerReader) {
  auto eager = Eager();
  auto reused = Deferred();
  for (const char* number : kAsked) {
    SCOPED_TRACE(number);
    SearchResult_CallerID a, b, c;
    const int foundA = eager->GetCallerIDResult(&a, number);
    const std::string expected = Shown(foundA, a);
    auto fresh = Deferred();
    EXPECT_EQ(Shown(fresh->GetCallerIDResult(&b, number), b), expected);
    EXPECT_EQ(Shown(reused->GetCallerIDResult(&c, number), c), expected);
    // A reader that answered has read its info; one that did not, has not.
    EXPECT_EQ(fresh->infoDue, foundA == 0);
    if (foundA == 1) {
      EXPECT_EQ(Info(*fresh), Info(*eager));
    }

    auto shopReader = Deferred();
    EXPECT_EQ(ShopShown(shopReader->GetDetailInfoByPhoneNumber(number)),
              ShopShown(eager->GetDetailInfoByPhoneNumber(number)));
  }
  reused->EnsureInfo();
  EXPECT_FALSE(reused->infoDue);
  EXPECT_EQ(Info(*reused), Info(*eager));
}

// Shop details and phone searches read the data time and the prefixes.
TEST_P(InfoWhenNeededTest, DetailsAndPhoneSearchesAsTheEagerReader) {
  auto eager = Eager();
  for (uint64_t id : {1u, 2u, 4u, 5u, 9u}) {
    SCOPED_TRACE(id);
    auto deferred = Deferred();
    SearchResult_YellowPage a(1, -1, 1), b(1, -1, 1);
    EXPECT_EQ(deferred->GetResult_ID(b, id), eager->GetResult_ID(a, id));
    EXPECT_EQ(b.GetDataTime(), a.GetDataTime());
    EXPECT_EQ(UTF8_STRING(b.getName()), UTF8_STRING(a.getName()));
  }
  for (const char* text : {"11111111", "011111111", "+861011111111", "95566", "1381"}) {
    SCOPED_TRACE(text);
    auto deferred = Deferred();
    std::vector<IDItem> a, b;
    std::set<uint64_t> seenA, seenB;
    EXPECT_EQ(deferred->SearchByPhoneNumber(text, b, seenB, 1),
              eager->SearchByPhoneNumber(text, a, seenA, 1));
    ASSERT_EQ(b.size(), a.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(b[i].shopId, a[i].shopId);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cities, InfoWhenNeededTest,
    ::testing::Values(Variant{"full", true, true, 0, {}},
                      Variant{"noNumberUpdate", false, true, 0, {}},
                      Variant{"noUpdateSet", true, false, 0, {}},
                      Variant{"neitherUpdate", false, false, 0, {}},
                      Variant{"country", true, true, 1, {}},
                      Variant{"oddHeaders", false, false, 2,
                              {"   !!!datatime#12x", "   !!!datatimf#7",
                               "   !!!locationinfo#+1#+1212"}}),
    [](const ::testing::TestParamInfo<Variant>& info) { return info.param.name; });

// Damaged number dictionaries: the reader that opens them when first
// searched refuses exactly the files the eager reader refuses, at
// construction, and answers as it does from the files both accept. Also
// read through a shared pool with the sizes given, as the manager reads.
TEST(DictionariesWhenNeeded, DamagedNumberFilesAsTheEagerReader) {
  City city(Listing());
  ASSERT_TRUE(city.ok()) << city.error();
  tessera_test::XorShift next;
  int refused = 0;
  int accepted = 0;
  for (const char* name : {city_tools::kNumberFile, city_tools::kNumberUpdateFile}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> full = city.built().files.at(name);
    std::vector<std::vector<uint8_t>> variants;
    for (size_t len : {size_t{0}, size_t{1}, size_t{24}, size_t{40}, size_t{6000}, size_t{6300},
                       full.size() / 2, full.size() - 1, full.size()}) {
      variants.emplace_back(full.begin(), full.begin() + static_cast<long>(len));
    }
    for (int round = 0; round < 120; ++round) {
      std::vector<uint8_t> bytes = full;
      // Most flips in the fixed parts the opening reads, some anywhere.
      const size_t span = round % 4 == 0 ? bytes.size() : std::min<size_t>(bytes.size(), 7000);
      for (int f = 0; f < 1 + round % 3; ++f) {
        const uint64_t bit = next() % (span * 8);
        bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      }
      variants.push_back(std::move(bytes));
    }
    for (size_t v = 0; v < variants.size(); ++v) {
      SCOPED_TRACE(v);
      city.Replace(name, variants[v]);
      const YSFile files = city.Files(true);
      YellowSearch eager(files, 1);
      YellowSearch deferred(files, 1, YellowSearch::WhenNeeded());
      BlockPool pool(4);
      YellowSearch::WhenNeeded reading{&pool, {}};
      reading.sizes.number = static_cast<int64_t>(
          city.built().files.at(city_tools::kNumberFile).size());
      reading.sizes.numberUpdate = static_cast<int64_t>(
          city.built().files.at(city_tools::kNumberUpdateFile).size());
      (name == std::string(city_tools::kNumberFile) ? reading.sizes.number
                                                    : reading.sizes.numberUpdate) =
          static_cast<int64_t>(variants[v].size());
      YellowSearch pooled(files, 1, reading);
      ASSERT_EQ(deferred.usable, eager.usable);
      ASSERT_EQ(pooled.usable, eager.usable);
      if (!eager.usable) {
        ++refused;
        continue;
      }
      ++accepted;
      ASSERT_EQ(deferred.Check(), eager.Check());
      ASSERT_EQ(pooled.Check(), eager.Check());
      for (const char* number : kAsked) {
        SCOPED_TRACE(number);
        SearchResult_CallerID a, b, c;
        const std::string expected = Shown(eager.GetCallerIDResult(&a, number), a);
        EXPECT_EQ(Shown(deferred.GetCallerIDResult(&b, number), b), expected);
        EXPECT_EQ(Shown(pooled.GetCallerIDResult(&c, number), c), expected);
      }
    }
    city.Replace(name, full);
  }
  // Both kinds of variant occur.
  EXPECT_GT(refused, 10);
  EXPECT_GT(accepted, 20);
}

// A registration that answers from the update, or answers nothing, leaves
// the dictionaries it did not search unopened; a search opens one once.
TEST(DictionariesWhenNeeded, OpenedOnlyByTheirFirstSearch) {
  City city(Listing());
  ASSERT_TRUE(city.ok()) << city.error();
  YellowSearch reader(city.Files(true), 1, YellowSearch::WhenNeeded());
  ASSERT_TRUE(reader.usable);
  ASSERT_EQ(reader.Check(), 1);
  for (int slot : {kNumberSlot, kNumberUpdateSlot}) {
    EXPECT_TRUE(reader.dictionaryDue[slot]);
    EXPECT_EQ(reader.lexons[slot], nullptr);
  }
  SearchResult_CallerID added;
  ASSERT_EQ(reader.GetCallerIDResult(&added, "+8613800000007"), 1);
  EXPECT_EQ(added.getName(), u"Added");
  EXPECT_NE(reader.lexons[kNumberUpdateSlot], nullptr);
  EXPECT_FALSE(reader.dictionaryDue[kNumberUpdateSlot]);
  // The data times were read to answer: from the update, not the base.
  EXPECT_EQ(reader.lexons[kNumberSlot], nullptr);
  SearchResult_CallerID base;
  ASSERT_EQ(reader.GetCallerIDResult(&base, "+8613800000002"), 1);
  lx_handle* opened = reader.lexons[kNumberSlot];
  EXPECT_NE(opened, nullptr);
  SearchResult_CallerID again;
  ASSERT_EQ(reader.GetCallerIDResult(&again, "+8613800000002"), 1);
  EXPECT_EQ(reader.lexons[kNumberSlot], opened);
  EXPECT_EQ(UTF8_STRING(again.name), "Li");
}

// The manager's registrations are readers of this kind: a city removed
// without being asked never read its info, and refusals are unchanged
// (checked by the manager's own tests).
TEST(InfoWhenNeeded, GetInfoRunsOnce) {
  City city(Listing());
  ASSERT_TRUE(city.ok()) << city.error();
  YellowSearch reader(city.Files(true), 1, YellowSearch::WhenNeeded());
  ASSERT_TRUE(reader.usable);
  EXPECT_TRUE(reader.infoDue);
  EXPECT_EQ(reader.dataTime, 0u);
  reader.EnsureInfo();
  EXPECT_FALSE(reader.infoDue);
  EXPECT_EQ(reader.dataTime, 200u);
  EXPECT_EQ(reader.numberDataTime, 400u);
  reader.dataTime = 5;
  reader.EnsureInfo();  // not again
  EXPECT_EQ(reader.dataTime, 5u);
}

}  // namespace
}  // namespace tessera
