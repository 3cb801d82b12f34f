// Country detection tables: ordered rows from a key to an ISO country code,
// tried from the top. Generated from the detection description.
//
// - mccTable: 191 rows, three-digit mobile country codes, all distinct.
// - numberPrefixTable: 186 rows, "+" and a calling code; no key begins
//   another.
// - iccidTable: 187 rows, "89" and a country code; no key begins another.

#ifndef TESSERA_DETECTION_DETECTION_TABLES_H_
#define TESSERA_DETECTION_DETECTION_TABLES_H_

#include <span>
#include <string_view>

namespace tessera {

struct DetectionRow {
  std::string_view key;
  std::string_view iso;
};

std::span<const DetectionRow> mccTable();
std::span<const DetectionRow> numberPrefixTable();
std::span<const DetectionRow> iccidTable();

}  // namespace tessera

#endif  // TESSERA_DETECTION_DETECTION_TABLES_H_
