/*
 * Builds dictionary images with BuildImage and reads them back through the test decoder, so each
 * check sees only what a reader sees. MustBuild and ExpectRoundTrip are shared by most tests. The
 * first builds an image and records any failure. The second decodes an image at its base and
 * compares key order, ordinals, subtree sizes, link and reference fields, value lists and column
 * images with the entries. Small fixed inputs pin fields and offsets exactly, while parameterized
 * random key sets combine alphabet, reference form, base and link options. Separate tests drive
 * the canonical code, map-table and trie-section writers directly, and list inputs that BuildImage
 * must refuse.
 */
#include "lexon_builder/image_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "lexon_builder/bit_writer.h"
#include "lexon_builder/canonical_code.h"
#include "lexon_builder/key_trie.h"
#include "lexon_builder/map_table.h"
#include "lexon_builder/trie_layout.h"
#include "lexon_builder/trie_section.h"
#include "lexon_builder/test_image_decoder.h"

namespace lexon_tools {
namespace {

using testing::DecodedImage;
using testing::Enumerator;
using testing::KeyOfOrdinal;
using testing::TrieView;
using testing::ValueList;

// EXPECT rather than ASSERT, so a failed build is reported and the caller carries on with the
// image BuildImage reset to empty.
Image MustBuild(const std::vector<Entry>& entries, const BuildOptions& options) {
  Image image;
  std::string error;
  EXPECT_TRUE(BuildImage(entries, options, &image, &error)) << error;
  return image;
}

Image MustBuild(const std::vector<std::string>& keys, const BuildOptions& options) {
  Image image;
  std::string error;
  EXPECT_TRUE(BuildImage(keys, options, &image, &error)) << error;
  return image;
}

// Keys with no values and no numbers, the same entries the keys-only BuildImage overload makes.
std::vector<Entry> KeysOnly(const std::vector<std::string>& keys) {
  std::vector<Entry> entries;
  for (const std::string& k : keys) entries.push_back(Entry{k, {}, {}});
  return entries;
}

// Counts reference nodes of a trie's node array by run length (0 or more).
std::pair<int, int> CountReferences(const TrieView& t, uint32_t node_count) {
  // Run length 0 counts as a tail reference and above 0 as a chain, the same split Image reports
  // in tail_references and chain_references.
  int tails = 0, chains = 0;
  for (uint32_t i = 0; i < node_count; ++i) {
    if (!t.IsRef(i)) continue;
    (t.RunLength(i) == 0 ? tails : chains) += 1;
  }
  return {tails, chains};
}

// Checks everything a reader can see of a built image against the entries:
// key order and ordinals by a full walk, every ordinal by the ordinal walk,
// subtree sizes, value lists and their texts, writable columns.
void ExpectRoundTrip(const std::vector<Entry>& entries, const BuildOptions& options,
                     const Image& image) {
  // Decoding starts at options.base, past the zero padding.
  DecodedImage d;
  testing::Decode(image.bytes, options.base, &d);
  // Byte order of UTF-8 text matches code point order, so a plain sort gives the expected ordinal
  // order for both alphabets.
  std::vector<std::string> sorted;
  for (const Entry& e : entries) sorted.push_back(e.key);
  std::sort(sorted.begin(), sorted.end());
  ASSERT_EQ(image.keys_in_order, sorted);

  // The full walk must list keys in ordinal order, with ordinal i at position i, and agree with
  // Image::ordinal.
  testing::Enumeration walk = Enumerator(d.a).Run();
  EXPECT_FALSE(walk.overflow);
  EXPECT_LE(walk.max_stack, 16);
  ASSERT_EQ(walk.keys.size(), sorted.size());
  for (size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_EQ(walk.keys[i].first, sorted[i]);
    EXPECT_EQ(walk.keys[i].second, static_cast<int32_t>(i)) << sorted[i];
    EXPECT_EQ(image.ordinal.at(sorted[i]), static_cast<int32_t>(i));
  }
  for (size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_EQ(KeyOfOrdinal(d.a, static_cast<int32_t>(i)), sorted[i]) << i;
  }
  // One past the last ordinal has no key.
  EXPECT_EQ(KeyOfOrdinal(d.a, static_cast<int32_t>(sorted.size())), std::nullopt);

  // The walk's subtree size of the root is the node count of the plain trie.
  std::set<std::string> prefixes;
  // Every nonempty prefix of a key is one node of an unshared trie, plus the root; prefixes are
  // counted in bytes, which only match nodes for the byte alphabet. Example: keys 1, 12, 2 give
  // prefixes 1, 12, 2 and a count of 4.
  for (const std::string& k : sorted) {
    for (size_t n = 1; n <= k.size(); ++n) prefixes.insert(k.substr(0, n));
  }
  if (options.alphabet == Alphabet::kByte) {
    EXPECT_EQ(d.a.ChildCount(0, 0), prefixes.size() + 1);
  }

  // Link entries: jumps stay inside the node array; distinct values when
  // asked for.
  std::set<uint32_t> linked_values;
  uint32_t linked_nodes = 0;
  // Values at or above R are taken as reference nodes, checked to stay under R + K and to point
  // back; the others are checked for link entries whose jump stays inside the node array.
  for (uint32_t i = 0; i < image.node_count; ++i) {
    uint32_t v = d.a.Value(i);
    if (v >= d.a.R()) {
      EXPECT_LT(v - d.a.R(), d.a.K());
      EXPECT_LT(d.a.Target(i), i) << "references point back";
      continue;
    }
    if (options.link_every_node) {
      EXPECT_TRUE(d.a.Linked(v)) << i;
    }
    if (d.a.Linked(v)) {
      ++linked_nodes;
      linked_values.insert(v);
      EXPECT_LT(i + d.a.Jump(v), image.node_count);
    }
  }
  // With distinct link values each linked node has a value of its own, so the set is exactly as
  // large as the count.
  if (options.distinct_link_values) {
    EXPECT_EQ(linked_values.size(), linked_nodes);
  }
  EXPECT_TRUE(d.bits.Within(d.a.NodeStart() + uint64_t{d.a.N()} * image.node_count));
  for (uint32_t w : {d.a.L(), d.a.X(), d.a.N(), d.a.Q()}) EXPECT_LE(w, 25u);

  // Values.
  bool any_values = false;
  for (const Entry& e : entries) any_values |= !e.values.empty();
  // Single-trie exactly when no entry has values and no two-trie image was forced, the same rule
  // BuildImage uses.
  EXPECT_EQ(d.single, !(any_values || options.force_two_trie));
  if (!d.single) {
    for (const Entry& e : entries) {
      int32_t dn = image.ordinal.at(e.key);
      auto list = ValueList(d.bits, d.map_table, dn);
      ASSERT_TRUE(list.has_value()) << e.key;
      ASSERT_EQ(list->size(), e.values.size()) << e.key;
      for (size_t k = 0; k < list->size(); ++k) {
        auto text = KeyOfOrdinal(d.b, (*list)[k]);
        ASSERT_TRUE(text.has_value());
        ASSERT_FALSE(text->empty());
        // A value key is the text with the column byte appended, so the last byte is split off and
        // compared separately.
        EXPECT_EQ(text->substr(0, text->size() - 1), e.values[k].text);
        EXPECT_EQ(static_cast<uint8_t>(text->back()), e.values[k].column);
      }
    }
  }

  // Writable columns: 3 bits per ordinal after the column's base.
  ASSERT_EQ(image.column_images.size(), options.fwn_columns);
  for (uint32_t k = 0; k < options.fwn_columns; ++k) {
    // Same default as BuildImage: a column without a base starts at byte 0.
    uint32_t base = k < options.column_bases.size() ? options.column_bases[k] : 0;
    testing::Bits column(&image.column_images[k]);
    for (const Entry& e : entries) {
      uint32_t want = k < e.numbers.size() ? e.numbers[k] : 0;
      // The entry of ordinal n sits at bit base * 8 + 3 * n; for example, base 5 and ordinal 2
      // read bits 46 to 48.
      EXPECT_EQ(column.Read(base * 8 + 3 * uint64_t(image.ordinal.at(e.key)), 3), want);
    }
  }
}

TEST(BuilderLayout, SmallByteTrieFieldByField) {
  BuildOptions options;
  options.info = "hi";
  // Keys are given as 2, 12, 1; ordinals still come out 1, 12, 2, whatever the input order.
  Image image = MustBuild(std::vector<std::string>{"2", "12", "1"}, options);
  DecodedImage d;
  testing::Decode(image.bytes, 0, &d);

  // Key trie offset in bits: 24 header bytes, the 4-byte column count, the info length byte and
  // the 2 bytes of "hi" make 31 bytes, or 248 bits.
  EXPECT_EQ(d.header[1], (24u + 4 + 1 + 2) * 8);
  EXPECT_EQ(d.header[2], 0u);
  EXPECT_EQ(d.header[3], 0u);
  EXPECT_EQ(d.column_count, 0u);
  EXPECT_EQ(d.info, "hi");
  EXPECT_EQ(d.a.data_start, (24u + 4 + 1 + 2 + 6220 + 4 + 516) * 8);
  EXPECT_EQ(d.a.charset_count, 256u);
  // The byte alphabet's charset maps each byte to itself.
  for (int s = 0; s < 256; ++s) EXPECT_EQ(d.a.codes[s], s);

  // Node 0 root (children, no key), node 1 "1" (key, children, next sibling
  // two positions on, 2 keys), nodes 2 and 3 the leaves "12" and "2".
  ASSERT_EQ(image.node_count, 4u);
  const TrieView& t = d.a;
  EXPECT_EQ(t.Class(t.Value(0)), 0);
  EXPECT_EQ(t.Class(t.Value(1)), 5);
  EXPECT_EQ(t.Class(t.Value(2)), 1);
  EXPECT_EQ(t.Class(t.Value(3)), 1);
  EXPECT_TRUE(t.Cont(0) && !t.End(0));
  EXPECT_TRUE(t.Cont(1) && t.End(1));
  EXPECT_TRUE(!t.Cont(2) && t.End(2) && !t.Cont(3) && t.End(3));
  EXPECT_EQ(t.Symbol(t.Value(1)), uint32_t{'1'});
  EXPECT_EQ(t.Symbol(t.Value(2)), uint32_t{'2'});
  EXPECT_EQ(t.Value(2), t.Value(3));  // no link entry: one value per symbol
  ASSERT_TRUE(t.Linked(t.Value(1)));
  // From node 1 ("1"), a jump of 2 reaches node 3, its sibling "2"; its key count of 2 covers "1"
  // and "12".
  EXPECT_EQ(t.Jump(t.Value(1)), 2u);
  EXPECT_EQ(t.KeyCount(t.Value(1)), 2u);
  EXPECT_FALSE(t.Linked(t.Value(0)) || t.Linked(t.Value(2)) || t.Linked(t.Value(3)));
  EXPECT_EQ(t.K(), 0u);
  EXPECT_EQ(t.RunCount(), 0u);
  for (int k = 1; k < 6; ++k) EXPECT_LE(t.B(k - 1), t.B(k));
  for (int c = 0; c < 6; ++c) {
    for (int k = 1; k < 255; ++k) EXPECT_LE(t.SymbolBound(c, k - 1), t.SymbolBound(c, k));
  }
  // Root subtree: root, "1", "12" and "2" make 4 nodes, the prefix count plus one; node 1's
  // subtree is "1" and "12".
  EXPECT_EQ(t.ChildCount(0, 0), 4u);
  EXPECT_EQ(t.ChildCount(1, 0), 2u);

  EXPECT_EQ(KeyOfOrdinal(t, 0), "1");
  EXPECT_EQ(KeyOfOrdinal(t, 1), "12");
  EXPECT_EQ(KeyOfOrdinal(t, 2), "2");
  EXPECT_EQ(KeyOfOrdinal(t, 3), std::nullopt);
  EXPECT_EQ(image.ordinal, (std::map<std::string, int32_t>{{"1", 0}, {"12", 1}, {"2", 2}}));
}

TEST(BuilderLayout, BaseTagsInfoAndColumnImages) {
  BuildOptions options;
  options.base = 100;
  options.info = "city";
  options.fwn_columns = 2;
  options.column_bases = {0, 5};
  options.extra_tags = {"abcd"};
  // "30" fills both columns, "31" only column 1 and "4" neither, so missing numbers must read as 0
  // in ExpectRoundTrip.
  std::vector<Entry> entries = {{"30", {}, {7, 1}}, {"31", {}, {2}}, {"4", {}, {}}};
  Image image = MustBuild(entries, options);
  ASSERT_GE(image.bytes.size(), 100u);
  // The first 100 bytes are the base padding.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(image.bytes[i], 0) << i;

  DecodedImage d;
  testing::Decode(image.bytes, 100, &d);
  // The fwn tags come first, each numbered by a trailing byte, then the extra tag.
  ASSERT_EQ(d.tags, (std::vector<std::string>{std::string("fwn\x01", 4),
                                              std::string("fwn\x02", 4), "abcd"}));
  EXPECT_EQ(d.info, "city");
  // Column information: the 4-byte count, three 4-byte tags, the info length byte and the 4 bytes
  // of "city".
  const uint32_t column_info = 4 + 3 * 4 + 1 + 4;
  EXPECT_EQ(d.header[1], (24 + column_info) * 8);
  // section_start is an absolute byte position that includes the base, while header[1] is in bits
  // counted from the base.
  EXPECT_EQ(d.a.section_start, 100u + 24 + column_info);
  EXPECT_TRUE(d.single);
  ASSERT_EQ(image.column_images.size(), 2u);
  EXPECT_EQ(image.column_images[1].size(), 5u + 2);  // 9 bits after 5 bytes
  ExpectRoundTrip(entries, options, image);
}

TEST(BuilderLayout, SixteenBitAlphabetCharset) {
  BuildOptions options;
  options.alphabet = Alphabet::kUnit16;
  std::vector<std::string> keys = {"北京", "上海", "深圳#9", "abc", "é"};
  Image image = MustBuild(keys, options);
  DecodedImage d;
  testing::Decode(image.bytes, 0, &d);
  // 上 U+4E0A, 京 U+4EAC, 北 U+5317, 圳 U+5733, 海 U+6D77, 深 U+6DF1.
  std::vector<uint16_t> want = {'#',    '9',    'a',    'b',    'c',    0xE9,
                                0x4E0A, 0x4EAC, 0x5317, 0x5733, 0x6D77, 0x6DF1};
  // The charset lists the distinct UTF-16 units of all keys in ascending order: ASCII first, then
  // é (0xE9), then the six CJK units.
  ASSERT_EQ(d.a.charset_count, want.size());
  for (size_t s = 0; s < want.size(); ++s) EXPECT_EQ(d.a.codes[s], want[s]);
  ExpectRoundTrip(KeysOnly(keys), options, image);
}

TEST(BuilderLayout, EmptyKeyEndsAtTheRoot) {
  BuildOptions options;
  std::vector<std::string> keys = {"", "a", "ab"};
  Image image = MustBuild(keys, options);
  DecodedImage d;
  testing::Decode(image.bytes, 0, &d);
  // The empty key makes the root end a key and takes ordinal 0, ahead of every other key.
  EXPECT_TRUE(d.a.End(0));
  EXPECT_EQ(KeyOfOrdinal(d.a, 0), "");
  ExpectRoundTrip(KeysOnly(keys), options, image);

  // With only the empty key, the trie is the root alone, ending a key and having no children.
  Image only = MustBuild(std::vector<std::string>{""}, options);
  DecodedImage d2;
  testing::Decode(only.bytes, 0, &d2);
  EXPECT_EQ(only.node_count, 1u);
  EXPECT_TRUE(d2.a.End(0) && !d2.a.Cont(0));
}

TEST(BuilderLayout, LinkEveryNodeGivesLastSiblingsJumpZero) {
  BuildOptions options;
  options.link_every_node = true;
  options.distinct_link_values = true;
  std::vector<std::string> keys = {"1", "12", "13", "2"};
  Image image = MustBuild(keys, options);
  DecodedImage d;
  testing::Decode(image.bytes, 0, &d);
  // Preorder: root, 1, 12, 13, 2.
  ASSERT_EQ(image.node_count, 5u);
  EXPECT_EQ(d.a.F(), 0u);
  // Every node gets a link entry, so the last siblings (root, "13", "2") get jump 0, while "1"
  // jumps 3 to "2" and "12" jumps 1 to "13".
  EXPECT_EQ(d.a.Jump(d.a.Value(0)), 0u);
  EXPECT_EQ(d.a.Jump(d.a.Value(1)), 3u);
  EXPECT_EQ(d.a.Jump(d.a.Value(2)), 1u);
  EXPECT_EQ(d.a.Jump(d.a.Value(3)), 0u);
  EXPECT_EQ(d.a.Jump(d.a.Value(4)), 0u);
  // "1" counts 3 keys: "1", "12" and "13".
  EXPECT_EQ(d.a.KeyCount(d.a.Value(1)), 3u);
  ExpectRoundTrip(KeysOnly(keys), options, image);
}

// Each reference form is written where the keys repeat, and read back.
TEST(BuilderReferences, EachFormIsWritten) {
  struct Case {
    RefForm refs;
    std::vector<std::string> keys;
    int tails;        // expected tail references (run length 0)
    int chains;       // expected chain references (run length > 0)
    uint32_t length;  // run length of the chain references
  };
  const std::vector<std::string> tens = {"10", "11", "12", "20", "21", "22"};
  const std::vector<std::string> chain = {"1234", "1235", "5234", "5236"};
  // Under 2-9 the run 9, 3, 1, 2, 4 repeats 1-9: the walk skips 3 inside it.
  const std::vector<std::string> head = {"1931", "1932", "1941", "1942",
                                         "2931", "2932", "2941", "2945"};
  std::vector<std::string> both = tens;
  for (const std::string& k : chain) both.push_back("9" + k);
  // A form writes only its own kind. Shared tails on tens share one sibling list; chains on tens
  // and tails on chain find nothing of their kind; kAll on tens plus the 9-prefixed chain keys
  // finds one of each.
  const Case cases[] = {
      {RefForm::kNone, tens, 0, 0, 0},
      {RefForm::kSharedTails, tens, 1, 0, 0},
      {RefForm::kSharedChains, tens, 0, 0, 0},
      {RefForm::kSharedChains, chain, 0, 1, 2},
      {RefForm::kSharedChains, head, 0, 1, 5},
      {RefForm::kSharedTails, chain, 0, 0, 0},
      {RefForm::kAll, both, 1, 1, 2},
  };
  for (const Case& c : cases) {
    // All cases share one test body, so the trace tags failures with the form and the first key.
    SCOPED_TRACE(::testing::Message() << "refs " << static_cast<int>(c.refs)
                                      << " first key " << c.keys[0]);
    BuildOptions options;
    options.refs = c.refs;
    Image image = MustBuild(c.keys, options);
    DecodedImage d;
    testing::Decode(image.bytes, 0, &d);
    auto [tails, chains] = CountReferences(d.a, image.node_count);
    EXPECT_EQ(tails, c.tails);
    EXPECT_EQ(chains, c.chains);
    EXPECT_EQ(image.tail_references, static_cast<uint32_t>(c.tails));
    EXPECT_EQ(image.chain_references, static_cast<uint32_t>(c.chains));
    for (uint32_t i = 0; i < image.node_count; ++i) {
      if (d.a.IsRef(i) && d.a.RunLength(i) > 0) {
        // Every chain reference within a case must have the case's expected run length.
        EXPECT_EQ(d.a.RunLength(i), c.length);
      }
    }
    ExpectRoundTrip(KeysOnly(c.keys), options, image);
  }
}

TEST(BuilderReferences, SharedTailSavesNodesAndRunsBoundLengths) {
  // "20", "21", "22" reuse the list 0, 1, 2 under "1": root, 1, 0, 1, 2,
  // 2, reference.
  BuildOptions options;
  options.refs = RefForm::kSharedTails;
  Image image = MustBuild(std::vector<std::string>{"10", "11", "12", "20", "21", "22"}, options);
  // Seven nodes instead of nine: the second list of three leaves becomes one reference node.
  EXPECT_EQ(image.node_count, 7u);
  DecodedImage d;
  testing::Decode(image.bytes, 0, &d);
  ASSERT_TRUE(d.a.IsRef(6));
  // The reference targets node 2, the first leaf "0" under "1", with run length 0.
  EXPECT_EQ(d.a.Target(6), 2u);
  EXPECT_EQ(d.a.RunLength(6), 0u);
  EXPECT_EQ(d.a.ChildCount(5, 0), 4u);  // "2" and the three shared leaves

  // Mixed run lengths: references ordered by length, runs[] counting them.
  options.refs = RefForm::kAll;
  // A threshold of 1 lets even one-node repeats become references, so a small key set shows
  // several run lengths.
  options.min_shared_nodes = 1;
  std::vector<std::string> keys = {"10", "11", "20", "21", "345", "346", "445", "447",
                                   "5678", "5679", "6678", "6670"};
  Image mixed = MustBuild(keys, options);
  DecodedImage dm;
  testing::Decode(mixed.bytes, 0, &dm);
  std::set<uint32_t> lengths;
  for (uint32_t i = 0; i < mixed.node_count; ++i) {
    if (dm.a.IsRef(i)) lengths.insert(dm.a.RunLength(i));
  }
  EXPECT_GE(lengths.size(), 2u);
  EXPECT_TRUE(lengths.count(0));
  // Only neighbouring entries are compared, so equal run lengths may stand side by side.
  for (uint32_t m = 1; m < dm.a.RunCount(); ++m) EXPECT_LE(dm.a.runs[m - 1], dm.a.runs[m]);
  ExpectRoundTrip(KeysOnly(keys), options, mixed);
}

// One parameter set: alphabet, reference form, base padding, the two link options and the sharing
// threshold.
struct RoundTripCase {
  Alphabet alphabet;
  RefForm refs;
  uint32_t base;
  bool link_every_node;
  bool distinct;
  uint32_t min_shared;
};

class BuilderRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Random keys made of a short random head, one of a few repeated middles
// beginning with the highest character (so they often stand last among their
// siblings, where runs can be shared), and one of a few ends.
std::vector<Entry> RandomEntries(std::mt19937* rng, Alphabet alphabet, int count,
                                 bool with_values) {
  // In both piece sets the middles start with the highest character of the pieces: 9 among the
  // byte pieces and 文 among the 16-bit ones.
  static const char* const kHead8[] = {"0", "1", "2", "3"};
  static const char* const kMiddle8[] = {"", "98", "9876", "9879", "9", "98765"};
  static const char* const kEnd8[] = {"", "1", "2", "31", "#a"};
  static const char* const kHead16[] = {"1", "2", "a", "é"};
  static const char* const kMiddle16[] = {"", "文", "文中", "文中文", "文é", "文中1"};
  static const char* const kEnd16[] = {"", "1", "#b", "é", "中"};
  const bool bytes = alphabet == Alphabet::kByte;
  auto pick = [&](int n) { return static_cast<int>((*rng)() % n); };
  std::set<std::string> keys;
  // A set drops repeats, so drawing continues until count distinct keys exist; the empty key can
  // be among them.
  while (static_cast<int>(keys.size()) < count) {
    std::string k;
    for (int i = pick(5); i > 0; --i) {
      // One head piece in ten is a random byte from 1 to 255, never 0, since keys may not hold
      // NUL; such bytes need not be UTF-8, which only the byte alphabet accepts.
      if (bytes && pick(10) == 0) {
        k.push_back(static_cast<char>(1 + pick(255)));
      } else {
        k += (bytes ? kHead8 : kHead16)[pick(4)];
      }
    }
    k += (bytes ? kMiddle8 : kMiddle16)[pick(6)];
    k += (bytes ? kEnd8 : kEnd16)[pick(5)];
    keys.insert(k);
  }
  std::vector<Entry> entries;
  for (const std::string& k : keys) {
    // Two numbers from 0 to 7 per entry, one for each of the two fwn columns the test sets.
    Entry e{k, {}, {static_cast<uint8_t>(pick(8)), static_cast<uint8_t>(pick(8))}};
    if (with_values) {
      // Each entry gets 0 to 3 values with texts v0 to v40 and columns 1 to 32, and 16-bit runs
      // put 文 in the last one so the value trie holds non-ASCII units; texts repeat across
      // entries, so value keys are shared.
      for (int i = pick(4); i > 0; --i) {
        std::string text = "v" + std::to_string(pick(41));
        if (!bytes && i == 1) text += "文";
        e.values.push_back({text, static_cast<uint8_t>(1 + pick(32))});
      }
    }
    entries.push_back(e);
  }
  // Shuffling makes the input order differ from the ordinal order, which exercises the rank
  // mapping.
  std::shuffle(entries.begin(), entries.end(), *rng);
  return entries;
}

TEST_P(BuilderRoundTrip, RandomKeySets) {
  const RoundTripCase& c = GetParam();
  // The seed depends on the form and the base, so each case gets its own repeatable key sets.
  std::mt19937 rng(1234 + static_cast<int>(c.refs) * 7 + c.base);
  uint32_t longest_run = 0;
  uint32_t references = 0;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    BuildOptions options;
    options.alphabet = c.alphabet;
    options.refs = c.refs;
    options.base = c.base;
    options.link_every_node = c.link_every_node;
    options.distinct_link_values = c.distinct;
    options.min_shared_nodes = c.min_shared;
    options.fwn_columns = 2;
    // Only column 1 gets a base; column 2 keeps the default 0.
    options.column_bases = {c.base};
    // Round sizes are 1, 41, 81, 1300, 1600 and 1900; odd rounds carry values, so both single-trie
    // and two-trie images occur.
    int count = round < 3 ? 1 + round * 40 : 400 + 300 * round;
    std::vector<Entry> entries = RandomEntries(&rng, c.alphabet, count, round % 2 == 1);
    Image image = MustBuild(entries, options);
    ExpectRoundTrip(entries, options, image);
    // Stops at the first failing round, so later rounds add no repeated failures.
    if (::testing::Test::HasFailure()) return;
    DecodedImage d;
    testing::Decode(image.bytes, c.base, &d);
    for (uint32_t i = 0; i < image.node_count; ++i) {
      if (d.a.IsRef(i)) longest_run = std::max(longest_run, d.a.RunLength(i));
    }
    references += image.tail_references + image.chain_references;
  }
  // The sets repeat enough for every form to be written, and runs of
  // several nodes.
  EXPECT_EQ(references > 0, c.refs != RefForm::kNone);
  // Chain forms must also produce a run of at least three nodes somewhere.
  if (c.refs == RefForm::kSharedChains || c.refs == RefForm::kAll) {
    EXPECT_GE(longest_run, 3u);
  }
}

std::string CaseText(const RoundTripCase& c) {
  // kForms follows the order of the RefForm enumerators, because it is indexed by the cast value.
  static const char* const kForms[] = {"None", "Tails", "Chains", "All"};
  return std::string(c.alphabet == Alphabet::kByte ? "Byte" : "Unit16") + "_" +
         kForms[static_cast<int>(c.refs)] + "_Base" + std::to_string(c.base) +
         (c.link_every_node ? "_LinkEvery" : "") + (c.distinct ? "_Distinct" : "") +
         "_Min" + std::to_string(c.min_shared);
}

// Gives gtest a readable name for a parameter in failure messages, the same text CaseName uses as
// the test name.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << CaseText(c); }

std::string CaseName(const ::testing::TestParamInfo<RoundTripCase>& info) {
  return CaseText(info.param);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, BuilderRoundTrip,
    ::testing::Values(
        RoundTripCase{Alphabet::kByte, RefForm::kNone, 0, false, false, 2},
        RoundTripCase{Alphabet::kByte, RefForm::kSharedTails, 0, false, false, 2},
        RoundTripCase{Alphabet::kByte, RefForm::kSharedChains, 13, false, false, 2},
        RoundTripCase{Alphabet::kByte, RefForm::kAll, 100, false, false, 1},
        RoundTripCase{Alphabet::kByte, RefForm::kAll, 0, true, false, 2},
        RoundTripCase{Alphabet::kByte, RefForm::kAll, 7, true, true, 1},
        RoundTripCase{Alphabet::kUnit16, RefForm::kNone, 3, false, false, 2},
        RoundTripCase{Alphabet::kUnit16, RefForm::kAll, 0, false, true, 1},
        RoundTripCase{Alphabet::kUnit16, RefForm::kSharedChains, 64, true, false, 1}),
    CaseName);

TEST(BuilderRoundTrip, ValueTrieKeepsItsOwnAlphabet) {
  BuildOptions options;
  options.alphabet = Alphabet::kUnit16;
  options.value_alphabet = Alphabet::kByte;
  // The key trie has four 16-bit units (上, 海, 北, 京), while the value trie uses the byte alphabet
  // with 256 entries.
  std::vector<Entry> entries = {{"上海", {{"浦东", 2}, {"x", 1}}, {}}, {"北京", {}, {}}};
  Image image = MustBuild(entries, options);
  DecodedImage d;
  testing::Decode(image.bytes, 0, &d);
  EXPECT_EQ(d.a.charset_count, 4u);
  EXPECT_EQ(d.b.charset_count, 256u);
  ExpectRoundTrip(entries, options, image);
}

// The map table, entry by entry: samples every 50 ordinals with a raw first
// entry, running values across lists, placeholders for empty lists.
TEST(BuilderMapTable, SamplePointsAndRunningValues) {
  std::vector<Entry> entries;
  for (int i = 0; i < 120; ++i) {
    char key[8];
    // Zero-padded keys k000 to k119 make byte order equal numeric order, so entry i has ordinal i,
    // which the sample checks below rely on.
    std::snprintf(key, sizeof key, "k%03d", i);
    Entry e{key, {}, {}};
    // Keys with i % 7 == 3 get no first value, so their lists can be empty and need placeholders;
    // multiples of 5 get a second value in column 2.
    if (i % 7 != 3) e.values.push_back({"t" + std::to_string(i % 11), 1});
    if (i % 5 == 0) e.values.push_back({"t" + std::to_string(i % 3), 2});
    if (i == 49) e.values.push_back({"t1", 1});  // a repeat within one list
    entries.push_back(e);
  }
  BuildOptions options;
  options.base = 9;
  Image image = MustBuild(entries, options);
  DecodedImage d;
  testing::Decode(image.bytes, 9, &d);
  ASSERT_FALSE(d.single);
  // Both later sections start on a byte, so their bit offsets are multiples of 8.
  EXPECT_EQ(d.header[2] % 8, 0u);
  EXPECT_EQ(d.header[3] % 8, 0u);
  // Samples fall at ordinals 0, 50 and 100 among the 120 keys.
  EXPECT_EQ(d.map_table.sample_count, 3u);

  // max_value is the highest value ordinal + 1: the number of value keys.
  std::set<std::string> value_keys;
  for (const Entry& e : entries) {
    for (const ValueText& v : e.values) value_keys.insert(v.text + char(v.column));
  }
  EXPECT_EQ(d.map_table.max_value, value_keys.size());
  const uint32_t b = d.map_table.b();
  // empty is the all-ones value of b bits, used as the placeholder.
  const uint32_t empty = (1u << b) - 1;
  EXPECT_LE(d.map_table.max_len, 25u);
  EXPECT_GE(d.map_table.min_len, 1u);

  // The first entry at each sample point holds the raw value + placeholder.
  for (uint32_t g = 0; g < 3; ++g) {
    // Reads the g-th sample's 24-bit stream offset from the table that follows the map table's
    // first 192 bits.
    uint64_t p = d.map_table.StreamStart() +
                 d.bits.Read(d.map_table.offset + 192 + 24 * g, 24);
    const Entry& first = entries[50 * g];
    uint32_t want = empty;
    if (!first.values.empty()) {
      auto it = value_keys.find(first.values[0].text + char(first.values[0].column));
      // The value ordinal is the key's position in the sorted set, since value-trie ordinals
      // follow the byte order of the value keys.
      want = static_cast<uint32_t>(std::distance(value_keys.begin(), it));
    }
    // The b + 1 bits after the first bit hold the raw value plus empty; for an empty list that is
    // 2 * empty.
    EXPECT_EQ(d.bits.Read(p + 1, b + 1), want + empty) << g;
    // The first bit is expected to be 1 when the list has at most one value.
    EXPECT_EQ(d.bits.Read(p, 1), first.values.size() <= 1 ? 1u : 0u);
  }
  ExpectRoundTrip(entries, options, image);
}

TEST(BuilderMapTable, EmptyListsOnlyWithForcedValueTrie) {
  BuildOptions options;
  options.force_two_trie = true;
  std::vector<std::string> keys = {"1", "2", "3"};
  Image image = MustBuild(keys, options);
  DecodedImage d;
  testing::Decode(image.bytes, 0, &d);
  ASSERT_FALSE(d.single);
  // With no values, max_value is 0 and every ordinal's list decodes empty.
  EXPECT_EQ(d.map_table.max_value, 0u);
  for (int32_t dn = 0; dn < 3; ++dn) {
    EXPECT_EQ(ValueList(d.bits, d.map_table, dn), std::vector<int32_t>{});
  }
  ExpectRoundTrip(KeysOnly(keys), options, image);
}

// Codes decoded by the rule the value decoder uses: bits most significant
// first, ending at the first length (not below the shortest) where the code
// is not above limit[len]; position code + index[len] - limit[len].
TEST(BuilderCanonicalCode, DecodesByLimitsAndIndexes) {
  using Counts = std::vector<std::pair<uint32_t, uint64_t>>;
  std::vector<Counts> tables = {
      {{5, 1}},
      {{0, 3}, {9, 3}},
      {{1, 100}, {2, 1}, {3, 1}, {4, 50}, {8, 7}, {30, 7}},
  };
  // Forty Fibonacci counts would make an unlimited Huffman tree 39 levels deep, so the 25-bit
  // limit must shorten codes.
  Counts fibonacci;
  uint64_t a = 1, b = 1;
  for (uint32_t s = 0; s < 40; ++s) {
    fibonacci.push_back({s, a});
    uint64_t c = a + b;
    a = b;
    b = c;
  }
  tables.push_back(fibonacci);
  for (const auto& counts : tables) {
    CanonicalCode code = BuildCanonicalCode(counts, 25);
    EXPECT_LE(code.max_length, 25u);
    EXPECT_GE(code.min_length, 1u);
    ASSERT_EQ(code.symbols.size(), counts.size());
    for (uint32_t len = 1; len <= code.max_length; ++len) {
      // limit[len] is either -1 or a value that fits in len bits.
      EXPECT_LT(code.limit[len], int64_t{1} << len);
      EXPECT_GE(code.limit[len], -1);
    }
    for (const auto& [symbol, count] : counts) {
      auto [bits, length] = code.CodeOf(symbol);
      int64_t read = 0;
      uint32_t len = 0;
      // Feeds the symbol's own code bit by bit, most significant first, until the stopping rule
      // fires; it must stop exactly at the code's length and land on the symbol.
      do {
        read = read * 2 + ((bits >> (length - 1 - len)) & 1);
        ++len;
      } while (len < code.min_length || read > code.limit[len]);
      EXPECT_EQ(len, length) << symbol;
      int64_t k = read + code.index[len] - code.limit[len];
      ASSERT_GE(k, 0);
      ASSERT_LT(k, static_cast<int64_t>(code.symbols.size()));
      EXPECT_EQ(code.symbols[k], symbol);
    }
  }
}

TEST(BuilderRefusals, InputsThatCannotBeWritten) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    BuildOptions options;
  };
  BuildOptions byte_options;
  BuildOptions unit16;
  unit16.alphabet = Alphabet::kUnit16;
  BuildOptions one_column;
  one_column.fwn_columns = 1;
  BuildOptions long_info;
  long_info.info = std::string(256, 'i');
  BuildOptions bad_tag;
  bad_tag.extra_tags = {"abc"};
  BuildOptions fwn_tag;
  fwn_tag.extra_tags = {"fwnx"};
  BuildOptions many_columns;
  many_columns.fwn_columns = 33;
  std::vector<Entry> alphabet256;
  // 256 distinct characters, U+0100 to U+01FF, each written as two UTF-8 bytes with one key per
  // character, so the 16-bit alphabet would need 256 units.
  for (int u = 0; u < 256; ++u) {
    std::string k;
    uint32_t ch = 0x100 + u;
    k.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    k.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    alphabet256.push_back({k, {}, {}});
  }
  // Each case must fail with a nonempty error; wide fields and long code streams are tested below
  // through the writers directly.
  const Case cases[] = {
      {"no keys", {}, byte_options},
      {"duplicate key", {{"12", {}, {}}, {"12", {}, {}}}, byte_options},
      {"NUL in a key", {{std::string("1\0", 2), {}, {}}}, byte_options},
      {"key of 255 bytes", {{std::string(255, '1'), {}, {}}}, byte_options},
      {"value column 0", {{"1", {{"a", 0}}, {}}}, byte_options},
      {"value column 33", {{"1", {{"a", 33}}, {}}}, byte_options},
      {"NUL in a value", {{"1", {{std::string("a\0", 2), 1}}, {}}}, byte_options},
      {"value key over 254 bytes", {{"1", {{std::string(254, 'v'), 1}}, {}}}, byte_options},
      {"number above 7", {{"1", {}, {8}}}, one_column},
      {"numbers without columns", {{"1", {}, {1}}}, byte_options},
      {"info over 255 bytes", {{"1", {}, {}}}, long_info},
      {"tag of 3 bytes", {{"1", {}, {}}}, bad_tag},
      {"extra fwn tag", {{"1", {}, {}}}, fwn_tag},
      {"33 fwn columns", {{"1", {}, {}}}, many_columns},
      {"invalid UTF-8", {{"\xC3", {}, {}}}, unit16},
      {"overlong UTF-8", {{"\xC0\xB1", {}, {}}}, unit16},
      {"surrogate", {{"\xED\xA0\x80", {}, {}}}, unit16},
      {"beyond the BMP", {{"\xF0\x9F\x98\x80", {}, {}}}, unit16},
      {"256 code units", alphabet256, unit16},
  };
  for (const Case& c : cases) {
    Image image;
    std::string error;
    EXPECT_FALSE(BuildImage(c.entries, c.options, &image, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // 255 units still make a 16-bit alphabet; 254 bytes of key are allowed.
  alphabet256.pop_back();
  Image image = MustBuild(alphabet256, unit16);
  DecodedImage d;
  testing::Decode(image.bytes, 0, &d);
  EXPECT_EQ(d.a.charset_count, 255u);
  MustBuild(std::vector<std::string>{std::string(254, '1')}, byte_options);
}

TEST(BuilderRefusals, FieldWiderThan25Bits) {
  // Fields reach 26 bits only with tens of millions of nodes; a layout with a
  // reference to node 2^25 shows the refusal.
  KeyTrie trie(std::vector<std::string>{"1", "2"});
  TrieLayout layout = LayOutTrie(trie, LayoutOptions());
  BitWriter out;
  std::string error;
  // The two-key layout must first write successfully, so the later refusal comes from the added
  // node alone.
  EXPECT_TRUE(WriteTrieSection(trie, layout, Charset(), SectionOptions(), &out, &error));
  LaidNode far;
  // A reference target of 2^25 needs 26 bits.
  far.a = uint32_t{1} << 25;
  far.reference = true;
  layout.nodes.push_back(far);
  EXPECT_FALSE(WriteTrieSection(trie, layout, Charset(), SectionOptions(), &out, &error));
  EXPECT_NE(error.find("25-bit"), std::string::npos) << error;
}

TEST(BuilderRefusals, CodeStreamOf2To24Bits) {
  // Random value ordinals below 2^18: about 20 bits an entry, so 900,000
  // entries pass 2^24 bits.
  std::mt19937 rng(5);
  std::uniform_int_distribution<uint32_t> ordinal(0, (1u << 18) - 1);
  // 45,000 lists of 20 values make 900,000 entries.
  std::vector<std::vector<uint32_t>> lists(45000);
  for (auto& list : lists) {
    for (int k = 0; k < 20; ++k) list.push_back(ordinal(rng));
  }
  BitWriter out;
  std::string error;
  EXPECT_FALSE(WriteMapTable(lists, &out, &error));
  EXPECT_NE(error.find("2^24"), std::string::npos) << error;
  // 20,000 lists make 400,000 entries, about 8 million bits at 20 bits each, below 2^24
  // (16,777,216).
  lists.resize(20000);
  EXPECT_TRUE(WriteMapTable(lists, &out, &error)) << error;
}

}  // namespace
}  // namespace lexon_tools
