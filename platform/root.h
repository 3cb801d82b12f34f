// The root folder under which the phone platform's fixed absolute paths
// resolve.
//
// Every fixed absolute path that the host layer or the platform names (the
// applications folder, the call history, the frameworks, the preferences
// folder, the system version file) goes through resolvePath. With the
// empty root (the default) a path stands for itself; with a root folder R
// the path "/private/var/x" names "R/private/var/x". Paths that come from
// the host at run time (a database path the dialer reports, a folder found
// by listing) are already real paths and are not resolved again.
//
// The root is process-wide; tests and the simulated host set it before the
// host layer runs. Any thread may read it.

#ifndef PLATFORM_ROOT_H_
#define PLATFORM_ROOT_H_

#include <string>
#include <string_view>

namespace platform {

// Sets the root folder; "" restores the real file system. A trailing "/" is
// dropped.
void setRootFolder(std::string_view folder);
std::string rootFolder();

// The real path of a fixed absolute platform path: the root followed by the
// path. REQUIRES: platformPath begins with "/".
std::string resolvePath(std::string_view platformPath);

}  // namespace platform

#endif  // PLATFORM_ROOT_H_
