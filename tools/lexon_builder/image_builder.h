// Dictionary image builder: writes lexon dictionary images from key lists.
//
// Written from the image layout, independently of the reader, so that tests
// of the reader run on real bytes. Used by every test that needs a dictionary
// and by the demonstration.

#ifndef TOOLS_LEXON_BUILDER_IMAGE_BUILDER_H_
#define TOOLS_LEXON_BUILDER_IMAGE_BUILDER_H_

#include <cstdint>
#include <map>
#include <optional>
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
  kSharedChains,  // n > 0 references: identical single-child chains and
                  // subtree heads shared (the rest follows the reference)
  kAll,           // both of the above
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
  // Alphabet of the value trie; unset: the same as `alphabet`.
  std::optional<Alphabet> value_alphabet;
  RefForm refs = RefForm::kNone;
  // A reference is written only where it stands for at least this many
  // stored nodes (1 shares every repeat, even where nothing is saved).
  uint32_t min_shared_nodes = 2;
  uint32_t base = 0;        // the dictionary starts at this byte of the image
  std::string info;         // info text (up to 255 bytes)
  // Two-trie image (value trie + map table) even when no entry has values.
  bool force_two_trie = false;
  // Number of writable numeric columns (at most 32); tags "fwn"+k lead the
  // tag list.
  uint32_t fwn_columns = 0;
  std::vector<uint32_t> column_bases;  // base of each column image (default 0)
  // Further 4-byte tags appended after the fwn tags (none may begin "fwn").
  std::vector<std::string> extra_tags;
  // Give every node a link entry (jump 0 on the last sibling), not only the
  // nodes that have a next sibling.
  bool link_every_node = false;
  // Nodes whose link entries are equal (same class, symbol, jump and key
  // count) share one node value unless this is set; then every linked node
  // has a value of its own.
  bool distinct_link_values = false;
};

struct Image {
  std::vector<uint8_t> bytes;                       // the dictionary image
  std::vector<std::vector<uint8_t>> column_images;  // one per fwn column
  std::map<std::string, int32_t> ordinal;           // key -> dn
  std::vector<std::string> keys_in_order;           // by ordinal
  uint32_t node_count = 0;                          // nodes of the key trie
  // Reference nodes written into the key trie, by kind.
  uint32_t tail_references = 0;   // run length 0
  uint32_t chain_references = 0;  // run length above 0
};

// Builds an image from entries (keys must be distinct; the empty key makes the
// root end a key). Ordinals are the ranks of the keys in preorder, children
// ordered by symbol, which is the byte order of the key texts.
//
// Layout: `base` zero bytes, header, column information (fwn tags, then
// extra_tags, then the info text), key trie; with values (or force_two_trie)
// also the value trie, whose keys are value text + column byte (distinct
// pairs, one key each), and the map table, which lists per ordinal the value
// ordinals in the order given (an ordinal without values gets one
// placeholder). Header words 2 and 3 are 0 for a single-trie image. An empty
// value trie is its root alone, written as ending the empty key.
// References point to earlier nodes only; a walk never has more than one
// return point pending; runs are at most 1024 nodes long.
//
// Returns false with *error set when the input or the layout cannot be
// written: an empty entry list, duplicate keys, keys beyond the walk limits
// (255 symbols, 254 bytes of text; value text + column byte likewise), a NUL
// in a key or value text, text that is not UTF-8 of BMP characters in a
// 16-bit alphabet, a 16-bit alphabet of 256 units or more, a bit field wider
// than 25 bits, a code stream of 2^24 bits or more, an image of 2^28 bytes or
// more, value columns outside 1..32, numbers above 7 or beyond the fwn
// columns, more than 32 fwn columns or more column bases than fwn columns,
// tags that are not 4 bytes or begin with "fwn", an info text over 255
// bytes, min_shared_nodes 0.
// REQUIRES: out != nullptr, error != nullptr.
bool BuildImage(const std::vector<Entry>& entries, const BuildOptions& options,
                Image* out, std::string* error);

// Convenience: keys only.
bool BuildImage(const std::vector<std::string>& keys,
                const BuildOptions& options, Image* out, std::string* error);

}  // namespace lexon_tools

#endif  // TOOLS_LEXON_BUILDER_IMAGE_BUILDER_H_
