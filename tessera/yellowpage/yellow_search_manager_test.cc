/*
 * Tests how the manager registers databases and the mode that the first registration fixes. It
 * covers caller-ID lookups over base and update data, and checks that a lookup keeps no memory
 * once its cities are removed. It also covers the order in which country and ordinary databases
 * answer, VIP tables, details by phone number, by single hit and by range, and the search scope.
 * Cities come from tessera_test::City, and every number string is test data.
 */
#include "tessera/yellowpage/yellow_search_manager.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tessera/yellowpage/city_test_support.h"

namespace tessera {
namespace {

using city_tools::DataUpdate;
using city_tools::NumberUpdate;
using city_tools::VipRecord;
using tessera_test::City;
using tessera_test::CityListing;
using tessera_test::MakeNumber;
using tessera_test::MakeShop;
using tessera_test::Shop;

// A city whose numbers answer with the given name.
CityListing Knows(const std::string& name, const std::vector<std::string>& numbers) {
  // A listing with numbers only and no shops; each number answers with name.
  CityListing c;
  for (const std::string& n : numbers) c.numbers.push_back(MakeNumber(n, name));
  return c;
}

// --- Registration ---

TEST(ManagerRegistration, RefusalsUseNoId) {
  // Each case changes the listing before it is built, or the files after, then expects
  // CreatFileForCaller to return 1 for an accepted database or -1 or -2 for a refusal.
  struct Case {
    const char* what;
    void (*change)(CityListing*);
    void (*files)(City*);
    int expected;
  } cases[] = {
      {"good", nullptr, nullptr, 1},
      {"data missing", nullptr, [](City* c) { c->Drop(city_tools::kDataFile); }, -1},
      {"table missing", nullptr, [](City* c) { c->Drop(city_tools::kTableFile); }, -1},
      {"table of 23 bytes", nullptr,
       [](City* c) { c->Replace(city_tools::kTableFile, std::vector<uint8_t>(23)); }, -1},
      {"tableUpdate of 31 bytes", nullptr,
       [](City* c) { c->Replace(city_tools::kTableUpdateFile, std::vector<uint8_t>(31)); }, -1},
      {"tableUpdate of 31 bytes without dataUpdate", nullptr,
       [](City* c) {
         c->Replace(city_tools::kTableUpdateFile, std::vector<uint8_t>(31));
         c->Drop(city_tools::kDataUpdateFile);
       },
       1},
      {"version 2",
       [](CityListing* c) {
         c->omit_headers.insert("data.img:version");
         c->extra_entries["data.img"].push_back("   !!!version#2#");
       },
       nullptr, -1},
      {"no version", [](CityListing* c) { c->omit_headers.insert("data.img:version"); },
       nullptr, -1},
      {"update of another base", [](CityListing* c) { c->data_update->base_version = 2; },
       nullptr, -2},
      {"number image that does not open", nullptr,
       [](City* c) { c->Replace(city_tools::kNumberFile, {1, 2, 3}); }, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CityListing listing = Knows("x", {"+8613800000000"});
    listing.data_update = DataUpdate();
    listing.data_update->shops = {MakeShop(1, "S", "", {"+861012345678"})};
    if (k.change) k.change(&listing);
    City city(listing);
    ASSERT_TRUE(city.ok()) << city.error();
    if (k.files) k.files(&city);
    City good(Knows("y", {}));
    ASSERT_TRUE(good.ok());
    YellowSearchManager manager;
    EXPECT_EQ(manager.CreatFileForCaller(city.Description()), k.expected);
    // Even a refused registration fixes the manager in caller-ID mode.
    EXPECT_EQ(manager.mode, 1);
    // The next accepted registration takes the id a refusal would have had.
    EXPECT_EQ(manager.CreatFileForCaller(good.Description()), k.expected == 1 ? 2 : 1);
    // Refusal codes and 0 are not ids, so deleting them does nothing and returns 0.
    for (int code : {-1, -2, -4, 0}) EXPECT_EQ(manager.DeleteFile(code), 0);
    // The databases and their types must stay in step through refusals.
    EXPECT_EQ(manager.databases.size(), manager.databaseTypes.size());
  }
}

TEST(ManagerRegistration, ModesAreFixedByTheFirstRegistration) {
  City city(Knows("x", {"+8613800000000"}));
  ASSERT_TRUE(city.ok()) << city.error();
  {
    YellowSearchManager manager;
    // mode is -1 before any registration. CreatFile fixes it at 0, after which caller-ID
    // registration is refused with -4, even once every database is deleted.
    EXPECT_EQ(manager.mode, -1);
    EXPECT_EQ(manager.CreatFile(city.Description()), 1);
    EXPECT_EQ(manager.CreatFileForCaller(city.Description()), -4);
    EXPECT_EQ(manager.DeleteFile(1), 1);
    // A second delete of the same id finds nothing.
    EXPECT_EQ(manager.DeleteFile(1), 0);
    EXPECT_EQ(manager.CreatFileForCaller(city.Description()), -4);
    EXPECT_EQ(manager.CreatFile(city.Description()), 2);  // ids are never reused
    EXPECT_EQ(manager.mode, 0);
  }
  {
    YellowSearchManager manager;
    FileDescription broken = city.Description();
    broken.data = nullptr;
    EXPECT_EQ(manager.CreatFileForCaller(broken), -1);  // still fixes the mode
    EXPECT_EQ(manager.CreatFile(city.Description()), -4);
    EXPECT_EQ(manager.CreatFileForCaller(city.Description()), 1);
    EXPECT_EQ(manager.DeleteFile(1), 1);
    EXPECT_EQ(manager.CreatFile(city.Description()), -4);
    // Only one registration was accepted, so the next id is 2.
    EXPECT_EQ(manager.nextFileId, 2);
  }
}

// --- Caller-ID lookups ---

CityListing Scenario() {
  // Base data 500, numbers 600, number update 700, data update 800. In the table below, number
  // answers report 700 and shop answers report 800.
  CityListing c;
  c.data_time = 500;
  c.number_time = 600;
  Shop main = MakeShop(10, "Roast Duck", "Roast Duck Restaurant", {"+861065112418"}, 1);
  c.shops = {main, MakeShop(20, "Duck Qianmen", "Qianmen", {}, 2, 10),
             MakeShop(30, "Bank", "BOC", {"+8695566"}),
             MakeShop(40, "Old Shop", "", {"+862112345678"}),
             MakeShop(50, "Dropped", "", {"+8675512345678"})};
  // The branch has a phone key of its own but no phone of its own.
  c.extra_entries["data.img"] = {"+861063023062!#1"};
  c.numbers = {MakeNumber("+8613800000001", "Base Name", "crank", "others"),
               MakeNumber("+8613800000002", "Withdrawn", "fraud", "others"),
               MakeNumber("+8613800000003", "Agent", "crank", "house agent", "77"),
               MakeNumber("+8613800000004", "Gone", "", ""),
               MakeNumber("95555", "Short Bank", "", "public services")};
  // The number update adds …0005 and withdraws …0002, which then answers nothing.
  NumberUpdate n;
  n.data_time = 700;
  n.added = {MakeNumber("+8613800000005", "Update Name", "crank", "others")};
  n.withdrawn = {MakeNumber("+8613800000002", "Withdrawn", "fraud", "others")};
  c.extra_entries["numberUpdate.img"] = {"+8613800000004!#-Gone###"};  // one '#' short
  c.number_update = n;
  // The data update replaces shop 40 and withdraws shop 50, which then answers nothing.
  DataUpdate u;
  u.data_time = 800;
  u.shops = {MakeShop(40, "New Shop", "NS", {"+862112345678"})};
  u.withdrawn_shops = {50};
  c.data_update = u;
  return c;
}

// result is what GetCallerIDInfo must return; when it is 0 the other fields are not checked.
struct Answer {
  const char* number;
  int result;
  const char16_t* name;
  const char16_t* classify;
  int vip;
  uint64_t dataTime;
  const char16_t* phone;  // the detail's phone of a business answer
};

// The parameter chooses whether CreatFileForCaller also gets the file sizes from city.Sizes().
class ManagerCallerIdScenarios : public ::testing::TestWithParam<bool> {};

// With and without the sizes of the files given by the host.
TEST_P(ManagerCallerIdScenarios, Answers) {
  City city(Scenario());
  ASSERT_TRUE(city.ok()) << city.error();
  YellowSearchManager manager;
  ASSERT_EQ(GetParam() ? manager.CreatFileForCaller(city.Description(), city.Sizes())
                       : manager.CreatFileForCaller(city.Description()),
            1);
  const Answer cases[] = {
      {"+8613800000001", 1, u"Base Name", u"crank", 0, 700, nullptr},
      {"+8613800000005", 1, u"Update Name", u"crank", 0, 700, nullptr},
      {"+8613800000003", 1, u"Agent", u"house agent", 77, 700, nullptr},
      {"+8613800000004", 1, u"Gone", u"", 0, 700, nullptr},
      {"+8613800000002", 0, nullptr, nullptr, 0, 0, nullptr},
      {"+861065112418", 1, u"Roast Duck", u"others", 0, 800, u"01065112418"},
      {"+861063023062", 1, u"Duck Qianmen Qianmen", u"others", 0, 800, u"01065112418"},
      {"+8695566", 1, u"Bank BOC", u"others", 0, 800, u"95566"},
      {"+862112345678", 1, u"New Shop NS", u"others", 0, 800, u"02112345678"},
      {"+8675512345678", 0, nullptr, nullptr, 0, 0, nullptr},
      {"+862195555", 1, u"Short Bank", u"public services", 0, 700, nullptr},
      {"+8613999999999", 0, nullptr, nullptr, 0, 0, nullptr},
  };
  // Branch 20 answers through its own phone key with the main shop's phone. +862195555 answers
  // from the entry 95555, by the stripping rules tested below.
  for (const Answer& k : cases) {
    SCOPED_TRACE(k.number);
    SearchResult_CallerID answer;
    // Preset so a miss can be shown to leave the name untouched.
    answer.name = u"untouched";
    ASSERT_EQ(manager.GetCallerIDInfo(&answer, k.number), k.result);
    if (k.result == 0) {
      EXPECT_EQ(answer.name, u"untouched");
      EXPECT_EQ(answer.detail, nullptr);
      continue;
    }
    // Shop answers join name and second text with a space, as "Bank BOC" shows.
    EXPECT_EQ(answer.getName(), k.name);
    EXPECT_EQ(answer.getClassifyType(), k.classify);
    EXPECT_EQ(answer.GetVipID(), k.vip);
    EXPECT_EQ(answer.GetDataTime(), k.dataTime);
    if (k.phone == nullptr) {
      EXPECT_EQ(answer.detail, nullptr);
    } else {
      ASSERT_NE(answer.detail, nullptr);
      // Shop answers carry a detail with markType normal and the shop's phone as its only number.
      EXPECT_EQ(answer.markType, u"normal");
      EXPECT_EQ(answer.detail->getPhoneNumber(), (std::vector<UString>{k.phone}));
    }
  }
  SearchResult_CallerID none;
  YellowSearchManager empty;
  // With no databases registered, every lookup misses.
  EXPECT_EQ(empty.GetCallerIDInfo(&none, "+8613800000001"), 0);
}

INSTANTIATE_TEST_SUITE_P(SizesGiven, ManagerCallerIdScenarios, ::testing::Bool());

// The host registers its cities for each lookup and removes them again:
// everything the lookup allocated, the block memory its files were read
// through included, is given back then, so nothing is kept between calls.
TEST(ManagerCallerId, ALookupKeepsNoMemory) {
  // Two cities, so each lookup spans more than one database.
  City a(Scenario());
  City b(Scenario());
  ASSERT_TRUE(a.ok() && b.ok());
  // A number answer, a business answer and a miss (every city asked).
  const char* const kNumbers[] = {"+8613800000001", "+861065112418", "+8613999999999"};
  YellowSearchManager manager;
  // Each lookup runs on a thread of its own, as the host's do, and is
  // counted after its thread ended (see RunOnItsOwnThread).
  auto firstUse = [&] {
    // What the process makes once on first use (the phone rules of a shop's
    // details, for one), made first by the same lookups over memory streams
    // of the same files, which are read without block memory.
    std::vector<std::vector<uint8_t>> bytes;
    std::map<std::string, FILE*> streams;
    // The warm-up uses memory streams of the same bytes. Each lookup registers, asks and deletes
    // again, so allocations the process makes once exist before counting starts.
    for (const auto& [name, content] : a.built().files) {
      bytes.push_back(content);
      // An empty file still gets one byte of storage so data() points at a buffer; the stream is
      // opened with size 0.
      if (bytes.back().empty()) bytes.back().push_back(0);
      streams[name] = fmemopen(bytes.back().data(), content.size(), "rb");
    }
    // A name missing from the built files yields a null stream through operator[].
    auto stream = [&streams](const char* name) { return streams[name]; };
    FileDescription memory;
    memory.data = stream(city_tools::kDataFile);
    memory.table = stream(city_tools::kTableFile);
    memory.index = stream(city_tools::kIndexFile);
    memory.number = stream(city_tools::kNumberFile);
    memory.dataUpdate = stream(city_tools::kDataUpdateFile);
    memory.tableUpdate = stream(city_tools::kTableUpdateFile);
    memory.numberUpdate = stream(city_tools::kNumberUpdateFile);
    for (const char* number : kNumbers) {
      const int id = manager.CreatFileForCaller(memory);
      EXPECT_GT(id, 0);
      SearchResult_CallerID answer;
      manager.GetCallerIDInfo(&answer, number);
      manager.DeleteFile(id);
    }
    for (auto& entry : streams) {
      // Streams that did not open are null and are skipped here.
      if (entry.second != nullptr) std::fclose(entry.second);
    }
  };
  tessera_test::RunOnItsOwnThread(firstUse);
  // The baseline after the warm-up; every later lookup must end back at it.
  const size_t before = tessera_test::AllocatedBytes();
  for (int call = 0; call < 3; ++call) {
    // (No SCOPED_TRACE: it allocates while the bytes are counted.)
    for (const char* number : kNumbers) {
      auto lookup = [&] {
        const int first = manager.CreatFileForCaller(a.Description());
        const int second = manager.CreatFileForCaller(b.Description());
        {
          SearchResult_CallerID answer;
          manager.GetCallerIDInfo(&answer, number);
        }
        // Block memory is held while any city stays registered, and is given back only when the
        // last one is deleted.
        EXPECT_GT(manager.blockPool.heldBytes(), 0u) << number;
        EXPECT_EQ(manager.DeleteFile(first), 1) << number;
        EXPECT_GT(manager.blockPool.heldBytes(), 0u) << number;  // still the second city's
        EXPECT_EQ(manager.DeleteFile(second), 1) << number;
        EXPECT_EQ(manager.blockPool.heldBytes(), 0u) << number;
      };
      tessera_test::RunOnItsOwnThread(lookup);
      // Each round for each number must leave the allocated total exactly where it was.
      EXPECT_EQ(tessera_test::AllocatedBytes(), before) << number << ", call " << call;
    }
  }
}

TEST(ManagerCallerId, CountryDatabasesFirstThenSmallerIds) {
  // Description(0) registers an ordinary database and Description(1) a country database.
  const std::vector<std::string> numbers = {"+8613800000001"};
  City a(Knows("first ordinary", numbers));
  City b(Knows("second ordinary", numbers));
  City c(Knows("country", numbers));
  City d(Knows("second country", numbers));
  ASSERT_TRUE(a.ok() && b.ok() && c.ok() && d.ok());
  YellowSearchManager manager;
  EXPECT_EQ(manager.CreatFileForCaller(a.Description(0)), 1);
  EXPECT_EQ(manager.CreatFileForCaller(b.Description(0)), 2);
  SearchResult_CallerID first;
  ASSERT_EQ(manager.GetCallerIDInfo(&first, "+8613800000001"), 1);
  // With ordinary databases only, the smaller id answers.
  EXPECT_EQ(first.getName(), u"first ordinary");
  EXPECT_EQ(manager.CreatFileForCaller(c.Description(1)), 3);
  EXPECT_EQ(manager.CreatFileForCaller(d.Description(1)), 4);
  SearchResult_CallerID country;
  ASSERT_EQ(manager.GetCallerIDInfo(&country, "+8613800000001"), 1);
  // A country database answers before ordinary ones, and among country databases the smaller id
  // answers.
  EXPECT_EQ(country.getName(), u"country");
  EXPECT_EQ(manager.DeleteFile(3), 1);
  SearchResult_CallerID second;
  ASSERT_EQ(manager.GetCallerIDInfo(&second, "+8613800000001"), 1);
  // With id 3 deleted, id 4 is the first country database.
  EXPECT_EQ(second.getName(), u"second country");
}

TEST(ManagerCallerId, AreaPrefixStripping) {
  // Each case pairs a number with the text that is actually looked up. The listing has a "whole"
  // entry for each number and a "rest" entry for each stripped text, so the name shows which one
  // was asked.
  struct Case {
    const char* number;
    const char* asked;
  } cases[] = {
      {"+862195123", "95123"},         // 10: "+8621" and a "95" rest
      {"+8621123", "123"},             // 8: "+8621" and a "1" rest
      {"+8621312345", "+8621312345"},  // rest begins with "3"
      {"+862195", "+862195"},          // 7: always unchanged
      {"+8675595123", "95123"},        // 11: a six-character prefix
      {"+86755123456", "123456"},      // 12: still stripped
      {"+867551234567", "+867551234567"},  // 13: never stripped
      {"+862195123456", "+862195123456"},  // 13 with a five-character prefix
      // 12 with a five-character prefix: too long for it, and "+86211" or
      // "+86109" is no six-character prefix.
      {"+86211234567", "+86211234567"},
      {"+86109512345", "+86109512345"},
      {"+8621123456", "123456"},  // 11 with a five-character prefix
      {"+8670095123", "+8670095123"},      // 700 is no area code
      {"+8675595", "95"},                  // 8: six-character prefix, "95" rest
  };
  CityListing listing;
  std::set<std::string> rests;
  for (const Case& k : cases) {
    listing.numbers.push_back(MakeNumber(k.number, std::string("whole ") + k.number));
    // insert().second is false for a repeated rest: "95123" comes from three numbers but gets one
    // entry.
    if (std::string(k.asked) != k.number && rests.insert(k.asked).second) {
      listing.numbers.push_back(MakeNumber(k.asked, std::string("rest ") + k.asked));
    }
  }
  City city(listing);
  ASSERT_TRUE(city.ok()) << city.error();
  YellowSearchManager manager;
  ASSERT_EQ(manager.CreatFileForCaller(city.Description()), 1);
  for (const Case& k : cases) {
    SearchResult_CallerID answer;
    ASSERT_EQ(manager.GetCallerIDInfo(&answer, k.number), 1) << k.number;
    const std::string expected =
        std::string(k.asked) == k.number ? std::string("whole ") + k.number
                                         : std::string("rest ") + k.asked;
    EXPECT_EQ(UTF8_STRING(answer.getName()), expected) << k.number;
  }
}

// --- VIP files ---

TEST(ManagerVip, EntriesOutliveTheirDatabases) {
  // write_vip adds a VIP file whose records are read at registration.
  CityListing listing = Knows("x", {"+8613800000000"});
  listing.write_vip = true;
  listing.vips = {VipRecord{5, "none", "Five"}, VipRecord{6, "a", "b"}};
  City city(listing);
  ASSERT_TRUE(city.ok()) << city.error();
  {
    YellowSearchManager manager;
    EXPECT_EQ(manager.CreatFileForCaller(city.Description()), 1);
    VipInfo five = manager.GetTheVipInfo(5);
    EXPECT_EQ(five.vipId, 5);
    EXPECT_EQ(five.secondText, u"none");  // kept in caller-ID mode
    EXPECT_EQ(five.firstText, u"Five");
    // VIP entries stay after their database is deleted.
    EXPECT_EQ(manager.DeleteFile(1), 1);
    EXPECT_EQ(manager.GetTheVipInfo(6).firstText, u"b");
    // An unknown id gives an empty VipInfo with vipId 0.
    VipInfo missing = manager.GetTheVipInfo(8);
    EXPECT_EQ(missing.vipId, 0);
    EXPECT_TRUE(missing.firstText.empty());
    EXPECT_EQ(manager.GetTheVipInfo(0xFFFFFFFFu).vipId, 0);
  }
  {
    // Each manager reads the same VIP stream, so it is rewound to the start first.
    std::rewind(city.file(city_tools::kVipFile));
    YellowSearchManager manager;
    EXPECT_EQ(manager.CreatFile(city.Description()), 1);
    EXPECT_EQ(manager.GetTheVipInfo(5).secondText, u"");  // "none" is empty here
  }
  {
    // A refused registration still keeps what its VIP file gave.
    std::rewind(city.file(city_tools::kVipFile));
    YellowSearchManager manager;
    FileDescription broken = city.Description();
    broken.table = nullptr;
    EXPECT_EQ(manager.CreatFileForCaller(broken), -1);
    EXPECT_EQ(manager.GetTheVipInfo(6).vipId, 6);
    // The refusal still fixed caller-ID mode, so CreatFile is refused.
    EXPECT_EQ(manager.CreatFile(broken), -4);
  }
}

TEST(ManagerVip, EmptyAndHostileVipFilesDoNotChangeTheRegistration) {
  City city(Knows("x", {"+8613800000000"}));
  ASSERT_TRUE(city.ok());
  // Four VIP contents, the first empty; none of them changes the registration result or fills
  // vipTable.
  const std::vector<std::vector<uint8_t>> files = {
      {},
      {0, 0, 0, 0},
      {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
      {0, 0, 0, 0x80},
  };
  for (const std::vector<uint8_t>& bytes : files) {
    city.Replace(city_tools::kVipFile, bytes);
    YellowSearchManager manager;
    EXPECT_EQ(manager.CreatFileForCaller(city.Description()), 1);
    EXPECT_TRUE(manager.vipTable.empty());
  }
}

// --- Country database, details and the search scope ---

TEST(ManagerCountry, InCountryDbAsksTheFirstCountryDatabase) {
  CityListing one;
  one.shops = {MakeShop(1, "A", "", {"+861011111111"})};
  CityListing two;
  two.shops = {MakeShop(1, "B", "", {"+861022222222"})};
  City a(one);
  City b(two);
  ASSERT_TRUE(a.ok() && b.ok());
  YellowSearchManager manager;
  // With no databases registered, the answer is false.
  EXPECT_FALSE(manager.InCountryDB(u"+861011111111"));
  ASSERT_EQ(manager.CreatFileForCaller(b.Description(0)), 1);
  // An ordinary database alone does not count.
  EXPECT_FALSE(manager.InCountryDB(u"+861022222222"));
  ASSERT_EQ(manager.CreatFileForCaller(a.Description(1)), 2);
  ASSERT_EQ(manager.CreatFileForCaller(b.Description(1)), 3);
  // Both country databases are registered, but only a number from the first one is found.
  EXPECT_TRUE(manager.InCountryDB(u"+861011111111"));
  EXPECT_FALSE(manager.InCountryDB(u"+861022222222"));
}

TEST(ManagerCountry, ShopOfAPhoneNumberFromTheCountryDatabaseFirst) {
  CityListing one;
  one.shops = {MakeShop(1, "Ordinary", "", {"+861011111111"})};
  CityListing two;
  two.shops = {MakeShop(1, "Country", "", {"+861011111111"}),
               MakeShop(2, "Only Here", "", {"+861022222222"})};
  City a(one);
  City b(two);
  ASSERT_TRUE(a.ok() && b.ok());
  YellowSearchManager manager;
  // With nothing registered the result is null; otherwise the caller owns the returned object,
  // held here in a unique_ptr.
  EXPECT_EQ(manager.GetDetailIfoByPhoneNumber("+861011111111"), nullptr);
  ASSERT_EQ(manager.CreatFileForCaller(a.Description(0)), 1);
  ASSERT_EQ(manager.CreatFileForCaller(b.Description(1)), 2);
  std::unique_ptr<SearchResult_YellowPage> shop(
      manager.GetDetailIfoByPhoneNumber("+861011111111"));
  ASSERT_NE(shop, nullptr);
  // For a number that both databases hold, the country database answers first.
  EXPECT_EQ(shop->getName(), u"Country");
  EXPECT_EQ(shop->getPhoneNumber(), (std::vector<UString>{u"01011111111"}));
  EXPECT_EQ(manager.DeleteFile(2), 1);
  shop.reset(manager.GetDetailIfoByPhoneNumber("+861011111111"));
  ASSERT_NE(shop, nullptr);
  EXPECT_EQ(shop->getName(), u"Ordinary");
  // Once its country database is deleted, a number only that database held finds nothing.
  EXPECT_EQ(manager.GetDetailIfoByPhoneNumber("+861022222222"), nullptr);
}

TEST(ManagerDetails, OneHitAndRanges) {
  CityListing listing;
  listing.shops = {MakeShop(1, "One", "", {"+861011111111"}),
                   MakeShop(2, "Two", "", {"+861022222222"})};
  City city(listing);
  ASSERT_TRUE(city.ok());
  YellowSearchManager manager;
  ASSERT_EQ(manager.CreatFile(city.Description(2)), 1);

  // The single-hit form returns 0 for null, for a result that is no yellow-page hit, and for one
  // built from three values.
  EXPECT_EQ(manager.GetDetailInfo(nullptr), 0);
  SearchResult contact(1, 0, 0);
  EXPECT_EQ(manager.GetDetailInfo(&contact), 0);
  SearchResult_YellowPage filled(1, -1, 1);
  EXPECT_EQ(manager.GetDetailInfo(&filled), 0);
  // The values follow the order Append uses: shop id, main id, form, file id, data slot, name
  // node, phone node, record position. File id 9 belongs to no database.
  SearchResult_YellowPage elsewhere(2, 0, 0, 9, 0, 0, 0, 1);
  EXPECT_EQ(manager.GetDetailInfo(&elsewhere), 0);
  SearchResult_YellowPage hit(2, 0, 0, 1, 0, 0, 0, 1);
  EXPECT_EQ(manager.GetDetailInfo(&hit), 1);
  EXPECT_EQ(hit.getName(), u"Two");
  SearchResult_YellowPage unknown(77, 0, 0, 1, 0, 0, 0, 1);
  EXPECT_EQ(manager.GetDetailInfo(&unknown), 1);  // handed over, not found
  EXPECT_FALSE(unknown.HaveDetailInfo());

  std::vector<ISearchResult*> hits;
  manager.GetDetailInfo(hits, 0, 10);  // an empty vector: nothing
  unsigned ids[] = {1};
  // The range form reads through the scope, so one is set first.
  ASSERT_EQ(manager.setSearchScope(1, ids), 1);
  ASSERT_EQ(manager.scopeType2, manager.databases.at(1).get());
  auto make = [](uint32_t pos) { return new SearchResult_YellowPage(0, 0, 0, 1, 0, 0, 0, pos); };
  // Record positions 0 and 1 hold "One" and "Two"; the null entry must be skipped.
  hits = {make(0), nullptr, make(1), make(0)};
  // The third value is a count: start 1 with count 2 covers indices 1 and 2.
  manager.GetDetailInfo(hits, 1, 2);
  EXPECT_EQ(hits[2]->getName(), u"Two");
  EXPECT_FALSE(static_cast<SearchResult_YellowPage*>(hits[0])->HaveDetailInfo());
  EXPECT_FALSE(static_cast<SearchResult_YellowPage*>(hits[3])->HaveDetailInfo());
  manager.GetDetailInfo(hits, 3, INT_MAX);  // clamped, no overflow
  EXPECT_EQ(hits[3]->getName(), u"One");
  // A start past the end fills nothing.
  manager.GetDetailInfo(hits, INT_MAX, INT_MAX);
  EXPECT_FALSE(static_cast<SearchResult_YellowPage*>(hits[0])->HaveDetailInfo());
  // A count of 0 from a later start ends before it: nothing is filled.
  delete hits[3];
  hits[3] = make(1);
  manager.GetDetailInfo(hits, 3, 0);
  EXPECT_FALSE(static_cast<SearchResult_YellowPage*>(hits[3])->HaveDetailInfo());
  // From start 0 the last index, -1, runs to the end.
  manager.GetDetailInfo(hits, 0, 0);
  EXPECT_EQ(hits[0]->getName(), u"One");
  EXPECT_EQ(hits[3]->getName(), u"Two");
  for (ISearchResult* h : hits) delete h;
}

TEST(ManagerScope, ChoosesUpToTwoDatabases) {
  // Types 1, 2, 0 and 2 are registered as ids 1 to 4.
  CityListing listing;
  listing.shops = {MakeShop(1, "One", "", {"+861011111111"})};
  City city(listing);
  ASSERT_TRUE(city.ok());
  YellowSearchManager manager;
  ASSERT_EQ(manager.CreatFile(city.Description(1)), 1);
  ASSERT_EQ(manager.CreatFile(city.Description(2)), 2);
  ASSERT_EQ(manager.CreatFile(city.Description(0)), 3);
  ASSERT_EQ(manager.CreatFile(city.Description(2)), 4);
  unsigned ids[] = {0, 1, 2, 3};
  // Id 0 was never given, yet the call succeeds. Database 3, of type 0, fills neither scope. Ids 1
  // and 2 become the scopes, each with its name index in memory.
  EXPECT_EQ(manager.setSearchScope(4, ids), 1);
  EXPECT_EQ(manager.scopeType1, manager.databases.at(1).get());
  EXPECT_EQ(manager.scopeType2, manager.databases.at(2).get());
  EXPECT_NE(manager.scopeType1->indexMemory, nullptr);
  EXPECT_EQ(manager.databases.at(3)->indexMemory, nullptr);
  unsigned later[] = {2, 4};
  // With {2, 4}, the later type-2 id wins. Database 1, now outside the scope, has its memory
  // cleaned, while database 2 keeps its memory.
  EXPECT_EQ(manager.setSearchScope(2, later), 1);
  EXPECT_EQ(manager.scopeType2, manager.databases.at(4).get());
  EXPECT_EQ(manager.scopeType1, nullptr);
  EXPECT_EQ(manager.databases.at(1)->indexMemory, nullptr);  // cleaned
  EXPECT_NE(manager.databases.at(2)->indexMemory, nullptr);  // replaced, kept
  // Deleting the database behind scopeType2 clears that scope.
  EXPECT_EQ(manager.DeleteFile(4), 1);
  EXPECT_EQ(manager.scopeType2, nullptr);
  unsigned unknown[] = {1, 9};
  // An unknown id refuses the whole list and leaves both scopes empty.
  EXPECT_EQ(manager.setSearchScope(2, unknown), 0);
  EXPECT_EQ(manager.scopeType1, nullptr);
  EXPECT_EQ(manager.scopeType2, nullptr);
  // No ids (a count of 0 or less, or no list) clear the scopes that were
  // set and put their name dictionaries back in file mode.
  struct Clear {
    int count;
    unsigned* ids;
  } clears[] = {{0, ids}, {3, nullptr}, {-1, ids}};
  for (const Clear& c : clears) {
    ASSERT_EQ(manager.setSearchScope(4, ids), 1);
    ASSERT_NE(manager.scopeType1, nullptr);
    ASSERT_NE(manager.scopeType2, nullptr);
    EXPECT_EQ(manager.setSearchScope(c.count, c.ids), 1) << c.count;
    EXPECT_EQ(manager.scopeType1, nullptr) << c.count;
    EXPECT_EQ(manager.scopeType2, nullptr) << c.count;
    EXPECT_EQ(manager.databases.at(1)->indexMemory, nullptr) << c.count;
    EXPECT_EQ(manager.databases.at(2)->indexMemory, nullptr) << c.count;
  }

  // A caller-ID manager has no scope, so a range of hits stays without
  // details even when its database holds them.
  YellowSearchManager caller;
  ASSERT_EQ(caller.CreatFileForCaller(city.Description()), 1);
  unsigned one[] = {1};
  EXPECT_EQ(caller.setSearchScope(1, one), 0);
  EXPECT_EQ(caller.scopeType1, nullptr);
  EXPECT_EQ(caller.scopeType2, nullptr);
  // Name and phone nodes are NO_POS; record position 0 holds "One".
  SearchResult_YellowPage own(1, 0, 0, 1, 0, NO_POS, NO_POS, 0);
  std::vector<ISearchResult*> hits = {&own};
  caller.GetDetailInfo(hits, 0, 1);
  EXPECT_FALSE(own.HaveDetailInfo());
  EXPECT_TRUE(own.getName().empty());
  EXPECT_EQ(caller.GetDetailInfo(&own), 1);  // one hit goes to its database
  EXPECT_EQ(own.getName(), u"One");
}

}  // namespace
}  // namespace tessera
