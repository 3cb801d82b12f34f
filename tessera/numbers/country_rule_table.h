// Data of the thirteen countries whose dialing rules are classes of their
// own: field values and patterns, by slot, with their three group numbers.
// The table is generated from the dialing-plan description; the classes in
// country_rules.h apply it in their constructors.

#ifndef TESSERA_NUMBERS_COUNTRY_RULE_TABLE_H_
#define TESSERA_NUMBERS_COUNTRY_RULE_TABLE_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "tessera/numbers/iphone_rule.h"

namespace tessera {

// One pattern slot: its text and the capture groups of the country code,
// the area code and the local number (-1 = none).
struct PatternEntry {
  int32_t slot;
  int32_t countryCodeGroup;
  int32_t areaCodeGroup;
  int32_t localNumberGroup;
  std::string_view text;
};

struct CountryClassData {
  std::string_view countryName;
  std::string_view countryCode;
  std::string_view internationalPrefix;
  std::string_view trunkPrefix;
  std::string_view mainMCC;
  DialingPlan diallingPlan;
  int32_t MNCLength;
  uint32_t localMaxNumberLength;
  bool mixedLandMobile;
  // The slots the country sets; every other slot keeps its default. The
  // Canadian row lists none: it takes the United States patterns.
  std::span<const PatternEntry> patterns;
};

// Patterns 0 to 2, which every rule sets.
std::span<const PatternEntry> basePatternEntrys();

// NL, AT, DK, PT, ES, IT, GB, SE, FR, HK, US, CA, CN.
std::span<const CountryClassData> countryClassTable();

}  // namespace tessera

#endif  // TESSERA_NUMBERS_COUNTRY_RULE_TABLE_H_
