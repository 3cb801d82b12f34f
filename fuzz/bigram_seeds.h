// Seeds of the contact bigram fuzz target: names and queries in the
// target's input layout (two control bytes, then 16-bit little-endian units
// with items separated by 0xFFFF; an item starting with '?' is a query).
// Included by the seed corpus writer.

#ifndef FUZZ_BIGRAM_SEEDS_H_
#define FUZZ_BIGRAM_SEEDS_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bigram_seeds {

inline constexpr char16_t kItemEnd = 0xFFFF;

inline std::vector<uint8_t> Encode(uint8_t control, uint8_t minScore,
                                   const std::vector<std::u16string>& items) {
  std::vector<uint8_t> bytes = {control, minScore};
  bool first = true;
  for (const std::u16string& item : items) {
    if (!first) {
      bytes.push_back(0xFF);
      bytes.push_back(0xFF);
    }
    first = false;
    for (char16_t unit : item) {
      bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
      bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
  }
  return bytes;
}

// The items of an input (the bytes after the two control bytes), as the
// targets read them: at most maxItems items of at most maxUnits units (the
// rest of a longer item is dropped); a last odd byte is ignored.
inline std::vector<std::u16string> Decode(const uint8_t* data, size_t size, size_t maxItems,
                                          size_t maxUnits) {
  std::vector<std::u16string> items(1);
  for (size_t i = 2; i + 1 < size && items.size() <= maxItems; i += 2) {
    const char16_t unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (unit == kItemEnd) {
      items.emplace_back();
    } else if (items.back().size() < maxUnits) {
      items.back().push_back(unit);
    }
  }
  if (items.size() > maxItems) items.resize(maxItems);
  return items;
}

// Writes one seed file; false when it cannot be written.
inline bool WriteSeed(const std::string& path, const std::vector<uint8_t>& seed) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(seed.data(), 1, seed.size(), f) == seed.size();
  return std::fclose(f) == 0 && written;
}

// Answers the number of seeds written, or -1.
inline int WriteBigramSeeds(const std::string& folder) {
  const std::vector<std::u16string> names = {
      u"Li Wei",  u"张三",         u"长乐 Bob1", u"Émile Zola", u"O'Brien-Smith",
      u"  a  b ", u"\U0001F600x", u"R2D2",      u"王小明",     u"Anna Lee"};
  const std::vector<std::u16string> queries = {u"?lw",   u"?94264", u"?zhang", u"?anna",
                                               u"?a-b",  u"?  l  w", u"?2",    u"?abcdefghijk",
                                               u"?cl",   u"?é"};
  int written = 0;
  for (int variant = 0; variant < 8; ++variant) {
    std::vector<std::u16string> items;
    for (size_t i = 0; i < names.size(); ++i) {
      items.push_back(names[(i + variant) % names.size()]);
      if (i % 2 == 1) items.push_back(queries[(i + variant) % queries.size()]);
    }
    const uint8_t control = static_cast<uint8_t>(variant | (variant % 4) << 4);
    const std::vector<uint8_t> seed = Encode(control, variant % 2 ? 50 : 0, items);
    if (!WriteSeed(folder + "/bigram_seed_" + std::to_string(written++), seed)) return -1;
  }
  return written;
}

}  // namespace bigram_seeds

#endif  // FUZZ_BIGRAM_SEEDS_H_
