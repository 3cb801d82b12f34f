// Damaged and hostile images: each must open to null or answer "not found",
// without a crash, an out-of-bounds access or a hang. LX_CheckImage, the
// opener's checks without the opening, must refuse exactly what the opener
// refuses.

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

// Closes a handle with LX_Deinitialize when the unique_ptr leaves scope, so a handle is closed
// even when an ASSERT returns early from a test.
struct HandleCloser {
  void operator()(lx_handle* h) const { LX_Deinitialize(h); }
};
using Handle = std::unique_ptr<lx_handle, HandleCloser>;

// A small two-trie image with values and a writable column.
HandImage Sample() {
  HandImage hi;
  // The column tags take four bytes per column, so the tag is built with an explicit length of 4
  // and is kept whole.
  hi.tags = {std::string("fwn\x01", 4)};
  hi.info = "sample";
  HandTrie& a = hi.trie_a;
  a.runs = {1};
  // Node 4 starts as 0 only to hold its place; the reference it becomes needs a.Ref, which is
  // called after the vector exists.
  a.nodes = {T::Inner(0), T::LinkedInnerKey('1'), T::Leaf('2'), T::Inner('2'), 0};
  a.Link(T::LinkedInnerKey('1'), 2, 2);
  a.nodes[4] = a.Ref(0, 2);  // the list under "2" goes on at node 2
  hi.two_trie = true;
  hi.trie_b.nodes = {T::Inner(0), T::Inner('a'), T::Leaf(1)};
  HandMapTable& mt = hi.map_table;
  mt.max_value = 1;
  mt.limits = {0, 1};
  mt.index = {0, 1};
  mt.symbols = {1, 0};
  mt.samples = {0};
  // Three map entries, each a set bit followed by one value: the first written raw, the other two
  // coded.
  for (int k = 0; k < 3; ++k) {
    mt.Bit(1);
    if (k == 0) {
      mt.Raw(2, 1);
    } else {
      mt.Code(1, 0);
    }
  }
  return hi;
}

// Reads everything a caller could read; returns the keys found.
std::vector<std::string> Exercise(lx_handle* h) {
  // The caller's view of every entry point, for any image that opened: each read must end without
  // a crash, whatever the bytes hold.
  std::vector<std::string> keys;
  char info[LX_INFO_SIZE];
  LX_GetInfo(h, info);
  // The info text must be NUL-terminated inside the LX_INFO_SIZE buffer, even when the image
  // claims a longer info.
  EXPECT_LT(std::strlen(info), static_cast<size_t>(LX_INFO_SIZE));
  // Ordinals 0..7 go past the sample's three keys, so lookups of ordinals that name no key are
  // read too.
  for (int32_t dn = 0; dn < 8; ++dn) {
    char buf[LX_KEY_TEXT_SIZE];
    if (LX_Find_Key(h, dn, buf, sizeof buf) == 0) keys.push_back(buf);
    // Zero-initialised so that values and value_count start empty; the mask 0xFFFFFFFF asks
    // lx_fill_value for every column.
    lx_result_item item{};
    item.dn = dn;
    lx_fill_value(h, &item, 0xFFFFFFFFu);
    for (uint32_t v = 0; v < item.value_count; ++v) LX_Deinit_Value(item.values[v]);
    hx_free(item.values);
  }
  // The subtree count of the root (node 0, start 0) walks the whole trie and returns -1 rather
  // than looping on a damaged image.
  lx_calc_child_count(&h->trie_a, 0, 0);
  return keys;
}

TEST(Hostile, SampleIsReadWhole) {
  ArrayImage image(Sample().Bytes());
  // A four-byte zeroed second image serves as the storage of the sample's single writable column.
  ArrayImage column(std::vector<uint8_t>(4, 0));
  hx_img* imgs[] = {image.img(), column.img()};
  Handle h(LX_Initialize(imgs, 2));
  ASSERT_TRUE(h);
  // Keys come back in ordinal order from the dn loop of Exercise, so the three keys are the
  // ordinals 0, 1 and 2.
  EXPECT_EQ(Exercise(h.get()), (std::vector<std::string>{"1", "12", "22"}));
  EXPECT_EQ(LX_CheckImage(image.img()), 1);
}

// The image opened alone, and checked: both agree.
Handle OpenAndCheck(hx_img* img) {
  hx_img* imgs[] = {img};
  Handle h(LX_Initialize(imgs, 1));
  // The check must give 1 exactly when the opener gave a handle, and 0 exactly when it gave null.
  EXPECT_EQ(LX_CheckImage(img), h ? 1 : 0);
  return h;
}

TEST(Hostile, EveryTruncation) {
  const std::vector<uint8_t> full = Sample().Bytes();
  TempDir dir;
  // Every prefix from the empty image up to the whole sample, so a cut falls inside each field at
  // least once.
  for (size_t len = 0; len <= full.size(); ++len) {
    SCOPED_TRACE(len);
    // The cast gives the iterator arithmetic a signed distance.
    std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(len));
    ArrayImage array(cut);
    Handle h = OpenAndCheck(array.img());
    if (h) Exercise(h.get());
    // The same bytes through a stream and the page cache, every 97th length.
    if (len % 97 == 0 || len == full.size()) {
      FileImage file(dir.File("cut"), cut, "rb");
      ASSERT_TRUE(file.ok());
      Handle fh = OpenAndCheck(file.img());
      // The stream back end must accept or refuse the same bytes as the array back end.
      EXPECT_EQ(static_cast<bool>(fh), static_cast<bool>(h));
      if (fh) Exercise(fh.get());
    }
  }
}

TEST(Hostile, SampledBitFlips) {
  const std::vector<uint8_t> full = Sample().Bytes();
  uint64_t state = 0x9E3779B97F4A7C15ull;
  // An xorshift step changes the state each round, so each round flips different bits while every
  // run flips the same ones.
  for (int round = 0; round < 3000; ++round) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::vector<uint8_t> bytes = full;
    // round % 3 gives 1, 2 or 3 flips; for round 4, 1 + 4 % 3 = 2. Two choices that land on the
    // same bit cancel, leaving the sample unchanged.
    for (int f = 0; f < 1 + round % 3; ++f) {
      // Flip f draws on byte f of the state, taken modulo the image's bit count, so the chosen bit
      // always lies in the image.
      uint64_t bit = (state >> (8 * f)) % (bytes.size() * 8);
      bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    }
    ArrayImage image(bytes);
    Handle h = OpenAndCheck(image.img());
    if (h) Exercise(h.get());
  }
}

TEST(Hostile, ExtremeCountsAndWidthsAreRefused) {
  struct Case {
    const char* name;
    void (*damage)(HandImage*);
  } cases[] = {
      {"node width 0", [](HandImage* hi) { hi->trie_a.node_bits = 0; }},
      {"node width 26", [](HandImage* hi) { hi->trie_a.node_bits = 26; }},
      {"link width 26", [](HandImage* hi) { hi->trie_a.link_jump_bits = 26; }},
      {"offset width 33", [](HandImage* hi) { hi->trie_a.offset_bits = 33; }},
      {"key count width -1", [](HandImage* hi) { hi->trie_a.key_count_bits = -1; }},
      {"linked above references",
       [](HandImage* hi) { hi->trie_a.first_linked_value = hi->trie_a.first_ref_value + 1; }},
      {"huge link table", [](HandImage* hi) { hi->trie_a.first_ref_value = 0x7FFFFFFF; }},
      {"charset of 257", [](HandImage* hi) { hi->trie_a.charset_count = 257; }},
      {"value trie charset of 65535", [](HandImage* hi) { hi->trie_b.charset_count = 65535; }},
      {"code length width 26", [](HandImage* hi) { hi->map_table.max_code_length = 26; }},
      {"value entries of 26 bits", [](HandImage* hi) { hi->map_table.max_value = 1 << 25; }},
  };
  // Each case damages one field of a fresh sample; the opener must return null and the check 0 for
  // every case.
  for (const Case& c : cases) {
    HandImage hi = Sample();
    c.damage(&hi);
    ArrayImage image(hi.Bytes());
    hx_img* imgs[] = {image.img()};
    EXPECT_EQ(LX_Initialize(imgs, 1), nullptr) << c.name;
    EXPECT_EQ(LX_CheckImage(image.img()), 0) << c.name;
  }
}

// Overwrites the 32-bit word at byte offset `at` (relative to the image).
void PokeU32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
  // Little-endian, low byte first: 0x7FFFFFFF becomes FF FF FF 7F.
  for (int k = 0; k < 4; ++k) (*bytes)[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

TEST(Hostile, CountsBeyondTheImageAreRefused) {
  // Offsets in the image: header 24 bytes, then the tag count.
  const std::vector<uint8_t> full = Sample().Bytes();
  const size_t tags_at = 24;
  // 24 + 4 + 4 + 1 + 6 = 39: the header, the tag count, one four-byte tag, the info length byte
  // and the six bytes of "sample".
  const size_t map_at = 24 + 4 + 4 + 1 + 6;  // after one tag and "sample"
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"tag count", tags_at, 0x7FFFFFFF},
      {"negative tag count", tags_at, 0x80000000},
      {"run count", map_at + 4 * 1554, 0x3FFFFFFF},
      {"negative run count", map_at + 4 * 1554, 0xFFFFFFFF},
      {"reference table", map_at + 4 * 9, 0x00FFFFFF},
      {"trie B past the end", 8, 0x7FFFFFF8},
      {"map table past the end", 12, 0x7FFFFFF8},
  };
  // Each case overwrites one 32-bit word of an otherwise intact sample.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = full;
    PokeU32(&bytes, c.at, c.value);
    ArrayImage image(bytes);
    hx_img* imgs[] = {image.img()};
    EXPECT_EQ(LX_Initialize(imgs, 1), nullptr) << c.name;
    EXPECT_EQ(LX_CheckImage(image.img()), 0) << c.name;
  }
  // An info length of 255 with only a few bytes after it.
  HandImage hi = Sample();
  std::vector<uint8_t> bytes = hi.Bytes();
  // With one tag, the info length byte sits at 32, right after the tag.
  const size_t info_len_at = 24 + 4 + 4;
  bytes[info_len_at] = 255;
  // Only the length byte and nine bytes remain, far short of the 255 the length claims.
  bytes.resize(info_len_at + 10);
  ArrayImage image(bytes);
  hx_img* imgs[] = {image.img()};
  EXPECT_EQ(LX_Initialize(imgs, 1), nullptr);
  EXPECT_EQ(LX_CheckImage(image.img()), 0);
}

TEST(Hostile, OpenerNeedsAnImage) {
  // A null array, a count of 0 and an array holding null are each refused.
  EXPECT_EQ(LX_Initialize(nullptr, 1), nullptr);
  EXPECT_EQ(LX_CheckImage(nullptr), 0);
  ArrayImage image(Sample().Bytes());
  hx_img* imgs[] = {image.img()};
  EXPECT_EQ(LX_Initialize(imgs, 0), nullptr);
  hx_img* none[] = {nullptr};
  EXPECT_EQ(LX_Initialize(none, 1), nullptr);
}

TEST(Hostile, EveryEntryPointRefusesANullHandle) {
  // Every call below must return its failure value without writing into the caller's buffers.
  char buf[LX_KEY_TEXT_SIZE] = "untouched";
  EXPECT_EQ(LX_GetInfo(nullptr, buf), nullptr);
  EXPECT_STREQ(buf, "untouched");
  lx_value one{};
  one.number = 1;
  EXPECT_EQ(LX_ChangeValueByDN(nullptr, 0, 1, &one), -1);
  EXPECT_EQ(LX_ChangeValue(nullptr, "1", 1, &one), -1);
  EXPECT_EQ(LX_Find_Key(nullptr, 0, buf, sizeof buf), -1);
  EXPECT_EQ(LX_Search_DN(nullptr, "1"), -1);
  key_context kc{};
  kc.wanted = 1;
  lx_result_item item{};
  lx_search_result result{7, &item};
  EXPECT_EQ(LX_Search(nullptr, &kc, &result), 0);
  // The search must clear the result's count, which was set to 7 before the call.
  EXPECT_EQ(result.count, 0u);
  // Left uninitialised, so the zero counts checked below must come from LX_FindNearbyKeys itself.
  lx_nearby_keys near;
  EXPECT_EQ(LX_FindNearbyKeys(nullptr, "1", 1, 1, &near), 0);
  EXPECT_EQ(near.before_count + near.after_count, 0);
  EXPECT_EQ(LX_Deinitialize(nullptr), 0);
  EXPECT_STREQ(buf, "untouched");
}

// Reference cycles: the walks must fail within their budget.
TEST(Hostile, ReferenceCyclesFailTheWalk) {
  struct Case {
    const char* name;
    void (*build)(HandTrie*);
    bool count_fails;  // subtree sizes do not follow bounded runs
  } cases[] = {
      {"self reference",
       [](HandTrie* t) {
         t->runs = {1};  // reference 0 has length 0
         t->nodes = {T::Inner(0), 0};
         t->nodes[1] = t->Ref(0, 1);
       },
       true},
      {"two lists that go on at each other",
       [](HandTrie* t) {
         t->runs = {2};
         t->nodes = {T::Inner(0), 0, 0};
         t->nodes[1] = t->Ref(0, 2);
         t->nodes[2] = t->Ref(1, 1);
       },
       true},
      {"a run of one node that is the reference itself",
       [](HandTrie* t) {
         t->runs = {0};  // reference 0 has length 1
         t->nodes = {T::Inner(0), 0, T::Leaf('z')};
         t->nodes[1] = t->Ref(0, 1);
       },
       false},
      {"zeroed node array",
       [](HandTrie* t) { t->nodes.assign(600, 0); },
       true},
  };
  for (const Case& c : cases) {
    HandImage hi;
    c.build(&hi.trie_a);
    ArrayImage image(hi.Bytes());
    hx_img* imgs[] = {image.img()};
    Handle h(LX_Initialize(imgs, 1));
    ASSERT_TRUE(h) << c.name;  // the opener reads no nodes
    char buf[LX_KEY_TEXT_SIZE];
    EXPECT_EQ(LX_Find_Key(h.get(), 0, buf, sizeof buf), -1) << c.name;
    // The case where the reference is a run of itself is left out: there the subtree count does
    // not fail.
    if (c.count_fails) {
      EXPECT_EQ(lx_calc_child_count(&h->trie_a, 0, 0), -1) << c.name;
    }
  }
}

// Steps of LX_Find_Key(dn) (the ordinal walk), and whether it found a key.
int64_t OrdinalWalkSteps(lx_trie* trie, int32_t dn, bool* found) {
  lx_fd_param param;
  // The record is zeroed, and the return stack is then marked empty with top -1, because a zeroed
  // top would mean one frame.
  std::memset(&param, 0, sizeof param);
  param.trie = trie;
  param.retstack.top = -1;
  param.target = dn;
  param.budget = lx_walk_budget(trie);
  lx_search_fd(&param, 0, 0, 0, 0);
  *found = param.found != 0;
  // Steps taken are the budget at the start minus what is left after the walk.
  return lx_walk_budget(trie) - param.budget;
}

// The damaged dictionary at the head of an image of several MB: bytes after
// the trie make room for millions of nodes.
TEST(Hostile, LookupsOfADamagedImageOfSeveralMegabytesEndWithinAFixedBound) {
  const std::vector<uint8_t> small = SiblingLoopImage().Bytes();
  std::vector<uint8_t> big = small;
  // Padding to 6 MiB with 0x5A leaves room for over 3 million nodes (checked below) without
  // changing the damaged trie.
  big.resize(6u << 20, 0x5A);
  ArrayImage small_image(small), big_image(big);
  hx_img* small_imgs[] = {small_image.img()};
  hx_img* big_imgs[] = {big_image.img()};
  Handle small_h(LX_Initialize(small_imgs, 1));
  Handle h(LX_Initialize(big_imgs, 1));
  ASSERT_TRUE(small_h && h);
  ASSERT_GT(h->trie_a.node_limit, 3000000u);
  // The budget follows the format's limits (character set, run table), not
  // the size of the image.
  EXPECT_EQ(lx_walk_budget(&h->trie_a), lx_walk_budget(&small_h->trie_a));
  const int64_t bound = lx_walk_budget(&h->trie_a);
  // 256 * (256 + 4) + 256 = 66816 steps, whatever the size of the image.
  EXPECT_LE(bound, 256 * (256 + 4) + 256);

  // An ordinal just past the keys, a large one and the largest: none may be found, and each walk
  // takes at most 300 steps.
  for (int32_t dn : {300, 1000000, INT32_MAX}) {
    bool found = true;
    EXPECT_LE(OrdinalWalkSteps(&h->trie_a, dn, &found), 300) << dn;
    EXPECT_FALSE(found) << dn;
    char buf[LX_KEY_TEXT_SIZE];
    EXPECT_EQ(LX_Find_Key(h.get(), dn, buf, sizeof buf), -1) << dn;
  }
  int64_t steps = 0;
  EXPECT_EQ(lx_find_key_dn(h.get(), "2", &steps), -1);
  EXPECT_LE(steps, 300);
  EXPECT_EQ(LX_Search_DN(h.get(), "2"), -1);
  EXPECT_EQ(lx_calc_child_count(&h->trie_a, 0, 0), -1);
  lx_nearby_keys near;
  EXPECT_EQ(LX_FindNearbyKeys(h.get(), "2", 3, 3, &near), 0);
  EXPECT_EQ(near.before_count + near.after_count, 0);
}

TEST(Hostile, FindKeyRefusesBadArguments) {
  ArrayImage image(Sample().Bytes());
  hx_img* imgs[] = {image.img()};
  Handle h(LX_Initialize(imgs, 1));
  ASSERT_TRUE(h);
  // Seven characters and the NUL fill the buffer, so a write of any length would show up in the
  // check of buf below.
  char buf[8] = "xxxxxxx";
  EXPECT_EQ(LX_Find_Key(h.get(), -1, buf, sizeof buf), -1);
  EXPECT_EQ(LX_Find_Key(h.get(), INT32_MIN, buf, sizeof buf), -1);
  EXPECT_EQ(LX_Find_Key(h.get(), 0, buf, 0), -1);
  EXPECT_EQ(LX_Find_Key(h.get(), 0, buf, -5), -1);
  EXPECT_STREQ(buf, "xxxxxxx");
  EXPECT_EQ(lx_get_key(&h->trie_a, -1), nullptr);
}

TEST(Hostile, RandomBytes) {
  uint64_t state = 12345;
  for (int round = 0; round < 500; ++round) {
    // Sizes grow by 13 bytes a round: round 10 gives 7130 bytes.
    std::vector<uint8_t> bytes(7000 + round * 13);
    for (uint8_t& b : bytes) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      // Each byte takes the top eight bits of the linear congruential state.
      b = static_cast<uint8_t>(state >> 56);
    }
    // Plausible small counts so that the opener gets past the header.
    PokeU32(&bytes, 24, 0);
    // With a tag count of 0, byte 28 is where the info length falls (it sits at 32 after one tag),
    // so the info is empty.
    bytes[28] = 0;
    ArrayImage image(bytes);
    Handle h = OpenAndCheck(image.img());
    if (h) Exercise(h.get());
  }
}

}  // namespace
}  // namespace lexon_test
