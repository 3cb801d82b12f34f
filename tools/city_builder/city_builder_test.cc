/*
 * Builds the sample listing and reopens the dictionary images it produces through the lexon
 * reader. It checks that every reported entry text is found both by ordinal and by exact key
 * search, that table records hold the expected positions and flags, and that malformed listings
 * are refused with an error. It also checks that listings parsed from text feed BuildCity.
 * OpenDictionary wraps one image held in memory, and SampleListing supplies shops of every form,
 * numbers, both updates and a VIP record.
 */
#include "city_builder/city_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "city_builder/city_listing.h"
#include "lexon/lexon.h"

namespace city_tools {
namespace {

// A dictionary opened over a memory copy of built bytes.
class OpenDictionary {
 public:
  // The reader works over a copy in an hx_malloc buffer that this object owns; if LX_Initialize
  // fails, handle_ stays null, and the tests check get() before using it.
  explicit OpenDictionary(const std::vector<uint8_t>& bytes) {
    img_.kind = HX_IMG_ARRAY;
    img_.size = static_cast<uint32_t>(bytes.size());
    img_.handle = hx_malloc(bytes.size());
    std::memcpy(img_.handle, bytes.data(), bytes.size());
    hx_img* list[1] = {&img_};
    handle_ = LX_Initialize(list, 1);
  }
  // The handle is released before the buffer it reads is freed, so it never points at freed
  // memory.
  ~OpenDictionary() {
    if (handle_ != nullptr) LX_Deinitialize(handle_);
    hx_free(img_.handle);
  }
  lx_handle* get() const { return handle_; }

  // Entry texts of an exact search of key (one alternative per unit).
  std::vector<std::string> Exact(const std::string& key, int wanted = 50) {
    // Each byte becomes one 16-bit unit, so a multi-byte UTF-8 key would turn into several wrong
    // units; the caller skips non-ASCII keys.
    std::vector<uint16_t> units(key.begin(), key.end());  // ASCII keys only
    key_context kc;
    std::memset(&kc, 0, sizeof kc);
    kc.npos = static_cast<int32_t>(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
      kc.keys[i] = &units[i];
      kc.keys_size[i] = 1;
    }
    kc.wanted = wanted;
    kc.exact = 1;
    kc.query_id = ++query_id_;
    std::vector<lx_result_item> items(static_cast<size_t>(wanted));
    lx_search_result result{0, items.data()};
    LX_Search(handle_, &kc, &result);
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < result.count; ++i) texts.push_back(items[i].key);
    return texts;
  }

 private:
  hx_img img_{};
  lx_handle* handle_ = nullptr;
  uint32_t query_id_ = 0;
};

// Shops are listed out of id order, 1001 and 1003 share the phone +861065112418, and the two
// numbers share a key but differ in payload, so sorting and key sharing are exercised.
CityListing SampleListing() {
  CityListing c;
  c.city_prefix = "+8610";
  c.area_prefix = "010";
  c.data_time = 20240101;
  c.number_time = 20240102;
  Shop main{1001, "QuanJuDe", "QJD Roast Duck", {"+861065112418", "+861065253310"}, 1, 0,
            true, 9, {"Roast Duck"}};
  Shop branch{1002, "QuanJuDe Qianmen", "", {}, 2, 1001, false, 3, {}};
  Shop plain{1003, "全聚德", "烤鸭", {"+861065112418"}, 0, 0, false, 0, {}};
  c.shops = {plain, branch, main};
  c.numbers = {{"+8613800138000", "Zhang San", "crank", "others", ""},
               {"+8613800138000", "Li Si", "fraud", "", "12"}};
  DataUpdate u;
  u.data_time = 20240201;
  u.shops = {Shop{1004, "New Shop", "NS", {"+861088888888"}, 0, 0, false, 1, {}}};
  u.withdrawn_shops = {1003};
  c.data_update = u;
  NumberUpdate n;
  n.data_time = 20240202;
  n.added = {{"+8613900139000", "Wang Wu", "", "express", ""}};
  n.withdrawn = {c.numbers[0]};
  c.number_update = n;
  c.write_vip = true;
  c.vips = {{7, "gold", "VIP seven"}};
  return c;
}

TEST(CityBuilder, EveryEntryIsFoundByExactSearchAndByOrdinal) {
  CityFiles files;
  std::string error;
  ASSERT_TRUE(BuildCity(SampleListing(), &files, &error)) << error;
  for (const char* name : {kDataFile, kIndexFile, kNumberFile, kDataUpdateFile,
                           kIndexUpdateFile, kNumberUpdateFile, kPriorityFile}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(files.files.count(name));
    OpenDictionary d(files.files[name]);
    ASSERT_NE(d.get(), nullptr);
    const std::vector<std::string>& entries = files.entries[name];
    ASSERT_FALSE(entries.empty());
    for (size_t dn = 0; dn < entries.size(); ++dn) {
      char text[LX_KEY_TEXT_SIZE];
      // Ordinal dn must give back exactly the dn-th text in files.entries, which ties the ordinals
      // the builder reports to the image.
      ASSERT_EQ(LX_Find_Key(d.get(), static_cast<int32_t>(dn), text, sizeof text), 0);
      EXPECT_EQ(entries[dn], text);
      const std::string& entry = entries[dn];
      // The key is the text before the first '#', e.g. "~QuanJuDe" for "~QuanJuDe#QJD Roast
      // Duck#1001"; an exact search of it must list the whole entry among its hits, which may
      // include other entries sharing that key.
      const std::string key = entry.substr(0, entry.find('#'));
      bool ascii = true;
      for (unsigned char c : key) ascii = ascii && c < 0x80;
      // Keys such as "全聚德" are checked only by ordinal, because Exact cannot form their units.
      if (!ascii) continue;
      const std::vector<std::string> hits = d.Exact(key);
      EXPECT_NE(std::find(hits.begin(), hits.end(), entry), hits.end()) << entry;
    }
    char text[LX_KEY_TEXT_SIZE];
    // One past the last ordinal must fail with -1, so the image holds no entries beyond those
    // reported.
    EXPECT_EQ(LX_Find_Key(d.get(), static_cast<int32_t>(entries.size()), text, sizeof text), -1);
  }
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(CityBuilder, RecordsPointAtTheirEntries) {
  CityFiles files;
  std::string error;
  ASSERT_TRUE(BuildCity(SampleListing(), &files, &error)) << error;
  const std::vector<uint8_t>& table = files.files[kTableFile];
  ASSERT_EQ(table.size(), 3u * 24);
  const std::vector<std::string>& data = files.entries[kDataFile];
  // Sorted by id: 1001 (main), 1002 (branch), 1003.
  EXPECT_EQ(data[Le32(table, 0)], "~QuanJuDe#QJD Roast Duck#1001");
  EXPECT_EQ(data[Le32(table, 4)], "+861065112418!#0");
  EXPECT_EQ(Le32(table, 8), kNoPos);
  EXPECT_EQ(table[12], 1);     // one branch
  // 0x89 = 0x80 | 9, which the test reads as the verified flag together with priority 9.
  EXPECT_EQ(table[14], 0x89);  // verified, priority 9
  EXPECT_EQ(table[15], 1);
  // 1001 is 0x3E9, so this byte holds its low byte, 0xE9.
  EXPECT_EQ(table[16], 0xE9);  // 1001
  EXPECT_EQ(Le32(table, 24 + 4), kNoPos);  // the branch has no phone
  // Branch 1002 points at position 0, where its main shop 1001 sorts.
  EXPECT_EQ(Le32(table, 24 + 8), 0u);      // its main shop's position
  const std::vector<uint8_t>& update = files.files[kTableUpdateFile];
  ASSERT_EQ(update.size(), 32u);
  // Update records are 32 bytes long; offset 4 gives the ordinal of the phone entry in
  // dataUpdate.img, whose payload carries the "+" of an added position.
  EXPECT_EQ(files.entries[kDataUpdateFile][Le32(update, 4)], "+861088888888!#+0");
  EXPECT_EQ(Le32(update, 24), kNoPos);  // not a base shop
  const std::vector<std::string>& idx = files.entries[kIndexUpdateFile];
  // Withdrawing base shop 1003 writes its name key with the payload "-1003" into indexUpdate.img.
  EXPECT_NE(std::find(idx.begin(), idx.end(), "全聚德#-1003"), idx.end());
}

// Each case changes a fresh sample listing, and BuildCity must refuse it and give a reason; the
// 300-character name is refused for its length.
TEST(CityBuilder, RefusesListingsTheFormatsCannotHold) {
  struct Case {
    const char* what;
    void (*change)(CityListing*);
  } cases[] = {
      {"name with '#'", [](CityListing* c) { c->shops[0].name = "a#b"; }},
      {"name with '_'", [](CityListing* c) { c->shops[0].name = "a_b"; }},
      {"phone with '!'", [](CityListing* c) { c->shops[0].phones = {"+86!1"}; }},
      {"duplicate id", [](CityListing* c) { c->shops[1].id = c->shops[0].id; }},
      {"lost main shop", [](CityListing* c) { c->shops[1].main_shop_id = 5; }},
      {"priority", [](CityListing* c) { c->shops[0].priority = 128; }},
      {"duplicate number", [](CityListing* c) { c->numbers[1] = c->numbers[0]; }},
      {"withdrawn unknown shop", [](CityListing* c) { c->data_update->withdrawn_shops = {9}; }},
      {"entry too long",
       [](CityListing* c) { c->numbers[0].name = std::string(300, 'x'); }},
  };
  for (const Case& k : cases) {
    CityListing listing = SampleListing();
    k.change(&listing);
    CityFiles files;
    std::string error;
    EXPECT_FALSE(BuildCity(listing, &files, &error)) << k.what;
    EXPECT_FALSE(error.empty()) << k.what;
  }
}

TEST(CityListingText, ParsesEveryStatement) {
  const char* text =
      "# sample\n"
      "city | location=+86,+8621,021 | datatime=5 | numbertime=6\n"
      "shop | 1 | Main | M | +862161234567,+862161234568 | form=1 priority=4 verified\n"
      "shop | 2 | Branch | | | form=2 main=1 alias=b1,b2\n"
      "number | +8613800138000 | Zhang | crank | others |\n"
      "data-update | datatime=7 | base=1\n"
      "update-shop | 3 | New | | +862100000000\n"
      "withdraw-shop | 2\n"
      "withdraw-phone | +862161234568 | 1\n"
      "number-update | datatime=8\n"
      "update-number | +8613900000000 | Wang\n"
      "withdraw-number | +8613800138000 | Zhang | crank | others |\n"
      "vip | 7 | a | b\n";
  CityListing c;
  std::string error;
  ASSERT_TRUE(ParseCityListing(text, &c, &error)) << error;
  EXPECT_EQ(c.city_prefix, "+8621");
  EXPECT_EQ(c.area_prefix, "021");
  EXPECT_EQ(c.number_time, 6u);
  ASSERT_EQ(c.shops.size(), 2u);
  EXPECT_EQ(c.shops[0].phones.size(), 2u);
  EXPECT_TRUE(c.shops[0].verified);
  EXPECT_EQ(c.shops[0].priority, 4);
  EXPECT_EQ(c.shops[1].main_shop_id, 1u);
  EXPECT_EQ(c.shops[1].aliases, (std::vector<std::string>{"b1", "b2"}));
  // The trailing "|" leaves an empty sixth field, so vip is empty and the payload ends in "##".
  EXPECT_EQ(c.numbers[0].Payload(), "Zhang#crank#others##");
  ASSERT_TRUE(c.data_update);
  EXPECT_EQ(c.data_update->withdrawn_shops, std::vector<uint64_t>{2});
  ASSERT_TRUE(c.number_update);
  EXPECT_EQ(c.number_update->withdrawn[0].Payload(), c.numbers[0].Payload());
  EXPECT_EQ(c.vips.size(), 1u);
  CityFiles files;
  EXPECT_TRUE(BuildCity(c, &files, &error)) << error;

  for (const char* bad : {"shop | x | Name", "withdraw-shop | 1", "bogus | 1",
                          "shop | 1 | N | | | form=7"}) {
    EXPECT_FALSE(ParseCityListing(bad, &c, &error)) << bad;
    EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
  }
}

TEST(CityBuilder, YellowPageIndexKeys) {
  const char* text =
      "shop | 1 | Main | | | form=1\n"
      "shop | 2 | Marked | | | form=2 main=1\n"
      "shop | 3 | Plain | | | form=2 main=1 unmarked\n"
      "block | Mai\n"
      "data-update | datatime=7 | base=1\n"
      "update-shop | 4 | Main | | | form=1\n"
      "update-shop | 5 | Late | | | form=2 main=4\n"
      "update-block | La\n";
  CityListing c;
  std::string error;
  ASSERT_TRUE(ParseCityListing(text, &c, &error)) << error;
  CityFiles files;
  ASSERT_TRUE(BuildCity(c, &files, &error)) << error;
  OpenDictionary index(files.files[kIndexFile]);
  // Shops 1, 2 and 3 sort to positions 0, 1 and 2, so the branches of shop 1 get keys under "$0";
  // "_" separates the name unless the branch is unmarked.
  EXPECT_EQ(index.Exact("$0_Marked"), std::vector<std::string>{"$0_Marked#1"});
  EXPECT_EQ(index.Exact("$0Plain"), std::vector<std::string>{"$0Plain#2"});
  EXPECT_EQ(index.Exact("@Plain"), std::vector<std::string>{"@Plain#2"});
  EXPECT_EQ(index.Exact("!!!Mai"), std::vector<std::string>{"!!!Mai#0"});
  OpenDictionary update(files.files[kIndexUpdateFile]);
  // In the update, main shop 4 takes update position 0 and branch 5 takes position 1, and both
  // positions are written with "+".
  EXPECT_EQ(update.Exact("$0_Late"), std::vector<std::string>{"$0_Late#+1"});
  EXPECT_EQ(update.Exact("!!!La"), std::vector<std::string>{"!!!La#+0"});

  // BuildCity refuses the text containing '#'; the parser refuses the empty text and the
  // update-block that has no data-update line before it.
  for (const char* bad : {"block | a#b", "block |", "update-block | x"}) {
    CityListing b;
    const bool parsed = ParseCityListing(bad, &b, &error);
    EXPECT_FALSE(parsed && BuildCity(b, &files, &error)) << bad;
  }
}

TEST(CityListingText, SampleListingBuilds) {
  CityListing c;
  std::string error;
  ASSERT_TRUE(ReadCityListing(CITY_SAMPLE_LISTING, &c, &error)) << error;
  CityFiles files;
  EXPECT_TRUE(BuildCity(c, &files, &error)) << error;
  EXPECT_FALSE(c.shops.empty());
  EXPECT_FALSE(c.numbers.empty());
}

}  // namespace
}  // namespace city_tools
