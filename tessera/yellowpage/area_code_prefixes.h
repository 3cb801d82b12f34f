// The "+86" long-distance area-code prefixes: "+86" and a two- or
// three-digit area code ("+8610", "+86755"), 345 distinct entries of five or
// six characters. Membership of a whole string is the only question asked.
//
// FillAreaCodePrefixes inserts the constant list (347 insertions, two of
// them repeats, in ascending order) into a set; the manager keeps a filled
// copy of its own.
// SharedAreaCodePrefixes is the process-wide instance used by TripThePhone:
// it is filled once, thread-safely, on first use and never changed after.

#ifndef TESSERA_YELLOWPAGE_AREA_CODE_PREFIXES_H_
#define TESSERA_YELLOWPAGE_AREA_CODE_PREFIXES_H_

#include <set>
#include <string>

namespace tessera {

using AreaCodePrefixSet = std::set<std::string>;

// Inserts the 347 strings of the constant list (in ascending order).
// REQUIRES: prefixes != nullptr.
void FillAreaCodePrefixes(AreaCodePrefixSet* prefixes);

// The shared instance, filled on the first call.
const AreaCodePrefixSet& SharedAreaCodePrefixes();

}  // namespace tessera

#endif  // TESSERA_YELLOWPAGE_AREA_CODE_PREFIXES_H_
