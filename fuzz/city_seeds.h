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

// A main shop "Duck" with branches whose names continue it ("East",
// "Eastern", "West", and one under an update), a main shop with a single
// branch and no phone, branch-name keys of their own under two main shops,
// and a normal shop whose name begins with the main shop's: the keyword
// query groups branches, lists them by main-shop id and by name.
inline city_tools::CityListing BranchListing() {
  using city_tools::Shop;
  city_tools::CityListing c;
  c.city_prefix = "+8610";
  c.area_prefix = "010";
  c.data_time = 20240301;
  c.shops = {Shop{10, "Duck", "Roast Duck", {"+861065110000"}, 1, 0, true, 9, {"Roast"}},
             Shop{11, "East", "", {}, 2, 10, false, 5, {}},
             Shop{12, "Eastern", "", {"+861065110012"}, 2, 10, false, 7, {}},
             Shop{13, "West", "", {}, 2, 10, false, 6, {}, true},
             Shop{14, "Duckling", "", {"+861065110014"}, 0, 0, false, 3, {}},
             Shop{20, "Solo", "", {}, 1, 0, false, 2, {}},
             Shop{21, "Only", "", {}, 2, 20, false, 1, {}},
             Shop{30, "Tea", "", {"+8640012345678"}, 1, 0, false, 4, {}},
             Shop{31, "Eastside", "", {}, 2, 30, false, 8, {}}};
  city_tools::DataUpdate u;
  u.data_time = 20240302;
  u.shops = {Shop{10, "Duck", "Duck New", {"+861065110001"}, 1, 0, true, 9, {}},
             Shop{15, "Easton", "", {}, 2, 10, false, 4, {}}};
  u.withdrawn_phones = {{"+861065110012", 12}};
  c.data_update = u;
  return c;
}

// Builds the branch listing with branch-name keys ("@" and a name that is
// no shop's own name) that point at branches of "Duck" and "Tea".
inline bool BuildBranchCity(city_tools::CityFiles* files, std::string* error) {
  city_tools::CityListing c = BranchListing();
  if (!city_tools::BuildCity(c, files, error)) return false;
  const auto& pos = files->base_positions;
  c.extra_entries[city_tools::kIndexFile] = {
      "@Eastgate#" + std::to_string(pos.at(11)),
      "@Eastgate north#" + std::to_string(pos.at(31)),
      "@Duck East gate#" + std::to_string(pos.at(11))};
  return city_tools::BuildCity(c, files, error);
}

// One seed: the control block, the files in the target's order and, when
// not empty, the typed keyword.
inline std::vector<uint8_t> CitySeed(const city_tools::CityFiles& files, uint8_t mode,
                                     uint8_t lookups, uint8_t ordinal,
                                     const std::string& keyword) {
  static const char* const kOrder[] = {
      city_tools::kDataFile,        city_tools::kIndexFile,       city_tools::kTableFile,
      city_tools::kNumberFile,      city_tools::kDataUpdateFile,  city_tools::kIndexUpdateFile,
      city_tools::kTableUpdateFile, city_tools::kNumberUpdateFile, city_tools::kVipFile};
  std::vector<uint8_t> seed(16, 0);
  seed[0] = mode;
  seed[1] = static_cast<uint8_t>(ordinal % 7);
  seed[3] = static_cast<uint8_t>(ordinal % 3);
  seed[6] = 4;
  seed[7] = lookups;
  seed[8] = static_cast<uint8_t>(ordinal * 5 % 49);
  auto put = [&seed](const std::vector<uint8_t>* bytes) {
    const uint32_t length = bytes == nullptr ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes->size());
    for (int i = 0; i < 4; ++i) seed.push_back(static_cast<uint8_t>(length >> (8 * i)));
    if (bytes != nullptr) seed.insert(seed.end(), bytes->begin(), bytes->end());
  };
  for (const char* name : kOrder) {
    auto it = files.files.find(name);
    put(it == files.files.end() ? nullptr : &it->second);
  }
  if (!keyword.empty()) {
    const std::vector<uint8_t> text(keyword.begin(), keyword.end());
    put(&text);
  }
  return seed;
}

// Writes the seeds; answers how many, or -1 on a failure.
inline int WriteCitySeeds(const std::string& folder) {
  int written = 0;
  auto write = [&folder, &written](const std::vector<uint8_t>& seed) {
    const std::string path = folder + "/city_seed_" + std::to_string(written++);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(seed.data(), 1, seed.size(), f) == seed.size();
    return std::fclose(f) == 0 && ok;
  };
  for (int variant = 0; variant < 5; ++variant) {
    city_tools::CityFiles files;
    std::string error;
    if (!(variant < 4 ? city_tools::BuildCity(SeedListing(variant), &files, &error)
                      : BuildBranchCity(&files, &error))) {
      std::fprintf(stderr, "city seed %d: %s\n", variant, error.c_str());
      return -1;
    }
    if (variant == 4) {
      // Yellow pages (type 2, or the country database) in memory streams,
      // with keywords that reach the branch steps and the phone rules.
      const char* const kKeywords[] = {
          "DuckEastern", "DuckWest",    "DuckEaston",     "Eastgate north", "Duck East gate",
          "Solo",        "Duckl",       "01065110000",    "13912345678",    "4001234567",
          "65110014",    "95566",       "+8613800138000", "+12125550100"};
      for (const char* keyword : kKeywords) {
        for (uint8_t mode : {1, 3}) {
          for (uint8_t lookups : {2, 3}) {
            if (!write(CitySeed(files, mode, lookups, static_cast<uint8_t>(written), keyword))) {
              return -1;
            }
          }
        }
      }
      continue;
    }
    // Caller ID or yellow pages, type 1 or not, memory streams or files;
    // each with every group of lookups.
    for (int mode = 0; mode < 8; ++mode) {
      const uint8_t control =
          static_cast<uint8_t>((mode & 3) | (variant == 3 ? 4 : 0) | (mode & 4 ? 8 : 0));
      for (uint8_t lookups = 0; lookups < 4; ++lookups) {
        if (!write(CitySeed(files, control, lookups, static_cast<uint8_t>(written), ""))) {
          return -1;
        }
      }
    }
  }
  return written;
}

}  // namespace city_seeds

#endif  // FUZZ_CITY_SEEDS_H_
