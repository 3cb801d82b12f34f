// The rule catalogue's table of countries without a rule class of their
// own: ISO code, calling code, main mobile country code, international and
// trunk prefixes, plan and (on one row) the network-code length. Values are
// kept exactly as the table gives them, commas and blanks in prefixes
// included. Generated from the dialing-plan description.

#ifndef TESSERA_NUMBERS_COUNTRY_TABLE_H_
#define TESSERA_NUMBERS_COUNTRY_TABLE_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "tessera/numbers/iphone_rule.h"

namespace tessera {

struct CountryRow {
  std::string_view iso;
  std::string_view callingCode;
  std::string_view mainMCC;
  std::string_view internationalPrefix;
  std::string_view trunkPrefix;
  DialingPlan diallingPlan;
  int32_t MNCLength;  // 0: not set, the rule keeps its default
};

// The 177 rows in catalogue order.
std::span<const CountryRow> countryTable();

}  // namespace tessera

#endif  // TESSERA_NUMBERS_COUNTRY_TABLE_H_
