// Seeds of the city database fuzz target: whole cities written by the city
// builder in the target's input layout (control block, then nine files, each
// a 32-bit length and its bytes). Included by the seed corpus writer.

#ifndef FUZZ_CITY_SEEDS_H_
#define FUZZ_CITY_SEEDS_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "city_builder/city_builder.h"

namespace city_seeds {

inline city_tools::CityListing SeedListing(int variant) {
  using city_tools::Shop;
  city_tools::CityListing c;
  c.city_prefix = "+8610";
  c.area_prefix = "010";
  c.data_time = 20240101;
  c.number_time = 20240102;
  c.shops = {Shop{1, "全聚德", "烤鸭", {"+861065112418"}, 1, 0, true, 9, {"烤鸭店"}},
             Shop{2, "全聚德前门店", "", {}, 2, 1, false, 3, {}},
             Shop{3, "Bank", "Bank of China", {"+8695566", "+861066666666"}, 0, 0, false, 5, {}}};
  c.numbers = {{"+8613800138000", "推销", "crank", "others", ""},
               {"+8613800138000", "Li", "fraud", "", "12"},
               {"95123", "Short", "", "public services", "7"}};
  c.extra_entries["data.img"] = {"+861063023062!#1"};
  c.blocked_texts = {"Ban"};
  if (variant & 1) {
    city_tools::DataUpdate u;
    u.data_time = 20240201;
    u.shops = {Shop{1, "全聚德新", "新", {"+861065112419"}, 1, 0, true, 9, {}},
               Shop{4, "New", "N", {"+861088888888"}, 0, 0, false, 1, {}}};
    u.shops.push_back(Shop{5, "新店", "", {}, 2, 1, false, 2, {}, true});
    u.withdrawn_shops = {3};
    u.blocked_texts = {"Ne"};
    c.data_update = u;
    city_tools::NumberUpdate n;
    n.data_time = 20240202;
    n.added = {{"+8613900139000", "Wang", "", "express", ""}};
    n.withdrawn = {c.numbers[0]};
    c.number_update = n;
  }
  if (variant & 2) {
    c.write_vip = true;
    c.vips = {{7, "gold", "VIP seven"}, {12, "none", "twelve"}};
  }
  return c;
}

// Writes the seeds; answers how many, or -1 on a failure.
inline int WriteCitySeeds(const std::string& folder) {
  static const char* const kOrder[] = {
      city_tools::kDataFile,        city_tools::kIndexFile,       city_tools::kTableFile,
      city_tools::kNumberFile,      city_tools::kDataUpdateFile,  city_tools::kIndexUpdateFile,
      city_tools::kTableUpdateFile, city_tools::kNumberUpdateFile, city_tools::kVipFile};
  int written = 0;
  for (int variant = 0; variant < 4; ++variant) {
    city_tools::CityFiles files;
    std::string error;
    if (!city_tools::BuildCity(SeedListing(variant), &files, &error)) {
      std::fprintf(stderr, "city seed %d: %s\n", variant, error.c_str());
      return -1;
    }
    // Caller ID or yellow pages, type 1 or not, memory streams or files.
    for (int mode = 0; mode < 8; ++mode) {
      std::vector<uint8_t> seed(16, 0);
      seed[0] = static_cast<uint8_t>((mode & 3) | (variant == 3 ? 4 : 0) | (mode & 4 ? 8 : 0));
      seed[1] = static_cast<uint8_t>(written % 7);
      seed[3] = static_cast<uint8_t>(written % 3);
      seed[6] = 4;
      for (const char* name : kOrder) {
        auto it = files.files.find(name);
        const uint32_t length = it == files.files.end()
                                    ? 0xFFFFFFFFu
                                    : static_cast<uint32_t>(it->second.size());
        for (int i = 0; i < 4; ++i) seed.push_back(static_cast<uint8_t>(length >> (8 * i)));
        if (it != files.files.end()) seed.insert(seed.end(), it->second.begin(), it->second.end());
      }
      const std::string path = folder + "/city_seed_" + std::to_string(written++);
      FILE* f = std::fopen(path.c_str(), "wb");
      if (f == nullptr) return -1;
      std::fwrite(seed.data(), 1, seed.size(), f);
      std::fclose(f);
    }
  }
  return written;
}

}  // namespace city_seeds

#endif  // FUZZ_CITY_SEEDS_H_
