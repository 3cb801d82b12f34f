// Test support for the host layer: a PlatformTest with the dialer's
// container, settings and databases laid out under the scratch device root.

#ifndef TWEAK_HOST_TEST_SUPPORT_H_
#define TWEAK_HOST_TEST_SUPPORT_H_

#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/testing/platform_test.h"
#include "tweak/sim/device.h"

namespace tweak_test {

class HostTest : public platform_test::PlatformTest {
 protected:
  static constexpr char kContainer[] = "5D0C3B1A-7E55-4E0B-9A41-1D2F3C4B5A60";

  // The dialer's container folders (not created).
  static sim::DialerContainer dialerContainer(std::string_view name = kContainer) {
    return {devicePath(sim::kApplicationsRoot) + "/" + std::string(name)};
  }

  // Installs the dialer: the container, its settings file (when settings
  // is given) and its empty database.
  static sim::DialerContainer installDialer(const sim::Settings* settings,
                                            std::string_view name = kContainer) {
    const sim::DialerContainer container = dialerContainer(name);
    EXPECT_TRUE(sim::installDialer(container));
    if (settings != nullptr) {
      EXPECT_TRUE(sim::writeFile(container.settings(), sim::dictionaryPlistXml(*settings)));
    }
    if (!platform::fileExists(container.database())) {
      EXPECT_TRUE(sim::createDialerDatabase(container.database()));
    }
    return container;
  }

  static std::string historyPath() { return devicePath(sim::kCallHistoryPath); }
};

}  // namespace tweak_test

#endif  // TWEAK_HOST_TEST_SUPPORT_H_
