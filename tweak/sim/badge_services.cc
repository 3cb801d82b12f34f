// The simulated device's badge services: the library placed at the UIKit
// and SpringBoardServices framework paths of the device folder. The add-on
// looks its two functions up at run time; a badge set through them goes to
// the simulated SpringBoard's badge server (springboard.cc) through the
// process's runtime, as the real services reach SpringBoard over its port.

#include <cstdint>
#include <cstdio>

#include "platform/runtime.h"

namespace {

constexpr uint32_t kServerPort = 0x5B5;

}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t SBSSpringBoardServerPort() {
  return kServerPort;
}

extern "C" __attribute__((visibility("default"))) int32_t SBSetApplicationBadgeNumber(
    uint32_t port, const char* bundleIdentifier, int32_t badge) {
  std::printf("   SpringBoardServices: SBSetApplicationBadgeNumber(0x%x, %s, %d)\n",
              static_cast<unsigned>(port), bundleIdentifier != nullptr ? bundleIdentifier : "",
              static_cast<int>(badge));
  std::fflush(stdout);
  if (port != kServerPort || bundleIdentifier == nullptr) return -1;
  const platform::ClassPtr server = platform::lookUpClass("SimBadgeServer");
  if (server == nullptr) return -1;
  platform::send(server, "setBadge:forBundleIdentifier:", badge, bundleIdentifier);
  return 0;
}
