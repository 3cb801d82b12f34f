// Tests of the utilities: int vector, bit widths, character search, bit
// buffer, bitmap and sorts.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lexon_internal.h"

namespace {

// ---------------------------------------------------------------------------
// Int vector and lookups
// ---------------------------------------------------------------------------

TEST(IntVectorTest, GrowsByDoublingBeforeTheLastSlot) {
  lx_intvector* v = lx_intvector_getinstance();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->capacity, 20u);
  // After 19 pushes, now is 19; the 19th push saw now + 1 = 19, below capacity 20, so nothing grew
  // yet.
  for (uint32_t i = 0; i < 19; ++i) lx_intvector_push_back(v, 100 + i);
  EXPECT_EQ(v->capacity, 20u);
  EXPECT_EQ(lx_intvector_size(v), 19u);
  // Now now + 1 equals capacity, so this push doubles first and then stores 119 in slot 19.
  lx_intvector_push_back(v, 119);
  EXPECT_EQ(v->capacity, 40u);
  EXPECT_EQ(lx_intvector_size(v), 20u);
  // Slots added by the doubling read as zero.
  for (uint32_t i = 20; i < 40; ++i) EXPECT_EQ(v->data[i], 0u) << i;
  for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(lx_intvector_get(v, i), 100 + i);
  // Pushes continue through doublings to 80, 160, 320, 640 and 1280, leaving now at 1000.
  for (uint32_t i = 20; i < 1000; ++i) lx_intvector_push_back(v, i);
  EXPECT_EQ(lx_intvector_get(v, 999), 999u);
  // The free-slot rule still holds after repeated growth.
  EXPECT_LT(v->now, v->capacity);
  lx_intvector_deinit(v);
}

TEST(IntVectorTest, ReadPastTheLastElementStops) {
  lx_intvector* v = lx_intvector_getinstance();
  lx_intvector_push_back(v, 1);
  // The death message is the unit name, the asserted expression and "failed".
  EXPECT_DEATH(lx_intvector_get(v, 1), "lexon_lib: Assertion `index < v->now' failed");
  lx_intvector_deinit(v);
}

TEST(LookupTest, BitsSize) {
  // Pairs of n and expected width: 255 fits in 8 bits and 256 needs 9, while 1 or below, negatives
  // included, gives 1.
  const std::pair<int32_t, int32_t> cases[] = {
      {-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3},
      {255, 8}, {256, 9}, {1 << 30, 31}, {INT32_MAX, 31},
  };
  for (const auto& [n, bits] : cases) EXPECT_EQ(lx_calc_bits_size(n), bits) << n;
}

TEST(LookupTest, BinarySearchUnicode) {
  // Searching only the first 3 entries hides 0xFFFF; with a count of 4 it is found at index 3.
  const uint16_t table[] = {65, 66, 300, 0xFFFF};
  EXPECT_EQ(lx_binary_search_unicode(table, 3, 66), 1);
  EXPECT_EQ(lx_binary_search_unicode(table, 3, 300), 2);
  EXPECT_EQ(lx_binary_search_unicode(table, 3, 65), 0);
  EXPECT_EQ(lx_binary_search_unicode(table, 3, 67), -1);
  EXPECT_EQ(lx_binary_search_unicode(table, 3, 0), -1);
  EXPECT_EQ(lx_binary_search_unicode(table, 3, 0xFFFF), -1);
  EXPECT_EQ(lx_binary_search_unicode(table, 4, 0xFFFF), 3);
  EXPECT_EQ(lx_binary_search_unicode(table, 0, 66), -1);
  EXPECT_EQ(lx_binary_search_unicode(table, -1, 66), -1);
}

// ---------------------------------------------------------------------------
// Bit buffer
// ---------------------------------------------------------------------------

TEST(BitBufferTest, WritesAndReadsBackLeastSignificantBitFirst) {
  lx_bitbuffer* b = lx_bitbuffer_getinstance();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->capacity, 16u);
  // Writing 5 in 3 bits sets bits 0 and 2, and 1 in 2 bits sets bit 3, so byte 0 becomes 1 + 4 + 8
  // = 13.
  lx_bitbuffer_addint(b, 5, 3);
  lx_bitbuffer_addint(b, 1, 2);
  EXPECT_EQ(b->data[0], 13);
  EXPECT_EQ(b->pos, 5u);
  EXPECT_EQ(b->length, 5u);
  // An absolute seek to 0 keeps length at 5.
  lx_bitbuffer_seek(b, 0, 0);
  int32_t value = -1;
  // One 5-bit read returns both fields joined; it moves pos but not length.
  lx_bitbuffer_readint(b, &value, 5);
  EXPECT_EQ(value, 13);
  EXPECT_EQ(b->pos, 5u);
  EXPECT_EQ(b->length, 5u);

  // A 0 bit written over a 1 bit leaves the 1.
  lx_bitbuffer_seek(b, 0, 0);
  // Writes only OR in 1 bits, so bit 0 stays set.
  lx_bitbuffer_addint(b, 0, 1);
  EXPECT_EQ(b->data[0], 13);
  lx_bitbuffer_deinit(b);
}

TEST(BitBufferTest, GrowsAndKeepsEveryField) {
  lx_bitbuffer* b = lx_bitbuffer_getinstance();
  std::vector<std::pair<int32_t, int32_t>> fields;  // value, width
  uint32_t x = 1;
  for (int i = 0; i < 2000; ++i) {
    // A fixed linear congruential sequence gives widths 0 to 32, with values masked to each width;
    // width-0 fields write and read nothing and read back as 0.
    x = x * 1103515245u + 12345u;
    const int32_t width = static_cast<int32_t>((x >> 8) % 33);
    const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    const int32_t value = static_cast<int32_t>(x & mask);
    fields.emplace_back(value, width);
    lx_bitbuffer_addint(b, value, width);
  }
  // 2000 fields of about 16 bits each far exceed the initial 128 bits.
  EXPECT_GT(b->capacity, 16u);
  // Only appends were made, so length and pos agree.
  EXPECT_EQ(b->length, b->pos);
  lx_bitbuffer_seek(b, 0, 0);
  for (const auto& [value, width] : fields) {
    int32_t got = -1;
    lx_bitbuffer_readint(b, &got, width);
    ASSERT_EQ(got, value) << "width " << width;
  }
  lx_bitbuffer_deinit(b);
}

TEST(BitBufferTest, TablesAlignmentAndSeek) {
  lx_bitbuffer* b = lx_bitbuffer_getinstance();
  lx_bitbuffer_addint(b, 1, 5);
  // A 5-bit field is padded to the byte boundary; the second alignment at 8 changes nothing.
  lx_bitbuffer_alignment_byte(b);
  EXPECT_EQ(b->pos, 8u);
  EXPECT_EQ(b->length, 8u);
  lx_bitbuffer_alignment_byte(b);
  EXPECT_EQ(b->pos, 8u);

  const uint8_t table[3] = {0xA5, 0x3C, 0x01};
  // A relative seek of 3 from 8 gives 11.
  lx_bitbuffer_seek(b, 3, 1);  // pos 11: an unaligned table
  lx_bitbuffer_write_table(b, table, 17);
  // 17 table bits written from 11 end at 28 and raise length with pos.
  EXPECT_EQ(b->pos, 28u);
  EXPECT_EQ(b->length, 28u);
  // The array starts zeroed because read_table ORs bits in.
  uint8_t back[3] = {0, 0, 0};
  lx_bitbuffer_seek(b, 11, 0);
  lx_bitbuffer_read_table(b, back, 17);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 3), (std::vector<uint8_t>{0xA5, 0x3C, 0x01}));
  // Reading the table does not raise length.
  EXPECT_EQ(b->length, 28u);

  // Seeking far ahead grows the buffer so that pos stays inside it.
  lx_bitbuffer_seek(b, 1000, 0);
  // An absolute seek far past the end raises length and grows capacity until it covers pos plus a
  // byte.
  EXPECT_EQ(b->length, 1000u);
  EXPECT_GE(b->capacity * 8u, 1008u);
  // The "|" characters are escaped because the death message is matched as a regular expression.
  EXPECT_DEATH(lx_bitbuffer_seek(b, 0, 2),
               "lexon_lib: Assertion `flag == 0 \\|\\| flag == 1' failed");
  lx_bitbuffer_deinit(b);
}

TEST(BitBufferTest, ReadPastTheAllocationGivesZero) {
  lx_bitbuffer* b = lx_bitbuffer_getinstance();
  // pos 2^20 lies far past the 16-byte allocation, so every bit reads as 0.
  b->pos = 1u << 20;
  int32_t got = -1;
  lx_bitbuffer_readint(b, &got, 32);
  EXPECT_EQ(got, 0);
  lx_bitbuffer_deinit(b);
}

// ---------------------------------------------------------------------------
// Bitmap
// ---------------------------------------------------------------------------

TEST(BitmapTest, SetRegionChangesExactlyTheRegion) {
  struct Case {
    int32_t offset;
    int32_t length;
    std::vector<uint8_t> set;  // result of setting on a clear map
  };
  // Each case gives offset, length and the three bytes expected after setting. Example {4, 20}:
  // bits 4 to 7 give 0xF0, and bytes 1 and 2 fill whole; {9, 0} changes nothing.
  const Case cases[] = {
      {3, 10, {0xF8, 0x1F, 0x00}}, {8, 8, {0x00, 0xFF, 0x00}},
      {0, 5, {0x1F, 0x00, 0x00}},  {2, 3, {0x1C, 0x00, 0x00}},
      {4, 20, {0xF0, 0xFF, 0xFF}}, {0, 24, {0xFF, 0xFF, 0xFF}},
      {9, 0, {0x00, 0x00, 0x00}},  {23, 1, {0x00, 0x00, 0x80}},
  };
  for (const Case& c : cases) {
    lx_bitmap* bm = lx_bitmap_getinstance(24);
    ASSERT_NE(bm, nullptr);
    lx_bitmap_set_region(bm, c.offset, c.length, 1);
    EXPECT_EQ(std::vector<uint8_t>(bm->bits, bm->bits + 3), c.set)
        << c.offset << "+" << c.length;
    // Clearing the same region on a full map gives the complement.
    std::memset(bm->bits, 0xFF, 3);
    lx_bitmap_set_region(bm, c.offset, c.length, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bm->bits[i], static_cast<uint8_t>(~c.set[i]));
    lx_bitmap_deinit(bm);
  }
}

TEST(BitmapTest, SingleBitsAndReset) {
  lx_bitmap* bm = lx_bitmap_getinstance(20);
  lx_bitmap_set(bm, 0, 1);
  // Any nonzero value sets a bit.
  lx_bitmap_set(bm, 19, 7);
  EXPECT_EQ(lx_bitmap_get(bm, 0), 1);
  EXPECT_EQ(lx_bitmap_get(bm, 1), 0);
  EXPECT_EQ(lx_bitmap_get(bm, 19), 1);
  lx_bitmap_set(bm, 19, 0);
  EXPECT_EQ(lx_bitmap_get(bm, 19), 0);
  lx_bitmap_set_region(bm, 0, 20, 1);
  // Reset clears the whole region just set.
  lx_bitmap_reset(bm);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(lx_bitmap_get(bm, i), 0);
  lx_bitmap_deinit(bm);
}

TEST(BitmapTest, OutOfRangeStops) {
  lx_bitmap* bm = lx_bitmap_getinstance(24);
  const char kBit[] = "lexon_lib: Assertion `offset >= 0 && offset < bm->bit_size' failed";
  // The "+" is escaped for the regular expression.
  const char kRegion[] =
      "lexon_lib: Assertion `offset >= 0 && offset \\+ length <= bm->bit_size' failed";
  EXPECT_DEATH(lx_bitmap_get(bm, 24), kBit);
  EXPECT_DEATH(lx_bitmap_get(bm, -1), kBit);
  EXPECT_DEATH(lx_bitmap_set(bm, 24, 1), kBit);
  EXPECT_DEATH(lx_bitmap_set_region(bm, 20, 5, 1), kRegion);
  EXPECT_DEATH(lx_bitmap_set_region(bm, -1, 2, 1), kRegion);
  // The sum of two INT32_MAX values is checked in 64 bits and fails instead of wrapping.
  EXPECT_DEATH(lx_bitmap_set_region(bm, INT32_MAX, INT32_MAX, 1), kRegion);
  lx_bitmap_deinit(bm);
}

// ---------------------------------------------------------------------------
// Sorts
// ---------------------------------------------------------------------------

struct Pair {
  int number;
  const char* label;
};

// A three-way comparison that avoids the overflow subtraction of ints could cause.
int CompareNumbers(void* a, void* b) {
  const int x = static_cast<Pair*>(a)->number;
  const int y = static_cast<Pair*>(b)->number;
  return x < y ? -1 : (x > y ? 1 : 0);
}

std::vector<int> Numbers(const std::vector<void*>& v) {
  std::vector<int> out;
  for (void* p : v) out.push_back(static_cast<Pair*>(p)->number);
  return out;
}

TEST(SortTest, QuickSortOrdersAscending) {
  Pair a{3, ""}, b{1, ""}, c{2, ""};
  std::vector<void*> small = {&a, &b, &c};
  lx_sort_general(3, small.data(), CompareNumbers);
  EXPECT_EQ(Numbers(small), (std::vector<int>{1, 2, 3}));

  // Many shapes: random with duplicates, sorted, reversed, all equal.
  std::vector<Pair> storage(5000);
  uint32_t x = 3;
  for (int shape = 0; shape < 4; ++shape) {
    for (size_t i = 0; i < storage.size(); ++i) {
      x = x * 1664525u + 1013904223u;
      const int n = static_cast<int>(i);
      storage[i].number = shape == 0 ? static_cast<int>(x >> 24)
                        : shape == 1 ? n
                        : shape == 2 ? -n
                                     : 7;
    }
    std::vector<void*> v;
    for (Pair& p : storage) v.push_back(&p);
    lx_sort_general(static_cast<int32_t>(v.size()), v.data(), CompareNumbers);
    std::vector<int> want = Numbers(v);
    // want is the sorted result re-sorted, so the check passes exactly when the result is
    // ascending.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Numbers(v), want) << "shape " << shape;
  }
  // Counts 0 and 1 return without touching the array.
  lx_sort_general(0, small.data(), CompareNumbers);
  lx_sort_general(1, small.data(), CompareNumbers);
}

TEST(SortTest, StringSortUsesByteOrder) {
  // Byte order puts "B" (66) before "a" (97), and "a" before "ab" as its prefix.
  char s1[] = "b", s2[] = "B", s3[] = "a", s4[] = "ab";
  char* v[] = {s1, s2, s3, s4};
  lx_sort_string(4, v);
  EXPECT_EQ(std::vector<std::string>(v, v + 4),
            (std::vector<std::string>{"B", "a", "ab", "b"}));
}

TEST(SortTest, ExchangeSortIsAscendingButNotStable) {
  Pair first{2, "first"}, second{2, "second"}, third{1, "third"};
  std::vector<void*> v = {&first, &second, &third};
  lx_stable_sort_general(3, v.data(), CompareNumbers);
  std::vector<std::string> labels;
  for (void* p : v) labels.push_back(static_cast<Pair*>(p)->label);
  // third reaches the front by exchange with first, which pushes first behind second.
  EXPECT_EQ(labels, (std::vector<std::string>{"third", "second", "first"}));
}

TEST(SortTest, SwapPointer) {
  int x = 1, y = 2;
  void* v[] = {&x, &y};
  // The pointers are swapped, not the ints they point to.
  lx_swap_pointer(&v[0], &v[1]);
  EXPECT_EQ(v[0], &y);
  EXPECT_EQ(v[1], &x);
}

}  // namespace
