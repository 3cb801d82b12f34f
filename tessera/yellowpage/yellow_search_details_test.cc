/*
 * Tests YellowSearch's detail readers and its name and phone cache against the city built by
 * Details. Patch rewrites u32 fields in the built table files, and Ordinal finds the index of an
 * entry text. DetailTest::Open reopens the reader, so each patched file is read with an empty
 * cache. The tests cover base reads by id and by position, branches taking their main shop's
 * phone, name entry forms, update-first reads, detail filling over ranges of hits, and ring
 * eviction in the cache.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tessera/yellowpage/city_test_support.h"
#include "tessera/yellowpage/name_phone_cache.h"
#include "tessera/yellowpage/yellow_search.h"

namespace tessera {
namespace {

using city_tools::DataUpdate;
using tessera_test::City;
using tessera_test::CityListing;
using tessera_test::MakeShop;
using tessera_test::Shop;

// Base: 10 main (phone), 20 branch of 10 without phone, 30 plain without
// phone, 40 plain. Update: 10 changed, 50 new main, 60 branch of 50.
CityListing Details() {
  // Base data time 1111 and update data time 2222 are the dataTime each read is expected to store.
  CityListing c;
  c.data_time = 1111;
  // Shop 10 is a verified main shop (form 1) with two phones; reads expect only the first.
  Shop main = MakeShop(10, "Main", "M", {"+861012345678", "+861087654321"}, 1);
  main.verified = true;
  // Shop 20 is a branch (form 2) of shop 10 without phones, and shop 30 has neither a phone nor a
  // main shop.
  c.shops = {main, MakeShop(20, "Branch", "B", {}, 2, 10), MakeShop(30, "Bare", "", {}),
             MakeShop(40, "Plain", "Plain Shop", {"+8613812345678"})};
  // Extra name entries for NameEntryForms, plus "!#0", which has an empty text before '!'.
  c.extra_entries["data.img"] = {"~Under_Short#x#y", "~", "~OnlyName", "!#0"};
  DataUpdate u;
  u.data_time = 2222;
  u.shops = {MakeShop(10, "Main New", "MN", {"+862112345678"}, 1),
             MakeShop(50, "Chain", "C", {"+8675512345678"}, 1),
             MakeShop(60, "Chain Two", "", {}, 2, 50)};
  c.data_update = u;
  // Read as a phone, "!#+9" is empty; DeltaByPositionSkipsEmptyPhones points a record's phone node
  // at it.
  c.extra_entries["dataUpdate.img"] = {"!#+9"};
  return c;
}

// Index of an entry text in a built dictionary file, or NO_POS when the text is absent. The tests
// write this index into record fields as a node.
uint32_t Ordinal(const City& city, const std::string& file, const std::string& text) {
  const std::vector<std::string>& entries = city.built().entries.at(file);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] == text) return static_cast<uint32_t>(i);
  }
  return NO_POS;
}

// Writes a u32 field of record `pos` of a table file.
void Patch(City* city, const std::string& file, size_t recordSize, size_t pos, size_t offset,
           uint32_t value) {
  // Writes value little-endian: byte i of the field takes bits 8i to 8i+7, so 77 becomes 4D 00 00
  // 00.
  std::vector<uint8_t> bytes = city->built().files.at(file);
  for (int i = 0; i < 4; ++i) bytes[pos * recordSize + offset + i] = static_cast<uint8_t>(value >> (8 * i));
  city->Replace(file, bytes);
}

class DetailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    city_ = std::make_unique<City>(Details());
    ASSERT_TRUE(city_->ok()) << city_->error();
  }
  // Each call builds a new reader with its own empty cache. Without the update, tableUpdate is
  // null and deltaPresent is false.
  void Open(bool withUpdate = true) {
    YSFile files = city_->Files(true, 4);
    if (!withUpdate) files.tableUpdate = nullptr;
    reader_ = std::make_unique<YellowSearch>(files, 1);
    ASSERT_TRUE(reader_->usable);
  }

  std::unique_ptr<City> city_;
  std::unique_ptr<YellowSearch> reader_;
};

TEST_F(DetailTest, BaseShopById) {
  Open(false);
  SearchResult_YellowPage hit(1, -1, 1);
  ASSERT_EQ(reader_->GetValueInBaseByID(hit, 10), 1);
  EXPECT_EQ(hit.getId(), 10u);
  EXPECT_EQ(hit.getName(), u"Main");
  EXPECT_EQ(hit.getShortName(), u"M");
  EXPECT_EQ(hit.getShopForm(), 1);
  // Form 1 carries the branch count, here 1 for shop 20.
  EXPECT_EQ(hit.getBranchShopSize(), 1);
  EXPECT_TRUE(hit.getIsAddV());
  EXPECT_EQ(hit.GetDataTime(), 1111u);
  EXPECT_EQ(hit.getPhoneNumber(), (std::vector<UString>{u"01012345678"}));
  EXPECT_TRUE(hit.HaveDetailInfo());
  // Reading again appends the phone again; the texts now come from the cache.
  ASSERT_EQ(reader_->GetValueInBaseByID(hit, 10), 1);
  EXPECT_EQ(hit.getPhoneNumber().size(), 2u);
  // The cache holds raw texts: the whole name entry, and the phone before '!'.
  EXPECT_EQ(reader_->cache.Find_n(10), "~Main#M#10");
  EXPECT_EQ(reader_->cache.Find_p(10), "+861012345678");

  SearchResult_YellowPage missing(1, -1, 1);
  // An unknown id fails before any field is written, so id stays 0. Position 4 is past the four
  // base records.
  EXPECT_EQ(reader_->GetValueInBaseByID(missing, 11), 0);
  EXPECT_EQ(missing.getId(), 0u);
  EXPECT_EQ(reader_->GetValueInBaseByPos(missing, 0xFFFFFFFFu), 0);
  EXPECT_EQ(reader_->GetValueInBaseByPos(missing, 4), 0);
}

TEST_F(DetailTest, BranchTakesItsMainShopsPhoneAndCachesIt) {
  Open(false);
  SearchResult_YellowPage hit(1, -1, 1);
  // Position 1 is shop 20. Its phone comes from main shop 10 and is then cached under both ids.
  ASSERT_EQ(reader_->GetValueInBaseByPos(hit, 1), 1);
  EXPECT_EQ(hit.getId(), 20u);
  EXPECT_EQ(hit.getShopForm(), 2);
  EXPECT_EQ(hit.getMainShopID(), 10u);
  EXPECT_EQ(hit.getBranchShopSize(), 0);
  EXPECT_EQ(hit.getPhoneNumber(), (std::vector<UString>{u"01012345678"}));
  EXPECT_EQ(reader_->cache.Find_p(20), "+861012345678");
  EXPECT_EQ(reader_->cache.Find_p(10), "+861012345678");

  SearchResult_YellowPage bare(1, -1, 1);
  // A shop with no phone node and no main shop still succeeds, with no phone.
  ASSERT_EQ(reader_->GetValueInBaseByID(bare, 30), 1);
  EXPECT_TRUE(bare.getPhoneNumber().empty());
  EXPECT_EQ(bare.getShortName(), u"");
}

TEST_F(DetailTest, NameEntryForms) {
  struct Case {
    const char* entry;
    const char16_t* name;
    const char16_t* shortName;
  } cases[] = {
      {"~Under_Short#x#y", u"Under", u"Short"},
      {"~", u"", u""},
      {"~OnlyName", u"OnlyName", u""},
      {"~Plain#Plain Shop#40", u"Plain", u"Plain Shop"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.entry);
    // Points shop 40's name node, at offset 0 of its 24-byte record at position 3, to the case's
    // entry.
    Patch(city_.get(), city_tools::kTableFile, 24, 3, 0,
          Ordinal(*city_, city_tools::kDataFile, k.entry));
    // Reopening keeps the previous case's cached name of shop 40 from answering.
    Open(false);
    SearchResult_YellowPage hit(1, -1, 1);
    ASSERT_EQ(reader_->GetValueInBaseByPos(hit, 3), 1);
    EXPECT_EQ(hit.getName(), k.name);
    EXPECT_EQ(hit.getShortName(), k.shortName);
    EXPECT_EQ(hit.getPhoneNumber(), (std::vector<UString>{u"13812345678"}));
  }
  // A name node without an entry: no name, no success.
  Patch(city_.get(), city_tools::kTableFile, 24, 3, 0, 900000);
  Open(false);
  SearchResult_YellowPage hit(1, -1, 1);
  EXPECT_EQ(reader_->GetValueInBaseByPos(hit, 3), 0);
  EXPECT_EQ(hit.getId(), 40u);  // the record's fields were written
  EXPECT_FALSE(hit.getPhoneNumber().size());
}

TEST_F(DetailTest, BranchWithUnreadableMainShopFails) {
  Patch(city_.get(), city_tools::kTableFile, 24, 1, 8, 77);  // main shop position 77
  Open(false);
  SearchResult_YellowPage hit(1, -1, 1);
  EXPECT_EQ(reader_->GetValueInBaseByPos(hit, 1), 0);
  EXPECT_EQ(hit.getShopForm(), 2);
  EXPECT_EQ(hit.getMainShopID(), 0u);
  hit.mainShopId = 5;  // a known main shop id is not read again
  EXPECT_EQ(reader_->GetValueInBaseByPos(hit, 1), 1);
  // With the main shop position unreadable, the branch finds no phone.
  EXPECT_TRUE(hit.getPhoneNumber().empty());
}

TEST_F(DetailTest, UpdateRecordsComeFirst) {
  Open(true);
  ASSERT_TRUE(reader_->deltaPresent);
  SearchResult_YellowPage changed(1, -1, 1);
  // Shop 10 is read from the update, with the new name, the new phone and data time 2222.
  ASSERT_EQ(reader_->GetResult_ID(changed, 10), 1);
  EXPECT_EQ(changed.getName(), u"Main New");
  EXPECT_EQ(changed.getPhoneNumber(), (std::vector<UString>{u"02112345678"}));
  EXPECT_EQ(changed.GetDataTime(), 2222u);
  SearchResult_YellowPage base(1, -1, 1);
  ASSERT_EQ(reader_->GetResult_ID(base, 40), 1);
  EXPECT_EQ(base.getName(), u"Plain");
  SearchResult_YellowPage twig(1, -1, 1);
  // Shop 60 exists only in the update. Its phone comes from update main shop 50 and is cached
  // under 60.
  ASSERT_EQ(reader_->GetResult_ID(twig, 60), 1);
  EXPECT_EQ(twig.getMainShopID(), 50u);
  EXPECT_EQ(twig.getPhoneNumber(), (std::vector<UString>{u"075512345678"}));
  EXPECT_EQ(reader_->cache.Find_p(60), "+8675512345678");

  // The branch of a base shop whose update record holds the phone.
  reader_ = nullptr;
  // A new reader starts with an empty cache, so branch 20 must take its main shop's phone from
  // shop 10's update record.
  Open(true);
  SearchResult_YellowPage branch(1, -1, 1);
  ASSERT_EQ(reader_->GetValueInBaseByID(branch, 20), 1);
  EXPECT_EQ(branch.getPhoneNumber(), (std::vector<UString>{u"02112345678"}));

  // With deltaPresent off, GetResult_ID reads the base record, and both update readers return 0.
  reader_->deltaPresent = false;
  SearchResult_YellowPage old(1, -1, 1);
  ASSERT_EQ(reader_->GetResult_ID(old, 10), 1);
  EXPECT_EQ(old.getName(), u"Main");
  EXPECT_EQ(reader_->GetValueInDeltaByID(old, 10), 0);
  EXPECT_EQ(reader_->GetValueInDeltaByPos(old, 0), 0);
}

TEST_F(DetailTest, DeltaByPositionSkipsEmptyPhones) {
  // Record 0 of the update (shop 10) names the entry "!#+9": an empty phone.
  Patch(city_.get(), city_tools::kTableUpdateFile, 32, 0, 4,
        Ordinal(*city_, city_tools::kDataUpdateFile, "!#+9"));
  Open(true);
  SearchResult_YellowPage hit(1, -1, 1);
  // Position 0 is shop 10's update record. Its patched phone node reads as empty, so no phone is
  // added.
  ASSERT_EQ(reader_->GetValueInDeltaByPos(hit, 0), 1);
  EXPECT_EQ(hit.getName(), u"Main New");
  EXPECT_TRUE(hit.getPhoneNumber().empty());
  SearchResult_YellowPage twig(1, -1, 1);
  ASSERT_EQ(reader_->GetValueInDeltaByPos(twig, 2), 1);
  EXPECT_EQ(twig.getPhoneNumber(), (std::vector<UString>{u"075512345678"}));
  EXPECT_EQ(reader_->cache.Find_p(60), "");  // no cache here
  EXPECT_EQ(reader_->GetValueInDeltaByPos(twig, 0xFFFFFFFFu), 0);
  // Position 3 is past the three update records.
  EXPECT_EQ(reader_->GetValueInDeltaByPos(twig, 3), 0);
}

TEST_F(DetailTest, DetailInfoOfARange) {
  Open(true);
  // Builds a hit for database db with the given slot and record position. With this reader as
  // database 4, slot 0 hits read base records and slot 5 hits read update records.
  auto own = [](int db, int slot, uint32_t pos) {
    return new SearchResult_YellowPage(0, 0, 0, db, slot, NO_POS, NO_POS, pos);
  };
  std::vector<ISearchResult*> hits = {own(4, 0, 3), nullptr, own(4, 5, 1), own(9, 0, 0),
                                      new SearchResult(1, 0, 0), own(4, 0, 0)};
  static_cast<SearchResult_YellowPage*>(hits[3])->id = 40;  // another database's hit
  SearchResult_YellowPage* done = own(4, 0, 0);
  done->detailMissing = 0;
  hits.push_back(done);

  std::vector<ISearchResult*> none;
  EXPECT_EQ(reader_->GetDetailInfo(none, 0, -1), 1);
  // Range 0 to 0 fills only hits[0], so hits[2] stays without details.
  EXPECT_EQ(reader_->GetDetailInfo(hits, 0, 0), 1);
  EXPECT_EQ(hits[0]->getName(), u"Plain");
  EXPECT_TRUE(static_cast<SearchResult_YellowPage*>(hits[2])->detailMissing);
  EXPECT_EQ(reader_->GetDetailInfo(hits, 2, -1), 1);  // -1 runs to the end
  EXPECT_EQ(hits[2]->getName(), u"Chain");
  EXPECT_EQ(hits[3]->getName(), u"Plain");  // filled by id
  EXPECT_EQ(hits[5]->getName(), u"Main");
  EXPECT_TRUE(hits[6]->getName().empty());  // already had details
  // An end below the first index fills nothing, neither from the end nor
  // from the first index on.
  delete hits[5];
  hits[5] = own(4, 0, 0);
  delete hits[3];
  hits[3] = own(4, 0, 3);
  EXPECT_EQ(reader_->GetDetailInfo(hits, 5, 3), 1);
  EXPECT_FALSE(static_cast<SearchResult_YellowPage*>(hits[3])->HaveDetailInfo());
  EXPECT_FALSE(static_cast<SearchResult_YellowPage*>(hits[5])->HaveDetailInfo());
  EXPECT_TRUE(hits[5]->getName().empty());

  // A country database fills only its own hits.
  YellowSearch country(city_->Files(true, 8, 1), 1);
  auto* foreign = own(9, 0, 0);
  foreign->id = 40;
  std::vector<ISearchResult*> other = {foreign};
  // Last 100 is past the end and is cut to the last index.
  country.GetDetailInfo(other, 0, 100);
  EXPECT_FALSE(foreign->HaveDetailInfo());
  delete foreign;
  for (ISearchResult* h : hits) delete h;
}

// Each ring has 300 slots. 300 inserts fill it and bring nameNext back to 0, and the 301st insert
// overwrites slot 0.
TEST(NameAndPhoneCache, RingsEvictTheOldest) {
  auto cache = std::make_unique<CaChe>();
  EXPECT_EQ(cache->Find_n(0), "");
  // A ring is made by its first insertion.
  EXPECT_EQ(cache->names, nullptr);
  EXPECT_EQ(cache->phones, nullptr);
  for (uint64_t id = 1; id <= 300; ++id) cache->Insert_n(id, "n" + std::to_string(id));
  EXPECT_NE(cache->names, nullptr);
  EXPECT_EQ(cache->phones, nullptr);
  EXPECT_EQ(cache->Find_n(1), "n1");
  EXPECT_EQ(cache->nameNext, 0);
  cache->Insert_n(301, "n301");  // the 301st overwrites slot 0
  EXPECT_EQ(cache->Find_n(1), "");
  EXPECT_EQ(cache->Find_n(301), "n301");
  EXPECT_EQ(cache->Find_n(2), "n2");
  EXPECT_EQ(cache->Find_p(2), "");

  // An id inserted again keeps a stale older slot; reusing that slot drops
  // the id until it is inserted again.
  cache->Insert_p(7, "old");
  cache->Insert_p(8, "x");
  cache->Insert_p(7, "new");
  EXPECT_EQ(cache->Find_p(7), "new");
  // The 3 earlier phone inserts plus 297 fill all 300 slots, and phoneNext wraps to 0.
  for (int i = 0; i < 297; ++i) cache->Insert_p(1000 + i, "y");
  EXPECT_EQ(cache->phoneNext, 0);
  cache->Insert_p(2000, "z");  // slot 0 held 7
  // 7's newer text sits in slot 2, yet the lookup comes back empty once slot 0 is overwritten.
  EXPECT_EQ(cache->Find_p(7), "");
  EXPECT_EQ(cache->Find_p(8), "x");
}

}  // namespace
}  // namespace tessera
