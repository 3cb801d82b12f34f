// PhoneNumberUtil: splits a mainland-China number in international form
// ("+86" and the national number) into the administrative region code of
// its long-distance area and the local number, as the telecom platform's
// number query takes them.
//
// The table of area codes is loaded by initialize, which the feature
// runner calls when it starts; before that every number is refused. After
// initialize the table never changes, so any thread may read it.

#ifndef TAMARIN_UTIL_PHONE_NUMBER_UTIL_H_
#define TAMARIN_UTIL_PHONE_NUMBER_UTIL_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace tamarin {

class PhoneNumberUtil {
 public:
  // One pair of the table: a long-distance area code (after 86, without
  // the trunk prefix) and the region code of its city.
  struct AreaRegion {
    int64_t area_code;
    int64_t region_code;
  };
  static constexpr size_t kMappingSize = 326;
  // Ascending by area code: 10 two-digit and 316 three-digit codes.
  static const AreaRegion mapping_data[kMappingSize];

  PhoneNumberUtil() = delete;

  // Loads the table (the first call only) and marks the class initialised.
  // Any thread may call it, any number of times.
  static void initialize();
  static bool initialized() { return is_initialized.load(std::memory_order_acquire); }

  // Answers whether number is "+86" followed by an area code of the table;
  // then region is the region code in decimal and local the rest of the
  // number. Two-digit area codes are tried before three-digit ones. On
  // false both outputs are empty. False before initialize.
  static bool extract_region_code_and_local_number(const std::string& number,
                                                   std::string& region, std::string& local);

 private:
  // Empties the map and inserts every pair of the table in table order.
  // REQUIRES: no other thread reads the map.
  static void load_area_region_code_mapping();
  // The region code of area_code, or 0 when the table has none.
  static int64_t region_code_of(int64_t area_code);

  // Made on first use and never destroyed: a lookup still running on
  // another thread while the process exits may read it.
  static std::map<int64_t, int64_t>& area_region_code_mapping();
  static std::atomic<bool> is_initialized;
};

}  // namespace tamarin

#endif  // TAMARIN_UTIL_PHONE_NUMBER_UTIL_H_
