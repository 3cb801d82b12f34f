// Seeds of the number-layer fuzz targets. Included by the seed corpus
// writer.
//
// phone_attr_fuzz: the sample attribution image that the build makes from
// tools/sample/attribution_numbers.txt, behind keys whose prefixes carry
// "name:value" payloads (set, append, override), so every seed applies
// attributes.
// number_road_fuzz: sample numbers in their written forms under a few
// operator configurations (home, roaming, abroad, unknown operators).

#ifndef FUZZ_NUMBER_SEEDS_H_
#define FUZZ_NUMBER_SEEDS_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace number_seeds {

// Writes bytes to folder/name; false on a failure.
inline bool WriteSeed(const std::string& folder, const std::string& name,
                      const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Answers how many seeds were written, or -1 on a failure.
inline int WriteAttrSeeds(const std::string& folder, const char* imagePath) {
  std::vector<uint8_t> image;
  FILE* in = std::fopen(imagePath, "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "attribution image %s not found\n", imagePath);
    return -1;
  }
  uint8_t chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) {
    image.insert(image.end(), chunk, chunk + got);
  }
  std::fclose(in);
  // Keys of at most 16 bytes: mobile blocks with a city, an appended
  // operator, business numbers, other countries, misses.
  const char* const kKeys[] = {"+8613800138000", "+8613912345678", "+8618905710000",
                               "+861088888888",  "+8675583765566", "10086",
                               "+14155550123",   "+16045550199",   "+447700900123",
                               "+33142685300",   "+8525551234",    "+99912345"};
  int written = 0;
  for (const char* key : kKeys) {
    std::vector<uint8_t> seed(16, 0);
    for (size_t i = 0; key[i] != '\0' && i < seed.size(); ++i) seed[i] = static_cast<uint8_t>(key[i]);
    seed.insert(seed.end(), image.begin(), image.end());
    if (!WriteSeed(folder, "attr_seed_" + std::to_string(written++), seed)) return -1;
  }
  return written;
}

// Answers how many seeds were written, or -1 on a failure.
inline int WriteNumberRoadSeeds(const std::string& folder) {
  // Control blocks: SIM and network operator, their area codes, flags,
  // template, prefix length, service number (see number_road_fuzz.cc).
  const std::vector<std::vector<uint8_t>> kControls = {
      {0, 0, 0, 0, 0, 1, 3, 20},     // China Mobile at home in Beijing
      {1, 0, 4, 2, 8 | 16, 11, 5, 21},  // roaming between Chinese operators
      {0, 4, 0, 7, 1 | 8, 10, 2, 20},   // a Chinese SIM in the United States
      {6, 9, 2, 9, 4 | 2, 21, 0, 0},    // British and French, slot 2
      {17, 20, 12, 14, 8, 0, 4, 11},    // unknown operators, odd area codes
  };
  const char* const kNumbers[] = {
      "13800138000",      "+86 139 1234 5678", "010-8765 4321", "0755 8376 5566",
      "95555",            "10086",             "1795113800138000", "+1 212 555 0100",
      "0014155550123",    "+44 20 7946 0000",  "+852 2123 4567", "0001912345678",
      "112",              "*#06#",             "+",              "00"};
  int written = 0;
  for (size_t c = 0; c < kControls.size(); ++c) {
    for (size_t n = c; n < std::size(kNumbers); n += 2) {
      std::vector<uint8_t> seed = kControls[c];
      for (const char* p = kNumbers[n]; *p != '\0'; ++p) seed.push_back(static_cast<uint8_t>(*p));
      if (!WriteSeed(folder, "number_seed_" + std::to_string(written++), seed)) return -1;
    }
  }
  return written;
}

}  // namespace number_seeds

#endif  // FUZZ_NUMBER_SEEDS_H_
