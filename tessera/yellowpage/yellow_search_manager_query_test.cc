/*
 * Tests the yellow-page query. It checks the two orderings (Bucket_Sort and cmp), incremental
 * keyword search with carried main shops, the grouping of branches found by name, the number
 * fallback and the other key kinds. It also checks that memory mode and file mode of the name
 * index agree, and that non-ASCII text works. Each test builds a city with tessera_test::City,
 * registers it through Scoped or directly, and compares the results as Take renders them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tessera/yellowpage/city_test_support.h"
#include "tessera/yellowpage/yellow_search_manager.h"

namespace tessera {
namespace {

using city_tools::DataUpdate;
using tessera_test::City;
using tessera_test::CityListing;
using tessera_test::MakeShop;
using tessera_test::Shop;

// Main, Branch and Plain differ only in the trailing values they pass to MakeShop: 1 for Main, 2
// and the main shop's id for Branch, none for Plain; each then sets the priority.
Shop Main(uint64_t id, const std::string& name, uint8_t priority = 0,
          std::vector<std::string> phones = {}) {
  Shop s = MakeShop(id, name, "", std::move(phones), 1);
  s.priority = priority;
  return s;
}

Shop Branch(uint64_t id, const std::string& name, uint64_t main, uint8_t priority = 0) {
  Shop s = MakeShop(id, name, "", {}, 2, main);
  s.priority = priority;
  return s;
}

Shop Plain(uint64_t id, const std::string& name, uint8_t priority = 0,
           std::vector<std::string> phones = {}) {
  Shop s = MakeShop(id, name, "", std::move(phones));
  s.priority = priority;
  return s;
}

// Results written "id/form" ("id/2@main" for branches), then deleted.
std::vector<std::string> Take(std::vector<ISearchResult*>& hits, size_t from = 0) {
  // Example: branch 12 under main shop 10 renders as "12/2@10". Every hit is deleted, those before
  // from as well, and hits is left empty.
  std::vector<std::string> out;
  for (size_t i = from; i < hits.size(); ++i) {
    // The cast holds for hits from the query code, which only ever creates SearchResult_YellowPage
    // objects.
    auto* hit = static_cast<SearchResult_YellowPage*>(hits[i]);
    std::string text = std::to_string(hit->getId()) + "/" + std::to_string(hit->getShopForm());
    if (hit->getShopForm() == 2) text += "@" + std::to_string(hit->getMainShopID());
    out.push_back(text);
  }
  for (ISearchResult* hit : hits) delete hit;
  hits.clear();
  return out;
}

using Texts = std::vector<std::string>;

// One manager in yellow-page mode over cities of the given types, scoped.
class Scoped {
 public:
  // Each pair is a city and the database type passed to Description. ok is true only when every
  // city got a positive id and setSearchScope accepted all of them.
  explicit Scoped(std::vector<std::pair<const City*, int>> cities) {
    std::vector<unsigned> ids;
    for (const auto& [city, type] : cities) {
      const int id = manager.CreatFile(city->Description(type));
      if (id > 0) ids.push_back(static_cast<unsigned>(id));
    }
    ok = ids.size() == cities.size() &&
         manager.setSearchScope(static_cast<int>(ids.size()), ids.data()) == 1;
  }
  // Renders the hits and frees them, so a test only sees the texts.
  Texts Query(KEYTYPE kind, const std::string& text) {
    std::vector<ISearchResult*> hits;
    manager.Query(kind, text, hits);
    return Take(hits);
  }
  YellowSearchManager manager;
  bool ok = false;
};

// order starts as five 9s to show that Bucket_Sort clears it first. Example: {5, 30, 5, 0} puts 30
// first, then both 5s in input order, then 0.
TEST(YellowPageOrder, BucketSortAndCmp) {
  YellowSearchManager manager;
  auto items = [](std::vector<int> priorities) {
    std::vector<IDItem> v;
    for (int p : priorities) {
      IDItem item;
      item.priority = p;
      v.push_back(item);
    }
    return v;
  };
  struct Case {
    std::vector<int> priorities;
    std::vector<int> order;
  } cases[] = {{{5, 30, 5, 0}, {1, 0, 2, 3}},
               {{24, 127, -3, 0}, {0, 1, 2, 3}},  // clamped: 24 = 127, -3 = 0
               {{}, {}}};
  for (const Case& c : cases) {
    std::vector<IDItem> v = items(c.priorities);
    std::vector<int> order = {9, 9, 9, 9, 9};
    EXPECT_TRUE(manager.Bucket_Sort(v, order));
    EXPECT_EQ(order, c.order);
  }
  // cmp compares main-shop ids first, even against UINT64_MAX, and compares priorities only when
  // the ids are equal; an item never comes before itself.
  IDItem a, b;
  a.mainShopId = 1;
  b.mainShopId = UINT64_MAX;
  EXPECT_TRUE(cmp(a, b));
  EXPECT_FALSE(cmp(b, a));
  b.mainShopId = 1;
  a.priority = 5;
  b.priority = -1;
  EXPECT_TRUE(cmp(a, b));
  EXPECT_FALSE(cmp(b, a));
  EXPECT_FALSE(cmp(a, a));
}

CityListing DuckCity() {
  // Main shop 10 has branches of priority 5, 7 and 6, so they list as 12, 13, 11. Solo has one
  // branch and no phone; Pair has two branches.
  CityListing c;
  c.shops = {Main(10, "Duck", 9, {"+861065110000"}), Branch(11, "Qianmen", 10, 5),
             Branch(12, "Qiaowan", 10, 7), Branch(13, "Hepingmen", 10, 6),
             Plain(1, "Duckweed", 3), Main(20, "Solo"), Branch(21, "Alone", 20),
             Main(30, "Pair"), Branch(31, "Left", 30), Branch(32, "Right", 30)};
  return c;
}

// Each step also checks that lastQuery has become the step's text, whether or not anything was
// found.
TEST(YellowPageQuery, IncrementalKeywordSequence) {
  City city(DuckCity());
  ASSERT_TRUE(city.ok()) << city.error();
  Scoped s({{&city, 2}});
  ASSERT_TRUE(s.ok);
  struct Step {
    const char* text;
    Texts results;
  } steps[] = {
      {"D", {"10/1", "1/0"}},
      {"Duck", {"10/1", "1/0"}},
      // The main shop is found by the prefix "Duck"; its branches by "Q".
      {"DuckQ", {"12/2@10", "11/2@10"}},
      // "Duck" is not searched again: the main shop is carried.
      {"DuckQia", {"12/2@10", "11/2@10"}},
      {"DuckQian", {"11/2@10"}},
      {"DuckQianx", {}},
      // Not an extension: a fresh start finds the main shop again.
      {"DuckH", {"13/2@10"}},
      // A main shop with one branch and no phone shows as that branch.
      {"Solo", {"21/2@20"}},
      {"Pair", {"30/1"}},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(s.Query(KEY_KEYWORD, step.text), step.results) << step.text;
    EXPECT_EQ(s.manager.lastQuery, step.text);
  }
  // After "DuckQianx" found nothing the main shop is no longer carried.
  s.Query(KEY_KEYWORD, "DuckQ");
  EXPECT_EQ(s.manager.carriedMainShops.size(), 1u);
  // "DuckQx" extends "DuckQ" but finds no branch, so nothing is carried on from it.
  s.Query(KEY_KEYWORD, "DuckQx");
  EXPECT_TRUE(s.manager.carriedMainShops.empty());
  // "DuckQi" does not extend "DuckQx": a fresh start.
  EXPECT_EQ(s.Query(KEY_KEYWORD, "DuckQi"), (Texts{"12/2@10", "11/2@10"}));
}

TEST(YellowPageQuery, BranchHitsGroupedByMainShop) {
  // The city is built twice: first to learn the base positions of branches 41, 42, 51 and 12, then
  // again with index entries that name those positions.
  CityListing c = DuckCity();
  c.shops.push_back(Main(50, "Beta"));
  c.shops.push_back(Branch(51, "Nor", 50, 1));
  c.shops.push_back(Main(40, "Alpha"));
  c.shops.push_back(Branch(41, "Eas", 40, 2));
  c.shops.push_back(Branch(42, "Wes", 40, 8));
  City built(c);
  ASSERT_TRUE(built.ok()) << built.error();
  // Branch-name keys of their own ("@" + text), position -> shop.
  const auto& pos = built.built().base_positions;
  c.extra_entries[city_tools::kIndexFile] = {
      "@Station east#" + std::to_string(pos.at(41)),
      "@Station west#" + std::to_string(pos.at(42)),
      "@Station north#" + std::to_string(pos.at(51)),
      "@DuckQ branch#" + std::to_string(pos.at(12)),
  };
  City city(c);
  ASSERT_TRUE(city.ok()) << city.error();
  Scoped s({{&city, 2}});
  // Main 40's branches come by priority, 42 (8) before 41 (2), then main 50's. Branch 12 is
  // reachable both through main shop 10 and by its own name, yet it is listed once.
  ASSERT_TRUE(s.ok);
  // Grouped by main-shop id ascending, by priority within a group.
  EXPECT_EQ(s.Query(KEY_KEYWORD, "Station"), (Texts{"42/2@40", "41/2@40", "51/2@50"}));
  // A branch found by name whose main shop is a candidate joins its group.
  EXPECT_EQ(s.Query(KEY_KEYWORD, "DuckQ"), (Texts{"12/2@10", "11/2@10"}));
}

TEST(YellowPageQuery, PhoneFallbackBelowTwentyResults) {
  // Shops 1 and 2 have numbers containing "6511" and shop 3 does not; shop 4 has those digits only
  // in its name.
  CityListing c;
  c.city_prefix = "+8610";
  c.area_prefix = "010";
  c.shops = {Plain(1, "Low", 1, {"+861065110001"}), Plain(2, "High", 6, {"+861065110002"}),
             Plain(3, "Far", 0, {"+861099990000"}), Plain(4, "A6511 shop", 0, {})};
  City city(c);
  ASSERT_TRUE(city.ok()) << city.error();
  Scoped s({{&city, 2}});
  ASSERT_TRUE(s.ok);
  struct Case {
    size_t already;
    const char* text;
    Texts results;
  } cases[] = {{0, "6511", {"2/3", "1/3"}},
               {19, "6511", {"2/3", "1/3"}},
               {20, "6511", {}},
               {0, "651", {}},  // 3 bytes: no phone search
               {0, "A6511", {"4/0"}}};
  for (const Case& k : cases) {
    std::vector<ISearchResult*> hits;
    // These placeholders count toward the twenty. Take(hits, already) skips them in its output but
    // still deletes them.
    for (size_t i = 0; i < k.already; ++i) hits.push_back(new SearchResult_YellowPage(0, -1, 1));
    s.manager.Query(KEY_KEYWORD, k.text, hits);
    ASSERT_GE(hits.size(), k.already);
    EXPECT_EQ(Take(hits, k.already), k.results) << k.already << " " << k.text;
  }
  // A KEY_PHONE query has no length or count condition; it finds the same two shops, the higher
  // priority first.
  EXPECT_EQ(s.Query(KEY_PHONE, "01065110"), (Texts{"2/3", "1/3"}));
  EXPECT_EQ(s.Query(KEY_PHONE, "0106511x"), Texts{});
}

TEST(YellowPageQuery, DigitKeywordsSkipTheCountryDatabaseNames) {
  // Description(1) fills scopeType1 and Description(2) fills scopeType2, as the scope test shows.
  CityListing country;
  country.shops = {Plain(1, "123 Country"), Main(5, "Chain"), Branch(6, "123 Branch", 5)};
  CityListing local;
  local.shops = {Plain(2, "123 Local"), Plain(3, "12 Low")};
  City a(country);
  City b(local);
  ASSERT_TRUE(a.ok() && b.ok());
  Scoped s({{&a, 1}, {&b, 2}});
  ASSERT_TRUE(s.ok);
  // Names from scopeType2 only; branch names from both.
  EXPECT_EQ(s.Query(KEY_KEYWORD, "123"), (Texts{"2/0", "6/2@5"}));
  // A non-digit text also searches the country database's names (shorter
  // keys first); its branch, already a candidate, is not found again.
  EXPECT_EQ(s.Query(KEY_KEYWORD, "123 "), (Texts{"2/0", "6/0", "1/0"}));
}

TEST(YellowPageQuery, OtherKinds) {
  // Kinds are given as plain numbers. The expected results show 5 answering by shop id and 6
  // listing a main shop's branches, while 0, 1, 3 and 9 give nothing for "Five".
  CityListing country;
  country.shops = {Main(7, "Chain"), Branch(8, "One", 7, 1), Branch(9, "Two", 7, 4),
                   Plain(0, "Zero")};
  CityListing local;
  local.shops = {Plain(5, "Five")};
  City a(country);
  City b(local);
  ASSERT_TRUE(a.ok() && b.ok());
  Scoped s({{&a, 1}, {&b, 2}});
  ASSERT_TRUE(s.ok);
  // Sets lastQuery to "Fi"; every later query of another kind must leave it unchanged.
  s.Query(KEY_KEYWORD, "Fi");
  struct Case {
    int kind;
    const char* text;
    Texts results;
  } cases[] = {
      {5, "5", {"5/0"}},        {5, "7", {"7/1"}},   {5, "12a", {"0/0"}},
      {5, "", {"0/0"}},         {5, "99", {}},       {6, "7", {"9/2@7", "8/2@7"}},
      {6, "5", {}},             {6, "7x", {}},       {1, "Five", {}},
      {3, "Five", {}},          {0, "Five", {}},     {9, "Five", {}},
  };
  // "12a" and "" both parse to id 0, which is shop "Zero". "7x" also parses to 0, which is no main
  // shop. Shop 5 has no branches.
  for (const Case& c : cases) {
    std::vector<ISearchResult*> hits;
    s.manager.Query(static_cast<KEYTYPE>(c.kind), c.text, hits);
    // A result found by shop id comes with its details already filled.
    if (c.kind == 5 && !hits.empty()) {
      EXPECT_TRUE(static_cast<SearchResult_YellowPage*>(hits[0])->HaveDetailInfo());
    }
    EXPECT_EQ(Take(hits), c.results) << c.kind << " " << c.text;
    EXPECT_EQ(s.manager.lastQuery, "Fi");  // only keywords change the state
  }

  // A caller-ID manager answers none of these kinds and keeps lastQuery empty.
  YellowSearchManager caller;
  ASSERT_EQ(caller.CreatFileForCaller(b.Description()), 1);
  for (int kind : {2, 4, 5, 6}) {
    std::vector<ISearchResult*> hits;
    caller.Query(static_cast<KEYTYPE>(kind), "5", hits);
    EXPECT_TRUE(hits.empty());
    EXPECT_TRUE(caller.lastQuery.empty());
  }
  // Without scopes a keyword query finds nothing, yet it still records its text.
  YellowSearchManager empty;
  std::vector<ISearchResult*> hits;
  empty.Query(KEY_KEYWORD, "Duck", hits);
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(empty.lastQuery, "Duck");
}

// A main shop with more branches than one listing wants shows 299 of them.
TEST(YellowPageQuery, BranchListingStopsAtItsWantedCount) {
  CityListing c;
  c.shops = {Main(1, "Mall")};
  // Priorities cycle from 0 to 8 over the 320 branches.
  for (uint64_t i = 0; i < 320; ++i) {
    c.shops.push_back(Branch(100 + i, "Floor" + std::to_string(i), 1, static_cast<uint8_t>(i % 9)));
  }
  City city(c);
  ASSERT_TRUE(city.ok()) << city.error();
  Scoped s({{&city, 2}});
  ASSERT_TRUE(s.ok);
  const Texts results = s.Query(KEY_MAIN_SHOP, "1");
  ASSERT_EQ(results.size(), 299u);
  // Every result is a branch of main shop 1.
  for (const std::string& r : results) EXPECT_EQ(r.substr(r.find('/')), "/2@1");
}

TEST(YellowPageQuery, MemoryAndFileModeAgree) {
  // The same texts run once with the name index held in memory and once after CleanMemoryFile puts
  // it back in file mode; the results must be equal.
  CityListing c = DuckCity();
  DataUpdate update;
  // Branch names in the update index follow "$pos" directly.
  Shop quay = Branch(61, "Quay", 60, 2);
  quay.unmarked_branch_key = true;
  update.shops = {Main(60, "Duckpond", 4, {"+861000000060"}), quay};
  // Withdraws shop 1, Duckweed, so "Duck" no longer lists it.
  update.withdrawn_shops = {1};
  c.data_update = update;
  City city(c);
  ASSERT_TRUE(city.ok()) << city.error();
  const char* texts[] = {"D", "Du", "Duc", "Duck", "DuckQ", "DuckQi", "Duckp", "DuckpondQ",
                         "Solo", "Pa"};
  std::vector<Texts> memory;
  std::vector<Texts> file;
  for (bool memoryMode : {true, false}) {
    Scoped s({{&city, 2}});
    ASSERT_TRUE(s.ok);
    ASSERT_NE(s.manager.scopeType2->indexMemory, nullptr);
    if (!memoryMode) s.manager.scopeType2->CleanMemoryFile();
    for (const char* text : texts) {
      (memoryMode ? memory : file).push_back(s.Query(KEY_KEYWORD, text));
    }
  }
  EXPECT_EQ(memory, file);
  // Duckpond has a single branch but also a phone, so it is listed as a main shop.
  EXPECT_EQ(memory[3], (Texts{"10/1", "60/1"}));  // the withdrawn shop is gone
  // "DuckpondQ" finds Quay, whose key in the update index has no marker.
  EXPECT_EQ(memory[7], Texts{"61/2@60"});
}

TEST(YellowPageQuery, FailedMemoryLoadQueriesInFileMode) {
  CityListing c = DuckCity();
  // Thousands of extra shops make the index image larger than the 16384 bytes the limited stream
  // allows in one read.
  for (uint64_t i = 0; i < 6000; ++i) {
    c.shops.push_back(Plain(1000 + i, "Duckling " + std::to_string(i * 7919 % 100003),
                            static_cast<uint8_t>(i % 7)));
  }
  City city(c);
  ASSERT_TRUE(city.ok()) << city.error();
  ASSERT_GT(city.built().files.at(city_tools::kIndexFile).size(), 30000u);
  const char* texts[] = {"Du", "Duckling 12", "DuckQ", "DuckQian", "Solo"};
  std::vector<Texts> expected;
  {
    // The expected results come from a manager whose index loads normally.
    Scoped s({{&city, 2}});
    ASSERT_TRUE(s.ok);
    for (const char* text : texts) expected.push_back(s.Query(KEY_KEYWORD, text));
  }
  // Page reads pass, the whole-image read of memory mode fails.
  FILE* index = tessera_test::OpenLimited(city.path(city_tools::kIndexFile), 16384);
  ASSERT_NE(index, nullptr);
  {
    YellowSearchManager manager;
    FileDescription d = city.Description(2);
    d.index = index;
    ASSERT_EQ(manager.CreatFile(d), 1);
    unsigned ids[] = {1};
    ASSERT_EQ(manager.setSearchScope(1, ids), 1);
    // The failed load leaves no index in memory, yet each query must still match.
    ASSERT_EQ(manager.scopeType2->indexMemory, nullptr);
    for (size_t i = 0; i < std::size(texts); ++i) {
      std::vector<ISearchResult*> hits;
      manager.Query(KEY_KEYWORD, texts[i], hits);
      EXPECT_EQ(Take(hits), expected[i]) << texts[i];
    }
  }
  // The stream is closed only after the manager it was given has gone out of scope.
  std::fclose(index);
  EXPECT_EQ(expected[2], (Texts{"12/2@10", "11/2@10"}));
}

TEST(YellowPageQuery, NonAsciiMainShopTypedCharacterByCharacter) {
  CityListing c;
  c.shops = {Main(1, "全聚德", 9, {"+861065112418"}), Branch(2, "前门店", 1, 5),
             Branch(3, "和平门店", 1, 4)};
  City city(c);
  ASSERT_TRUE(city.ok()) << city.error();
  Scoped s({{&city, 2}});
  ASSERT_TRUE(s.ok);
  // "全" is one character of several bytes; it finds main shop 1, and so does the whole name.
  EXPECT_EQ(s.Query(KEY_KEYWORD, "全"), Texts{"1/1"});
  EXPECT_EQ(s.Query(KEY_KEYWORD, "全聚德"), Texts{"1/1"});
  EXPECT_EQ(s.Query(KEY_KEYWORD, "全聚德前"), Texts{"2/2@1"});
  EXPECT_EQ(s.Query(KEY_KEYWORD, "全聚德和平"), Texts{"3/2@1"});
  // Typed a character at a time; prefixes inside a character are skipped.
  Texts last;
  // Each text extends the previous one by a character, so main shop 1 stays carried through to
  // "全聚德前门".
  for (const char* text : {"全", "全聚", "全聚德", "全聚德前", "全聚德前门"}) {
    last = s.Query(KEY_KEYWORD, text);
  }
  EXPECT_EQ(last, Texts{"2/2@1"});
  EXPECT_EQ(s.manager.carriedMainShops.size(), 1u);
}

TEST(YellowPageQuery, KeyLengthPastTheTextGivesAnEmptyKey) {
  City city(DuckCity());
  ASSERT_TRUE(city.ok()) << city.error();
  Scoped s({{&city, 2}});
  ASSERT_TRUE(s.ok);
  s.Query(KEY_KEYWORD, "DuckQ");
  ASSERT_EQ(s.manager.carriedMainShops.size(), 1u);
  // A carried main shop whose second matched length lies past the text.
  IDItem& carried = s.manager.carriedMainShops[0];
  // The second matched length, 40, lies past the 6 bytes of "DuckQi", so RestAfter gives an empty
  // key.
  carried.keyLengths[1] = 40;
  // Expected order is by branch priority: 7, 6, then 5.
  carried.keyLengthCount = 2;
  // The empty rest lists every branch under "$pos_".
  EXPECT_EQ(s.Query(KEY_KEYWORD, "DuckQi"), (Texts{"12/2@10", "13/2@10", "11/2@10"}));
  ASSERT_EQ(s.manager.carriedMainShops.size(), 1u);
  // The length 40 found branches, so it is kept rather than set to 0.
  EXPECT_EQ(s.manager.carriedMainShops[0].keyLengths[1], 40);
}

}  // namespace
}  // namespace tessera
