/*
 * Exercises YellowSearch against small cities built in memory by the City test support. Each test
 * assembles a CityListing of shops, sometimes with block texts and an update set, checks that the
 * city built, opens a searcher over its files and compares the ids, counts and state fields one
 * search method leaves with expected values. Several tests set the searcher's public fields
 * directly (query texts, location prefixes, database type, mainShopBasePos) to steer a single
 * case. Every SearchMainShop call follows a SearchNormalShop call on the same text, and the
 * expected results assume that order.
 */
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
using tessera_test::City;
using tessera_test::CityListing;
using tessera_test::MakeShop;
using tessera_test::Shop;

// Every test opens its searcher this way; only the last argument handed to Files varies, and it
// defaults to 2.
std::unique_ptr<YellowSearch> Open(const City& city, int type = 2) {
  return std::make_unique<YellowSearch>(city.Files(false, 1, type));
}

// Reduces hits to their shop ids, so the comparisons ignore order and repeats.
std::set<uint64_t> Ids(const std::vector<IDItem>& items) {
  std::set<uint64_t> ids;
  for (const IDItem& item : items) ids.insert(item.shopId);
  return ids;
}

// Main passes 1 and Branch passes 2 plus a main shop id to MakeShop; priority is set afterwards,
// and the builder rejects values above 127.
Shop Main(uint64_t id, const std::string& name, uint8_t priority = 0) {
  Shop s = MakeShop(id, name, "", {}, 1);
  s.priority = priority;
  return s;
}

Shop Branch(uint64_t id, const std::string& name, uint64_t main, uint8_t priority = 0) {
  Shop s = MakeShop(id, name, "", {}, 2, main);
  s.priority = priority;
  return s;
}

// The expected flag is 1 only when the previous text is non-empty and the new text starts with it,
// equal texts included; a shorter, diverging or shifted text gives 0.
TEST(YellowPageSearch, IsOnceQuery) {
  CityListing listing;
  listing.shops = {MakeShop(1, "One", "", {})};
  City city(listing);
  ASSERT_TRUE(city.ok()) << city.error();
  auto ys = Open(city);
  struct Case {
    const char* last;
    const char* text;
    int once;
  } cases[] = {{"", "ab", 0},     {"ab", "ab", 1}, {"ab", "abc", 1},
               {"abc", "ab", 0},  {"ab", "ax", 0}, {"ab", "xab", 0}};
  // Both text fields are set directly, so no search runs and no case depends on the one before.
  for (const Case& c : cases) {
    ys->lastQueryText = c.last;
    ys->queryText = c.text;
    EXPECT_EQ(ys->IsOnceQuery(), c.once) << c.last << " / " << c.text;
  }
}

TEST(YellowPageSearch, NormalShopsWantedCountsAndAliases) {
  CityListing listing;
  // The 45 names a0..a44 all begin with "a", more than the 30 a one-byte text takes, so the cap
  // shows; shop 1 can be reached only through its alias.
  for (uint64_t i = 0; i < 45; ++i) {
    listing.shops.push_back(MakeShop(100 + i, "a" + std::to_string(i), "", {}));
  }
  Shop aliased = MakeShop(1, "Zed", "", {});
  aliased.aliases = {"Zorro"};
  listing.shops.push_back(aliased);
  City city(listing);
  ASSERT_TRUE(city.ok()) << city.error();
  auto ys = Open(city);

  std::vector<IDItem> items;
  std::set<uint64_t> seen;
  // An empty text returns 0; "a" returns 1 and, with items still empty, yields exactly the capped
  // 30.
  EXPECT_EQ(ys->SearchNormalShop("", items, seen), 0);
  EXPECT_EQ(ys->SearchNormalShop("a", items, seen), 1);
  EXPECT_EQ(items.size(), 30u);  // one byte: 30 wanted
  items.clear();
  seen.clear();
  // Eleven names start with "a1", fewer than any cap, so every one is expected.
  ys->SearchNormalShop("a1", items, seen);
  EXPECT_EQ(items.size(), 11u);  // a1, a10..a19

  // The alias search runs only below 20 candidates, whoever made them.
  for (size_t before : {19u, 20u}) {
    // Blank items stand for earlier candidates: with 19 the alias search adds shop 1 to reach 20,
    // with 20 it does not run and the list stays at 20.
    items.assign(before, IDItem());
    seen.clear();
    ys->SearchNormalShop("Zo", items, seen);
    EXPECT_EQ(items.size(), 20u);
    EXPECT_EQ(Ids(items).count(1), before == 19 ? 1u : 0u) << before;
  }
  // An alias match counts the name without the "&&" mark.
  items.clear();
  seen.clear();
  ys->SearchNormalShop("Zorr", items, seen);
  ASSERT_EQ(items.size(), 1u);
  // The matched key is "&&Zorro", 7 bytes; the expected 5 is the length of "Zorro" alone.
  EXPECT_EQ(items[0].keyLengths[0], 5);
}

TEST(YellowPageSearch, MainShopPrefixesAreSearchedOnce) {
  CityListing listing;
  listing.shops = {Main(2, "ab"), Main(3, "abc"), Main(4, "abcd"), Main(5, "abcde"),
                   Main(6, "abcdef"), Main(7, "全聚德"), Branch(8, "前门", 7)};
  City city(listing);
  ASSERT_TRUE(city.ok()) << city.error();
  auto ys = Open(city);

  // Each text of a growing sequence finds the main shops of its new
  // proper prefixes only.
  struct Step {
    const char* text;
    std::set<uint64_t> found;
  } steps[] = {{"abcde", {2, 3, 4}}, {"abcdefg", {5, 6}}, {"abcdefgh", {}}};
  // After "abcde" the proper prefixes of 2 bytes or more are ab, abc and abcd (ids 2, 3, 4);
  // "abcdefg" continues it, so only abcde and abcdef are new (5, 6); "abcdefgh" adds only abcdefg,
  // which names no shop.
  for (const Step& step : steps) {
    std::vector<IDItem> items;
    std::set<uint64_t> seen;
    std::map<uint64_t, int> index;
    // The normal search's items are thrown away; it runs only so that SearchMainShop sees the
    // state this text leaves, and lastQueryText is expected to equal the text afterwards.
    ys->SearchNormalShop(step.text, items, seen);
    items.clear();
    EXPECT_EQ(ys->SearchMainShop(step.text, items, index), 1);
    EXPECT_EQ(Ids(items), step.found) << step.text;
    EXPECT_EQ(ys->lastQueryText, step.text);
  }
  // ab, abc, abcd in turn: no prefix, then ab, then abc.
  ys->ResetKeywordState();
  // Right after the reset this flag is expected to read 1.
  EXPECT_EQ(ys->mainPrefixDone, 1);
  std::vector<std::set<uint64_t>> expected = {{}, {2}, {3}};
  int i = 0;
  // "ab" has no proper prefix of 2 bytes or more, "abc" adds only ab and "abcd" adds only abc.
  for (const char* text : {"ab", "abc", "abcd"}) {
    std::vector<IDItem> items;
    std::set<uint64_t> seen;
    std::map<uint64_t, int> index;
    ys->SearchNormalShop(text, items, seen);
    items.clear();
    ys->SearchMainShop(text, items, index);
    EXPECT_EQ(Ids(items), expected[static_cast<size_t>(i++)]) << text;
  }
  // A text that does not continue the last one starts from 2 bytes again;
  // a non-ASCII name is found by its whole characters.
  std::vector<IDItem> items;
  std::set<uint64_t> seen;
  std::map<uint64_t, int> index;
  ys->SearchNormalShop("全聚德前", items, seen);
  items.clear();
  ys->SearchMainShop("全聚德前", items, index);
  ASSERT_EQ(Ids(items), std::set<uint64_t>{7});
  // 全聚德 is three characters of three bytes each in UTF-8, so the matched length is 9; its branch
  // 前门 is not a main shop and is not returned.
  EXPECT_EQ(items[0].keyLengths[0], 9);
  // The main search records the shop's base position; SearchByMSID by name needs this record, as
  // BranchesOfAMainShop shows.
  EXPECT_EQ(ys->mainShopBasePos.count(7), 1u);
}

TEST(YellowPageSearch, BranchesByNameAndBlockKeys) {
  CityListing listing;
  listing.shops = {Main(1, "Duck"), Branch(2, "Dumpling", 1), Branch(3, "Dune", 1),
                   Main(4, "Tea"), Branch(5, "Duo", 4)};
  // Block keys come from both the base ("Dum") and the update ("Dus"), so the "Dus" cases depend
  // on the update being present.
  listing.blocked_texts = {"Dum"};
  DataUpdate update;
  update.shops = {Main(9, "Pie"), Branch(10, "Dusk", 9)};
  update.blocked_texts = {"Dus"};
  listing.data_update = update;
  City city(listing);
  ASSERT_TRUE(city.ok()) << city.error();
  auto ys = Open(city);
  ASSERT_TRUE(ys->deltaPresent);

  std::vector<IDItem> hits;
  std::set<uint64_t> seen;
  // A one-byte text returns 0 without hits; every case below also returns 0, whether or not hits
  // are found.
  EXPECT_EQ(ys->SearchBranchShopByName("D", hits, seen), 0);
  EXPECT_TRUE(hits.empty());
  // A text that a block key (base or update) begins with is not searched.
  struct Case {
    const char* text;
    std::set<uint64_t> found;
    uint64_t main;
  } cases[] = {{"Du", {}, 0},     {"Dum", {}, 0},    {"Dus", {}, 0},  {"Dump", {2}, 1},
               {"Dun", {3}, 1},   {"Duo", {5}, 4},   {"Dusk", {10}, 9}};
  // "Du" is the start of both block keys and is refused, as are the keys themselves; "Dump" and
  // "Dusk" begin with a block key but are longer than it and are searched, and each hit carries
  // its branch's main shop id.
  for (const Case& c : cases) {
    hits.clear();
    seen.clear();
    EXPECT_EQ(ys->SearchBranchShopByName(c.text, hits, seen), 0);
    EXPECT_EQ(Ids(hits), c.found) << c.text;
    for (const IDItem& h : hits) EXPECT_EQ(h.mainShopId, c.main) << c.text;
  }
  // Branches of main shops already seen are left to the branch listing.
  for (const char* text : {"Dun", "Duo"}) {
    hits.clear();
    seen = {1};
    ys->SearchBranchShopByName(text, hits, seen);
    EXPECT_EQ(hits.size(), text[2] == 'o' ? 1u : 0u) << text;
  }
}

// More matching keys than a search wants: each search takes what it wants.
TEST(YellowPageSearch, WantedCountsBoundTheHits) {
  // The expectations set the caps: 40 for main shops, 20, 30 and 50 for branch names searched with
  // 2, 3 and 4 or more bytes, and 299 for the branch list of one main shop.
  CityListing listing;
  // 45 main shops named "Duck"; 60 branches named "East..." of main shop 1000;
  // 320 branches of main shop 2000.
  for (uint64_t i = 0; i < 45; ++i) listing.shops.push_back(Main(1 + i, "Duck"));
  listing.shops.push_back(Main(1000, "Chain"));
  for (uint64_t i = 0; i < 60; ++i) {
    listing.shops.push_back(Branch(1001 + i, "East" + std::to_string(100 + i), 1000));
  }
  listing.shops.push_back(Main(2000, "Mall"));
  for (uint64_t i = 0; i < 320; ++i) {
    listing.shops.push_back(Branch(3000 + i, "Floor" + std::to_string(i), 2000));
  }
  City city(listing);
  ASSERT_TRUE(city.ok()) << city.error();
  auto ys = Open(city);

  {
    std::vector<IDItem> items;
    std::set<uint64_t> seen;
    std::map<uint64_t, int> index;
    ys->SearchNormalShop("Ducks", items, seen);
    items.clear();
    ys->SearchMainShop("Ducks", items, index);
    EXPECT_EQ(items.size(), 40u);  // the prefix "Duck" names 45
  }
  struct Case {
    const char* text;
    size_t hits;
  } cases[] = {{"Ea", 20}, {"Eas", 30}, {"East", 50}, {"East1", 50}, {"East15", 10}};
  // All 60 names start with "East1", above the 50 cap; only East150..East159 start with "East15",
  // so all 10 come back.
  for (const Case& c : cases) {
    std::vector<IDItem> hits;
    std::set<uint64_t> seen;
    ys->SearchBranchShopByName(c.text, hits, seen);
    EXPECT_EQ(hits.size(), c.hits) << c.text;
  }
  MSIDResult mall;
  mall.msid = 2000;
  std::set<uint64_t> seen;
  EXPECT_EQ(ys->SearchByMSID(true, mall, seen), 1);
  // Mall has 320 branches; the listing of one main shop is expected to stop at 299.
  EXPECT_EQ(mall.items.size(), 299u);
}

TEST(YellowPageSearch, PhoneRules) {
  CityListing listing;
  listing.shops = {MakeShop(1, "One", "", {})};
  City city(listing);
  ASSERT_TRUE(city.ok()) << city.error();
  auto ys = Open(city);
  // The expected numbers follow one pattern: a text starting with 0 becomes the country prefix
  // plus the text without that 0 ("0755" gives "+86755"), and with an empty area prefix "62345678"
  // loses its first byte to give "+862345678"; a mobile number gets the country prefix, a local
  // number the city prefix; "+" numbers, service numbers and texts without a location pass
  // unchanged.
  struct Case {
    std::string country, city, area;
    int type;
    std::string text, number;
    size_t minimum;
  } cases[] = {
      {"+86", "+8610", "010", 2, "01062345678", "+861062345678", 8},   // rule 3
      {"+86", "+8610", "010", 0, "01062345678", "+861062345678", 8},   // rule 5
      {"+86", "+8610", "010", 2, "13912345678", "+8613912345678", 7},  // rule 4
      {"+86", "+8610", "010", 2, "95123", "95123", 3},                 // rule 6
      {"+86", "+8610", "010", 2, "4001234567", "4001234567", 4},       // rule 7
      {"+86", "+8610", "010", 2, "62345678", "+861062345678", 8},      // rule 8
      {"+86", "+8610", "010", 2, "+8613912345678", "+8613912345678", 7},  // rule 1
      {"+86", "+8610", "010", 2, "+12125551234", "+12125551234", 7},   // rule 2
      {"+86", "+8610", "010", 2, "0755", "+86755", 8},                 // too short
      {"+86", "", "", 1, "62345678", "62345678", 8},  // country database: empty prefix
      {"", "", "", 0, "123", "123", 7},               // no location: rule 1 always
      // An empty area prefix of a type-2 database sends the text to rule 3.
      {"+86", "+8610", "", 2, "62345678", "+862345678", 8},
  };
  // Each case overwrites the searcher's location fields and database type, so one searcher serves
  // every case.
  for (const Case& c : cases) {
    ys->countryPrefix = c.country;
    ys->cityPrefix = c.city;
    ys->areaPrefix = c.area;
    ys->files.databaseType = c.type;
    std::string number;
    size_t minimum = 0;
    ys->PhoneSearchNumber(c.text, &number, &minimum);
    EXPECT_EQ(number, c.number) << c.text;
    EXPECT_EQ(minimum, c.minimum) << c.text;
  }
}

TEST(YellowPageSearch, PhoneSearchModesAndRefusals) {
  CityListing listing;
  listing.city_prefix = "+8610";
  listing.area_prefix = "010";
  // The update adds shop 4 and withdraws shop 2's only phone, so exact and prefix matching are
  // tested over base and update numbers together.
  listing.shops = {MakeShop(1, "One", "", {"+861062345678"}),
                   MakeShop(2, "Two", "", {"+8610623456789"}),
                   MakeShop(3, "Three", "", {"+861099999999"})};
  DataUpdate update;
  update.shops = {MakeShop(4, "Four", "", {"+861062345670"})};
  update.withdrawn_phones = {{"+8610623456789", 2}};
  listing.data_update = update;
  City city(listing);
  ASSERT_TRUE(city.ok()) << city.error();
  auto ys = Open(city);

  std::vector<IDItem> items;
  std::set<uint64_t> seen;
  // Mode 0 expands "62345678" to "+861062345678" and finds shop 1 only, not shop 2, whose number
  // merely starts with it.
  EXPECT_EQ(ys->SearchByPhoneNumber("62345678", items, seen, 0), 1);
  EXPECT_EQ(Ids(items), std::set<uint64_t>{1});
  items.clear();
  seen.clear();
  // Mode 1 turns "010623456" into the prefix "+8610623456", which the numbers of shops 1, 2 and 4
  // start with; shop 2 is expected absent.
  EXPECT_EQ(ys->SearchByPhoneNumber("010623456", items, seen, 1), 1);
  EXPECT_EQ(Ids(items), (std::set<uint64_t>{1, 4}));  // 2 withdrawn by the update
  // A text with a letter and a two-digit text both return 0 and empty the list.
  for (const char* bad : {"62a45678", "62"}) {
    items.assign(3, IDItem());
    EXPECT_EQ(ys->SearchByPhoneNumber(bad, items, seen, 1), 0);
    EXPECT_TRUE(items.empty()) << bad;
  }
  items.assign(2, IDItem());
  EXPECT_EQ(ys->SearchByPhoneNumber("0755", items, seen, 1), 0);
  EXPECT_EQ(items.size(), 2u);  // too short a number leaves the list alone
}

TEST(YellowPageSearch, BranchesOfAMainShop) {
  CityListing listing;
  // Base positions follow id order, so main shop 1 is at position 0 and its branch keys are
  // "$0_Qianmen", "$0_Qiaowan" and, unmarked, "$0Hepingmen".
  listing.shops = {Main(1, "Duck"), Branch(2, "Qianmen", 1, 3), Branch(3, "Qiaowan", 1, 5)};
  Shop plain = Branch(4, "Hepingmen", 1);
  plain.unmarked_branch_key = true;
  listing.shops.push_back(plain);
  // Update positions: 100 -> 0, 101 -> 1, ... 112 -> 12.
  DataUpdate update;
  update.shops.push_back(Main(100, "Pad"));
  update.shops.push_back(Main(101, "Pie"));
  for (uint64_t id = 102; id <= 111; ++id) {
    update.shops.push_back(Branch(id, "Bra" + std::to_string(id), 101));
  }
  update.shops.push_back(Main(112, "Pot"));
  update.shops.push_back(Branch(113, "Potted", 112));
  listing.data_update = update;
  City city(listing);
  ASSERT_TRUE(city.ok()) << city.error();
  ASSERT_EQ(city.built().update_positions.at(112), 12u);
  auto ys = Open(city);

  std::set<uint64_t> seen;
  MSIDResult all;
  all.msid = 1;
  EXPECT_EQ(ys->SearchByMSID(true, all, seen), 1);
  EXPECT_EQ(Ids(all.items), (std::set<uint64_t>{2, 3}));  // "$0_" keys only
  // Update position 1: keys "$1_..." count, "$12_..." (position 12) do not.
  MSIDResult pie;
  pie.msid = 101;
  seen.clear();
  ys->SearchByMSID(true, pie, seen);
  // Branches 102..111 give ten keys under position 1; Potted's key starts "$12_" and is excluded.
  EXPECT_EQ(pie.items.size(), 10u);
  EXPECT_EQ(Ids(pie.items).count(113), 0u);
  // After a full listing this limit field is expected to be -1.
  EXPECT_EQ(ys->branchPrefixLimit, -1);

  // By name: the positions recorded by the keyword search.
  struct Case {
    const char* key;
    std::set<uint64_t> found;
  } cases[] = {{"Q", {2, 3}}, {"Qiao", {3}}, {"He", {4}}, {"H", {}}, {"x", {}}};
  // A one-byte "Q" finds both marked branches, while a one-byte "H" finds nothing and "He" finds
  // the unmarked branch.
  for (const Case& c : cases) {
    MSIDResult byName;
    byName.msid = 1;
    byName.key = c.key;
    seen.clear();
    // Clearing mainShopBasePos and then setting shop 1 to 0 shows that a by-name search returns
    // hits only once the main shop's base position is recorded.
    ys->mainShopBasePos.clear();
    ys->SearchByMSID(false, byName, seen);
    EXPECT_TRUE(byName.items.empty());  // the main shop is not recorded yet
    ys->mainShopBasePos[1] = 0;
    ys->SearchByMSID(false, byName, seen);
    EXPECT_EQ(Ids(byName.items), c.found) << c.key;
  }
  MSIDResult unknown;
  unknown.msid = 77;
  // An id with no branches still returns 1, with no items.
  EXPECT_EQ(ys->SearchByMSID(true, unknown, seen), 1);
  EXPECT_TRUE(unknown.items.empty());
}

}  // namespace
}  // namespace tessera
