// Image layout, in order from `base`: header (six words), column information,
// key trie section, then for a two-trie image the value trie section and the
// map-table section, each starting on a byte.

#include "lexon_builder/image_builder.h"

#include <algorithm>
#include <numeric>

#include "lexon_builder/bit_writer.h"
#include "lexon_builder/key_alphabet.h"
#include "lexon_builder/key_trie.h"
#include "lexon_builder/map_table.h"
#include "lexon_builder/trie_layout.h"
#include "lexon_builder/trie_section.h"

namespace lexon_tools {
namespace {

// Limits checked before any writing: at most 32 writable numeric columns, numbers that fit the 3
// bits each ordinal gets in a column image, and an info text whose length fits the single byte
// written before it.
constexpr uint32_t kMaxColumns = 32;
constexpr uint32_t kMaxNumber = 7;
constexpr size_t kMaxInfoBytes = 255;

// Rejects option sets the layout cannot hold and sets *error to the first problem found; the
// checks run in a fixed order, so several problems report only the earliest.
bool CheckOptions(const BuildOptions& options, std::string* error) {
  if (options.fwn_columns > kMaxColumns) {
    *error = "more than 32 fwn columns";
    return false;
  }
  // A base beyond fwn_columns would belong to no column image; fewer bases are allowed, and the
  // missing ones default to 0 when the column images are written.
  if (options.column_bases.size() > options.fwn_columns) {
    *error = "more column bases than fwn columns";
    return false;
  }
  for (const std::string& tag : options.extra_tags) {
    if (tag.size() != 4) {
      *error = "a tag is not 4 bytes long";
      return false;
    }
    // Tags beginning "fwn" are kept for the generated tags, "fwn" followed by the column byte,
    // which the column information writes first.
    if (tag.compare(0, 3, "fwn") == 0) {
      *error = "an extra tag begins with fwn";
      return false;
    }
  }
  if (options.info.size() > kMaxInfoBytes) {
    *error = "the info text is longer than 255 bytes";
    return false;
  }
  // 0 is refused; 1 already shares every repeat.
  if (options.min_shared_nodes == 0) {
    *error = "min_shared_nodes must be at least 1";
    return false;
  }
  return true;
}

// Checks each entry's numbers and value columns; the column becomes the last byte of a value key,
// so keeping it in 1..32 also keeps that byte from being NUL.
bool CheckValues(const std::vector<Entry>& entries, const BuildOptions& options,
                 std::string* error) {
  for (const Entry& entry : entries) {
    if (entry.numbers.size() > options.fwn_columns) {
      *error = "key \"" + entry.key + "\" has more numbers than fwn columns";
      return false;
    }
    for (uint8_t number : entry.numbers) {
      if (number > kMaxNumber) {
        *error = "key \"" + entry.key + "\" has a number above 7";
        return false;
      }
    }
    for (const ValueText& value : entry.values) {
      if (value.column < 1 || value.column > kMaxColumns) {
        *error = "key \"" + entry.key + "\" has a value column outside 1..32";
        return false;
      }
    }
  }
  return true;
}

// A trie built from texts: its symbol strings sorted, the rank of every text.
struct SortedTexts {
  // symbols[r] is the symbol string of rank r, ascending; SortTexts moves the strings here.
  std::vector<std::string> symbols;  // sorted
  std::vector<uint32_t> rank;        // rank[i] of texts[i]
};

// Sorts the texts by symbol string; false when two texts are equal.
bool SortTexts(const std::vector<std::string_view>& texts,
               const KeyAlphabet& alphabet, SortedTexts* out,
               std::string* duplicate) {
  // Symbol strings are compared, not the texts, so the order follows the alphabet's mapping;
  // sorting indexes keeps each text's position so its rank can be recorded.
  std::vector<std::string> symbols(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) symbols[i] = alphabet.Symbols(texts[i]);
  std::vector<uint32_t> order(texts.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return symbols[a] < symbols[b]; });
  out->rank.assign(texts.size(), 0);
  out->symbols.clear();
  out->symbols.reserve(texts.size());
  for (size_t r = 0; r < order.size(); ++r) {
    // Equal strings end up adjacent after the sort; the check compares with out->symbols.back()
    // because the previous element of symbols has already been moved out. Example: strings that
    // sort as texts 2, 0, 1 give order {2, 0, 1} and rank {1, 2, 0}.
    if (r > 0 && symbols[order[r]] == out->symbols.back()) {
      *duplicate = std::string(texts[order[r]]);
      return false;
    }
    out->rank[order[r]] = static_cast<uint32_t>(r);
    out->symbols.push_back(std::move(symbols[order[r]]));
  }
  return true;
}

// Copied from the layout so BuildImage can report the key trie's counts in Image.
struct TrieStats {
  uint32_t node_count = 0;
  uint32_t tail_references = 0;
  uint32_t chain_references = 0;
};

// Builds a trie from the sorted symbol strings, lays it out with the sharing that refs selects
// (kAll turns on both kinds), copies the layout counts into *stats, then appends the trie section
// to out; it fails only where WriteTrieSection fails.
bool WriteTrie(const SortedTexts& texts, const KeyAlphabet& alphabet,
               const BuildOptions& options, BitWriter* out, TrieStats* stats,
               std::string* error) {
  KeyTrie trie(texts.symbols);
  LayoutOptions layout_options;
  layout_options.share_tails =
      options.refs == RefForm::kSharedTails || options.refs == RefForm::kAll;
  layout_options.share_chains =
      options.refs == RefForm::kSharedChains || options.refs == RefForm::kAll;
  layout_options.min_shared_nodes = options.min_shared_nodes;
  TrieLayout layout = LayOutTrie(trie, layout_options);
  SectionOptions section_options;
  section_options.link_every_node = options.link_every_node;
  section_options.distinct_link_values = options.distinct_link_values;
  stats->node_count = static_cast<uint32_t>(layout.nodes.size());
  stats->tail_references = layout.tail_references;
  stats->chain_references = layout.chain_references;
  return WriteTrieSection(trie, layout, alphabet.charset(), section_options, out,
                          error);
}

}  // namespace

// Validates the input, sorts the keys, collects the value keys, then writes the whole image in one
// BitWriter pass behind a zeroed header; section offsets are measured as the writer advances and
// patched into the header after Release, since the section sizes are not known up front.
bool BuildImage(const std::vector<Entry>& entries, const BuildOptions& options,
                Image* out, std::string* error) {
  *out = Image();
  if (entries.empty()) {
    *error = "no keys";
    return false;
  }
  // Option checks run before value checks, so an error in the options is the one reported.
  if (!CheckOptions(options, error) || !CheckValues(entries, options, error)) {
    return false;
  }

  // Key trie alphabet and order.
  KeyAlphabet key_alphabet(options.alphabet);
  std::vector<std::string_view> keys;
  keys.reserve(entries.size());
  std::string problem;
  for (const Entry& entry : entries) {
    // Every key is added before Finish, since a 16-bit charset depends on all keys; sorting waits
    // until the alphabet is finished.
    if (!key_alphabet.Add(entry.key, &problem)) {
      *error = "key \"" + entry.key + "\" " + problem;
      return false;
    }
    keys.push_back(entry.key);
  }
  if (!key_alphabet.Finish(error)) return false;
  SortedTexts sorted_keys;
  std::string duplicate;
  if (!SortTexts(keys, key_alphabet, &sorted_keys, &duplicate)) {
    *error = "duplicate key \"" + duplicate + "\"";
    return false;
  }

  // Value trie: each distinct text + column byte is one key.
  KeyAlphabet value_alphabet(options.value_alphabet.value_or(options.alphabet));
  // value_keys holds each distinct text-plus-column key once, in first-seen order; value_refs[i]
  // lists, for each value of entry i in order, the index of its key in value_keys.
  std::vector<std::string> value_keys;
  std::vector<std::vector<uint32_t>> value_refs(entries.size());
  {
    std::map<std::string, uint32_t> index;
    for (size_t i = 0; i < entries.size(); ++i) {
      for (const ValueText& value : entries[i].values) {
        std::string key = value.text;
        key.push_back(static_cast<char>(value.column));
        // emplace keeps an existing key in place, so a repeated pair reuses its first index and
        // only new keys reach the alphabet. Example: values ("a",1), ("b",2), ("a",1) give
        // value_refs {0, 1, 0} and two value keys.
        auto [it, inserted] = index.emplace(key, static_cast<uint32_t>(value_keys.size()));
        if (inserted) {
          if (!value_alphabet.Add(key, &problem)) {
            *error = "value \"" + value.text + "\" with its column byte " + problem;
            return false;
          }
          value_keys.push_back(key);
        }
        value_refs[i].push_back(it->second);
      }
    }
  }
  const bool two_tries = !value_keys.empty() || options.force_two_trie;

  BitWriter image;
  // The base padding lies outside the dictionary: start is taken after it, so every offset stored
  // in the header counts from the dictionary's first byte.
  for (uint32_t i = 0; i < options.base; ++i) image.Put(0, 8);
  const uint64_t start = image.bit_size();
  for (int w = 0; w < 6; ++w) image.PutU32(0);  // header, filled in below

  // Column information.
  image.PutU32(options.fwn_columns + static_cast<uint32_t>(options.extra_tags.size()));
  // Each column tag is "fwn" followed by the column number as one byte, so column 1's tag ends in
  // byte 1.
  for (uint32_t k = 1; k <= options.fwn_columns; ++k) {
    image.PutBytes("fwn");
    image.Put(k, 8);
  }
  for (const std::string& tag : options.extra_tags) image.PutBytes(tag);
  image.Put(options.info.size(), 8);
  image.PutBytes(options.info);

  // trie_a, trie_b and map_table are bit offsets from start, not byte offsets.
  const uint64_t trie_a = image.bit_size() - start;
  TrieStats stats;
  if (!WriteTrie(sorted_keys, key_alphabet, options, &image, &stats, error)) {
    return false;
  }
  uint64_t trie_b = 0, map_table = 0;
  if (two_tries) {
    if (!value_alphabet.Finish(error)) {
      *error = "value trie: " + *error;
      return false;
    }
    SortedTexts sorted_values;
    std::vector<std::string_view> views(value_keys.begin(), value_keys.end());
    if (!SortTexts(views, value_alphabet, &sorted_values, &duplicate)) {
      *error = "duplicate value key";  // cannot happen: value keys are distinct
      return false;
    }
    trie_b = image.bit_size() - start;
    TrieStats value_stats;
    if (!WriteTrie(sorted_values, value_alphabet, options, &image, &value_stats,
                   error)) {
      return false;
    }
    // Map lists are indexed by key ordinal and hold value ordinals: entry i's list lands at its
    // key's rank, and each value-key index becomes that key's rank. Example: value_refs {0, 1, 0}
    // with value ranks {1, 0} becomes the list {1, 0, 1}.
    std::vector<std::vector<uint32_t>> lists(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      std::vector<uint32_t>& list = lists[sorted_keys.rank[i]];
      for (uint32_t v : value_refs[i]) list.push_back(sorted_values.rank[v]);
    }
    map_table = image.bit_size() - start;
    if (!WriteMapTable(lists, &image, error)) return false;
  }
  const uint64_t total_bits = image.bit_size() - start;
  // 2^31 bits is 2^28 bytes, the 256 MB of the message.
  if (total_bits >= (uint64_t{1} << 31)) {
    *error = "the image is larger than 256 MB";
    return false;
  }

  // The released bytes include the base padding, hence the index base + 4 * word; each word is
  // stored least significant byte first. Word 5 is never patched and keeps the zeros written
  // above.
  out->bytes = image.Release();
  auto put_word = [&](uint32_t word, uint64_t value) {
    size_t at = options.base + 4 * word;
    for (int k = 0; k < 4; ++k) out->bytes[at + k] = static_cast<uint8_t>(value >> (8 * k));
  };
  put_word(0, 0x6E6F786C);  // "lxon", not read
  put_word(1, trie_a);
  put_word(2, trie_b);
  put_word(3, map_table);
  put_word(4, total_bits / 8);  // not read: size of the dictionary in bytes

  // Writable numeric columns.
  out->column_images.resize(options.fwn_columns);
  // Each column image is base zero bytes, then 3 bits per key ordinal, padded to a byte; keys with
  // no number for column k read as 0. Example: base 5 and three ordinals give 5 + 2 bytes, since 9
  // bits round up to 2.
  for (uint32_t k = 0; k < options.fwn_columns; ++k) {
    uint32_t base = k < options.column_bases.size() ? options.column_bases[k] : 0;
    BitWriter column;
    for (uint32_t i = 0; i < base; ++i) column.Put(0, 8);
    std::vector<uint8_t> by_ordinal(entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
      if (k < entries[i].numbers.size()) by_ordinal[sorted_keys.rank[i]] = entries[i].numbers[k];
    }
    for (uint8_t number : by_ordinal) column.Put(number, 3);
    column.AlignToByte();
    out->column_images[k] = column.Release();
  }

  // keys_in_order[r] is the key of ordinal r, the inverse of the rank mapping.
  out->keys_in_order.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    out->keys_in_order[sorted_keys.rank[i]] = entries[i].key;
  }
  // Ordinal order is byte order of the texts (code point order for 16-bit
  // alphabets), so the map fills from its end.
  for (size_t dn = 0; dn < entries.size(); ++dn) {
    // With keys arriving in ascending order, the end hint is right each time and each insertion
    // takes amortized constant time.
    out->ordinal.emplace_hint(out->ordinal.end(), out->keys_in_order[dn],
                              static_cast<int32_t>(dn));
  }
  out->node_count = stats.node_count;
  out->tail_references = stats.tail_references;
  out->chain_references = stats.chain_references;
  return true;
}

// Wraps each key in an Entry with no values or numbers, so the image is single-trie unless
// force_two_trie is set, and every fwn column reads 0.
bool BuildImage(const std::vector<std::string>& keys,
                const BuildOptions& options, Image* out, std::string* error) {
  std::vector<Entry> entries(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) entries[i].key = keys[i];
  return BuildImage(entries, options, out, error);
}

}  // namespace lexon_tools
