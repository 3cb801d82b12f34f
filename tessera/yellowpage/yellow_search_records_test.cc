/*
 * Tests build a small city from a listing and open a YellowSearch over its files. The first group
 * reads the shop table by position and by bisection over unsigned ids, and covers empty, truncated
 * and very large tables. The second group runs LexonSearch into an index slot, then one of the
 * candidate builders, and checks key filtering, withdrawals, deduplication through `seen` or the
 * index map, and merged key lengths. In the Builders fixture, `withdrawn_` is kept across calls
 * within a test, so the order of steps matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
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

// Only the top bit is set, so the ids that use it sort after the small ones only under an unsigned
// comparison.
constexpr uint64_t kHigh = 0x8000000000000000ull;

CityListing Table() {
  CityListing c;
  // The shops are listed out of id order; the test below expects the table to come out sorted by
  // unsigned id.
  c.shops = {MakeShop(kHigh + 5, "High", "", {}), MakeShop(7, "Seven", "", {}),
             MakeShop(3, "Three", "", {}), MakeShop(UINT64_MAX, "Top", "", {}),
             MakeShop(kHigh, "Half", "", {})};
  return c;
}

// Compares the listed fields one by one; priority is not part of the comparison.
bool SameRecord(const ShopRecord& a, const ShopRecord& b) {
  return a.nameNode == b.nameNode && a.phoneNode == b.phoneNode &&
         a.mainShopPos == b.mainShopPos && a.branchCount == b.branchCount &&
         a.flags == b.flags && a.form == b.form && a.shopId == b.shopId;
}

TEST(ShopRecords, ReadByPositionAndFindByUnsignedId) {
  City city(Table());
  ASSERT_TRUE(city.ok()) << city.error();
  YellowSearch reader(city.Files(true), 1);
  ASSERT_TRUE(reader.usable);
  // Before any read, the current record equals a default-constructed one.
  EXPECT_TRUE(SameRecord(reader.currentBaseRecord, ShopRecord()));  // starts zeroed
  ASSERT_EQ(reader.tableCount, 5u);
  const uint64_t sorted[] = {3, 7, kHigh, kHigh + 5, UINT64_MAX};
  for (int pos = 0; pos < 5; ++pos) {
    EXPECT_EQ(reader.GetIDvalueBaseFile(pos), 1);
    EXPECT_EQ(reader.currentBaseRecord.shopId, sorted[pos]);
    EXPECT_EQ(reader.GetIDInBaseByPos(static_cast<unsigned>(pos)), sorted[pos]);
    // A successful find also leaves the found record as the current one.
    EXPECT_EQ(reader.FindIDvalueBaseFile(sorted[pos]), pos);
    EXPECT_EQ(reader.currentBaseRecord.shopId, sorted[pos]);
  }
  const ShopRecord kept = reader.currentBaseRecord;
  EXPECT_EQ(reader.GetIDvalueBaseFile(-1), 0);
  EXPECT_EQ(reader.GetIDvalueBaseFile(5), 0);
  // Failed reads at -1 and at `tableCount` leave the current record as it was.
  EXPECT_TRUE(SameRecord(reader.currentBaseRecord, kept));
  EXPECT_EQ(reader.GetIDInBaseByPos(5), 0u);
  EXPECT_EQ(reader.GetIDInBaseByPos(NO_POS), 0u);
  // These ids fall before the first, between neighbours and just below the last, so every branch
  // of the bisection ends empty.
  for (uint64_t absent : {uint64_t{0}, uint64_t{5}, kHigh + 1, UINT64_MAX - 1}) {
    EXPECT_EQ(reader.FindIDvalueBaseFile(absent), -1) << absent;
  }
  // This city has no update, so both update lookups fail.
  EXPECT_EQ(reader.FindIDvalueDeltaFile(3), -1);
  EXPECT_EQ(reader.GetIDvalueDeltaFile(0), 0);
}

// The bisection of the update table answers only while the update files
// are in use; reading by position does not ask.
TEST(ShopRecords, UpdateBisectionNeedsTheUpdateFiles) {
  CityListing listing = Table();
  DataUpdate update;
  update.shops = {MakeShop(3, "Three New", "", {}), MakeShop(11, "Eleven", "", {})};
  listing.data_update = update;
  City city(listing);
  ASSERT_TRUE(city.ok()) << city.error();
  YellowSearch reader(city.Files(true), 1);
  ASSERT_TRUE(reader.usable);
  ASSERT_TRUE(reader.deltaPresent);
  ASSERT_EQ(reader.tableUpdateCount, 2u);
  EXPECT_EQ(reader.FindIDvalueDeltaFile(11), 1);
  // Clearing the flag turns off only the bisection; reads by position still work.
  reader.deltaPresent = false;
  for (uint64_t id : {uint64_t{3}, uint64_t{11}}) {
    EXPECT_EQ(reader.FindIDvalueDeltaFile(id), -1) << id;
  }
  ASSERT_EQ(reader.GetIDvalueDeltaFile(1), 1);
  EXPECT_EQ(reader.currentUpdateRecord.shopId, 11u);
  EXPECT_EQ(reader.GetIDInDeltaByPos(0), 3u);
}

TEST(ShopRecords, ShortReadsFailAndLeaveNoStaleFields) {
  City city(Table());
  ASSERT_TRUE(city.ok()) << city.error();
  YellowSearch reader(city.Files(true), 1);
  ASSERT_TRUE(reader.usable);
  ASSERT_EQ(reader.tableCount, 5u);
  // The file loses the end of its fourth record after it was opened.
  city.Truncate(city_tools::kTableFile, 3 * 24 + 10);
  ASSERT_EQ(reader.GetIDvalueBaseFile(0), 1);
  const ShopRecord first = reader.currentBaseRecord;
  EXPECT_EQ(reader.GetIDvalueBaseFile(3), 0);
  EXPECT_TRUE(SameRecord(reader.currentBaseRecord, first));
  EXPECT_EQ(reader.GetIDvalueBaseFile(4), 0);
  EXPECT_EQ(reader.GetIDInBaseByPos(3), 0u);
  // The bisection probes position 2 (2^63, smaller), moves to 3, fails to read it and returns -1.
  EXPECT_EQ(reader.FindIDvalueBaseFile(UINT64_MAX), -1);
  EXPECT_EQ(reader.GetIDvalueBaseFile(2), 1);
}

TEST(ShopRecords, EmptyTableAndMissingUpdate) {
  CityListing listing;
  City city(listing);
  ASSERT_TRUE(city.ok()) << city.error();
  YellowSearch reader(city.Files(true), 1);
  ASSERT_TRUE(reader.usable);
  // With no records `hi` starts at -1, so the search ends at once.
  EXPECT_EQ(reader.FindIDvalueBaseFile(0), -1);
  EXPECT_EQ(reader.GetIDvalueBaseFile(0), 0);
  EXPECT_EQ(reader.GetIDInBaseByPos(0), 0u);
}

TEST(ShopRecords, PositionOneMillionIsNoPosition) {
  CityListing listing;
  City city(listing);
  ASSERT_TRUE(city.ok()) << city.error();
  // A sparse table of 1000001 records whose last one has id 9.
  const std::string path = city.path(city_tools::kTableFile);
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  uint8_t record[24] = {};
  // As the test expects, this byte gives the record the id 9.
  record[16] = 9;
  // Seeking past the end and writing one record makes a file of 1000001 records without writing
  // the gap.
  std::fseek(f, 1000000L * 24, SEEK_SET);
  std::fwrite(record, 1, sizeof record, f);
  std::fclose(f);
  FILE* table = std::fopen(path.c_str(), "rb");
  YSFile files = city.Files(true);
  files.table = table;
  {
    YellowSearch reader(files, 1);
    ASSERT_TRUE(reader.usable);
    EXPECT_EQ(reader.tableCount, 1000001u);
    EXPECT_EQ(reader.GetIDInBaseByPos(NO_POS), 0u);
    // GetIDvalueBaseFile has no NO_POS check, so it reads the record at that position.
    EXPECT_EQ(reader.GetIDvalueBaseFile(static_cast<int>(NO_POS)), 1);
    EXPECT_EQ(reader.currentBaseRecord.shopId, 9u);
  }
  std::fclose(table);
}

// --- Candidate builders ---

// Shops 100 (main), 200 (branch of 100), 300 at positions 0, 1, 2; an
// update with 100 changed (main) and 400 (a branch of 100) at 0, 1.
CityListing Candidates() {
  CityListing c;
  Shop main = MakeShop(100, "Main", "", {"+861011111111"}, 1);
  main.priority = 9;
  main.verified = true;
  c.shops = {main, MakeShop(200, "Branch", "", {}, 2, 100),
             MakeShop(300, "Plain", "", {"+861033333333"})};
  // Index hits are "key#payload". "qz#zz" has no leading digits and names position 0. The huge
  // position fails to load. "&&qa" is used with kind 5, and the "Ma…" keys feed the main-shop
  // tests.
  c.extra_entries["index.img"] = {"q#2", "q!#1", "q$#0", "qz#zz", "q_x#0",
                                  "q12#99999999999999999999999", "qq#1", "&&qa#2",
                                  "Ma#0", "Mai#0", "Mainx#0", "Mainxy#0"};
  DataUpdate u;
  Shop changed = MakeShop(100, "Main", "M2", {"+861011110000"}, 1);
  u.shops = {changed, MakeShop(400, "Twig", "", {}, 2, 100)};
  c.data_update = u;
  // Update hits are '+' with a position or '-' with an id. There is also a '*' payload, a
  // malformed withdrawal, a missing position 5 and a huge position.
  c.extra_entries["indexUpdate.img"] = {"u#+1",   "u!#+0", "u9#-300", "u8#-12x",
                                        "u7#*0",  "u$#-200", "u1$#+1", "u12#+5",
                                        "u6#+99999999999999999999"};
  return c;
}

class Builders : public ::testing::Test {
 protected:
  void SetUp() override {
    city_ = std::make_unique<City>(Candidates());
    ASSERT_TRUE(city_->ok()) << city_->error();
    // The second argument becomes the candidates' `fileId` (checked as 7 below).
    reader_ = std::make_unique<YellowSearch>(city_->Files(false, 7));
    ASSERT_TRUE(reader_->usable);
  }

  std::vector<uint64_t> ShopIds() const {
    std::vector<uint64_t> ids;
    for (const IDItem& item : items_) ids.push_back(item.shopId);
    return ids;
  }

  // Prefix search in the slot, then the base (or update) set builder.
  std::vector<uint64_t> Base(const char16_t* key, int kind) {
    items_.clear();
    seen_.clear();
    // LexonSearch fills the slot with the hits that the builder then reads.
    reader_->LexonSearch(key, false, 50, kIndexSlot);
    reader_->GetIDFromBaseFile(items_, withdrawn_, seen_, kIndexSlot, kind);
    return ShopIds();
  }
  std::vector<uint64_t> Update(const char16_t* key, int kind) {
    items_.clear();
    seen_.clear();
    reader_->LexonSearch(key, false, 50, kIndexUpdateSlot);
    reader_->GetIDFromDeltaFile(items_, withdrawn_, seen_, kIndexUpdateSlot, kind);
    return ShopIds();
  }

  std::unique_ptr<City> city_;
  std::unique_ptr<YellowSearch> reader_;
  std::vector<IDItem> items_;
  std::set<uint64_t> withdrawn_;
  std::set<uint64_t> seen_;
};

using Ids = std::vector<uint64_t>;


TEST_F(Builders, BaseKindsFilterKeys) {
  // Hits in order: q, q!, q$, qq, qz, &&qa is no "q" key; q12 and q_x last.
  EXPECT_EQ(Base(u"q", 0), (Ids{300, 200, 100}));  // q, qq, qz ("zz" names 0)
  EXPECT_EQ(Base(u"q", 3), (Ids{200}));            // q!
  EXPECT_EQ(Base(u"q", 1), (Ids{300, 200, 100}));  // not q$; q_x a repeat
  EXPECT_EQ(Base(u"q", 2), (Ids{300, 200, 100}));
  // Only 200 has a main shop, so kind 4 keeps it alone.
  EXPECT_EQ(Base(u"q", 4), (Ids{200}));            // the branch, main 100
  EXPECT_EQ(items_[0].mainShopId, 100u);
  seen_ = {100};
  reader_->LexonSearch(u"q!", false, 50, kIndexSlot);
  items_.clear();
  // With its main shop 100 already in `seen`, the branch is dropped.
  EXPECT_EQ(reader_->GetIDFromBaseFile(items_, withdrawn_, seen_, kIndexSlot, 4), 0);

  EXPECT_EQ(Base(u"&&q", 5), (Ids{300}));
  EXPECT_EQ(items_[0].keyLengths[0], 2);  // "&&qa" less the marker
  withdrawn_ = {300};
  // A withdrawn id is excluded even though it has a matching key.
  EXPECT_EQ(Base(u"q", 0), (Ids{200, 100}));
}

TEST_F(Builders, BaseCandidateFields) {
  Base(u"Main", 0);
  ASSERT_EQ(items_.size(), 1u);
  const IDItem& item = items_[0];
  EXPECT_EQ(item.basePos, 0u);
  EXPECT_EQ(item.deltaPos, NO_POS);
  EXPECT_EQ(item.dataSlot, 0);
  EXPECT_EQ(item.keyLengths[0], 4);
  EXPECT_EQ(item.keyLengthCount, 1);
  EXPECT_TRUE(item.isMainShop);
  EXPECT_EQ(item.priority, 9);
  EXPECT_EQ(item.fileId, 7);
  EXPECT_NE(item.nameNode, NO_POS);
  EXPECT_NE(item.phoneNode, NO_POS);
  EXPECT_EQ(item.branchCount, 1);
  EXPECT_EQ(item.recordPos, 0u);
  EXPECT_EQ(reader_->mainShopBasePos.at(100), 0u);
}

TEST_F(Builders, UpdateWithdrawalsAndOperations) {
  // u: +1 (400); u!: +0 (100); u1$ +1; u12 +5 (no record); u6 huge; u7 '*';
  // u8 "-12x" withdraws 0; u9 withdraws 300; u$ is filtered by kind 1.
  EXPECT_EQ(Update(u"u", 1), (Ids{400, 100}));
  EXPECT_EQ(withdrawn_, (std::set<uint64_t>{0, 300}));
  const IDItem& twig = items_[0];
  EXPECT_EQ(twig.dataSlot, 5);
  EXPECT_EQ(twig.deltaPos, 1u);
  EXPECT_EQ(twig.basePos, NO_POS);
  EXPECT_EQ(twig.nameNode, NO_POS);
  EXPECT_EQ(items_[1].basePos, 0u);
  EXPECT_EQ(reader_->mainShopDeltaPos.at(100), 0u);

  withdrawn_.clear();
  // Kind 2 keeps "u$#-200", so 200 is withdrawn as well.
  EXPECT_EQ(Update(u"u", 2), (Ids{400, 100}));
  EXPECT_EQ(withdrawn_, (std::set<uint64_t>{0, 200, 300}));
  // Kind 3 keeps only the '!' key, which adds position 0, shop 100.
  EXPECT_EQ(Update(u"u", 3), (Ids{100}));

  // Kind 1 drops keys whose run of digits and '$' passes the limit.
  reader_->branchPrefixLimit = 0;
  withdrawn_.clear();
  // All these keys start with 'u', so their leading run is 0 and limits of 0 or 1 drop nothing.
  EXPECT_EQ(Update(u"u", 1), (Ids{400, 100}));
  reader_->branchPrefixLimit = 1;
  EXPECT_EQ(Update(u"u", 1), (Ids{400, 100}));
  // The 300 withdrawal from the update run still applies to the base builder.
  EXPECT_EQ(Base(u"q", 0), (Ids{200, 100}));  // 300 withdrawn by the update
}

TEST_F(Builders, UpdateThenBaseMakeOneCandidate) {
  reader_->LexonSearch(u"Main", true, 50, kIndexUpdateSlot);
  reader_->GetIDFromDeltaFile(items_, withdrawn_, seen_, kIndexUpdateSlot, 0);
  reader_->LexonSearch(u"Main", true, 50, kIndexSlot);
  reader_->GetIDFromBaseFile(items_, withdrawn_, seen_, kIndexSlot, 0);
  ASSERT_EQ(ShopIds(), (Ids{100}));
  // The update ran first, so its candidate for 100 is kept and the base hit is dropped as seen.
  EXPECT_EQ(items_[0].dataSlot, 5);
}

TEST_F(Builders, MainShopBuildersMergeKeyLengths) {
  std::map<uint64_t, int> index;
  // The second "Mai" is not longer than 4, and "Mainx" would be a fourth length, so both are
  // ignored.
  for (const char16_t* key : {u"Ma", u"Mai", u"Main", u"Mainx", u"Mai"}) {
    reader_->LexonSearch(key, true, 40, kIndexSlot);
    reader_->GetIDFromBaseFile(0, items_, withdrawn_, index, kIndexSlot);
  }
  ASSERT_EQ(ShopIds(), (Ids{100}));
  EXPECT_EQ(items_[0].keyLengthCount, 3);
  EXPECT_EQ(items_[0].keyLengths[0], 2);
  EXPECT_EQ(items_[0].keyLengths[1], 3);
  EXPECT_EQ(items_[0].keyLengths[2], 4);
  EXPECT_EQ(items_[0].phoneNode, NO_POS);
  EXPECT_EQ(items_[0].branchCount, 0);
  // Non-main shops are not taken.
  reader_->LexonSearch(u"Plain", true, 40, kIndexSlot);
  EXPECT_EQ(reader_->GetIDFromBaseFile(0, items_, withdrawn_, index, kIndexSlot), 0);
}

TEST_F(Builders, BaseMainShopBuilderFillsAMissingBasePosition) {
  std::map<uint64_t, int> index;
  reader_->LexonSearch(u"Main", true, 40, kIndexUpdateSlot);
  EXPECT_EQ(reader_->GetIDFromDeltaFile(items_, withdrawn_, index, kIndexUpdateSlot), 1);
  ASSERT_EQ(items_.size(), 1u);
  items_[0].basePos = NO_POS;  // as for a record without a base position
  reader_->mainShopBasePos.clear();
  reader_->LexonSearch(u"Main", true, 40, kIndexSlot);
  // Kind 5 counts "Main" as 2; the known candidate only gets its base position, and no item is
  // appended.
  EXPECT_EQ(reader_->GetIDFromBaseFile(5, items_, withdrawn_, index, kIndexSlot), 0);
  EXPECT_EQ(items_[0].basePos, 0u);
  EXPECT_EQ(reader_->mainShopBasePos.at(100), 0u);
  EXPECT_EQ(items_[0].keyLengthCount, 1);  // 4 - 2 is not longer than 4
  // A stale index entry is skipped, not followed.
  index[100] = 50;
  reader_->LexonSearch(u"Main", true, 40, kIndexSlot);
  // Slot 50 is past the end of `items_`, so the hit is skipped and nothing is added.
  EXPECT_EQ(reader_->GetIDFromBaseFile(5, items_, withdrawn_, index, kIndexSlot), 0);
}

}  // namespace
}  // namespace tessera
