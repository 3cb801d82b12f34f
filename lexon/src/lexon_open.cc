// Opening and closing a dictionary.
//
// Opening reads the small fixed parts of the image (header, column
// information, each trie's map header, run bounds and character set, the
// map-table header) and builds one io per image. It checks no magic number or
// version; it refuses only images whose counts, sizes or field widths could
// not be read within the image or would make later bit reads undefined.
// LX_CheckImage runs the same reads and checks and drops what they built.

#include <cstddef>
#include <cstring>

#include "lexon_internal.h"

namespace {

constexpr uint32_t kHeaderBytes = 24;
constexpr uint32_t kMapHeaderBytes = LX_MAP_WORDS * 4;
constexpr uint32_t kCharsetBytes = 4 + 256 * 2;
constexpr uint32_t kMapTableHeaderBytes = 24;
static_assert(offsetof(lx_trie_map, run_count) == (LX_MAP_WORDS - 1) * 4,
              "the map header record mirrors the 1555 words of the image");

inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Reads exactly n bytes at byte pos, or fails when they do not lie inside the
// image.
bool ReadExact(lx_io* io, void* buf, uint64_t n, uint64_t pos) {
  if (pos + n > io->img->size) return false;
  if (n == 0) return true;
  return io->read_bytes(buf, static_cast<uint32_t>(n), static_cast<uint32_t>(pos),
                        io) == n;
}

bool ValidWidth(int32_t w) { return w >= 0 && w <= LX_MAX_FIELD_BITS; }

// Reads one trie section at byte *pos: map header, run bounds, character set.
bool ReadTrie(lx_trie* trie, lx_io* io, int32_t offset, uint64_t* pos) {
  trie->io = io;
  trie->offset = offset;
  // The map header and the buffer it is read into are written whole before
  // they are read: neither is zero-filled (12 KB a trie, at every opening).
  trie->map = static_cast<lx_trie_map*>(hx_realloc(nullptr, sizeof(lx_trie_map)));
  if (trie->map == nullptr) return false;
  trie->map->runs = nullptr;

  uint8_t* raw = static_cast<uint8_t*>(hx_realloc(nullptr, kMapHeaderBytes));
  if (raw == nullptr) return false;
  bool ok = ReadExact(io, raw, kMapHeaderBytes, *pos);
  if (ok) {
    int32_t words[LX_MAP_WORDS];
    for (int32_t w = 0; w < LX_MAP_WORDS; ++w) {
      words[w] = static_cast<int32_t>(Le32(raw + 4 * w));
    }
    std::memcpy(trie->map, words, sizeof words);
  }
  hx_free(raw);
  if (!ok) return false;
  *pos += kMapHeaderBytes;

  lx_trie_map* m = trie->map;
  if (m->run_count < 0) return false;
  uint64_t run_bytes = (static_cast<uint64_t>(m->run_count) + 1) * 4;
  if (*pos + run_bytes > io->img->size) return false;
  m->runs = static_cast<int32_t*>(hx_malloc(run_bytes));
  if (m->runs == nullptr) return false;
  uint8_t* run_raw = static_cast<uint8_t*>(hx_malloc(run_bytes));
  if (run_raw == nullptr) return false;
  ok = ReadExact(io, run_raw, run_bytes, *pos);
  if (ok) {
    for (uint64_t k = 0; k <= static_cast<uint64_t>(m->run_count); ++k) {
      m->runs[k] = static_cast<int32_t>(Le32(run_raw + 4 * k));
    }
  }
  hx_free(run_raw);
  if (!ok) return false;
  *pos += run_bytes;

  uint8_t set[kCharsetBytes];
  if (!ReadExact(io, set, kCharsetBytes, *pos)) return false;
  trie->charset.count = Le32(set);
  if (trie->charset.count > 256) return false;
  for (int c = 0; c < 256; ++c) {
    trie->charset.code[c] = static_cast<uint16_t>(set[4 + 2 * c] | set[5 + 2 * c] << 8);
  }
  trie->charset.ascending = 1;
  for (uint32_t c = 1; c < trie->charset.count; ++c) {
    if (trie->charset.code[c - 1] >= trie->charset.code[c]) trie->charset.ascending = 0;
  }
  *pos += kCharsetBytes;
  trie->data_start = *pos * 8;

  // Field widths the bit reads can serve, tables that fit in the image, and
  // room for at least the root node.
  if (!ValidWidth(m->link_jump_bits) || !ValidWidth(m->offset_bits) ||
      !ValidWidth(m->key_count_bits) || m->node_bits < 1 ||
      m->node_bits > LX_MAX_FIELD_BITS) {
    return false;
  }
  if (m->first_linked_value < 0 || m->first_ref_value < m->first_linked_value ||
      m->offset_count < 0) {
    return false;
  }
  uint64_t image_bits = static_cast<uint64_t>(io->img->size) * 8;
  uint64_t tables =
      static_cast<uint64_t>(m->first_ref_value - m->first_linked_value) *
          static_cast<uint64_t>(m->link_jump_bits + m->key_count_bits) +
      static_cast<uint64_t>(m->offset_count) * static_cast<uint64_t>(m->offset_bits);
  trie->node_start = trie->data_start + tables;
  if (trie->node_start + static_cast<uint64_t>(m->node_bits) > image_bits) return false;
  uint64_t limit = (image_bits - trie->node_start) / static_cast<uint64_t>(m->node_bits);
  trie->node_limit = limit > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(limit);
  return true;
}

bool ReadMapTable(lx_map_table* map, lx_io* io, int64_t offset) {
  map->io = io;
  map->offset = offset;
  uint8_t raw[kMapTableHeaderBytes];
  if (!ReadExact(io, raw, kMapTableHeaderBytes, static_cast<uint64_t>(offset) / 8)) {
    return false;
  }
  int32_t fields[6];
  for (int w = 0; w < 6; ++w) fields[w] = static_cast<int32_t>(Le32(raw + 4 * w));
  map->sample_count = fields[0];
  map->unused1 = fields[1];
  map->max_value = fields[2];
  map->symbol_size = fields[3];
  map->min_code_length = fields[4];
  map->max_code_length = fields[5];

  int32_t entry_width = lx_calc_bits_size(map->max_value) + 1;
  if (map->sample_count < 0 || map->symbol_size < 0 ||
      !ValidWidth(map->max_code_length) || entry_width > LX_MAX_FIELD_BITS) {
    return false;
  }
  uint64_t m = static_cast<uint64_t>(map->max_code_length);
  uint64_t tables = 192 + 24 * static_cast<uint64_t>(map->sample_count) + m * (m + 1) +
                    static_cast<uint64_t>(entry_width) *
                        (m + 1 + static_cast<uint64_t>(map->symbol_size));
  map->image_bits = static_cast<uint64_t>(io->img->size) * 8;
  return static_cast<uint64_t>(offset) + tables <= map->image_bits;
}

bool ReadColumns(lx_column_info* columns, lx_io* io, uint64_t* pos) {
  std::memset(columns, 0, sizeof *columns);
  uint8_t word[4];
  if (!ReadExact(io, word, 4, *pos)) return false;
  columns->count = static_cast<int32_t>(Le32(word));
  *pos += 4;
  if (columns->count < 0) return false;
  uint64_t tag_bytes = static_cast<uint64_t>(columns->count) * 4;
  if (*pos + tag_bytes > io->img->size) return false;
  columns->tags = static_cast<uint8_t*>(hx_malloc(tag_bytes + 1));
  if (columns->tags == nullptr) return false;
  if (!ReadExact(io, columns->tags, tag_bytes, *pos)) return false;
  *pos += tag_bytes;

  uint8_t len = 0;
  if (!ReadExact(io, &len, 1, *pos)) return false;
  *pos += 1;
  columns->info_len = len;
  // The field keeps at most 79 bytes and a NUL; the image still holds all.
  uint32_t kept = len < LX_INFO_SIZE - 1 ? len : LX_INFO_SIZE - 1;
  if (*pos + len > io->img->size) return false;
  if (!ReadExact(io, columns->info, kept, *pos)) return false;
  *pos += len;
  return true;
}

// The image header at byte *pos (the io's base): its six words, and each
// as an absolute bit position in the image.
struct Header {
  int32_t word[6];
  int64_t absolute[6];
};

bool ReadHeader(lx_io* io, uint64_t* pos, Header* header) {
  uint8_t raw[kHeaderBytes];
  if (!ReadExact(io, raw, kHeaderBytes, *pos)) return false;
  for (int w = 0; w < 6; ++w) {
    header->word[w] = static_cast<int32_t>(Le32(raw + 4 * w));
    header->absolute[w] = static_cast<int64_t>(io->base) * 8 + header->word[w];
  }
  *pos += kHeaderBytes;
  return true;
}

void FreeTrie(lx_trie* trie) {
  lx_list_index_deinit(trie);
  lx_symbol_table_deinit(trie);
  if (trie->map != nullptr) {
    hx_free(trie->map->runs);
    hx_free(trie->map);
    trie->map = nullptr;
  }
}

// Closes whatever a (possibly partly built) handle holds: 0, or -1 when an
// image could not be written back or synchronised (everything is closed
// either way).
int32_t CloseHandle(lx_handle* h) {
  int32_t result = 0;
  if (h->queries != nullptr) {
    for (int32_t q = 0; q < LX_QUERY_SLOTS; ++q) {
      if (h->queries[q] != nullptr) deinit_lx_query(h->queries[q]);
    }
  }
  if (h->fwt != nullptr) {
    for (int32_t c = 0; c < h->columns.count; ++c) {
      if (h->fwt[c] != nullptr && deinit_fixed_writable_table(h->fwt[c]) != 0) {
        result = -1;
      }
    }
  }
  hx_free(h->fwt);
  hx_free(h->columns.tags);
  hx_free(h->queries);
  FreeTrie(&h->trie_b);
  FreeTrie(&h->trie_a);
  if (h->io != nullptr && lx_io_deinit(h->io) != 0) result = -1;
  hx_free(h);
  return result;
}

}  // namespace

void init_column_info(lx_column_info* columns, lx_io* io, uint32_t* pos) {
  uint64_t p = *pos;
  ReadColumns(columns, io, &p);
  *pos = static_cast<uint32_t>(p);
}

lx_fixed_writable_table* init_fixed_writable_table(hx_img* img, uint32_t offset,
                                                   uint32_t width) {
  lx_fixed_writable_table* fwt =
      static_cast<lx_fixed_writable_table*>(hx_malloc(sizeof(lx_fixed_writable_table)));
  if (fwt == nullptr) return nullptr;
  fwt->io = lx_io_init(img, offset, 0);
  if (fwt->io == nullptr) {
    hx_free(fwt);
    return nullptr;
  }
  fwt->width = width;
  fwt->base = fwt->io->base;
  return fwt;
}

int32_t deinit_fixed_writable_table(lx_fixed_writable_table* fwt) {
  const int32_t result = lx_io_deinit(fwt->io);
  hx_free(fwt);
  return result;
}

lx_handle* LX_InitializeWithOffset(hx_img** imgs, const uint32_t* offsets,
                                   int32_t img_count) {
  if (imgs == nullptr || img_count < 1 || imgs[0] == nullptr) return nullptr;
  lx_handle* h = static_cast<lx_handle*>(hx_malloc(sizeof(lx_handle)));
  if (h == nullptr) return nullptr;
  h->io = lx_io_init(imgs[0], offsets != nullptr ? offsets[0] : 0, 1);
  if (h->io == nullptr) {
    hx_free(h);
    return nullptr;
  }
  lx_io_cache_choose_pages(h->io);
  const uint64_t base = h->io->base;
  uint64_t pos = base;

  // Header: offsets become absolute bit positions.
  Header header;
  if (!ReadHeader(h->io, &pos, &header)) {
    CloseHandle(h);
    return nullptr;
  }
  const int64_t* absolute = header.absolute;
  const int32_t* word = header.word;
  for (int w = 0; w < 6; ++w) {
    h->header[w] = static_cast<int32_t>(static_cast<uint32_t>(absolute[w]));
  }

  if (!ReadColumns(&h->columns, h->io, &pos) ||
      !ReadTrie(&h->trie_a, h->io, h->header[1], &pos)) {
    CloseHandle(h);
    return nullptr;
  }

  if (word[2] > 0 && word[3] > 0) {
    h->single = 0;
    uint64_t b_pos = static_cast<uint64_t>(absolute[2]) / 8;
    if (!ReadTrie(&h->trie_b, h->io, h->header[2], &b_pos) ||
        !ReadMapTable(&h->map_table, h->io, absolute[3])) {
      CloseHandle(h);
      return nullptr;
    }
  } else {
    h->single = 1;
  }

  h->queries = static_cast<lx_query**>(hx_malloc(sizeof(lx_query*) * LX_QUERY_SLOTS));
  h->fwt = static_cast<lx_fixed_writable_table**>(
      hx_malloc(sizeof(lx_fixed_writable_table*) *
                static_cast<size_t>(h->columns.count > 0 ? h->columns.count : 1)));
  if (h->queries == nullptr || h->fwt == nullptr) {
    CloseHandle(h);
    return nullptr;
  }
  int32_t k = 0;
  for (int32_t i = 0; i < h->columns.count; ++i) {
    const uint8_t* tag = h->columns.tags + 4 * i;
    if (tag[0] != 'f' || tag[1] != 'w' || tag[2] != 'n') continue;
    ++k;
    // A column whose image was not passed stays closed.
    if (k >= img_count || imgs[k] == nullptr) continue;
    h->fwt[k - 1] = init_fixed_writable_table(imgs[k], offsets != nullptr ? offsets[k] : 0, 3);
    if (h->fwt[k - 1] == nullptr) {  // out of memory
      CloseHandle(h);
      return nullptr;
    }
  }
  return h;
}

int32_t LX_CheckImage(hx_img* img) {
  if (img == nullptr) return 0;
  // A plain io: the checks read each part once, and a page cache (or a
  // mapping of the file) would cost more than it saves.
  lx_io* io = lx_io_init(img, 0, 0);
  if (io == nullptr) return 0;
  // The opener's own reads and checks, into parts dropped at once.
  uint64_t pos = 0;
  Header header;
  lx_column_info columns{};
  lx_trie trie_a{};
  lx_trie trie_b{};
  bool ok = ReadHeader(io, &pos, &header) && ReadColumns(&columns, io, &pos) &&
            ReadTrie(&trie_a, io, 0, &pos);
  if (ok && header.word[2] > 0 && header.word[3] > 0) {
    uint64_t b_pos = static_cast<uint64_t>(header.absolute[2]) / 8;
    lx_map_table map_table{};
    ok = ReadTrie(&trie_b, io, 0, &b_pos) && ReadMapTable(&map_table, io, header.absolute[3]);
  }
  hx_free(columns.tags);
  FreeTrie(&trie_b);
  FreeTrie(&trie_a);
  lx_io_deinit(io);
  return ok ? 1 : 0;
}

lx_handle* LX_Initialize(hx_img** imgs, int32_t img_count) {
  return LX_InitializeWithOffset(imgs, nullptr, img_count);
}

int32_t LX_Deinitialize(lx_handle* handle) {
  return handle != nullptr ? CloseHandle(handle) : 0;
}

char* LX_GetInfo(lx_handle* handle, char* dst) {
  if (handle == nullptr || dst == nullptr) return nullptr;
  std::memcpy(dst, handle->columns.info, LX_INFO_SIZE);
  dst[LX_INFO_SIZE - 1] = '\0';
  return dst;
}
