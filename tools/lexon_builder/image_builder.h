// Dictionary image builder: writes lexon dictionary images from key lists.
//
// Written from the image layout, independently of the reader, so that tests
// of the reader run on real bytes. Used by every test that needs a dictionary
// and by the demonstration.

#ifndef TOOLS_LEXON_BUILDER_IMAGE_BUILDER_H_
#define TOOLS_LEXON_BUILDER_IMAGE_BUILDER_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lexon_tools {

enum class Alphabet {
  kByte,    // charset count 256, code[b] = b; one symbol per byte of key text
  kUnit16,  // charset = the distinct UTF-16 code units of the keys (sorted)
};

enum class RefForm {
  kNone,          // every node stored in place
  kSharedTails,   // n = 0 references: identical rests of sibling lists shared
  kSharedChains,  // n > 0 references: identical single-child chains shared
};

struct ValueText {
  std::string text;  // UTF-8, no NUL
  uint8_t column;    // 1..32
};

struct Entry {
  std::string key;                 // UTF-8 (byte alphabet: any bytes but NUL)
  std::vector<ValueText> values;   // text values, in list order
  std::vector<uint8_t> numbers;    // fwn column entries 0..7, column k at [k-1]
};

struct BuildOptions {
  Alphabet alphabet = Alphabet::kByte;
  RefForm refs = RefForm::kNone;
  uint32_t base = 0;        // the dictionary starts at this byte of the image
  std::string info;         // info text (up to 255 bytes)
  // Two-trie image (value trie + map table) even when no entry has values.
  bool force_two_trie = false;
  // Number of writable numeric columns; tags "fwn"+k lead the tag list.
  uint32_t fwn_columns = 0;
  std::vector<uint32_t> column_bases;  // base of each column image (default 0)
  // Further 4-byte tags appended after the fwn tags.
  std::vector<std::string> extra_tags;
  // Give every node a link entry (jump 0 on the last sibling), not only the
  // nodes that have a next sibling.
  bool link_every_node = false;
};

struct Image {
  std::vector<uint8_t> bytes;                       // the dictionary image
  std::vector<std::vector<uint8_t>> column_images;  // one per fwn column
  std::map<std::string, int32_t> ordinal;           // key -> dn
  std::vector<std::string> keys_in_order;           // by ordinal
  uint32_t node_count = 0;                          // nodes of the key trie
};

// Builds an image from entries (keys must be distinct and non-empty unless
// the empty key is wanted: an empty key makes the root end a key).
// Returns false with *error set when the input or the layout cannot be
// written: an empty entry list, duplicate keys, keys beyond the walk limits
// (255 symbols, 254 bytes of text), a 16-bit alphabet of exactly 256 units,
// a bit field wider than 25 bits, a code stream of 2^24 bits or more, value
// columns outside 1..32, numbers above 7.
bool BuildImage(const std::vector<Entry>& entries, const BuildOptions& options,
                Image* out, std::string* error);

// Convenience: keys only.
bool BuildImage(const std::vector<std::string>& keys,
                const BuildOptions& options, Image* out, std::string* error);

}  // namespace lexon_tools

#endif  // TOOLS_LEXON_BUILDER_IMAGE_BUILDER_H_
