#include "platform/user_defaults.h"

#include <gtest/gtest.h>
#include <errno.h>

#include <optional>
#include <string>

#include "platform/plist.h"
#include "platform/process.h"
#include "platform/testing/platform_test.h"
#include "platform/testing/special_files.h"

namespace platform {
namespace {

class UserDefaultsTest : public platform_test::PlatformTest {};

TEST_F(UserDefaultsTest, StandardUserDefaultsLiveInTheProcessDomainFile) {
  setBundleIdentifier("com.halvex.Contacts");
  UserDefaults defaults = UserDefaults::standard();
  EXPECT_EQ(defaults.path(),
            devicePath("/private/var/mobile/Library/Preferences/com.halvex.Contacts.plist"));
  EXPECT_TRUE(defaults.objectForKey("LAST_SYN_SYSTEMCALLLOG_ROWID").isNil());
  EXPECT_EQ(defaults.integerForKey("LAST_SYN_SYSTEMCALLLOG_ROWID"), 0);
  ASSERT_TRUE(defaults.setInteger(0, "LAST_SYN_SYSTEMCALLLOG_ROWID"));
  EXPECT_EQ(defaults.objectForKey("LAST_SYN_SYSTEMCALLLOG_ROWID"), Value(0));
  ASSERT_TRUE(defaults.setObject(Value("kept"), "other"));
  ASSERT_TRUE(defaults.setInteger(int64_t{1} << 40, "LAST_SYN_SYSTEMCALLLOG_ROWID"));

  // Another process (a new object over the same file) sees the values.
  const UserDefaults again = UserDefaults::standard();
  EXPECT_EQ(again.integerForKey("LAST_SYN_SYSTEMCALLLOG_ROWID"), int64_t{1} << 40);
  EXPECT_EQ(again.objectForKey("other"), Value("kept"));
  std::optional<PlistDocument> file = PlistDocument::readFile(defaults.path());
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->format(), PlistDocument::Format::kBinary);

  ASSERT_TRUE(defaults.removeObjectForKey("other"));
  EXPECT_TRUE(again.objectForKey("other").isNil());
  EXPECT_FALSE(defaults.setObject(Value(defineClass("X")->createInstance()), "object"));
}

TEST_F(UserDefaultsTest, DamagedDefaultsFileReadsEmptyAndIsReplaced) {
  UserDefaults defaults(root() + "/prefs/broken.plist");
  ASSERT_TRUE(writeFile("/prefs/broken.plist", "<plist><dict><key>a</key>"));
  EXPECT_TRUE(defaults.objectForKey("a").isNil());
  ASSERT_TRUE(defaults.setInteger(5, "mark"));
  EXPECT_EQ(defaults.integerForKey("mark"), 5);
}

// A defaults file that is no regular file reads as one that cannot be read,
// at once; a FIFO is never waited on.
TEST_F(UserDefaultsTest, SpecialFileAtTheDefaultsPathReadsEmpty) {
  ASSERT_TRUE(makeDirectories(root() + "/prefs"));
  const std::string path = root() + "/prefs/special.plist";
  for (platform_test::SpecialFile kind : platform_test::kEverySpecialFile) {
    SCOPED_TRACE(platform_test::specialFileName(kind));
    ASSERT_TRUE(platform_test::makeSpecialFile(path, kind));
    UserDefaults defaults(path);
    platform_test::FifoWatchdog watchdog({path});
    EXPECT_TRUE(defaults.objectForKey("LAST_SYN_SYSTEMCALLLOG_ROWID").isNil());
    EXPECT_EQ(defaults.integerForKey("LAST_SYN_SYSTEMCALLLOG_ROWID"), 0);
    (void)defaults.setInteger(5, "LAST_SYN_SYSTEMCALLLOG_ROWID");
    EXPECT_TRUE(watchdog.stop()) << "the defaults waited on the FIFO";
  }
}

TEST_F(UserDefaultsTest, DefaultsWithoutBundleIdentifierUseTheProgramName) {
  EXPECT_EQ(UserDefaults::standard().path(),
            devicePath("/private/var/mobile/Library/Preferences/") + program_invocation_short_name +
                ".plist");
}

}  // namespace
}  // namespace platform
