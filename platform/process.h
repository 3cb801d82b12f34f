// What the platform tells a process about itself and the device: its
// bundle identifier, the system version and new UUIDs.
//
// The simulated host and tests say which host the process plays
// (setBundleIdentifier). The system version comes from the device's system
// version file, "/System/Library/CoreServices/SystemVersion.plist" (key
// "ProductVersion"), resolved under the root folder and read on every
// call; setSystemVersionForTesting overrides it.
//
// Any thread may call.

#ifndef PLATFORM_PROCESS_H_
#define PLATFORM_PROCESS_H_

#include <optional>
#include <string>

#include "platform/platform_string.h"

namespace platform {

inline constexpr char kSystemVersionFile[] = "/System/Library/CoreServices/SystemVersion.plist";

// The bundle identifier of this process; missing until set.
String bundleIdentifier();
void setBundleIdentifier(const String& identifier);

// The system version of the device ("7.0.4"); missing when the version
// file is missing or holds no text under "ProductVersion".
String systemVersion();
// Makes systemVersion answer version (which may be missing or empty);
// nullopt returns to the version file.
void setSystemVersionForTesting(std::optional<String> version);

// The text form of a new random UUID, upper case:
// "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX".
String newUuidString();

}  // namespace platform

#endif  // PLATFORM_PROCESS_H_
