/*
 * Tests the run-time lookup of the badge functions through DynamicLibrary. Each framework is
 * opened by its fixed platform path under the test root folder. The first test calls the functions
 * through the stub and then reads back the stub's call record. The second test checks that a
 * framework absent from the root, or a symbol absent from a framework, gives null.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include "platform/testing/badge_stub.h"
#include "platform/testing/platform_test.h"

namespace platform {
namespace {

class DynamicLibraryTest : public platform_test::PlatformTest {};

// The badge functions are looked up at run time in the two frameworks under
// the root folder; each framework is closed after use, and the stub's
// record survives that.
TEST_F(DynamicLibraryTest, BadgeFunctionsThroughTheStub) {
  platform_test::BadgeStub stub;
  ASSERT_TRUE(stub.ok());
  for (int badge : {3, 5}) {
    // Declared outside the inner block so that the port outlives the UIKit library opened within
    // it.
    uint32_t port = 0;
    {
      // UIKit is closed at the end of this block, before SpringBoardServices is opened.
      auto uikit = DynamicLibrary::open(kUIKitPath);
      ASSERT_NE(uikit, nullptr);
      auto serverPort = uikit->symbol<SBSSpringBoardServerPortFn>("SBSSpringBoardServerPort");
      ASSERT_NE(serverPort, nullptr);
      port = serverPort();
    }
    auto services = DynamicLibrary::open(kSpringBoardServicesPath);
    ASSERT_NE(services, nullptr);
    auto setBadge =
        services->symbol<SBSetApplicationBadgeNumberFn>("SBSetApplicationBadgeNumber");
    ASSERT_NE(setBadge, nullptr);
    setBadge(port, "com.halvex.Contacts", badge);
  }
  // One SBSSpringBoardServerPort call for each of the two loop passes.
  EXPECT_EQ(stub.serverPortCalls(), 2);
  const std::vector<platform_test::BadgeCall> calls = stub.calls();
  ASSERT_EQ(calls.size(), 2u);
  // The port handed to setBadge is the one the stub's server-port function returned.
  EXPECT_EQ(calls[0].port, platform_test::BadgeStub::kServerPort);
  EXPECT_EQ(calls[0].bundleIdentifier, "com.halvex.Contacts");
  EXPECT_EQ(calls[0].badge, 3);
  EXPECT_EQ(calls[1].badge, 5);
  // reset empties the stub's record.
  stub.reset();
  EXPECT_TRUE(stub.calls().empty());
}

TEST_F(DynamicLibraryTest, MissingFrameworkOrSymbol) {
  // Before any stub exists nothing lies under the root folder, so the open fails.
  EXPECT_EQ(DynamicLibrary::open(kUIKitPath), nullptr);
  platform_test::BadgeStub stub(/*uikit=*/false, /*springBoardServices=*/true);
  ASSERT_TRUE(stub.ok());
  // This stub serves SpringBoardServices only.
  EXPECT_EQ(DynamicLibrary::open(kUIKitPath), nullptr);
  auto services = DynamicLibrary::open(kSpringBoardServicesPath);
  ASSERT_NE(services, nullptr);
  EXPECT_EQ(services->symbolAddress("SBSNoSuchFunction"), nullptr);
}

}  // namespace
}  // namespace platform
