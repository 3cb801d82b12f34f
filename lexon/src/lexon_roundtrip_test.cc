// Round trips through the image builder: random key sets in every alphabet,
// reference form and base offset are written, opened over memory and file
// images, and must give back exactly the key list and the values they were
// built from.

#include <fcntl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lexon_builder/image_builder.h"
#include "lexon_internal.h"
#include "test_support.h"

namespace lexon_test {
namespace {

using lexon_tools::Alphabet;
using lexon_tools::BuildOptions;
using lexon_tools::Entry;
using lexon_tools::RefForm;

// Lets std::unique_ptr close a dictionary with LX_Deinitialize when the handle leaves its scope;
// in the column tests below that close is also the moment a changed memory column is written back
// to its path.
struct HandleCloser {
  void operator()(lx_handle* h) const { LX_Deinitialize(h); }
};
using Handle = std::unique_ptr<lx_handle, HandleCloser>;

// UTF-8 of BMP text to UTF-16 units.
std::u16string Units(const std::string& s) {
  std::u16string out;
  // Lead bytes are told apart only as below 0x80, 110xxxxx, or anything else (taken as three
  // bytes), which covers the BMP text the tests use. For example "é" is C3 A9: (0x03 << 6) | 0x29
  // gives 0xE9.
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b);
      i += 1;
    } else if ((b & 0xE0) == 0xC0) {
      out.push_back(static_cast<char16_t>((b & 0x1F) << 6 | (s[i + 1] & 0x3F)));
      i += 2;
    } else {
      out.push_back(static_cast<char16_t>((b & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 |
                                          (s[i + 2] & 0x3F)));
      i += 3;
    }
  }
  return out;
}

// The keys in stored order, worked out from the key list alone: children
// stand in symbol order, so keys sort by bytes (byte alphabet) or by UTF-16
// units (16-bit alphabet), a prefix before its extensions.
std::vector<std::string> ExpectedOrder(std::vector<std::string> keys, Alphabet alphabet) {
  // std::string compares as unsigned bytes, so a prefix sorts before its extensions and "#" (0x23)
  // falls below the digits: "1" < "1#n:0" < "12".
  if (alphabet == Alphabet::kByte) {
    std::sort(keys.begin(), keys.end());
  } else {
    // Comparing the converted std::u16string values orders keys by UTF-16 units, again with a
    // prefix first.
    std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
      return Units(a) < Units(b);
    });
  }
  return keys;
}

std::vector<Entry> RandomEntries(std::mt19937* rng, Alphabet alphabet, int count) {
  static const char* kUnits16[] = {"北", "京", "上", "海", "é", "a", "b", "1", "2"};
  static const char* kValues[] = {"Beijing", "上海", "mobile", "x", ""};
  std::set<std::string> seen;
  std::vector<Entry> out;
  while (static_cast<int>(out.size()) < count) {
    std::string key;
    // Keys hold 1 to 9 units. The byte alphabet draws from '0' to '3'; the other alphabet draws
    // from the nine strings of kUnits16.
    int len = 1 + static_cast<int>((*rng)() % 9);
    for (int k = 0; k < len; ++k) {
      if (alphabet == Alphabet::kByte) {
        key.push_back(static_cast<char>('0' + (*rng)() % 4));
      } else {
        key += kUnits16[(*rng)() % 9];
      }
    }
    // Some entries carry a payload behind "#".
    if ((*rng)() % 5 == 0) key += "#n:" + std::to_string((*rng)() % 3);
    // A repeated key is dropped and drawn again, so the loop ends only with `count` distinct keys.
    if (!seen.insert(key).second) continue;
    Entry e;
    e.key = key;
    int values = static_cast<int>((*rng)() % 3);
    for (int v = 0; v < values; ++v) {
      // Each entry gets zero to two text values from the first four strings, each with a column
      // from 1 to 3.
      e.values.push_back({kValues[(*rng)() % 4], static_cast<uint8_t>(1 + (*rng)() % 3)});
    }
    // One number from 0 to 7 for each of the two number columns set up by fwn_columns = 2.
    e.numbers = {static_cast<uint8_t>((*rng)() % 8), static_cast<uint8_t>((*rng)() % 8)};
    out.push_back(e);
  }
  return out;
}

struct Variant {
  Alphabet alphabet;
  RefForm refs;
  uint32_t base;
  bool link_every_node;
};

// Gives each variant a readable label for failure messages, for example "byte/refsN/base100", with
// "/links" added when every node is linked.
std::string Name(const Variant& v) {
  return std::string(v.alphabet == Alphabet::kByte ? "byte" : "unit16") + "/refs" +
         std::to_string(static_cast<int>(v.refs)) + "/base" + std::to_string(v.base) +
         (v.link_every_node ? "/links" : "");
}

// Checks every ordinal and every value of an open dictionary.
void CheckDictionary(lx_handle* h, const std::vector<Entry>& entries,
                     const std::vector<std::string>& order, const std::string& what) {
  // Maps each key to its entry, so the entry that sits at an ordinal can be found from the
  // expected key text.
  std::map<std::string, const Entry*> by_key;
  for (const Entry& e : entries) by_key[e.key] = &e;
  const int32_t n = static_cast<int32_t>(order.size());
  char buf[LX_KEY_TEXT_SIZE];
  for (int32_t dn = 0; dn < n; ++dn) {
    // Every ordinal below the key count must resolve, and its text must equal the key at that
    // position of the expected order.
    ASSERT_EQ(LX_Find_Key(h, dn, buf, sizeof buf), 0) << what << " dn " << dn;
    ASSERT_EQ(std::string(buf), order[dn]) << what << " dn " << dn;
    const Entry& e = *by_key[order[dn]];

    // Two masks: all columns, and 0x5 (bits 0 and 2). With 0x5 only number column 1 is kept, plus
    // text values in columns 1 and 3.
    for (uint32_t mask : {0xFFFFFFFFu, 0x5u}) {
      lx_result_item item{};
      item.dn = dn;
      lx_fill_value(h, &item, mask);
      std::vector<std::pair<int, std::string>> got, want;
      for (uint32_t v = 0; v < item.value_count; ++v) {
        lx_value* value = item.values[v];
        // Text values are keyed by 100 + column so they cannot be mistaken for numbers. `got` must
        // match `want` in order: numbers by column first, then texts in the entry's order.
        if (value->kind == LX_VALUE_NUMBER) {
          got.push_back({value->column, std::to_string(value->number)});
        } else {
          EXPECT_EQ(value->length, std::string(value->text).size());
          got.push_back({100 + value->column, value->text});
        }
        // Each value is released, then the array that held them.
        LX_Deinit_Value(value);
      }
      hx_free(item.values);
      for (size_t c = 0; c < e.numbers.size(); ++c) {
        if (mask >> c & 1) want.push_back({static_cast<int>(c + 1), std::to_string(e.numbers[c])});
      }
      for (const auto& t : e.values) {
        if (mask >> (t.column - 1) & 1) want.push_back({100 + t.column, t.text});
      }
      EXPECT_EQ(got, want) << what << " key " << order[dn] << " mask " << mask;
    }
  }
  // The key count itself is one past the last ordinal, so lookup there must fail.
  EXPECT_EQ(LX_Find_Key(h, n, buf, sizeof buf), -1) << what;
}

class RoundTrip : public ::testing::TestWithParam<Variant> {};

TEST_P(RoundTrip, KeysAndValuesComeBack) {
  const Variant v = GetParam();
  // The seed depends on the reference form and the base, so each variant replays its own fixed key
  // sets.
  std::mt19937 rng(1234 + static_cast<int>(v.refs) * 7 + v.base);
  for (int round = 0; round < 4; ++round) {
    // Round 0 builds a single key; rounds 1 to 3 build 90, 160 and 230 keys.
    const int count = round == 0 ? 1 : 20 + round * 70;
    std::vector<Entry> entries = RandomEntries(&rng, v.alphabet, count);
    BuildOptions options;
    options.alphabet = v.alphabet;
    options.refs = v.refs;
    options.base = v.base;
    options.fwn_columns = 2;
    // These bases must agree with `offsets` below, which lists the dictionary's base followed by
    // the two columns' bases.
    options.column_bases = {v.base, 3};
    options.link_every_node = v.link_every_node;
    options.info = "round trip";
    lexon_tools::Image image;
    std::string error;
    ASSERT_TRUE(lexon_tools::BuildImage(entries, options, &image, &error)) << error;

    std::vector<std::string> keys;
    for (const Entry& e : entries) keys.push_back(e.key);
    const std::vector<std::string> order = ExpectedOrder(keys, v.alphabet);
    // The order the builder reports must match the one derived on its own from the keys.
    ASSERT_EQ(image.keys_in_order, order) << Name(v);

    const uint32_t offsets[] = {v.base, v.base, 3};
    // Memory images throughout.
    {
      ArrayImage dict(image.bytes), col1(image.column_images[0]), col2(image.column_images[1]);
      hx_img* imgs[] = {dict.img(), col1.img(), col2.img()};
      Handle h(LX_InitializeWithOffset(imgs, offsets, 3));
      ASSERT_TRUE(h) << Name(v);
      CheckDictionary(h.get(), entries, order, Name(v) + " memory");
      // The last ordinal takes a column write (of the entry it holds); the
      // key count is refused.
      const std::vector<uint8_t> before = col2.bytes();
      const int32_t n = static_cast<int32_t>(order.size());
      // The last key's value in number column 2 is written back unchanged. The write must succeed
      // (return 0) and still leave the column's bytes exactly as before.
      lx_value same{};
      for (const Entry& e : entries) {
        if (e.key == order.back()) same.number = e.numbers[1];
      }
      EXPECT_EQ(LX_ChangeValueByDN(h.get(), n - 1, 2, &same), 0) << Name(v);
      // Ordinal n is past the last key, so the write is refused.
      EXPECT_EQ(LX_ChangeValueByDN(h.get(), n, 2, &same), -1) << Name(v);
      EXPECT_EQ(col2.bytes(), before) << Name(v);
    }
    // File images: the dictionary through the page cache, the columns
    // through the plain file back end.
    {
      TempDir dir;
      // Only the dictionary is opened "rb"; the column files use their default mode.
      FileImage dict(dir.File("dict.img"), image.bytes, "rb");
      FileImage col1(dir.File("c1.img"), image.column_images[0]);
      FileImage col2(dir.File("c2.img"), image.column_images[1]);
      hx_img* imgs[] = {dict.img(), col1.img(), col2.img()};
      Handle h(LX_InitializeWithOffset(imgs, offsets, 3));
      ASSERT_TRUE(h) << Name(v);
      CheckDictionary(h.get(), entries, order, Name(v) + " file");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Variants, RoundTrip,
    ::testing::Values(Variant{Alphabet::kByte, RefForm::kNone, 0, false},
                      Variant{Alphabet::kByte, RefForm::kSharedTails, 0, false},
                      Variant{Alphabet::kByte, RefForm::kSharedChains, 100, false},
                      Variant{Alphabet::kByte, RefForm::kAll, 7, true},
                      Variant{Alphabet::kUnit16, RefForm::kNone, 64, false},
                      Variant{Alphabet::kUnit16, RefForm::kSharedTails, 0, true},
                      Variant{Alphabet::kUnit16, RefForm::kSharedChains, 0, false},
                      Variant{Alphabet::kUnit16, RefForm::kAll, 33, false}));

TEST(RoundTripColumns, ChangedEntriesAreWrittenBack) {
  std::vector<std::string> keys = {"a", "b", "c", "d"};
  BuildOptions options;
  options.fwn_columns = 1;
  lexon_tools::Image image;
  std::string error;
  std::vector<Entry> entries;
  // Four keys "a" to "d", each with the number 1 in the single number column.
  for (const std::string& k : keys) entries.push_back(Entry{k, {}, {1}});
  ASSERT_TRUE(lexon_tools::BuildImage(entries, options, &image, &error)) << error;

  TempDir dir;
  // A file column is updated on disk at once.
  {
    ArrayImage dict(image.bytes);
    FileImage col(dir.File("col.img"), image.column_images[0]);
    hx_img* imgs[] = {dict.img(), col.img()};
    Handle h(LX_Initialize(imgs, 2));
    ASSERT_TRUE(h);
    lx_value six{};
    six.number = 6;
    // Ordinal 2 is key "c".
    ASSERT_EQ(LX_ChangeValueByDN(h.get(), 2, 1, &six), 0);
    lx_result_item item{};
    item.dn = 2;
    lx_fill_value(h.get(), &item, 1);
    ASSERT_EQ(item.value_count, 1u);
    EXPECT_EQ(item.values[0]->number, 6u);
    LX_Deinit_Value(item.values[0]);
    hx_free(item.values);
  }
  std::vector<uint8_t> on_disk = ReadFile(dir.File("col.img"));
  ASSERT_FALSE(on_disk.empty());
  // Each ordinal takes three bits, so ordinal 2 spans bits 6 to 8. For 6 (binary 110), bit 6 is 0,
  // bit 7 is 1, and bit 8 is bit 0 of the second byte.
  EXPECT_EQ((on_disk[0] >> 6 | on_disk[1] << 2) & 7, 6);  // ordinal 2: bits 6..8

  // A memory column with a path is written back when the dictionary closes,
  // and only then.
  const std::string path = dir.File("mem.img");
  WriteFile(path, image.column_images[0]);
  {
    ArrayImage dict(image.bytes);
    // A memory column given a path and O_WRONLY can be written back to that file.
    ArrayImage col(image.column_images[0], path.c_str(), O_WRONLY);
    hx_img* imgs[] = {dict.img(), col.img()};
    Handle h(LX_Initialize(imgs, 2));
    ASSERT_TRUE(h);
    lx_value five{};
    five.number = 5;
    ASSERT_EQ(LX_ChangeValueByDN(h.get(), 0, 1, &five), 0);
    // While the handle is open, the file still holds the bytes it was built with.
    EXPECT_EQ(ReadFile(path), image.column_images[0]);
    // Closing the dictionary is what writes the changed column back.
    h.reset();
    std::vector<uint8_t> written = ReadFile(path);
    ASSERT_FALSE(written.empty());
    // Ordinal 0 takes the lowest three bits of the first byte.
    EXPECT_EQ(written[0] & 7, 5);
  }
}

TEST(RoundTripColumns, UnchangedMemoryImageIsNotWritten) {
  BuildOptions options;
  options.fwn_columns = 1;
  lexon_tools::Image image;
  std::string error;
  ASSERT_TRUE(lexon_tools::BuildImage({Entry{"k", {}, {3}}}, options, &image, &error)) << error;
  TempDir dir;
  const std::string path = dir.File("untouched.img");
  // Both images name this one-byte file; a read-only lookup must leave it holding just 0xAB after
  // the close.
  WriteFile(path, {0xAB});
  {
    ArrayImage dict(image.bytes, path.c_str(), O_WRONLY);
    ArrayImage col(image.column_images[0], path.c_str(), O_WRONLY);
    hx_img* imgs[] = {dict.img(), col.img()};
    Handle h(LX_Initialize(imgs, 2));
    ASSERT_TRUE(h);
    char buf[8];
    ASSERT_EQ(LX_Find_Key(h.get(), 0, buf, sizeof buf), 0);
  }
  EXPECT_EQ(ReadFile(path), std::vector<uint8_t>({0xAB}));
}

}  // namespace
}  // namespace lexon_test
