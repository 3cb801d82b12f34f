/*
 * Tests for the YellowSearch reader, run against city databases that City builds on disk from a
 * CityListing. Open turns the City into a reader in either yellow-page mode or caller-ID mode.
 * Each test builds its own City, so files dropped or replaced in one case never reach another. The
 * tests cover which image slots open, Check's version answers, the time and location entries,
 * LexonSearch limits and query ids, UTF-8 to UTF-16 conversion, and how the name dictionary moves
 * into memory and back.
 */
#include "tessera/yellowpage/yellow_search.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tessera/yellowpage/city_test_support.h"

namespace tessera {
namespace {

using city_tools::DataUpdate;
using city_tools::NumberUpdate;
using tessera_test::City;
using tessera_test::CityListing;
using tessera_test::MakeNumber;
using tessera_test::MakeShop;
using tessera_test::OpenLimited;

// A listing with every file present, two base shops, one base number, a one-shop data update and a
// one-number number update. The distinct times 111, 222, 333 and 444 let a test tell which image a
// reader's time came from.
CityListing FullListing() {
  CityListing c;
  c.city_prefix = "+8610";
  c.area_prefix = "010";
  c.data_time = 111;
  c.number_time = 222;
  c.shops = {MakeShop(5, "Alpha", "A", {"+861012345678"}),
             MakeShop(9, "Beta", "", {"+861087654321"})};
  c.numbers = {MakeNumber("+8613800138000", "Zhang", "crank", "others")};
  DataUpdate u;
  u.data_time = 333;
  u.shops = {MakeShop(12, "Gamma", "G", {"+861011112222"})};
  c.data_update = u;
  NumberUpdate n;
  n.data_time = 444;
  n.added = {MakeNumber("+8613900139000", "Wang")};
  c.number_update = n;
  return c;
}

// Caller-ID mode gets the extra constructor argument 1. The second and third arguments of Files
// select the file set handed to the reader.
std::unique_ptr<YellowSearch> Open(const City& city, bool callerMode, int type = 0) {
  YSFile files = city.Files(callerMode, 1, type);
  return callerMode ? std::make_unique<YellowSearch>(files, 1)
                    : std::make_unique<YellowSearch>(files);
}

TEST(YellowSearchOpen, ModesOpenWhatTheyNeed) {
  City city(FullListing());
  ASSERT_TRUE(city.ok()) << city.error();
  // In yellow-page mode the index and index update open and names come from kIndexSlot. tableCount
  // 2 and tableUpdateCount 1 match the two base shops and the one update shop.
  auto yellow = Open(city, false);
  EXPECT_TRUE(yellow->usable);
  EXPECT_TRUE(yellow->indexPresent);
  EXPECT_EQ(yellow->nameSlot, kIndexSlot);
  EXPECT_TRUE(yellow->deltaPresent);
  EXPECT_TRUE(yellow->indexUpdatePresent);
  EXPECT_TRUE(yellow->numberPresent);
  EXPECT_TRUE(yellow->numberUpdatePresent);
  EXPECT_EQ(yellow->tableCount, 2u);
  EXPECT_EQ(yellow->tableUpdateCount, 1u);
  EXPECT_NE(yellow->lexons[kIndexUpdateSlot], nullptr);

  // In caller-ID mode both index slots stay null and names come from kDataSlot. The expected times
  // 333 and 444 show that the update images' times replace the base values 111 and 222.
  auto caller = Open(city, true);
  EXPECT_TRUE(caller->usable);
  EXPECT_FALSE(caller->indexPresent);
  EXPECT_EQ(caller->nameSlot, kDataSlot);
  EXPECT_TRUE(caller->deltaPresent);
  EXPECT_FALSE(caller->indexUpdatePresent);
  EXPECT_EQ(caller->lexons[kIndexSlot], nullptr);
  EXPECT_EQ(caller->lexons[kIndexUpdateSlot], nullptr);
  EXPECT_EQ(caller->dataTime, 333u);        // from dataUpdate.img
  EXPECT_EQ(caller->numberDataTime, 444u);  // from numberUpdate.img
}

// Each case changes the city's files, then opens it in one mode; every
// reader is deleted whatever step its construction reached.
TEST(YellowSearchOpen, FileSetCases) {
  // usable and delta are the reader flags expected once change has been applied to a fresh city.
  struct Case {
    const char* what;
    bool callerMode;
    void (*change)(City*);
    bool usable;
    bool delta;
  } cases[] = {
      {"index missing, yellow-page mode", false,
       [](City* c) { c->Drop(city_tools::kIndexFile); }, false, false},
      {"index missing, caller-ID mode", true,
       [](City* c) { c->Drop(city_tools::kIndexFile); }, true, true},
      {"data missing", true, [](City* c) { c->Drop(city_tools::kDataFile); }, false, false},
      {"table missing", true, [](City* c) { c->Drop(city_tools::kTableFile); }, false, false},
      {"table of 25 bytes", true,
       [](City* c) { c->Replace(city_tools::kTableFile, std::vector<uint8_t>(25)); }, false,
       false},
      {"empty table", true,
       [](City* c) { c->Replace(city_tools::kTableFile, {}); }, true, true},
      {"tableUpdate of 33 bytes", false,
       [](City* c) { c->Replace(city_tools::kTableUpdateFile, std::vector<uint8_t>(33)); },
       false, false},
      {"tableUpdate of 33 bytes without indexUpdate", false,
       [](City* c) {
         // Dropping indexUpdate as well turns the same 33-byte tableUpdate from a failure into a
         // usable reader with no delta.
         c->Replace(city_tools::kTableUpdateFile, std::vector<uint8_t>(33));
         c->Drop(city_tools::kIndexUpdateFile);
       },
       true, false},
      {"dataUpdate without tableUpdate", true,
       [](City* c) { c->Drop(city_tools::kTableUpdateFile); }, true, false},
      {"number image that does not open", true,
       [](City* c) { c->Replace(city_tools::kNumberFile, std::vector<uint8_t>(40, 0xFF)); },
       false, true},
      {"numberUpdate image that does not open", false,
       [](City* c) { c->Replace(city_tools::kNumberUpdateFile, {'x'}); }, false, true},
      {"data image that does not open", false,
       [](City* c) { c->Replace(city_tools::kDataFile, {}); }, false, false},
  };
  // Each case starts from a new City, so its Drop or Replace cannot change the files of the next
  // case.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    City city(FullListing());
    ASSERT_TRUE(city.ok()) << city.error();
    k.change(&city);
    auto reader = Open(city, k.callerMode);
    EXPECT_EQ(reader->usable, k.usable);
    EXPECT_EQ(reader->deltaPresent, k.delta);
    // A usable reader without a delta must report data.img's own time of 111, not dataUpdate.img's
    // 333.
    if (k.usable && !k.delta) {
      EXPECT_EQ(reader->dataTime, 111u);
    }
  }
}

// With no base shops and no data update the table is empty, yet the reader still opens with a
// record count of 0.
TEST(YellowSearchOpen, EmptyTableHasNoRecords) {
  CityListing listing = FullListing();
  listing.shops.clear();
  listing.data_update.reset();
  City city(listing);
  ASSERT_TRUE(city.ok()) << city.error();
  auto reader = Open(city, true);
  EXPECT_TRUE(reader->usable);
  EXPECT_EQ(reader->tableCount, 0u);
}

// Version entries of data.img and dataUpdate.img, and Check's answer.
TEST(YellowSearchCheck, VersionEntries) {
  // As expected here, a leading number of 1 in the base version gives 1, even with leading zeros,
  // trailing letters or a leading " +". A missing, empty, overflowing or other base value gives
  // -1. A base of 1 whose update is missing or differs gives -2, and a bad base gives -1 even when
  // an update is present.
  struct Case {
    const char* base;    // payload of data.img's version entry, or null
    const char* update;  // of dataUpdate.img's; "" for no update files
    int expected;
  } cases[] = {
      {"1#7#", "", 1},     {"2#1#", "", -1},     {nullptr, "", -1},
      {"01#", "", 1},      {"1abc#", "", 1},     {" +1#", "", 1},
      {"99999999999999#", "", -1},               {"#1#", "", -1},
      {"1#1#", "1#1#", 1}, {"1#1#", "1#2#", -2}, {"1#1#", nullptr, -2},
      {"1#1#", "2#1#", -2}, {"2#", "1#1#", -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.base ? k.base : "(none)") + " / " +
                 (k.update ? k.update : "(none)"));
    CityListing listing = FullListing();
    // With the built-in version headers omitted, only the extra "   !!!version#" entries added
    // below give the images a version.
    listing.omit_headers = {"data.img:version", "dataUpdate.img:version"};
    if (k.base) listing.extra_entries["data.img"].push_back(std::string("   !!!version#") + k.base);
    // An update of "" drops the data update files entirely. A null update keeps those files but
    // gives them no version entry.
    if (k.update == nullptr || *k.update != '\0') {
      if (k.update) {
        listing.extra_entries["dataUpdate.img"].push_back(std::string("   !!!version#") + k.update);
      }
    } else {
      listing.data_update.reset();
    }
    City city(listing);
    ASSERT_TRUE(city.ok()) << city.error();
    auto reader = Open(city, true);
    ASSERT_TRUE(reader->usable);
    EXPECT_EQ(reader->Check(), k.expected);
  }
}

TEST(YellowSearchInfo, DataTimesAndLocation) {
  struct Case {
    const char* dataTime;    // payload of data.img's datatime entry
    const char* numberTime;  // of number.img's
    uint64_t data;
    uint64_t number;
  } cases[] = {
      {"20240101#", "20240102", 20240101, 20240102},
      {"2024a#", "20240102#", 0, 0},  // a letter; a '#' at the end of a number time
      {"#", "", 0, 0},
      {"18446744073709551615#", "99999999999999999999999", UINT64_MAX, UINT64_MAX},
  };
  // In these cases data.img's time ends at '#', number.img's time is read bare, and "2024a#" reads
  // as 0. A 20-digit number time is expected to come out as UINT64_MAX, the same as the exact
  // maximum in the data entry.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dataTime);
    CityListing listing = FullListing();
    listing.data_update.reset();
    listing.number_update.reset();
    listing.omit_headers = {"data.img:datatime", "number.img:datatime"};
    listing.extra_entries["data.img"].push_back(std::string("   !!!datatime#") + k.dataTime);
    listing.extra_entries["number.img"].push_back(std::string("   !!!datatime#") + k.numberTime);
    City city(listing);
    ASSERT_TRUE(city.ok()) << city.error();
    auto reader = Open(city, true);
    EXPECT_EQ(reader->dataTime, k.data);
    EXPECT_EQ(reader->numberDataTime, k.number);
    // The location fields come out the same whatever the time entries hold.
    EXPECT_EQ(reader->countryPrefix, "+86");
    EXPECT_EQ(reader->cityPrefix, "+8610");
    EXPECT_EQ(reader->areaPrefix, "010");
  }
}

TEST(YellowSearchInfo, CountryDatabaseAndMissingEntries) {
  CityListing listing = FullListing();
  listing.country_prefix = "+1";
  City city(listing);
  ASSERT_TRUE(city.ok()) << city.error();
  // With database type 1, the country prefix stays "+86" although the listing sets "+1", and the
  // city and area prefixes are empty.
  auto country = Open(city, true, 1);
  EXPECT_EQ(country->countryPrefix, "+86");
  EXPECT_EQ(country->cityPrefix, "");
  EXPECT_EQ(country->areaPrefix, "");

  // Without the locationinfo and datatime entries the reader is still usable, with an empty
  // country prefix and a dataTime of 0.
  listing.omit_headers = {"data.img:locationinfo", "data.img:datatime"};
  listing.data_update.reset();
  City bare(listing);
  ASSERT_TRUE(bare.ok()) << bare.error();
  auto reader = Open(bare, true);
  EXPECT_TRUE(reader->usable);
  EXPECT_EQ(reader->countryPrefix, "");
  EXPECT_EQ(reader->dataTime, 0u);
}

TEST(YellowSearchSearch, QueryIdsCountsAndLongQueries) {
  CityListing listing = FullListing();
  // Together with Zhang from FullListing, three number entries now share the same phone number.
  listing.numbers.push_back(MakeNumber("+8613800138000", "Li"));
  listing.numbers.push_back(MakeNumber("+8613800138000", "Zhao"));
  City city(listing);
  ASSERT_TRUE(city.ok()) << city.error();
  auto reader = Open(city, true);
  const UString key = u"+8613800138000!";
  EXPECT_EQ(reader->queryIds[kNumberSlot], 0u);
  // A limit of 1 returns one hit and leaves query_id at 0. The following search with a limit of 10
  // returns all 3 hits and moves query_id to 1.
  EXPECT_EQ(reader->LexonSearch(key, true, 1, kNumberSlot), 1);
  EXPECT_EQ(reader->keyContexts[kNumberSlot].query_id, 0u);
  EXPECT_EQ(reader->LexonSearch(key, true, 10, kNumberSlot), 3);
  EXPECT_EQ(reader->keyContexts[kNumberSlot].query_id, 1u);
  // The first hit's key holds the exact search text followed by '#'-separated fields, with Li's
  // name among them.
  EXPECT_EQ(std::string(reader->resultItems[kNumberSlot][0].key),
            "+8613800138000!#Li####");
  // A prefix search with a limit of 2 stops at 2 of the 3 matching numbers.
  EXPECT_EQ(reader->LexonSearch(u"+86138", false, 2, kNumberSlot), 2);
  EXPECT_EQ(reader->LexonSearch(u"+86139", true, 5, kNumberSlot), 0);
  // A closed slot finds nothing.
  EXPECT_EQ(reader->LexonSearch(key, true, 5, kIndexSlot), 0);

  // 300 units, some of them surrogates: cut to the key context, no hit.
  UString longQuery(298, u'\x4E2D');
  // 298 units plus a surrogate pair make 300 units. In every open slot the key context keeps
  // LX_MAX_KEY_POSITIONS of them, and both exact and prefix searches find nothing.
  longQuery += u"\xD83D\xDE00";
  for (int slot : {kDataSlot, kNumberSlot, kDataUpdateSlot}) {
    EXPECT_EQ(reader->LexonSearch(longQuery, true, 10, slot), 0);
    EXPECT_EQ(reader->keyContexts[slot].npos, LX_MAX_KEY_POSITIONS);
    EXPECT_EQ(reader->LexonSearch(longQuery, false, 299, slot), 0);
  }
  // 255 digits and a pair make 257 units. The expected npos of 255 leaves both units of the pair
  // out instead of keeping only the high one.
  UString cutPair(255, u'1');
  cutPair += u"\xD83D\xDE00";
  EXPECT_EQ(reader->LexonSearch(cutPair, false, 5, kDataSlot), 0);
  EXPECT_EQ(reader->keyContexts[kDataSlot].npos, 255);

  char text[LX_KEY_TEXT_SIZE];
  // Position 0 of an open slot gives 1. A position far past the end, or any position in a closed
  // slot, gives -1.
  EXPECT_EQ(reader->LexonSearchByDN(kNumberSlot, 0, text, sizeof text), 1);
  EXPECT_EQ(reader->LexonSearchByDN(kNumberSlot, 100000, text, sizeof text), -1);
  EXPECT_EQ(reader->LexonSearchByDN(kIndexSlot, 0, text, sizeof text), -1);
}

// UTF8_To_UTF16 returns the number of bytes used and writes one unit; on failure it returns -1.
// U+1F600 comes out as 0xF600, its low 16 bits. An empty text uses its NUL and gives unit 0.
TEST(YellowSearchText, DecodesOneSequence) {
  struct Case {
    std::vector<uint8_t> bytes;
    int used;
    unsigned short unit;
  } cases[] = {
      {{0x41}, 1, 0x41},
      {{0xC3, 0xA9}, 2, 0xE9},
      {{0xE4, 0xB8, 0xAD}, 3, 0x4E2D},
      {{0xF0, 0x9F, 0x98, 0x80}, 4, 0xF600},
      {{0xEF, 0xBF, 0xBF}, -1, 0x1234},
      {{0x80}, -1, 0x1234},
      {{0xC3, 0x41}, 2, 0xC1},
      {{0xE4, 0xB8}, -1, 0x1234},  // cut short by the NUL
      {{0xF0}, -1, 0x1234},
      {{}, 1, 0},
  };
  for (const Case& k : cases) {
    std::vector<char> text(k.bytes.begin(), k.bytes.end());
    text.push_back('\0');
    // Starting from 0x1234 shows whether a failing call left the unit unwritten.
    unsigned short unit = 0x1234;
    EXPECT_EQ(YellowSearch::UTF8_To_UTF16(text.data(), &unit), k.used);
    EXPECT_EQ(unit, k.unit);
  }
}

TEST(YellowSearchText, ConvertsUpToTheFirstNul) {
  // Conversion stops at the first NUL, so "cd" is never reached.
  EXPECT_EQ(YellowSearch::UTF16_STRING(std::string("ab\0cd", 5)), u"ab");
  EXPECT_EQ(YellowSearch::UTF16_STRING("\xE4\xB8\xAD\xE5\x9B\xBD"), u"\x4E2D\x56FD");
  // An invalid or cut sequence gives one U+FFFD and moves on one byte.
  EXPECT_EQ(YellowSearch::UTF16_STRING("a\x80" "b"), u"a\xFFFD" u"b");
  // The cut sequence E4 B8 fails once at E4 and again at B8, which gives two U+FFFD.
  EXPECT_EQ(YellowSearch::UTF16_STRING("a\xE4\xB8"), u"a\xFFFD\xFFFD");
  // E4 fails on the NUL that follows it, giving one U+FFFD, and conversion then stops, so 0xAD is
  // never read.
  EXPECT_EQ(YellowSearch::UTF16_STRING(std::string("\xE4\0\xAD", 3)), u"\xFFFD");
  EXPECT_EQ(YellowSearch::UTF16_STRING(""), u"");
}

// Names use id*7919, so "Shop7919" is id 1 and "Shop15838" is id 2. The 3000 shops make an index
// file of more than 30000 bytes.
CityListing ManyShops() {
  CityListing c;
  for (uint64_t id = 1; id <= 3000; ++id) {
    c.shops.push_back(MakeShop(id, "Shop" + std::to_string(id * 7919), "",
                               {"+8610" + std::to_string(60000000 + id)}));
  }
  return c;
}

TEST(YellowSearchMemory, NameDictionaryMovesIntoMemoryAndBack) {
  City city(ManyShops());
  ASSERT_TRUE(city.ok()) << city.error();
  auto reader = Open(city, false);
  ASSERT_TRUE(reader->usable);
  const int slot = reader->nameSlot;
  EXPECT_EQ(reader->LexonSearch(u"Shop7919", true, 5, slot), 1);
  // Memory mode reads the name dictionary into indexMemory, switches the slot's image to
  // HX_IMG_ARRAY and resets its query id to 0, and searches still find the shop.
  EXPECT_EQ(reader->CreatMemoryFile(), 1);
  void* memory = reader->indexMemory;
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(reader->images[slot]->kind, static_cast<uint32_t>(HX_IMG_ARRAY));
  EXPECT_EQ(reader->queryIds[slot], 0u);
  EXPECT_EQ(reader->LexonSearch(u"Shop7919", true, 5, slot), 1);
  EXPECT_EQ(reader->CreatMemoryFile(), 1);  // a second call changes nothing
  EXPECT_EQ(reader->indexMemory, memory);
  // CleanMemoryFile frees the copy and returns the slot to HX_IMG_FILE; a second call in file mode
  // changes nothing.
  reader->CleanMemoryFile();
  EXPECT_EQ(reader->indexMemory, nullptr);
  EXPECT_EQ(reader->images[slot]->kind, static_cast<uint32_t>(HX_IMG_FILE));
  EXPECT_EQ(reader->LexonSearch(u"Shop15838", true, 5, slot), 1);
  reader->CleanMemoryFile();  // file mode already
  EXPECT_EQ(reader->indexMemory, nullptr);

  // A caller-ID reader has no index, so CreatMemoryFile returns 1 without making a copy.
  auto caller = Open(city, true);
  EXPECT_EQ(caller->CreatMemoryFile(), 1);
  EXPECT_EQ(caller->indexMemory, nullptr);
  caller->CleanMemoryFile();
  EXPECT_TRUE(caller->usable);
}

TEST(YellowSearchMemory, FailedCopyFallsBackToFileMode) {
  City city(ManyShops());
  ASSERT_TRUE(city.ok()) << city.error();
  // The file must be larger than OpenLimited's 16384-byte limit, or the whole-image read would
  // pass.
  ASSERT_GT(city.built().files.at(city_tools::kIndexFile).size(), 30000u);
  // Opening and page reads pass, the whole-image read of memory mode fails.
  FILE* index = OpenLimited(city.path(city_tools::kIndexFile), 16384);
  ASSERT_NE(index, nullptr);
  YSFile files = city.Files(false);
  files.index = index;
  {
    // The reader lives in its own block so that it is destroyed before the stream it reads is
    // closed.
    YellowSearch reader(files);
    ASSERT_TRUE(reader.usable);
    // Even when the copy fails the call returns 1, with indexMemory null and the index still open
    // and searchable in file mode.
    EXPECT_EQ(reader.CreatMemoryFile(), 1);
    EXPECT_EQ(reader.indexMemory, nullptr);
    ASSERT_NE(reader.lexons[kIndexSlot], nullptr);
    EXPECT_EQ(reader.images[kIndexSlot]->kind, static_cast<uint32_t>(HX_IMG_FILE));
    EXPECT_EQ(reader.LexonSearch(u"Shop7919", true, 5, kIndexSlot), 1);
    EXPECT_TRUE(reader.usable);
  }
  std::fclose(index);
}

TEST(YellowSearchMemory, UnreadableSizeIsAFailure) {
  City city(ManyShops());
  ASSERT_TRUE(city.ok()) << city.error();
  auto reader = Open(city, false);
  ASSERT_TRUE(reader->usable);
  // A write-only stream: its size can be told but nothing can be read.
  FILE* sink = std::fopen(city.path("sink").c_str(), "wb");
  ASSERT_NE(sink, nullptr);
  std::fputs("0123456789", sink);
  void* memory = nullptr;
  // The number slot is closed first so that InitLexon reopens it from the stream given here.
  reader->DeinitLexon(1, kNumberSlot, nullptr);
  // In memory mode a stream whose bytes cannot be read fails: InitLexon returns 0, memory stays
  // null and the slot stays closed.
  EXPECT_EQ(reader->InitLexon(0, kNumberSlot, sink, &memory), 0);
  EXPECT_EQ(memory, nullptr);
  EXPECT_EQ(reader->lexons[kNumberSlot], nullptr);
  // A pipe cannot tell its size: a failure in both modes.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  FILE* pipeIn = fdopen(ends[0], "rb");
  ASSERT_NE(pipeIn, nullptr);
  EXPECT_EQ(reader->InitLexon(0, kNumberSlot, pipeIn, &memory), 0);
  EXPECT_EQ(memory, nullptr);
  EXPECT_EQ(reader->InitLexon(1, kNumberSlot, pipeIn, nullptr), 0);
  std::fclose(pipeIn);
  // The write end of the pipe is closed only after the read end's stream.
  close(ends[1]);
  // Slot numbers 6 and -1 are refused, with 0, even with a good number image.
  EXPECT_EQ(reader->InitLexon(1, 6, city.file(city_tools::kNumberFile), nullptr), 0);
  EXPECT_EQ(reader->InitLexon(1, -1, city.file(city_tools::kNumberFile), nullptr), 0);
  std::fclose(sink);
}

}  // namespace
}  // namespace tessera
