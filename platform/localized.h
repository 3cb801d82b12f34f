// Localized strings of the process's main bundle.
//
// The main bundle is the host application's folder (a real path, set by
// the simulated host or a test). A table "T" is read from the first of
//   <bundle>/<language>.lproj/T.strings  for each preferred language,
//   <bundle>/Base.lproj/T.strings,
//   <bundle>/T.strings
// that exists, once, and kept until the bundle or the languages change. A
// table that is missing or damaged has no entries.
//
// Any thread may ask.

#ifndef PLATFORM_LOCALIZED_H_
#define PLATFORM_LOCALIZED_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform_string.h"

namespace platform {

// The folder of the main bundle; "" (the default) is a bundle without
// tables.
void setMainBundlePath(std::string_view folder);
std::string mainBundlePath();

// The user's languages, most preferred first ({"en"} at start).
void setPreferredLanguages(std::vector<std::string> languages);

// The text of key in the table (table "" is "Localizable"). When the table
// has no such key: value when it is non-empty, else the key itself. A
// missing key gives value when non-empty, else the empty string.
String localizedString(const String& key, const String& value, std::string_view table);

}  // namespace platform

#endif  // PLATFORM_LOCALIZED_H_
