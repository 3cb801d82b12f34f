// Test support: property-list files that exist and that the readers must
// refuse (PlistDocument::readFile, and so the settings and the user
// defaults), one of each kind, for tables of cases.
//
//   for (const UnreadablePlist& p : unreadablePlists()) {
//     SCOPED_TRACE(p.name);
//     ASSERT_TRUE(writeUnreadablePlist(p, path));
//     ...
//   }

#ifndef PLATFORM_TESTING_UNREADABLE_PLISTS_H_
#define PLATFORM_TESTING_UNREADABLE_PLISTS_H_

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/plist.h"

namespace platform_test {

struct UnreadablePlist {
  const char* name;
  std::string bytes;
  size_t size;  // the file is cut or padded to this size when not 0
};

inline std::vector<UnreadablePlist> unreadablePlists() {
  std::string deep = "<plist>";
  for (int i = 0; i <= platform::PlistDocument::kMaxDepth; ++i) deep += "<array>";
  for (int i = 0; i <= platform::PlistDocument::kMaxDepth; ++i) deep += "</array>";
  deep += "</plist>";
  return {
      {"damaged", "<plist><dict><key>LAST_SYN_SYSTEMCALLLOG_ROWID</key>", 0},
      {"nested too deeply", deep, 0},
      {"an array, not a dictionary", "<plist><array><integer>1</integer></array></plist>", 0},
      {"larger than the reader takes", "<plist><dict><key>a</key><integer>1</integer></dict>",
       platform::PlistDocument::kMaxFileBytes + 1},
  };
}

// Writes p to path (a real path whose folder exists).
inline bool writeUnreadablePlist(const UnreadablePlist& p, const std::string& path) {
  if (!platform::writeFileAtomically(path, p.bytes)) return false;
  return p.size == 0 || ::truncate(path.c_str(), static_cast<off_t>(p.size)) == 0;
}

}  // namespace platform_test

#endif  // PLATFORM_TESTING_UNREADABLE_PLISTS_H_
