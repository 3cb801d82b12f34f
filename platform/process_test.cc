/*
 * Checks the system-version lookup against a plist written into the test file system, the
 * override's precedence and reset, the bundle identifier's missing-until-set state, and the shape
 * and uniqueness of new UUIDs.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/plist.h"
#include "platform/testing/platform_test.h"

namespace platform {
namespace {

class ProcessTest : public platform_test::PlatformTest {};

TEST_F(ProcessTest, SystemVersionFromTheVersionFile) {
  // With no file written and no override, the lookup finds nothing.
  EXPECT_TRUE(systemVersion().isMissing());
  PlistDocument version;
  version.setValue("ProductVersion", Value("7.0.4"));
  version.setValue("ProductName", Value("iPhone OS"));
  ASSERT_TRUE(writeFile(kSystemVersionFile, version.serialize()));
  EXPECT_EQ(systemVersion(), String("7.0.4"));
  setSystemVersionForTesting(String("6.1.3"));
  EXPECT_EQ(systemVersion(), String("6.1.3"));
  // An empty override still counts as set and hides the file's "7.0.4".
  setSystemVersionForTesting(String(""));
  EXPECT_EQ(systemVersion(), String(""));
  setSystemVersionForTesting(std::nullopt);
  EXPECT_EQ(systemVersion(), String("7.0.4"));
}

TEST_F(ProcessTest, BundleIdentifier) {
  EXPECT_TRUE(bundleIdentifier().isMissing());
  setBundleIdentifier("com.halvex.Contacts");
  EXPECT_EQ(bundleIdentifier(), String("com.halvex.Contacts"));
}

// Whether text has the form XXXXXXXX-XXXX-4XXX-[89AB]XXX-XXXXXXXXXXXX.
bool isUuid(const std::string& text) {
  // Index 14 starts the third group, whose first digit the version bits force to 4; index 19
  // starts the fourth, whose top bits 10 allow only 8, 9, A or B.
  if (text.size() != 36 || text[14] != '4') return false;
  if (std::string("89AB").find(text[19]) == std::string::npos) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (text[i] == '-')) return false;
    if (!dash && std::string("0123456789ABCDEF").find(text[i]) == std::string::npos) return false;
  }
  return true;
}

TEST_F(ProcessTest, NewUuids) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const String uuid = newUuidString();
    EXPECT_TRUE(isUuid(uuid.utf8())) << uuid;
    seen.insert(uuid.utf8());
  }
  // A set of 100 entries means none of the 100 draws repeated.
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace platform
