// Hand-made dictionary images for tests: every field is set by the test
// itself, byte by byte, following the image layout, so that reader tests do
// not depend on the image builder.

#ifndef LEXON_SRC_HAND_IMAGE_H_
#define LEXON_SRC_HAND_IMAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace lexon_test {

// One trie section. Defaults: byte alphabet, identity symbol bounds (offset o
// in a class is symbol o), classes of 256 values each:
//   class 0 [0,256)      children, no key, no link
//   class 1 [256,512)    key, no children, no link
//   class 2 [512,768)    key and children, no link
//   class 3 [768,1024)   children, no key, link entry
//   class 4 [1024,1280)  key, no children, link entry
//   class 5 [1280,1536)  key and children, link entry
// and references from 2048 on (reference j has value 2048 + j).
struct HandTrie {
  int32_t link_jump_bits = 6;   // L
  int32_t offset_bits = 8;      // X
  int32_t node_bits = 12;       // N
  int32_t first_ref_value = 2048;    // R
  int32_t first_linked_value = 768;  // F
  int32_t key_count_bits = 6;   // Q
  int32_t class_bound[6] = {256, 512, 768, 1024, 1280, 1536};
  std::vector<std::vector<int32_t>> symbol_bound;  // 6 x 256, set in ctor
  std::vector<int32_t> runs;                        // searched run bounds
  uint32_t charset_count = 256;
  std::vector<uint16_t> codes;                      // 256 entries
  std::vector<std::pair<uint32_t, uint32_t>> links;  // (jump, keys) per j
  std::vector<uint32_t> offsets;                     // reference targets
  std::vector<uint32_t> nodes;                       // node values

  HandTrie() : symbol_bound(6, std::vector<int32_t>(256)), codes(256) {
    for (int x = 0; x < 6; ++x) {
      for (int k = 0; k < 256; ++k) symbol_bound[x][k] = k + 1;
    }
    for (int c = 0; c < 256; ++c) codes[c] = static_cast<uint16_t>(c);
  }

  // Node value helpers for the default layout.
  static uint32_t Inner(uint32_t sym) { return sym; }             // class 0
  static uint32_t Leaf(uint32_t sym) { return 256 + sym; }        // class 1
  static uint32_t InnerKey(uint32_t sym) { return 512 + sym; }    // class 2
  static uint32_t LinkedInner(uint32_t sym) { return 768 + sym; }     // class 3
  static uint32_t LinkedLeaf(uint32_t sym) { return 1024 + sym; }     // class 4
  static uint32_t LinkedInnerKey(uint32_t sym) { return 1280 + sym; }  // class 5

  // Sets the link entry of a linked value.
  void Link(uint32_t value, uint32_t jump, uint32_t keys) {
    size_t j = value - static_cast<uint32_t>(first_linked_value);
    if (links.size() <= j) links.resize(j + 1);
    links[j] = {jump, keys};
  }

  // Adds a reference to `target` whose run length is `length` under `runs`;
  // returns its node value. Reference j's length is the number of run bounds
  // not above j, so the caller arranges `runs` first.
  uint32_t Ref(uint32_t j, uint32_t target) {
    if (offsets.size() <= j) offsets.resize(j + 1);
    offsets[j] = target;
    return static_cast<uint32_t>(first_ref_value) + j;
  }

  void Append(std::vector<uint8_t>* out) const {
    std::vector<uint32_t> words(1555, 0);
    words[2] = static_cast<uint32_t>(link_jump_bits);
    words[3] = static_cast<uint32_t>(offset_bits);
    words[7] = static_cast<uint32_t>(node_bits);
    words[8] = static_cast<uint32_t>(first_ref_value);
    words[9] = static_cast<uint32_t>(offsets.size());
    words[10] = static_cast<uint32_t>(first_linked_value);
    words[11] = static_cast<uint32_t>(key_count_bits);
    for (int i = 0; i < 6; ++i) words[12 + i] = static_cast<uint32_t>(class_bound[i]);
    for (int x = 0; x < 6; ++x) {
      for (int k = 0; k < 256; ++k) {
        words[18 + 256 * x + k] = static_cast<uint32_t>(symbol_bound[x][k]);
      }
    }
    words[1554] = static_cast<uint32_t>(runs.size());
    for (uint32_t w : words) PutU32(out, w);
    for (int32_t r : runs) PutU32(out, static_cast<uint32_t>(r));
    PutU32(out, 0x7fffffff);  // the extra bound, never searched
    PutU32(out, charset_count);
    for (uint16_t c : codes) PutU16(out, c);

    // Damaged headers may carry widths no writer could use; the tables are
    // then written with the width clamped to 0..32 (a reader must refuse
    // such a header before it reads them).
    auto clamp = [](int32_t w) { return w < 0 ? 0u : w > 32 ? 32u : static_cast<uint32_t>(w); };
    const uint32_t l = clamp(link_jump_bits), q = clamp(key_count_bits);
    const uint32_t x = clamp(offset_bits), n = clamp(node_bits);
    uint64_t pos = out->size() * 8;
    int64_t link_entries = static_cast<int64_t>(first_ref_value) - first_linked_value;
    if (link_entries > 1 << 16) link_entries = 0;  // absurd: leave the table out
    for (int64_t j = 0; j < link_entries; ++j) {
      std::pair<uint32_t, uint32_t> e =
          static_cast<size_t>(j) < links.size() ? links[j] : std::pair<uint32_t, uint32_t>{0, 0};
      PutBits(out, pos, l, e.first);
      PutBits(out, pos + l, q, e.second);
      pos += l + q;
    }
    for (uint32_t t : offsets) {
      PutBits(out, pos, x, t);
      pos += x;
    }
    for (uint32_t v : nodes) {
      PutBits(out, pos, n, v);
      pos += n;
    }
    out->resize((pos + 7) / 8, 0);
  }
};

// The map-table section of a two-trie image.
struct HandMapTable {
  int32_t max_value = 3;
  int32_t min_code_length = 1;
  int32_t max_code_length = 1;  // M
  std::vector<uint32_t> samples;
  std::vector<uint32_t> limits;   // M + 1 entries
  std::vector<uint32_t> index;    // M + 1 entries
  std::vector<uint32_t> symbols;
  // The code stream as (width, value) fields; codes are written most
  // significant bit first by Code().
  std::vector<std::pair<uint32_t, uint32_t>> stream;

  void Bit(uint32_t b) { stream.push_back({1, b}); }
  void Raw(uint32_t width, uint32_t value) { stream.push_back({width, value}); }
  void Code(uint32_t len, uint32_t code) {
    for (uint32_t i = 0; i < len; ++i) Bit((code >> (len - 1 - i)) & 1);
  }

  void Append(std::vector<uint8_t>* out) const {
    PutU32(out, static_cast<uint32_t>(samples.size()));
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(max_value));
    PutU32(out, static_cast<uint32_t>(symbols.size()));
    PutU32(out, static_cast<uint32_t>(min_code_length));
    PutU32(out, static_cast<uint32_t>(max_code_length));
    uint32_t b = 1;
    while (b < 31 && (int64_t{1} << b) <= max_value) ++b;
    uint32_t w = b + 1;
    uint32_t m = static_cast<uint32_t>(max_code_length);
    uint64_t pos = out->size() * 8;
    for (uint32_t s : samples) { PutBits(out, pos, 24, s); pos += 24; }
    for (uint32_t i = 0; i <= m; ++i) {
      PutBits(out, pos, m, i < limits.size() ? limits[i] : 0);
      pos += m;
    }
    for (uint32_t i = 0; i <= m; ++i) {
      PutBits(out, pos, w, i < index.size() ? index[i] : 0);
      pos += w;
    }
    for (uint32_t s : symbols) { PutBits(out, pos, w, s); pos += w; }
    for (auto [width, value] : stream) { PutBits(out, pos, width, value); pos += width; }
    out->resize((pos + 7) / 8, 0);
  }
};

// A whole image. trie_b and map_table are written when two_trie is set.
struct HandImage {
  uint32_t base = 0;
  std::vector<std::string> tags;  // 4 bytes each
  std::string info;
  int32_t info_len = -1;  // length byte; -1: info.size()
  HandTrie trie_a;
  bool two_trie = false;
  HandTrie trie_b;
  HandMapTable map_table;
  uint32_t header_words[6] = {0, 0, 0, 0, 0, 0};  // words 0, 4, 5 as given

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out(base, 0xEE);  // bytes before the dictionary
    size_t header_at = out.size();
    for (int i = 0; i < 6; ++i) PutU32(&out, 0);
    PutU32(&out, static_cast<uint32_t>(tags.size()));
    for (const std::string& t : tags) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(i < (int)t.size() ? t[i] : 0));
    }
    out.push_back(static_cast<uint8_t>(info_len < 0 ? info.size() : info_len));
    out.insert(out.end(), info.begin(), info.end());
    uint32_t words[6];
    for (int i = 0; i < 6; ++i) words[i] = header_words[i];
    words[1] = static_cast<uint32_t>((out.size() - base) * 8);
    trie_a.Append(&out);
    if (two_trie) {
      words[2] = static_cast<uint32_t>((out.size() - base) * 8);
      trie_b.Append(&out);
      words[3] = static_cast<uint32_t>((out.size() - base) * 8);
      map_table.Append(&out);
    }
    for (int i = 0; i < 6; ++i) {
      for (int k = 0; k < 4; ++k) out[header_at + 4 * i + k] = static_cast<uint8_t>(words[i] >> (8 * k));
    }
    return out;
  }
};

// A damaged dictionary: the root's list goes on at its own first child
// ("1", a key with a link entry), so a walk meets "1" again and again.
inline HandImage SiblingLoopImage() {
  HandImage hi;
  HandTrie& t = hi.trie_a;
  t.runs = {1};  // reference 0 has length 0
  t.nodes = {HandTrie::Inner(0), HandTrie::LinkedLeaf('1'), 0};
  t.Link(HandTrie::LinkedLeaf('1'), 1, 1);
  t.nodes[2] = t.Ref(0, 1);
  return hi;
}

}  // namespace lexon_test

#endif  // LEXON_SRC_HAND_IMAGE_H_
