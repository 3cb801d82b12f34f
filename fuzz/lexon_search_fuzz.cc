// Opens arbitrary bytes as a dictionary image and searches it: LX_Search in
// every mode with paging, LX_Search_DN, LX_FindNearbyKeys.
//
// Input: a 16-byte control block, then the image.
//   byte 0     bit 0: stream through the page cache (else a memory image)
//   byte 1     bit 0 exact, bit 1 one edit, bit 2 callback, bits 3-4 the
//              number of alternatives per position (1 + value)
//   byte 2     wanted: 1 + byte % 64
//   byte 3     positions of the control query: byte % 13
//   bytes 4-15 its characters (bytes from 0x80 on stand for U+4E00 + byte);
//              also searched as a raw NUL-terminated UTF-8 text
// Besides the control query, prefixes of the keys of a few ordinals are
// searched, so valid images are walked deep (with one edit, their first 24
// characters only).

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_image.h"
#include "lexon/lexon.h"
#include "lexon_internal.h"

namespace {

constexpr size_t kControl = 16;
constexpr int32_t kMaxWanted = 64;
// Positions of a query with one edit: its first pass tries an edit at every
// position along every path, so its work grows with the square of its
// length; longer keys are searched without edits.
constexpr size_t kMaxEditPositions = 24;

void Told(void* ctx, const char* text) {
  *static_cast<size_t*>(ctx) += std::strlen(text);
}

struct Modes {
  bool exact, one_edit, callback;
  int32_t alternatives;
  int32_t wanted;
};

// One query, asked twice with the same id (the second call is its next
// page) and, when `fresh`, once more with a new id.
void Search(lx_handle* h, const std::vector<uint16_t>& chars, const Modes& m, uint32_t id,
            bool fresh) {
  std::vector<std::vector<uint16_t>> positions;
  const size_t most = m.one_edit ? kMaxEditPositions : LX_MAX_KEY_POSITIONS;
  for (size_t i = 0; i < chars.size() && i < most; ++i) {
    std::vector<uint16_t> alts;
    for (int32_t a = 0; a < m.alternatives; ++a) alts.push_back(static_cast<uint16_t>(chars[i] + a));
    positions.push_back(alts);
  }
  key_context kc;
  std::memset(&kc, 0, sizeof kc);
  kc.npos = static_cast<int32_t>(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    kc.keys[i] = positions[i].data();
    kc.keys_size[i] = static_cast<uint8_t>(positions[i].size());
  }
  size_t told = 0;
  kc.column_mask = id & 1 ? 0xFFFFFFFFu : 0;
  kc.wanted = m.wanted;
  kc.exact = m.exact;
  kc.one_edit = m.one_edit;
  if (m.callback) {
    kc.callback_ctx = &told;
    kc.callback = Told;
  }
  for (uint32_t call = 0; call < (fresh ? 3u : 2u); ++call) {
    kc.query_id = call < 2 ? id : id + 1000;
    lx_result_item items[kMaxWanted];
    std::memset(items, 0, sizeof items);
    lx_search_result result{0, items};
    LX_Search(h, &kc, &result);
    if (result.count > static_cast<uint32_t>(m.wanted)) __builtin_trap();
    for (uint32_t i = 0; i < result.count; ++i) {
      if (std::strlen(items[i].key) >= LX_KEY_TEXT_SIZE) __builtin_trap();
      for (uint32_t v = 0; v < items[i].value_count; ++v) LX_Deinit_Value(items[i].values[v]);
      hx_free(items[i].values);
    }
  }
}

void Exact(lx_handle* h, const char* key) {
  LX_Search_DN(h, key);
  lx_nearby_keys near;
  LX_FindNearbyKeys(h, key, 2, 2, &near);
  for (int32_t i = 0; i < near.before_count; ++i) hx_free(near.before[i]);
  for (int32_t i = 0; i < near.after_count; ++i) hx_free(near.after[i]);
  hx_free(near.before);
  hx_free(near.after);
}

// UTF-16 units of a UTF-8 key (malformed bytes pass through as units).
std::vector<uint16_t> Units(const char* text) {
  std::vector<uint16_t> out;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0;) {
    if ((c[0] & 0xE0) == 0xC0 && c[1] != 0) {
      out.push_back(static_cast<uint16_t>(((c[0] & 0x1F) << 6) | (c[1] & 0x3F)));
      c += 2;
    } else if ((c[0] & 0xF0) == 0xE0 && c[1] != 0 && c[2] != 0) {
      out.push_back(static_cast<uint16_t>(((c[0] & 0x0F) << 12) | ((c[1] & 0x3F) << 6) |
                                          (c[2] & 0x3F)));
      c += 3;
    } else {
      out.push_back(c[0]);
      c += 1;
    }
  }
  return out;
}

void Run(lx_handle* h, const uint8_t* control) {
  Modes m;
  m.exact = control[1] & 1;
  m.one_edit = control[1] & 2;
  m.callback = control[1] & 4;
  m.alternatives = 1 + ((control[1] >> 3) & 3);
  m.wanted = 1 + control[2] % kMaxWanted;

  std::vector<uint16_t> chars;
  for (int32_t i = 0; i < control[3] % 13 && i < 12; ++i) {
    uint8_t b = control[4 + i];
    chars.push_back(b < 0x80 ? b : static_cast<uint16_t>(0x4E00 + b));
  }
  Search(h, chars, m, 1, true);
  Modes one = m;
  one.alternatives = 1;
  Search(h, chars, one, 3, false);

  char raw[13];
  std::memcpy(raw, control + 4, 12);
  raw[12] = '\0';
  Exact(h, raw);

  // Keys of a few ordinals and their prefixes.
  const int32_t ordinals[] = {0, control[3] * 7 % 64};
  char key[LX_KEY_TEXT_SIZE];
  for (int32_t dn : ordinals) {
    if (LX_Find_Key(h, dn, key, sizeof key) != 0) continue;
    Exact(h, key);
    std::vector<uint16_t> units = Units(key);
    Search(h, units, one, 5 + 2 * static_cast<uint32_t>(dn), false);
    units.resize(units.size() / 2);
    Search(h, units, m, 7 + 2 * static_cast<uint32_t>(dn), false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kControl) return 0;
  const uint8_t* control = data;
  std::vector<uint8_t> bytes(data + kControl, data + size);
  if (bytes.empty()) bytes.push_back(0);

  FuzzImage image(&bytes, control[0] & 1);
  if (image.img() == nullptr) return 0;
  hx_img* imgs[] = {image.img()};
  lx_handle* h = LX_Initialize(imgs, 1);
  if (h != nullptr) {
    Run(h, control);
    LX_Deinitialize(h);
  }
  return 0;
}
