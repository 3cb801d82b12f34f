// Seeds of the contact index fuzz target: contacts, changes and queries in
// the target's input layout (control byte, filter byte, then 16-bit
// little-endian units with items separated by 0xFFFF; '?' starts a query,
// '-' a deletion, '=' a rename). Included by the seed corpus writer.

#ifndef FUZZ_INDEX_SEEDS_H_
#define FUZZ_INDEX_SEEDS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "bigram_seeds.h"

namespace index_seeds {

// Answers the number of seeds written, or -1.
inline int WriteIndexSeeds(const std::string& folder) {
  const std::vector<std::u16string> names = {
      u"Li Wei",   u"张三丰",        u"长乐",          u"John Ronald Reuel Tolkien",
      u"Anna Lee", u"Ab Bcd Ef",     u"O'Brien-Smith", u"R2D2",
      u"王小明",   u"\U0001F600x y", u"  a  b ",       u"Émile Zola"};
  const std::vector<std::u16string> queries = {
      u"?lw",    u"?zsf",     u"?weili", u"?jrt",   u"?zhangle", u"?9426453", u"?a",
      u"?abbe",  u"?anna",    u"?l",     u"?sfz",   u"?2",       u"?zhasf",   u"?LI"};
  int written = 0;
  for (int variant = 0; variant < 8; ++variant) {
    std::vector<std::u16string> items;
    for (size_t i = 0; i < names.size(); ++i) {
      items.push_back(names[(i + variant) % names.size()]);
      if (i % 3 == 2) {
        items.push_back(queries[(i + variant) % queries.size()]);
        items.push_back(queries[(i + variant + 5) % queries.size()]);
      }
    }
    items.push_back(std::u16string(u"-") + static_cast<char16_t>(variant));
    items.push_back(std::u16string(u"=") + static_cast<char16_t>(variant + 1) + u"Li Na");
    items.push_back(u"?li");
    const uint8_t control = static_cast<uint8_t>(variant & 7);
    const uint8_t filters = static_cast<uint8_t>((variant % 4) << 4 | (variant == 5 ? 0x0E : 0));
    const std::vector<uint8_t> seed = bigram_seeds::Encode(control, filters, items);
    if (!bigram_seeds::WriteSeed(folder + "/index_seed_" + std::to_string(written++), seed)) {
      return -1;
    }
  }
  return written;
}

}  // namespace index_seeds

#endif  // FUZZ_INDEX_SEEDS_H_
