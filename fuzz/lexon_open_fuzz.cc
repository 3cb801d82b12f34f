// Opens arbitrary bytes as a dictionary image and reads it: info text,
// ordinals to keys, values of every column.
//
// Input: a 16-byte control block, then the image. Control byte 0 chooses
// the back end (even: memory, odd: stream through the page cache), byte 1
// the number of column images passed, bytes 2-3 the first ordinal asked.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_image.h"
#include "lexon/lexon.h"
#include "lexon_internal.h"

namespace {

constexpr size_t kControl = 16;

void ReadAll(lx_handle* h, uint32_t first) {
  char info[LX_INFO_SIZE];
  LX_GetInfo(h, info);
  char key[LX_KEY_TEXT_SIZE];
  for (uint32_t k = 0; k < 64; ++k) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kControl) return 0;
  const uint8_t* control = data;
  std::vector<uint8_t> bytes(data + kControl, data + size);
  if (bytes.empty()) bytes.push_back(0);
  uint32_t first = control[2] | (control[3] << 8);
  int32_t columns = control[1] % 4;

  // Column images: a small zeroed buffer each, read only.
  std::vector<uint8_t> column_bytes(64, 0);
  hx_img column_imgs[3];
  hx_img* imgs[4];
  for (int32_t c = 0; c < columns; ++c) {
    column_imgs[c] = hx_img{HX_IMG_ARRAY, static_cast<uint32_t>(column_bytes.size()),
                            column_bytes.data(), nullptr, 0};
    imgs[1 + c] = &column_imgs[c];
  }

  FuzzImage image(&bytes, control[0] & 1);
  if (image.img() == nullptr) return 0;
  imgs[0] = image.img();
  lx_handle* h = LX_Initialize(imgs, 1 + columns);
  if (h != nullptr) {
    ReadAll(h, first);
    LX_Deinitialize(h);
  }
  return 0;
}
