// Opens arbitrary bytes as a dictionary image with writable column images
// and reads it: info text, ordinals to keys, values of every column; then
// writes column entries by ordinal and by key and reads them back. The
// image is checked with LX_CheckImage first, which must refuse exactly what
// the opener refuses.
//
// Input: a 16-byte control block, the dictionary image, then the column
// images.
//   byte 0      bit 0: the dictionary is a stream read through the page
//               cache (else a memory image); column images are always in
//               memory, where writes stay
//   byte 1      number of column images passed (byte % 4)
//   bytes 2-3   first ordinal asked (little-endian)
//   bytes 4-7   length of the dictionary image (0, or more than the input
//               holds: all of the rest; then no column image has bytes)
//   bytes 8-13  lengths of column images 1 to 3 (16 bits each), each cut to
//               what is left
//   byte 14     the number written (its low 3 bits)
//   byte 15     column written first (1 + byte % 32, tried in turn)

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_image.h"
#include "lexon/lexon.h"
#include "lexon_internal.h"

namespace {

constexpr size_t kControl = 16;
constexpr int32_t kMaxColumns = 3;
// Ordinals read per input, and how far past its end a write may grow a
// column image (every entry is 3 bits).
constexpr uint32_t kReads = 64;
constexpr int64_t kGrowthEntries = 64;

uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

void ReadAll(lx_handle* h, uint32_t first) {
  char info[LX_INFO_SIZE];
  LX_GetInfo(h, info);
  char key[LX_KEY_TEXT_SIZE];
  for (uint32_t k = 0; k < kReads; ++k) {
    int32_t dn = static_cast<int32_t>(first + k);
    if (LX_Find_Key(h, dn, key, sizeof key) != 0 && k > 4) break;
    lx_result_item item{};
    item.dn = dn;
    lx_fill_value(h, &item, 0xFFFFFFFFu);
    for (uint32_t v = 0; v < item.value_count; ++v) LX_Deinit_Value(item.values[v]);
    hx_free(item.values);
  }
  LX_Find_Key(h, -1, key, sizeof key);
  LX_Find_Key(h, 0, key, 1);
}

// The open writable table of `column`, or null (writing there would assert).
lx_fixed_writable_table* Table(lx_handle* h, int32_t column) {
  if (column < 1 || column > h->columns.count) return nullptr;
  return h->fwt[column - 1];
}

// Whether an entry at dn lies within the column image or just past it.
bool WithinReach(const lx_fixed_writable_table* fwt, int64_t dn) {
  const int64_t entries = (static_cast<int64_t>(fwt->io->img->size) * 8 -
                           static_cast<int64_t>(fwt->base) * 8) / 3;
  return dn >= 0 && dn < entries + kGrowthEntries;
}

// Writes `number` by ordinal and by key in the columns that have an image,
// each read back at once.
void WriteAll(lx_handle* h, uint32_t first, const uint8_t* control) {
  lx_value value{};
  value.kind = LX_VALUE_NUMBER;
  value.number = control[14] & 7;
  for (int32_t c = 0; c < 32; ++c) {
    const int32_t column = 1 + (control[15] + c) % 32;
    lx_fixed_writable_table* fwt = Table(h, column);
    if (fwt == nullptr) continue;
    for (int64_t dn : {int64_t{first}, int64_t{first} + 1, int64_t{0}}) {
      if (!WithinReach(fwt, dn)) continue;
      if (LX_ChangeValueByDN(h, static_cast<int32_t>(dn), column, &value) != 0) continue;
      if (lx_select_fixed_write_table(fwt, static_cast<int32_t>(dn)) != value.number) {
        __builtin_trap();
      }
    }
    char key[LX_KEY_TEXT_SIZE];
    if (LX_Find_Key(h, static_cast<int32_t>(first), key, sizeof key) == 0) {
      const int32_t dn = LX_Search_DN(h, key);
      if (WithinReach(fwt, dn) && LX_ChangeValue(h, key, column, &value) == 0 &&
          lx_select_fixed_write_table(fwt, dn) != value.number) {
        __builtin_trap();
      }
    }
    LX_ChangeValue(h, "", column, &value);  // the empty key, when it is one
  }
}

// A memory image of its own (writes may grow it) holding `n` bytes.
struct ColumnImage {
  hx_img img{};
  ColumnImage(const uint8_t* bytes, size_t n) {
    img.kind = HX_IMG_ARRAY;
    img.size = static_cast<uint32_t>(n);
    img.handle = hx_malloc(n > 0 ? n : 1);
    if (img.handle != nullptr && n > 0) std::memcpy(img.handle, bytes, n);
  }
  ~ColumnImage() { hx_free(img.handle); }
  ColumnImage(const ColumnImage&) = delete;
  ColumnImage& operator=(const ColumnImage&) = delete;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kControl) return 0;
  const uint8_t* control = data;
  const uint8_t* rest = data + kControl;
  size_t left = size - kControl;
  size_t dict_len = Le(control + 4, 4);
  if (dict_len == 0 || dict_len > left) dict_len = left;
  std::vector<uint8_t> bytes(rest, rest + dict_len);
  if (bytes.empty()) bytes.push_back(0);
  rest += dict_len;
  left -= dict_len;
  const uint32_t first = Le(control + 2, 2);
  const int32_t columns = control[1] % (kMaxColumns + 1);

  std::vector<std::unique_ptr<ColumnImage>> column_images;
  hx_img* imgs[1 + kMaxColumns];
  for (int32_t c = 0; c < columns; ++c) {
    size_t n = Le(control + 8 + 2 * c, 2);
    if (n > left) n = left;
    column_images.push_back(std::make_unique<ColumnImage>(rest, n));
    if (column_images.back()->img.handle == nullptr) return 0;
    imgs[1 + c] = &column_images.back()->img;
    rest += n;
    left -= n;
  }

  FuzzImage image(&bytes, control[0] & 1);
  if (image.img() == nullptr) return 0;
  imgs[0] = image.img();
  const int32_t opens = LX_CheckImage(image.img());
  lx_handle* h = LX_Initialize(imgs, 1 + columns);
  if ((h != nullptr) != (opens == 1)) __builtin_trap();
  if (h != nullptr) {
    ReadAll(h, first);
    WriteAll(h, first, control);
    ReadAll(h, first);
    LX_Deinitialize(h);
  }
  return 0;
}
