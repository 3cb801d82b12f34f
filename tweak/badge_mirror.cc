// The badge mirror, in the home screen's process: a non-zero badge of the
// phone application is copied onto the dialer application's icon through
// the home screen's badge services, looked up at run time.

#include <memory>

#include "platform/dynamic_library.h"
#include "platform/runtime.h"
#include "tweak/hooks.h"
#include "tweak/tweak_constants.h"
#include "tweak/tweak_constructor.h"

namespace tweak {

namespace {

// Opens both frameworks afresh for every badge; a framework or function
// that cannot be found skips the mirror silently.
void mirrorOntoDialer(int32_t badge) {
  uint32_t port = 0;
  {
    const auto uikit = platform::DynamicLibrary::open(platform::kUIKitPath);
    const auto serverPort =
        uikit != nullptr
            ? uikit->symbol<platform::SBSSpringBoardServerPortFn>("SBSSpringBoardServerPort")
            : nullptr;
    if (serverPort == nullptr) return;
    port = serverPort();
  }
  const auto services = platform::DynamicLibrary::open(platform::kSpringBoardServicesPath);
  const auto setBadgeNumber =
      services != nullptr ? services->symbol<platform::SBSetApplicationBadgeNumberFn>(
                                "SBSetApplicationBadgeNumber")
                          : nullptr;
  if (setBadgeNumber == nullptr) return;
  setBadgeNumber(port, kDialerBundleIdentifier, badge);
}

}  // namespace

platform::Value hooked_SBApplicationIcon_setBadge(const platform::Id& self, platform::Sel cmd,
                                                  platform::Args args) {
  callSaved(Hook::kSetBadge, self, cmd, args);
  if (platform::send(self, "applicationBundleID").stringValue() !=
      platform::String(kPhoneBundleIdentifier)) {
    return platform::Value();
  }
  const int32_t badge = platform::send(self, "badgeValue").intValue();
  if (badge != 0) mirrorOntoDialer(badge);
  return platform::Value();
}

}  // namespace tweak
