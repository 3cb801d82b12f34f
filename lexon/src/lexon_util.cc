// Small utilities of the library: the int vector and lookups the reader uses,
// and the writer-side bit buffer, bitmap and sorts.
//
// Memory comes from hx_malloc (zeroed) / hx_realloc / hx_free. When memory
// runs out an operation leaves its record as it was and drops the write; it
// never writes through a null pointer or past an allocation.

#include <cstdint>
#include <cstring>

#include "lexon_internal.h"

namespace {

// Unit name passed to LX_ASSERT; a failed assertion prints as "lexon_lib: Assertion `<expr>'
// failed", which the death tests match.
constexpr const char kUnit[] = "lexon_lib";

// Initial slot count of a new int vector; because one slot always stays free, 19 values fit before
// the first doubling.
constexpr uint32_t kIntVectorStart = 20;
// Initial bit buffer size in bytes, so 128 bits fit before the first doubling.
constexpr uint32_t kBitBufferStart = 16;
// Depth of each range stack in QuickSort; since count is an int32_t, the stack bound stays near 32
// ranges, well under this.
constexpr int32_t kSortStack = 300;

// ---------------------------------------------------------------------------
// Bit buffer helpers
// ---------------------------------------------------------------------------

// Doubles the buffer while capacity <= limit (bytes). False when it cannot.
bool GrowWhileAtMost(lx_bitbuffer* b, uint64_t limit) {
  // Example: capacity 16 with limit 20 doubles once to 32, while capacity 16 with limit 5 does
  // nothing. The loop ends when capacity passes limit or when a doubling fails.
  while (b->capacity <= limit) {
    // lx_bitbuffer_doublesize returns 0 when doubling would wrap or realloc fails; returning here
    // keeps the loop from spinning forever.
    if (lx_bitbuffer_doublesize(b) == 0) return false;
  }
  return true;
}

// Bits are numbered least significant first within each byte, so bit 10 is bit 2 of byte 1. Only 1
// bits are set, so writing over earlier data ORs into it; a byte beyond capacity (growth failed)
// drops the write.
inline void SetBit(lx_bitbuffer* b, uint64_t bit) {
  const uint64_t byte = bit >> 3;
  if (byte < b->capacity) b->data[byte] |= static_cast<uint8_t>(1u << (bit & 7));
}

// Uses the same numbering as SetBit; a read past the allocation touches no memory.
inline uint32_t GetBit(const lx_bitbuffer* b, uint64_t bit) {
  const uint64_t byte = bit >> 3;
  if (byte >= b->capacity) return 0;  // never written: zero
  return (b->data[byte] >> (bit & 7)) & 1u;
}

// Moves pos to `to` (clamped to the 32-bit range) and raises length with it.
inline void MoveTo(lx_bitbuffer* b, int64_t to) {
  // length is a high-water mark: moving pos back leaves it alone, moving forward raises it, so
  // seeks and alignment can extend length without writing any bit.
  if (to < 0) to = 0;
  if (to > static_cast<int64_t>(UINT32_MAX)) to = UINT32_MAX;
  b->pos = static_cast<uint32_t>(to);
  if (b->length < b->pos) b->length = b->pos;
}

// ---------------------------------------------------------------------------
// Sorts
// ---------------------------------------------------------------------------

// Non-recursive quicksort on two fixed stacks holding [first, end) ranges.
// The shorter part of every split is sorted first, so the stacks never hold
// more than about log2(count) + 1 ranges.
template <typename T, typename Compare>
void QuickSort(int32_t count, T* array, Compare compare) {
  // A null array or a count of 0 or 1 returns at once; otherwise the stacks start with the whole
  // array [0, count).
  if (array == nullptr || count < 2) return;
  int32_t first_stack[kSortStack];
  int32_t end_stack[kSortStack];
  int32_t top = 0;
  first_stack[0] = 0;
  end_stack[0] = count;
  top = 1;
  while (top > 0) {
    const int32_t first = first_stack[top - 1];
    const int32_t end = end_stack[top - 1];
    int32_t l = first;
    int32_t r = end - 1;
    // Ranges of zero or one element are already sorted and are popped.
    if (l >= r) {
      --top;
      continue;
    }
    // The pivot's slot becomes a hole: the first element from the right that is below the pivot
    // fills it, then the first element from the left above the pivot fills the new hole at r, and
    // so on; elements equal to the pivot may end on either side.
    T pivot = array[l];
    while (l < r) {
      while (l < r && compare(array[r], pivot) >= 0) --r;
      if (l < r) array[l++] = array[r];
      while (l < r && compare(array[l], pivot) <= 0) ++l;
      if (l < r) array[r--] = array[l];
    }
    // Example [3, 1, 2]: pivot 3, the 2 moves to slot 0, l runs to 2, and the pivot lands there
    // giving [2, 1, 3] with l = 2, leaving [0, 2) and the empty [3, 3).
    array[l] = pivot;
    // [first, l) keeps its entry; [l + 1, end) goes above it.
    end_stack[top - 1] = l;
    first_stack[top] = l + 1;
    end_stack[top] = end;
    ++top;
    // When the right part is longer, the two top slots are exchanged, so the shorter part is
    // always popped next and the longer one waits below.
    if (end - (l + 1) > l - first) {
      const int32_t f = first_stack[top - 1];
      const int32_t e = end_stack[top - 1];
      first_stack[top - 1] = first_stack[top - 2];
      end_stack[top - 1] = end_stack[top - 2];
      first_stack[top - 2] = f;
      end_stack[top - 2] = e;
    }
  }
}

// strcmp compares bytes as unsigned values, so "B" sorts before "a" and a prefix sorts before its
// extensions.
int CompareStrings(const char* a, const char* b) { return std::strcmp(a, b); }

}  // namespace

// ---------------------------------------------------------------------------
// Int vector
// ---------------------------------------------------------------------------

lx_intvector* lx_intvector_getinstance() {
  lx_intvector* v = static_cast<lx_intvector*>(hx_malloc(sizeof(lx_intvector)));
  if (v == nullptr) return nullptr;
  v->data = static_cast<uint32_t*>(hx_malloc(kIntVectorStart * sizeof(uint32_t)));
  // A failed data allocation frees the header too, so a null result leaks nothing.
  if (v->data == nullptr) {
    hx_free(v);
    return nullptr;
  }
  v->capacity = kIntVectorStart;
  v->now = 0;
  return v;
}

void lx_intvector_push_back(lx_intvector* v, uint32_t value) {
  // Growth happens one push before the vector is full. Example: capacity 20 with now 19 doubles to
  // 40, and the value goes to slot 19, so now stays below capacity.
  if (v->now + 1 >= v->capacity) lx_intvector_double_size(v);
  // One slot always stays free; without room the value is dropped.
  if (v->now + 1 >= v->capacity) return;
  v->data[v->now++] = value;
}

void lx_intvector_double_size(lx_intvector* v) {
  // Doubling above UINT32_MAX / 2 would wrap, so the vector is left as it is and push_back's
  // second check drops the value.
  if (v->capacity > UINT32_MAX / 2) return;
  const uint32_t grown = v->capacity * 2;
  // The byte count is computed in size_t so the product does not wrap in 32 bits; on null the old
  // block and capacity are kept.
  void* data = hx_realloc(v->data, static_cast<size_t>(grown) * sizeof(uint32_t));
  if (data == nullptr) return;
  v->data = static_cast<uint32_t*>(data);
  // The new half is zeroed because realloc leaves it indeterminate; after the first doubling,
  // slots 20 to 39 read as 0.
  std::memset(v->data + v->capacity, 0,
              static_cast<size_t>(grown - v->capacity) * sizeof(uint32_t));
  v->capacity = grown;
}

uint32_t lx_intvector_get(lx_intvector* v, uint32_t index) {
  // Only indices below now are elements; the slots between now and capacity are not.
  LX_ASSERT(index < v->now, "index < v->now", kUnit);
  return v->data[index];
}

uint32_t lx_intvector_size(lx_intvector* v) { return v->now; }

// Null is accepted, so a caller can free an instance whose creation failed.
void lx_intvector_deinit(lx_intvector* v) {
  if (v == nullptr) return;
  hx_free(v->data);
  hx_free(v);
}

// ---------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------

int32_t lx_calc_bits_size(int32_t n) {
  // Returns the number of bits needed to write n, the smallest b with 2^b > n and at least 1.
  // Example n = 4: b = 2 fails since 4 <= 4, b = 3 gives 8 > 4, so the result is 3; INT32_MAX
  // gives 31. The 64-bit shift keeps b = 31 from overflowing.
  if (n <= 1) return 1;
  int32_t b = 2;
  while ((int64_t{1} << b) <= n) ++b;
  return b;
}

int32_t lx_binary_search_unicode(const uint16_t* table, int32_t count,
                                 uint16_t code) {
  // The table must be ascending, and only its first count entries are searched; a missing code, a
  // null table or a count <= 0 gives -1.
  if (table == nullptr || count <= 0) return -1;
  int32_t low = 0;
  int32_t high = count - 1;
  while (low <= high) {
    // Written as low + (high - low) / 2 so the sum cannot overflow.
    const int32_t middle = low + (high - low) / 2;
    if (table[middle] == code) return middle;
    if (code > table[middle]) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Bit buffer
// ---------------------------------------------------------------------------

lx_bitbuffer* lx_bitbuffer_getinstance() {
  lx_bitbuffer* b = static_cast<lx_bitbuffer*>(hx_malloc(sizeof(lx_bitbuffer)));
  if (b == nullptr) return nullptr;
  b->data = static_cast<uint8_t*>(hx_malloc(kBitBufferStart));
  if (b->data == nullptr) {
    hx_free(b);
    return nullptr;
  }
  // Capacity is counted in bytes, pos and length in bits.
  b->capacity = kBitBufferStart;
  b->pos = 0;
  b->length = 0;
  return b;
}

int32_t lx_bitbuffer_addint(lx_bitbuffer* b, int32_t value, int32_t width) {
  const uint64_t pos = b->pos;
  // The buffer grows until capacity exceeds (pos + margin) / 8 bytes, so every bit of the field
  // lies inside it when growth succeeds. Example pos 5, width 3: the limit is (5 + 40) / 8 = 5,
  // and capacity 16 needs no growth.
  const uint64_t margin = width > 32 ? static_cast<uint64_t>(width) + 8 : 40;
  (void)GrowWhileAtMost(b, (pos + margin) / 8);
  // A width of 0 or below writes nothing and leaves pos where it is.
  if (width <= 0) {
    MoveTo(b, b->pos);
    return 0;
  }
  const uint32_t bits = static_cast<uint32_t>(value);
  const int32_t used = width > 32 ? 32 : width;  // higher bits are zero
  for (int32_t i = 0; i < used; ++i) {
    // Only 1 bits are set, so the field is ORed into what was there, and a 0 written over a 1
    // leaves the 1. Example: 5 in 3 bits, then 1 in 2 bits, sets bits 0, 2 and 3, giving byte 13.
    if ((bits >> i) & 1u) SetBit(b, pos + static_cast<uint64_t>(i));
  }
  // pos advances by the full width even when width exceeds 32; MoveTo clamps pos and raises
  // length.
  MoveTo(b, static_cast<int64_t>(pos) + width);
  return 0;
}

// Reads width bits least significant first from pos. Bits beyond capacity read as 0, a width of 0
// or less yields 0 without moving pos, and length never changes.
int32_t lx_bitbuffer_readint(lx_bitbuffer* b, int32_t* result, int32_t width) {
  uint32_t value = 0;
  const uint64_t pos = b->pos;
  if (width > 0) {
    const int32_t used = width > 32 ? 32 : width;
    for (int32_t i = 0; i < used; ++i) {
      value |= GetBit(b, pos + static_cast<uint64_t>(i)) << i;
    }
    const uint64_t to = pos + static_cast<uint64_t>(width);
    b->pos = to > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(to);
  }
  *result = static_cast<int32_t>(value);
  return 0;
}

// Table bit i is bit i & 7 of byte i >> 3 and lands at buffer bit pos + i, so the table need not
// start on a byte boundary; like addint, it only ORs in 1 bits. Example: 17 bits written at pos 11
// end at pos 28.
int32_t lx_bitbuffer_write_table(lx_bitbuffer* b, const uint8_t* table,
                                 int32_t bits) {
  const uint64_t pos = b->pos;
  const uint64_t count = bits > 0 ? static_cast<uint64_t>(bits) : 0;
  (void)GrowWhileAtMost(b, (pos + 8 + count) / 8);
  for (uint64_t i = 0; i < count; ++i) {
    if ((table[i >> 3] >> (i & 7)) & 1u) SetBit(b, pos + i);
  }
  MoveTo(b, static_cast<int64_t>(pos + count));
  return 0;
}

// Bits are ORed into the table, so the caller must clear it first; reading does not raise length.
int32_t lx_bitbuffer_read_table(lx_bitbuffer* b, uint8_t* table, int32_t bits) {
  const uint64_t pos = b->pos;
  const uint64_t count = bits > 0 ? static_cast<uint64_t>(bits) : 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (GetBit(b, pos + i)) table[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
  }
  const uint64_t to = pos + count;
  b->pos = to > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(to);
  return 0;
}

// Flag 0 seeks to offset, and flag 1 moves by offset from pos; any other flag fails the assertion.
int32_t lx_bitbuffer_seek(lx_bitbuffer* b, int32_t offset, int32_t flag) {
  LX_ASSERT(flag == 0 || flag == 1, "flag == 0 || flag == 1", kUnit);
  const int64_t to = flag == 0 ? static_cast<int64_t>(offset)
                               : static_cast<int64_t>(b->pos) + offset;
  // Seeking can raise length: seeking to 1000 on a 28-bit buffer makes length 1000.
  MoveTo(b, to);
  // Grow while capacity < (pos + 8) / 8.
  const uint64_t need = (static_cast<uint64_t>(b->pos) + 8) / 8;
  // Example pos 1000: need is 126, so capacity doubles from 16 to 32, 64 and 128 bytes and ends at
  // 1024 bits, covering pos plus a byte. need is never 0, since pos + 8 is at least 8.
  if (need > 0) (void)GrowWhileAtMost(b, need - 1);
  return 0;
}

void lx_bitbuffer_alignment_byte(lx_bitbuffer* b) {
  if ((b->pos & 7) != 0) {
    // Rounds pos up to the next multiple of 8, for example 5 to 8; an aligned pos stays put, but
    // length is still raised to it.
    MoveTo(b, (static_cast<int64_t>(b->pos) + 7) & ~int64_t{7});
  } else {
    MoveTo(b, b->pos);
  }
}

int32_t lx_bitbuffer_doublesize(lx_bitbuffer* b) {
  // Returns 1 on success and 0 when doubling would wrap or realloc fails; on 0 the buffer is
  // unchanged.
  if (b->capacity > UINT32_MAX / 2) return 0;
  const uint32_t grown = b->capacity * 2;
  void* data = hx_realloc(b->data, grown);
  if (data == nullptr) return 0;
  b->data = static_cast<uint8_t*>(data);
  // The new half must start at zero, since SetBit only sets bits and GetBit returns the raw bytes.
  std::memset(b->data + b->capacity, 0, grown - b->capacity);
  b->capacity = grown;
  return 1;
}

void lx_bitbuffer_deinit(lx_bitbuffer* b) {
  if (b == nullptr) return;
  hx_free(b->data);
  hx_free(b);
}

// ---------------------------------------------------------------------------
// Bitmap
// ---------------------------------------------------------------------------

lx_bitmap* lx_bitmap_getinstance(uint32_t bit_count) {
  lx_bitmap* bm = static_cast<lx_bitmap*>(hx_malloc(sizeof(lx_bitmap)));
  if (bm == nullptr) return nullptr;
  // Bytes round up, so 20 bits take 3; a zero-bit map still gets one byte, so the allocation size
  // is never zero.
  const size_t bytes = (static_cast<size_t>(bit_count) + 7) / 8;
  bm->bits = static_cast<uint8_t*>(hx_malloc(bytes > 0 ? bytes : 1));
  if (bm->bits == nullptr) {
    hx_free(bm);
    return nullptr;
  }
  bm->bit_size = bit_count;
  return bm;
}

int32_t lx_bitmap_get(lx_bitmap* bm, int32_t offset) {
  LX_ASSERT(offset >= 0 && static_cast<uint32_t>(offset) < bm->bit_size,
            "offset >= 0 && offset < bm->bit_size", kUnit);
  // Bit offset is bit offset & 7 of byte offset >> 3, the same numbering as the bit buffer.
  return (bm->bits[offset >> 3] >> (offset & 7)) & 1;
}

void lx_bitmap_set(lx_bitmap* bm, int32_t offset, int32_t value) {
  LX_ASSERT(offset >= 0 && static_cast<uint32_t>(offset) < bm->bit_size,
            "offset >= 0 && offset < bm->bit_size", kUnit);
  const uint8_t mask = static_cast<uint8_t>(1u << (offset & 7));
  // Any nonzero value sets the bit.
  if (value != 0) {
    bm->bits[offset >> 3] |= mask;
  } else {
    bm->bits[offset >> 3] &= static_cast<uint8_t>(~mask);
  }
}

void lx_bitmap_set_region(lx_bitmap* bm, int32_t offset, int32_t length,
                          int32_t value) {
  // The sum is taken in 64 bits, so offsets and lengths near INT32_MAX fail the assertion instead
  // of wrapping.
  LX_ASSERT(offset >= 0 && static_cast<int64_t>(offset) + length <=
                               static_cast<int64_t>(bm->bit_size),
            "offset >= 0 && offset + length <= bm->bit_size", kUnit);
  // A length of zero or less changes nothing.
  if (length <= 0) return;
  uint32_t i = static_cast<uint32_t>(offset);
  const uint32_t end = i + static_cast<uint32_t>(length);
  auto apply = [&](uint32_t byte, uint8_t mask) {
    if (value != 0) {
      bm->bits[byte] |= mask;
    } else {
      bm->bits[byte] &= static_cast<uint8_t>(~mask);
    }
  };
  if ((i & 7) != 0) {  // partly covered first byte
    // stop is the next byte boundary or end, whichever comes first. Example offset 3, length 10:
    // end 13, stop 8, n 5, mask 0x1F << 3 = 0xF8.
    const uint32_t stop = (i | 7) + 1 < end ? (i | 7) + 1 : end;
    const uint32_t n = stop - i;
    apply(i >> 3, static_cast<uint8_t>(((1u << n) - 1) << (i & 7)));
    i = stop;
  }
  // Whole bytes are set with one memset; in the example i = 8 and end = 13, so there are none.
  if (i + 8 <= end) {  // whole bytes
    const uint32_t bytes = (end - i) / 8;
    std::memset(bm->bits + (i >> 3), value != 0 ? 0xFF : 0x00, bytes);
    i += bytes * 8;
  }
  if (i < end) {  // low bits of a partly covered last byte
    // In the example, end - i = 5 gives mask 0x1F on byte 1, so the map reads F8 1F 00.
    apply(i >> 3, static_cast<uint8_t>((1u << (end - i)) - 1));
  }
}

void lx_bitmap_reset(lx_bitmap* bm) {
  // Clears every byte the map owns, including the unused high bits of the last byte.
  std::memset(bm->bits, 0, (static_cast<size_t>(bm->bit_size) + 7) / 8);
}

void lx_bitmap_deinit(lx_bitmap* bm) {
  if (bm == nullptr) return;
  hx_free(bm->bits);
  hx_free(bm);
}

// ---------------------------------------------------------------------------
// Sorts
// ---------------------------------------------------------------------------

void lx_sort_general(int32_t count, void** array, lx_compare_fn compare) {
  // This quicksort is not stable, so equal elements may come out in any order.
  QuickSort(count, array, compare);
}

void lx_sort_string(int32_t count, char** array) {
  QuickSort(count, array, CompareStrings);
}

// An exchange sort: ascending, but not stable despite its name (an element
// is exchanged past equal elements lying between the two positions).
void lx_stable_sort_general(int32_t count, void** array, lx_compare_fn compare) {
  // Each position i takes the least of the remaining elements by exchange, using O(count^2)
  // comparisons. Example [2 first, 2 second, 1 third]: at i = 0, first is swapped with third; at i
  // = 1, the two 2s compare equal. The result is third, second, first.
  if (array == nullptr) return;
  for (int32_t i = 0; i + 1 < count; ++i) {
    for (int32_t j = i + 1; j < count; ++j) {
      if (compare(array[i], array[j]) > 0) lx_swap_pointer(&array[i], &array[j]);
    }
  }
}

void lx_swap_pointer(void** a, void** b) {
  void* t = *a;
  *a = *b;
  *b = t;
}
