// Values of an ordinal: writable 3-bit numeric columns and text values listed
// by the Huffman-coded map table.
//
// The map-table decoder stays inside the tables and the image: a code longer
// than the longest code length, a symbol position outside the symbol table,
// an ordinal beyond the samples, a running value that leaves the valid range
// or a code stream that runs off the end of the image ends the list with a
// failure (null).

#include <cstring>

#include "lexon_internal.h"

namespace {

// Bit reader over the code stream that refuses to leave the image.
struct StreamReader {
  lx_map_table* map;
  uint64_t pos;
  bool ok;

  uint32_t Bits(uint32_t width) {
    if (!ok || pos + width > map->image_bits) {
      ok = false;
      return 0;
    }
    uint32_t v = map->io->read_bits(map->io, pos, width);
    pos += width;
    return v;
  }
};

struct Decoder {
  lx_map_table* map;
  StreamReader in;
  int32_t width;        // entry width b + 1
  int64_t placeholder;  // 2^b - 1
  int32_t star = 0;
  int64_t dt = 0;

  // Reads the next entry that is not the first of its group.
  bool Next() {
    star = static_cast<int32_t>(in.Bits(1));
    int64_t code = in.Bits(1);
    int32_t len = 1;
    const int32_t longest = map->max_code_length;
    while (in.ok && (len < map->min_code_length ||
                     code > static_cast<int64_t>(lx_limit_table_get(map, len)))) {
      if (len >= longest) return false;
      code = code * 2 + in.Bits(1);
      len += 1;
    }
    if (!in.ok || len > longest) return false;
    int64_t k = code + static_cast<int64_t>(lx_index_table_get(map, len)) -
                static_cast<int64_t>(lx_limit_table_get(map, len));
    if (k < 0 || k >= map->symbol_size) return false;
    dt += static_cast<int64_t>(lx_symbol_table_get(map, static_cast<int32_t>(k))) -
          placeholder;
    return dt >= 0 && dt <= INT32_MAX;
  }
};

bool AppendValue(lx_result_item* item, lx_value* value) {
  lx_value** grown = static_cast<lx_value**>(
      hx_realloc(item->values, sizeof(lx_value*) * (item->value_count + 1)));
  if (grown == nullptr) return false;
  item->values = grown;
  item->values[item->value_count++] = value;
  return true;
}

}  // namespace

lx_intvector* lx_get_map_table(lx_handle* handle, int32_t dn) {
  if (handle == nullptr || handle->single || dn < 0) return nullptr;
  lx_map_table* map = &handle->map_table;
  if (static_cast<int64_t>(dn) >= 50 * static_cast<int64_t>(map->sample_count)) {
    return nullptr;
  }
  const int32_t b = lx_calc_bits_size(map->max_value);
  const uint64_t m = static_cast<uint32_t>(map->max_code_length);
  const uint64_t samples_end =
      static_cast<uint64_t>(map->offset) + 192 + 24 * static_cast<uint64_t>(map->sample_count);
  const uint64_t stream = samples_end + m * (m + 1) +
                          static_cast<uint64_t>(b + 1) *
                              (m + 1 + static_cast<uint64_t>(map->symbol_size));

  Decoder d{map, {map, 0, true}, b + 1, (int64_t{1} << b) - 1};
  const int32_t group = dn / 50;
  int32_t r = dn - 50 * group;
  d.in.pos = stream + lx_auxiliary_table_get(map, group);

  // The first entry of a group holds a raw value.
  d.star = static_cast<int32_t>(d.in.Bits(1));
  d.dt = static_cast<int64_t>(d.in.Bits(static_cast<uint32_t>(d.width))) - d.placeholder;
  if (!d.in.ok || d.dt < 0) return nullptr;

  // Skip the lists of the ordinals before dn in its group.
  const bool skipped = r > 0;
  while (r > 0) {
    if (d.star == 1) r -= 1;
    if (r > 0 && !d.Next()) return nullptr;
  }
  if (skipped && !d.Next()) return nullptr;

  lx_intvector* list = lx_intvector_getinstance();
  if (list == nullptr) return nullptr;
  for (;;) {
    hx_log(4, "dn = %d dt_value = %d star_flag = %d\n", dn, static_cast<int32_t>(d.dt),
           d.star);
    if (d.dt != d.placeholder) lx_intvector_push_back(list, static_cast<uint32_t>(d.dt));
    if (d.star == 1) return list;
    if (!d.Next()) {
      lx_intvector_deinit(list);
      return nullptr;
    }
  }
}

uint32_t lx_select_fixed_write_table(lx_fixed_writable_table* fwt, int32_t dn) {
  if (dn < 0) return 0;
  uint64_t pos = static_cast<uint64_t>(fwt->base) * 8 +
                 static_cast<uint64_t>(fwt->width) * static_cast<uint32_t>(dn);
  return fwt->io->read_bits(fwt->io, pos, fwt->width);
}

void lx_fill_value(lx_handle* handle, lx_result_item* item, uint32_t column_mask) {
  // Numbers of the selected writable columns, in tag order.
  for (int32_t i = 0; i < handle->columns.count; ++i) {
    const uint8_t* tag = handle->columns.tags + 4 * i;
    uint32_t n = tag[3];
    if (n < 1 || n > 32 || !((column_mask >> (n - 1)) & 1)) continue;
    if (tag[0] != 'f' || tag[1] != 'w' || tag[2] != 'n') continue;
    lx_fixed_writable_table* fwt = handle->fwt[i];
    if (fwt == nullptr) continue;
    lx_value* value = static_cast<lx_value*>(hx_malloc(sizeof(lx_value)));
    if (value == nullptr) return;
    value->kind = LX_VALUE_NUMBER;
    value->column = static_cast<uint16_t>(n);
    value->number = lx_select_fixed_write_table(fwt, item->dn);
    if (!AppendValue(item, value)) {
      hx_free(value);
      return;
    }
  }
  if (handle->single) return;

  // Texts of the value list; each value-trie key ends in its column byte.
  lx_intvector* list = lx_get_map_table(handle, item->dn);
  if (list == nullptr) return;
  for (uint32_t k = 0; k < lx_intvector_size(list); ++k) {
    int32_t ordinal = static_cast<int32_t>(lx_intvector_get(list, k));
    char* text = lx_get_key(&handle->trie_b, ordinal);
    if (text == nullptr) continue;
    size_t len = std::strlen(text);
    int32_t n = len == 0 ? 0 : static_cast<int8_t>(text[len - 1]);
    if (n < 1 || n > 32 || !((column_mask >> (n - 1)) & 1)) {
      hx_free(text);
      continue;
    }
    text[len - 1] = '\0';
    lx_value* value = static_cast<lx_value*>(hx_malloc(sizeof(lx_value)));
    if (value == nullptr) {
      hx_free(text);
      break;
    }
    value->kind = LX_VALUE_TEXT;
    value->column = static_cast<uint16_t>(n);
    value->length = static_cast<uint32_t>(len - 1);
    value->text = text;
    if (!AppendValue(item, value)) {
      LX_Deinit_Value(value);
      break;
    }
  }
  lx_intvector_deinit(list);
}

void LX_Deinit_Value(lx_value* value) {
  if (value == nullptr) return;
  if (value->kind == LX_VALUE_NUMBER) {
    hx_free(value);
  } else if (value->kind == LX_VALUE_TEXT) {
    hx_free(value->text);
    hx_free(value);
  }
}

int32_t lx_change_entry(lx_handle* handle, int32_t dn, int32_t column, const lx_value* value,
                        int32_t dn_names_key) {
  if (handle == nullptr || value == nullptr) return -1;
  lx_fixed_writable_table* fwt = nullptr;
  if (column >= 1 && column <= handle->columns.count) fwt = handle->fwt[column - 1];
  LX_ASSERT(fwt != nullptr, "fwt != ((void *)0)", "lexon");
  // Only an ordinal of the dictionary has an entry: any other would write
  // outside the column (growing its image by up to 800 MB).
  if (dn_names_key == 0 && lx_has_ordinal(&handle->trie_a, dn) == 0) return -1;
  uint64_t pos = static_cast<uint64_t>(fwt->base) * 8 +
                 static_cast<uint64_t>(fwt->width) * static_cast<uint32_t>(dn);
  return fwt->io->write_bits(fwt->io, pos, fwt->width, value->number) == 0 ? 0 : -1;
}

int32_t LX_ChangeValueByDN(lx_handle* handle, int32_t dn, int32_t column,
                           const lx_value* value) {
  return lx_change_entry(handle, dn, column, value, 0);
}
