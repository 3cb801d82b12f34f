// A readable text form of a city listing, for sample data and the
// demonstration. One statement per line, fields separated by "|", spaces
// around fields ignored, "#" at the start of a line a comment:
//
//   city | location=+86,+8610,010 | datatime=20240101 | numbertime=20240102
//   shop | 1001 | name | short name | +861065112418,+861065253310 | form=1 priority=9 verified
//   shop | 1002 | branch name | | | form=2 main=1001 alias=other,names
//   (a branch with the option "unmarked" gets the key "$mainpos" + name)
//   block | text          (no branch search by name for texts it begins)
//   number | +8613800138000 | name | mark | subclass | vip
//   data-update | datatime=20240201 | base=1
//   update-shop | ... (as shop)
//   withdraw-shop | 1003
//   withdraw-phone | +861065112418 | 1001
//   update-block | text
//   number-update | datatime=20240202
//   update-number | ... (as number)
//   withdraw-number | ... (as number: the fields of the base entry)
//   vip | 7 | text A | text B
//
// Statements of an update need the update's own line (data-update,
// number-update) before them.

#ifndef TOOLS_CITY_BUILDER_CITY_LISTING_H_
#define TOOLS_CITY_BUILDER_CITY_LISTING_H_

#include <string>
#include <string_view>

#include "city_builder/city_builder.h"

namespace city_tools {

// Parses a listing; false with *error ("line N: ...") on a malformed line.
// REQUIRES: out != nullptr, error != nullptr.
bool ParseCityListing(std::string_view text, CityListing* out, std::string* error);

// Reads and parses a listing file.
bool ReadCityListing(const std::string& path, CityListing* out, std::string* error);

}  // namespace city_tools

#endif  // TOOLS_CITY_BUILDER_CITY_LISTING_H_
