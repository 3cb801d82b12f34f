/*
 * Encodes the map table in two passes over the per-ordinal lists. The first pass turns each list
 * into entries, with an empty list becoming one placeholder entry. The first entry of every 50th
 * ordinal is stored raw, and every other entry is stored as a biased difference from the previous
 * value. The differences are counted to build a canonical code with BuildCanonicalCode. The second
 * pass writes each entry as a star bit, set on a list's last entry, followed by a raw width-bit
 * field or a code word. It also records the stream offset at each sample point. Finally the
 * header, samples, code tables, symbols and stream are appended to out.
 */
#include "lexon_builder/map_table.h"

#include <algorithm>

#include "lexon_builder/canonical_code.h"
#include "lexon_builder/trie_section.h"

namespace lexon_tools {
namespace {

constexpr uint64_t kMaxStreamBits = uint64_t{1} << 24;  // samples are 24 bits

// One entry of the stream: star flag, and either a raw value (first entry at
// a sample point) or a difference symbol.
struct StreamEntry {
  bool star;
  bool raw;
  uint32_t value;
};

}  // namespace

bool WriteMapTable(const std::vector<std::vector<uint32_t>>& lists,
                   BitWriter* out, std::string* error) {
  uint64_t max_value = 0;  // highest value ordinal + 1
  for (const std::vector<uint32_t>& list : lists) {
    for (uint32_t v : list) max_value = std::max<uint64_t>(max_value, uint64_t{v} + 1);
  }
  const uint32_t b = BitLength(max_value);
  // The width is one bit wider than b, so biased differences and raw values biased by empty both
  // fit.
  const uint32_t width = b + 1;
  if (width > kMaxFieldBits) {
    *error = "value ordinals need " + std::to_string(width) +
             "-bit map entries, more than the 25-bit field limit";
    return false;
  }
  // empty also biases every difference so that decreases stay non-negative; for example, with b =
  // 3, empty is 7, and a drop from 5 to 2 is stored as 2 - 5 + 7 = 4.
  const int64_t empty = (int64_t{1} << b) - 1;  // placeholder

  std::vector<StreamEntry> entries;
  std::vector<uint32_t> differences;
  int64_t running = 0;
  for (size_t dn = 0; dn < lists.size(); ++dn) {
    std::vector<int64_t> values(lists[dn].begin(), lists[dn].end());
    if (values.empty()) values.push_back(empty);
    for (size_t k = 0; k < values.size(); ++k) {
      StreamEntry entry;
      entry.star = k + 1 == values.size();
      // Raw entries let a reader start decoding at a sample without earlier state. running carries
      // over between lists, so the first entry of any other ordinal is a difference from the
      // previous list's last value.
      entry.raw = k == 0 && dn % kSampleInterval == 0;
      if (entry.raw) {
        entry.value = static_cast<uint32_t>(values[k] + empty);
      } else {
        entry.value = static_cast<uint32_t>(values[k] - running + empty);
        differences.push_back(entry.value);
      }
      running = values[k];
      entries.push_back(entry);
    }
  }
  // Every table keeps at least one symbol (a zero difference).
  if (differences.empty()) differences.push_back(static_cast<uint32_t>(empty));
  std::sort(differences.begin(), differences.end());
  std::vector<std::pair<uint32_t, uint64_t>> counts;
  for (uint32_t symbol : differences) {
    if (counts.empty() || counts.back().first != symbol) counts.push_back({symbol, 0});
    ++counts.back().second;
  }
  // Frees the sorted copy before the code is built.
  differences = std::vector<uint32_t>();
  CanonicalCode code = BuildCanonicalCode(counts, kMaxFieldBits);

  // Code stream and samples.
  BitWriter stream;
  std::vector<uint32_t> samples;
  size_t e = 0;
  for (size_t dn = 0; dn < lists.size(); ++dn) {
    if (dn % kSampleInterval == 0) {
      // Each sample is the offset of the raw entry that opens ordinal dn, matching the raw flags
      // set in the first pass.
      samples.push_back(static_cast<uint32_t>(stream.bit_size()));
    }
    size_t n = lists[dn].empty() ? 1 : lists[dn].size();
    for (size_t k = 0; k < n; ++k, ++e) {
      const StreamEntry& entry = entries[e];
      stream.Put(entry.star ? 1 : 0, 1);
      if (entry.raw) {
        stream.Put(entry.value, width);
      } else {
        auto [bits, len] = code.CodeOf(entry.value);
        stream.PutMsbFirst(bits, len);
      }
    }
    // Checked after each ordinal, so every recorded sample stays below 2^24 and fits its 24-bit
    // field.
    if (stream.bit_size() >= kMaxStreamBits) {
      *error = "the value code stream reaches 2^24 bits";
      return false;
    }
  }

  const uint32_t m = code.max_length;
  out->PutU32(static_cast<uint32_t>(samples.size()));
  out->PutU32(static_cast<uint32_t>(entries.size()));  // not read
  out->PutU32(static_cast<uint32_t>(max_value));
  out->PutU32(static_cast<uint32_t>(code.symbols.size()));
  out->PutU32(code.min_length);
  out->PutU32(m);
  for (uint32_t s : samples) out->Put(s, 24);
  // The limit table has m-bit entries for lengths 0..m; the index table and the symbols use
  // width-bit entries.
  for (uint32_t len = 0; len <= m; ++len) out->Put(static_cast<uint64_t>(code.limit[len]), m);
  for (uint32_t len = 0; len <= m; ++len) out->Put(static_cast<uint64_t>(code.index[len]), width);
  for (uint32_t s : code.symbols) out->Put(s, width);
  const std::vector<uint8_t>& bytes = stream.bytes();
  uint64_t bits = stream.bit_size();
  // Copies the stream one byte at a time; the final partial byte writes only its remaining bits.
  for (uint64_t i = 0; i < bits; i += 8) {
    uint32_t w = static_cast<uint32_t>(std::min<uint64_t>(8, bits - i));
    out->Put(bytes[static_cast<size_t>(i >> 3)], w);
  }
  out->AlignToByte();
  return true;
}

}  // namespace lexon_tools
