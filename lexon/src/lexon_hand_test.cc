// Reader tests on hand-made images: each fixture is written field by field
// from the image layout, independently of the image builder.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hand_image.h"
#include "lexon_internal.h"
#include "test_support.h"

namespace lexon_test {
namespace {

using T = HandTrie;

// Closes a handle at scope end.
struct HandleCloser {
  void operator()(lx_handle* h) const { LX_Deinitialize(h); }
};
using Handle = std::unique_ptr<lx_handle, HandleCloser>;

Handle Open(ArrayImage* image) {
  hx_img* imgs[] = {image->img()};
  return Handle(LX_Initialize(imgs, 1));
}

std::string Key(lx_handle* h, int32_t dn) {
  char buf[256];
  if (LX_Find_Key(h, dn, buf, sizeof buf) != 0) return "<none>";
  return buf;
}

// Keys 1, 12 and 2: node 0 the root, node 1 "1" (a key, link entry with jump
// 2 and key count 2), node 2 "2" (a key, no link), node 3 "2" (a key).
HandTrie OneTwelveTwo() {
  HandTrie t;
  t.nodes = {T::Inner(0), T::LinkedInnerKey('1'), T::Leaf('2'), T::Leaf('2')};
  t.Link(T::LinkedInnerKey('1'), 2, 2);
  return t;
}

TEST(HandImage, OrdinalWalkOverSiblingsAndChildren) {
  HandImage hi;
  hi.trie_a = OneTwelveTwo();
  ArrayImage image(hi.Bytes());
  Handle h = Open(&image);
  ASSERT_TRUE(h);
  EXPECT_EQ(Key(h.get(), 0), "1");
  EXPECT_EQ(Key(h.get(), 1), "12");
  EXPECT_EQ(Key(h.get(), 2), "2");
  EXPECT_EQ(Key(h.get(), 3), "<none>");
  EXPECT_EQ(Key(h.get(), -1), "<none>");
  EXPECT_EQ(h->single, 1);
}

TEST(HandImage, FindKeyCutsToBuffer) {
  // One chain 1-2-3-4-5-6, the last node a key.
  HandImage hi;
  hi.trie_a.nodes = {T::Inner(0), T::Inner('1'), T::Inner('2'), T::Inner('3'),
                     T::Inner('4'), T::Inner('5'), T::Leaf('6')};
  ArrayImage image(hi.Bytes());
  Handle h = Open(&image);
  ASSERT_TRUE(h);
  struct Case {
    int32_t buflen;
    const char* want;
  } cases[] = {{4, "123"}, {7, "123456"}, {6, "12345"}, {1, ""}};
  for (const Case& c : cases) {
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    ASSERT_EQ(LX_Find_Key(h.get(), 0, buf, c.buflen), 0) << c.buflen;
    EXPECT_STREQ(buf, c.want) << c.buflen;
  }
  char buf[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(LX_Find_Key(h.get(), 0, buf, 0), -1);
  EXPECT_EQ(LX_Find_Key(h.get(), 1, buf, 4), -1);
  EXPECT_EQ(buf[0], 'x');  // untouched on failure
}

TEST(HandImage, EmptyKeyAtTheRoot) {
  HandImage hi;
  hi.trie_a.nodes = {T::InnerKey(0), T::Leaf('a')};
  ArrayImage image(hi.Bytes());
  Handle h = Open(&image);
  ASSERT_TRUE(h);
  char buf[8] = "zzzzzzz";
  ASSERT_EQ(LX_Find_Key(h.get(), 0, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(Key(h.get(), 1), "a");
}

TEST(HandImage, CharacterCodesBecomeUtf8) {
  // Sixteen-bit alphabet: symbols 0, 1, 2 stand for 0x4E2D, 0x00E9, 'x'
  // (codes ascending as stored: 'x', 0xE9, 0x4E2D).
  HandImage hi;
  HandTrie& t = hi.trie_a;
  t.charset_count = 3;
  std::fill(t.codes.begin(), t.codes.end(), 0);
  t.codes[0] = 'x';
  t.codes[1] = 0x00E9;
  t.codes[2] = 0x4E2D;
  t.nodes = {T::Inner(0), T::Inner(2), T::Inner(1), T::Leaf(0)};
  ArrayImage image(hi.Bytes());
  Handle h = Open(&image);
  ASSERT_TRUE(h);
  EXPECT_EQ(Key(h.get(), 0), "\xE4\xB8\xAD\xC3\xA9x");

  // The same codes in a byte alphabet give one byte per symbol: the code's
  // low byte.
  HandImage bytes;
  bytes.trie_a.codes[0xE9] = 0x00E9;
  bytes.trie_a.codes[0x2D] = 0x4E2D;
  bytes.trie_a.nodes = {T::Inner(0), T::Inner(0x2D), T::Leaf(0xE9)};
  ArrayImage byte_image(bytes.Bytes());
  Handle hb = Open(&byte_image);
  ASSERT_TRUE(hb);
  EXPECT_EQ(Key(hb.get(), 0), "\x2D\xE9");
}

TEST(HandImage, SharedTailAndBoundedRunReadAsIfInPlace) {
  // Keys 10, 11, 20, 21. The sibling list under "2" is stored as a reference
  // of run length 0 to the list under "1" (nodes 2..3).
  HandImage shared;
  HandTrie& t = shared.trie_a;
  t.runs = {1};  // reference 0: length 0, reference 1: length 1
  t.nodes = {T::Inner(0),
             T::LinkedInner('1'),  // 1, jump 3 to node 4
             T::LinkedLeaf('0'),   // 2, jump 1
             T::Leaf('1'),         // 3
             T::Inner('2'),        // 4, last sibling
             0};                   // 5: reference to node 2, length 0
  t.Link(T::LinkedInner('1'), 3, 2);
  t.Link(T::LinkedLeaf('0'), 1, 1);
  t.nodes[5] = t.Ref(0, 2);
  ArrayImage image(shared.Bytes());
  Handle h = Open(&image);
  ASSERT_TRUE(h);
  EXPECT_EQ(Key(h.get(), 0), "10");
  EXPECT_EQ(Key(h.get(), 1), "11");
  EXPECT_EQ(Key(h.get(), 2), "20");
  EXPECT_EQ(Key(h.get(), 3), "21");
  EXPECT_EQ(Key(h.get(), 4), "<none>");

  // Keys 123, 223: the chain 2-3 under "1" stands in for the chain under
  // "2" through a bounded run of two nodes.
  HandImage run;
  HandTrie& r = run.trie_a;
  r.runs = {0, 0};  // reference 0 has length 2
  r.nodes = {T::Inner(0),
             T::LinkedInner('1'),  // 1, jump 3
             T::Inner('2'),        // 2
             T::Leaf('3'),         // 3
             T::Inner('2'),        // 4, last sibling, child is the run
             0};                   // 5: run of 2 nodes from node 2
  r.Link(T::LinkedInner('1'), 3, 1);
  r.nodes[5] = r.Ref(0, 2);
  ArrayImage run_image(run.Bytes());
  Handle hr = Open(&run_image);
  ASSERT_TRUE(hr);
  EXPECT_EQ(Key(hr.get(), 0), "123");
  EXPECT_EQ(Key(hr.get(), 1), "223");
  EXPECT_EQ(Key(hr.get(), 2), "<none>");
}

// ---------------------------------------------------------------------------
// Node decoders on a trie with the bounds 10, 20, 30, 40, 50, 60.
// ---------------------------------------------------------------------------

class Decoders : public ::testing::Test {
 protected:
  void SetUp() override {
    HandImage hi;
    HandTrie& t = hi.trie_a;
    int32_t bounds[6] = {10, 20, 30, 40, 50, 60};
    std::copy(bounds, bounds + 6, t.class_bound);
    t.first_linked_value = 30;
    t.first_ref_value = 100;
    t.node_bits = 8;
    t.symbol_bound[2][0] = 2;
    t.symbol_bound[2][1] = 5;
    t.symbol_bound[2][2] = 9;
    for (int k = 3; k < 256; ++k) t.symbol_bound[2][k] = 100 + k;
    t.runs = {3, 7};
    values_ = {9, 10, 25, 30, 45, 55, 60, 0, 4, 25};
    t.nodes = values_;
    image_ = std::make_unique<ArrayImage>(hi.Bytes());
    handle_ = Open(image_.get());
    ASSERT_TRUE(handle_);
  }
  lx_trie* trie() { return &handle_->trie_a; }
  std::vector<uint32_t> values_;
  std::unique_ptr<ArrayImage> image_;
  Handle handle_;
};

TEST_F(Decoders, ClassesAndFlags) {
  struct Case {
    uint32_t node;
    int32_t cls, cont, end;
  } cases[] = {
      {0, 0, 1, 0},  // 9
      {1, 1, 0, 1},  // 10
      {2, 2, 1, 1},  // 25
      {3, 3, 1, 0},  // 30
      {4, 4, 0, 1},  // 45
      {5, 5, 1, 1},  // 55, below B5
      {6, 5, 1, 0},  // 60, at B5
  };
  for (const Case& c : cases) {
    int32_t v = static_cast<int32_t>(lx_node_value(trie(), c.node));
    EXPECT_EQ(v, static_cast<int32_t>(values_[c.node]));
    EXPECT_EQ(lx_get_trie_node_index(trie(), v), c.cls) << v;
    EXPECT_EQ(lx_check_cont_flag(trie(), c.node), c.cont) << v;
    EXPECT_EQ(lx_check_end_flag(trie(), c.node), c.end) << v;
  }
}

TEST_F(Decoders, Symbols) {
  EXPECT_EQ(lx_node_symbol(trie(), 25), 2);  // class 2, offset 5 over 2, 5, 9
  EXPECT_EQ(lx_node_symbol(trie(), 21), 0);  // offset 1, below the first bound
  EXPECT_EQ(lx_node_symbol(trie(), 4), 4);   // class 0, identity bounds
  // Offsets at or above entry 254 of a class are symbol 255 (class 5 from
  // 50 on, identity bounds).
  EXPECT_EQ(lx_node_symbol(trie(), 50 + 300), 255);
}

TEST_F(Decoders, RunLengthsByReferenceIndex) {
  // Node values 100 + j are references j; build them in a second image.
  HandImage hi;
  hi.trie_a.runs = {3, 7};
  for (uint32_t j = 0; j < 10; ++j) hi.trie_a.nodes.push_back(hi.trie_a.Ref(j, 0));
  ArrayImage image(hi.Bytes());
  Handle h = Open(&image);
  ASSERT_TRUE(h);
  int32_t want[10] = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2};
  for (uint32_t j = 0; j < 10; ++j) {
    EXPECT_EQ(lx_get_compress_length(&h->trie_a, j), want[j]) << j;
    EXPECT_EQ(lx_get_compress_offset(&h->trie_a, j), 0);
  }
}

TEST(HandImage, SubtreeSizes) {
  HandImage hi;
  HandTrie& t = hi.trie_a;
  t.runs = {0, 0, 0, 0};  // reference 0 has length 4
  t.nodes = {T::Inner(0),          // 0: two leaf children
             T::LinkedLeaf('a'),   // 1: jump 1
             T::Leaf('b'),         // 2
             T::LinkedLeaf('c'),   // 3: a chain: leaf (jump 1),
             0,                    // 4: reference of run length 4,
             T::Leaf('d')};        // 5: leaf without link entry
  t.Link(T::LinkedLeaf('a'), 1, 1);
  t.Link(T::LinkedLeaf('c'), 1, 1);
  t.nodes[4] = t.Ref(0, 1);
  ArrayImage image(hi.Bytes());
  Handle h = Open(&image);
  ASSERT_TRUE(h);
  EXPECT_EQ(lx_calc_child_count(&h->trie_a, 2, 0), 1);
  EXPECT_EQ(lx_calc_child_count(&h->trie_a, 0, 0), 3);
  EXPECT_EQ(lx_calc_child_count(&h->trie_a, 3, 1), 6);
}

// ---------------------------------------------------------------------------
// Opening: header, offsets, columns.
// ---------------------------------------------------------------------------

TEST(HandImage, BaseOffsetsAreAddedToTheHeader) {
  HandImage hi;
  hi.base = 64;
  hi.trie_a = OneTwelveTwo();
  hi.two_trie = true;
  hi.trie_b = OneTwelveTwo();
  hi.map_table.samples = {0};
  hi.map_table.symbols = {0};
  std::vector<uint8_t> bytes = hi.Bytes();
  ArrayImage image(bytes);
  uint32_t offsets[] = {64};
  hx_img* imgs[] = {image.img()};
  Handle h(LX_InitializeWithOffset(imgs, offsets, 1));
  ASSERT_TRUE(h);
  auto word = [&](int w) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(bytes[64 + 4 * w + k]) << (8 * k);
    return static_cast<int32_t>(v);
  };
  for (int w = 1; w <= 3; ++w) EXPECT_EQ(h->header[w], word(w) + 512) << w;
  EXPECT_EQ(h->single, 0);
  EXPECT_EQ(Key(h.get(), 1), "12");
  // Trie A starts right after header and column information (no tags, no
  // info): 24 + 4 + 1 bytes after the base.
  EXPECT_EQ(h->trie_a.data_start,
            (64u + 24 + 4 + 1 + 6220 + 4 + 516) * 8);
}

TEST(HandImage, SingleTrieWhenWordTwoOrThreeIsZero) {
  for (int zero_word : {2, 3}) {
    HandImage hi;
    hi.trie_a = OneTwelveTwo();
    hi.header_words[2] = 8;
    hi.header_words[3] = 8;
    hi.header_words[zero_word] = 0;
    ArrayImage image(hi.Bytes());
    Handle h = Open(&image);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->single, 1);
    EXPECT_EQ(h->trie_b.map, nullptr);
    EXPECT_EQ(h->map_table.sample_count, 0);
    EXPECT_EQ(lx_get_map_table(h.get(), 0), nullptr);
  }
}

TEST(HandImage, WritableColumnsByTagOrder) {
  HandImage hi;
  hi.tags = {std::string("fwn\x01", 4), "abcd", std::string("fwn\x02", 4)};
  hi.trie_a = OneTwelveTwo();
  ArrayImage dict(hi.Bytes());
  ArrayImage col1(std::vector<uint8_t>{0x05});  // ordinal 0: 5
  ArrayImage col2(std::vector<uint8_t>{0x06});  // ordinal 0: 6
  hx_img* imgs[] = {dict.img(), col1.img(), col2.img()};
  Handle h(LX_Initialize(imgs, 3));
  ASSERT_TRUE(h);
  ASSERT_EQ(h->columns.count, 3);
  ASSERT_NE(h->fwt[0], nullptr);
  ASSERT_NE(h->fwt[1], nullptr);
  EXPECT_EQ(h->fwt[2], nullptr);
  EXPECT_EQ(h->fwt[0]->io->img, col1.img());
  EXPECT_EQ(h->fwt[1]->io->img, col2.img());
  EXPECT_EQ(h->fwt[0]->width, 3u);

  // An fwn tag whose image was not passed stays closed.
  hx_img* one[] = {dict.img(), col1.img()};
  Handle h1(LX_Initialize(one, 2));
  ASSERT_TRUE(h1);
  EXPECT_NE(h1->fwt[0], nullptr);
  EXPECT_EQ(h1->fwt[1], nullptr);
  lx_result_item item{};
  item.dn = 0;
  lx_fill_value(h1.get(), &item, 3);
  ASSERT_EQ(item.value_count, 1u);  // no open table for column 2: skipped
  EXPECT_EQ(item.values[0]->column, 1);
  EXPECT_EQ(item.values[0]->number, 5u);
  LX_Deinit_Value(item.values[0]);
  hx_free(item.values);
}

TEST(HandImage, InfoText) {
  HandImage hi;
  hi.trie_a = OneTwelveTwo();
  ArrayImage empty(hi.Bytes());
  Handle h = Open(&empty);
  ASSERT_TRUE(h);
  char info[LX_INFO_SIZE];
  std::memset(info, 'x', sizeof info);
  EXPECT_STREQ(LX_GetInfo(h.get(), info), "");

  // A 255-byte info text is kept as its first 79 bytes; the trie after it
  // is still found.
  hi.info = std::string(255, 'i');
  ArrayImage longer(hi.Bytes());
  Handle hl = Open(&longer);
  ASSERT_TRUE(hl);
  LX_GetInfo(hl.get(), info);
  EXPECT_EQ(std::string(info), std::string(79, 'i'));
  EXPECT_EQ(Key(hl.get(), 1), "12");
}

// ---------------------------------------------------------------------------
// Values.
// ---------------------------------------------------------------------------

std::vector<uint32_t> List(lx_handle* h, int32_t dn) {
  std::vector<uint32_t> out;
  lx_intvector* v = lx_get_map_table(h, dn);
  if (v == nullptr) return {0xFFFFFFFF};
  for (uint32_t i = 0; i < lx_intvector_size(v); ++i) out.push_back(lx_intvector_get(v, i));
  lx_intvector_deinit(v);
  return out;
}

TEST(HandImage, RunningValueCarriesAcrossLists) {
  // b = 2 (placeholder 3). Group 0: star 0 raw 5; star 1 symbol 4; star 1
  // symbol 6. Codes of length 1: code 0 is symbol entry 0, code 1 entry 1.
  HandImage hi;
  hi.trie_a = OneTwelveTwo();
  hi.two_trie = true;
  hi.trie_b = OneTwelveTwo();
  HandMapTable& mt = hi.map_table;
  mt.max_value = 3;
  mt.min_code_length = 1;
  mt.max_code_length = 1;
  mt.limits = {0, 1};
  mt.index = {0, 1};
  mt.symbols = {4, 6};
  mt.samples = {0};
  mt.Bit(0);
  mt.Raw(3, 5);
  mt.Bit(1);
  mt.Code(1, 0);
  mt.Bit(1);
  mt.Code(1, 1);
  ArrayImage image(hi.Bytes());
  Handle h = Open(&image);
  ASSERT_TRUE(h);
  EXPECT_EQ(List(h.get(), 0), std::vector<uint32_t>({2}));
  EXPECT_EQ(List(h.get(), 1), std::vector<uint32_t>({6}));
  // Beyond 50 x sample_count: no list.
  EXPECT_EQ(List(h.get(), 50), std::vector<uint32_t>({0xFFFFFFFF}));
  // The code stream ends after ordinal 1: ordinal 2 runs off the image.
  EXPECT_EQ(List(h.get(), 2), std::vector<uint32_t>({0xFFFFFFFF}));
}

TEST(HandImage, OrdinalsAcrossSamples) {
  // max_value 0 and 1 both give entries of 2 bits and placeholder 1.
  for (int32_t max_value : {0, 1}) {
    HandImage hi;
    hi.trie_a = OneTwelveTwo();
    hi.two_trie = true;
    hi.trie_b = OneTwelveTwo();
    HandMapTable& mt = hi.map_table;
    mt.max_value = max_value;
    mt.min_code_length = 1;
    mt.max_code_length = 1;
    mt.limits = {0, 1};
    mt.index = {0, 1};
    mt.symbols = {1, 0};  // code 0: delta 0, code 1: delta -1
    // Group 0: ordinals 0..48 hold one placeholder each; ordinal 49 holds 0.
    mt.Bit(1);
    mt.Raw(2, 2);  // raw 2: running value 1, the placeholder
    for (int k = 1; k < 49; ++k) {
      mt.Bit(1);
      mt.Code(1, 0);
    }
    mt.Bit(1);
    mt.Code(1, 1);  // ordinal 49: running value 0
    // Group 1 starts afresh at sample 1: ordinal 50 holds 0.
    mt.samples = {0, 3 + 48 * 2 + 2};
    mt.Bit(1);
    mt.Raw(2, 1);
    ArrayImage image(hi.Bytes());
    Handle h = Open(&image);
    ASSERT_TRUE(h);
    EXPECT_EQ(List(h.get(), 0), std::vector<uint32_t>{}) << max_value;
    EXPECT_EQ(List(h.get(), 48), std::vector<uint32_t>{}) << max_value;
    EXPECT_EQ(List(h.get(), 49), std::vector<uint32_t>({0})) << max_value;
    EXPECT_EQ(List(h.get(), 50), std::vector<uint32_t>({0})) << max_value;
  }
}


// A key trie with the single key "k" and a value trie with the single key
// "abc" + column byte 2; ordinal 0 lists value ordinal 0.
HandImage OneTextValue() {
  HandImage hi;
  hi.trie_a.nodes = {T::Inner(0), T::Leaf('k')};
  hi.two_trie = true;
  hi.trie_b.nodes = {T::Inner(0), T::Inner('a'), T::Inner('b'), T::Inner('c'), T::Leaf(2)};
  HandMapTable& mt = hi.map_table;
  mt.max_value = 1;  // b = 1: entries of 2 bits, placeholder 1
  mt.limits = {0, 1};
  mt.index = {0, 1};
  mt.symbols = {1};
  mt.samples = {0};
  mt.Bit(1);
  mt.Raw(2, 1);  // running value 0
  return hi;
}

TEST(HandImage, TextValuesByColumnMask) {
  ArrayImage image(OneTextValue().Bytes());
  Handle h = Open(&image);
  ASSERT_TRUE(h);
  EXPECT_EQ(List(h.get(), 0), std::vector<uint32_t>({0}));
  for (uint32_t mask : {0u, 1u, 2u, 0xFFFFFFFFu}) {
    lx_result_item item{};
    item.dn = 0;
    lx_fill_value(h.get(), &item, mask);
    if (mask & 2) {
      ASSERT_EQ(item.value_count, 1u) << mask;
      lx_value* v = item.values[0];
      EXPECT_EQ(v->kind, LX_VALUE_TEXT);
      EXPECT_EQ(v->column, 2);
      EXPECT_EQ(v->length, 3u);
      EXPECT_STREQ(v->text, "abc");
      LX_Deinit_Value(v);
      hx_free(item.values);
    } else {
      EXPECT_EQ(item.value_count, 0u) << mask;
      EXPECT_EQ(item.values, nullptr) << mask;
    }
  }
}

TEST(HandImage, NumberValuesInTagOrderBeforeTexts) {
  HandImage hi = OneTextValue();
  hi.tags = {std::string("fwn\x01", 4), std::string("fwn\x02", 4)};
  ArrayImage dict(hi.Bytes());
  ArrayImage col1(std::vector<uint8_t>{0x03});
  ArrayImage col2(std::vector<uint8_t>{0x05});
  hx_img* imgs[] = {dict.img(), col1.img(), col2.img()};
  Handle h(LX_Initialize(imgs, 3));
  ASSERT_TRUE(h);
  lx_result_item item{};
  item.dn = 0;
  lx_fill_value(h.get(), &item, 2);
  ASSERT_EQ(item.value_count, 2u);
  EXPECT_EQ(item.values[0]->kind, LX_VALUE_NUMBER);
  EXPECT_EQ(item.values[0]->column, 2);
  EXPECT_EQ(item.values[0]->number, 5u);
  EXPECT_EQ(item.values[1]->kind, LX_VALUE_TEXT);
  EXPECT_STREQ(item.values[1]->text, "abc");
  for (uint32_t v = 0; v < item.value_count; ++v) LX_Deinit_Value(item.values[v]);
  hx_free(item.values);
}

TEST(HandImage, ChangeValueWritesOnlyItsBits) {
  HandImage hi;
  hi.tags = {std::string("fwn\x01", 4)};
  // Eleven keys 1, 11, ..., 11111111111 (ordinals 0 to 10): a chain of keys.
  hi.trie_a.nodes = {T::Inner(0)};
  for (int k = 0; k < 10; ++k) hi.trie_a.nodes.push_back(T::InnerKey('1'));
  hi.trie_a.nodes.push_back(T::Leaf('1'));
  ArrayImage dict(hi.Bytes());
  for (uint8_t fill : {0x00, 0xFF}) {
    ArrayImage col(std::vector<uint8_t>(8, fill));
    hx_img* imgs[] = {dict.img(), col.img()};
    Handle h(LX_Initialize(imgs, 2));
    ASSERT_TRUE(h);
    ASSERT_EQ(Key(h.get(), 10), "11111111111");
    lx_value seven{};
    seven.number = 7;
    lx_value zero{};
    ASSERT_EQ(LX_ChangeValueByDN(h.get(), 10, 1, fill ? &zero : &seven), 0);
    std::vector<uint8_t> want(8, fill);
    // Ordinal 10 is bits 30 to 32 of the column.
    if (fill) {
      want[3] = 0x3F;
      want[4] = 0xFE;
    } else {
      want[3] = 0xC0;
      want[4] = 0x01;
    }
    EXPECT_EQ(col.bytes(), want);
    lx_result_item item{};
    item.dn = 10;
    lx_fill_value(h.get(), &item, 1);
    ASSERT_EQ(item.value_count, 1u);
    EXPECT_EQ(item.values[0]->number, fill ? 0u : 7u);
    LX_Deinit_Value(item.values[0]);
    hx_free(item.values);
  }
}

TEST(HandImageDeath, ChangeValueChecksColumnAndWidth) {
  HandImage hi;
  hi.tags = {std::string("fwn\x01", 4)};
  hi.trie_a = OneTwelveTwo();
  ArrayImage dict(hi.Bytes());
  ArrayImage col(std::vector<uint8_t>(8, 0));
  hx_img* imgs[] = {dict.img(), col.img()};
  Handle h(LX_Initialize(imgs, 2));
  ASSERT_TRUE(h);
  lx_value eight{};
  eight.number = 8;
  EXPECT_DEATH(LX_ChangeValueByDN(h.get(), 0, 1, &eight),
               "lexon_lib: Assertion `new_value < \\(1<<bits_length\\)' failed");
  lx_value one{};
  one.number = 1;
  EXPECT_DEATH(LX_ChangeValueByDN(h.get(), 0, 2, &one),
               "lexon: Assertion `fwt != \\(\\(void \\*\\)0\\)' failed");
}

}  // namespace
}  // namespace lexon_test
