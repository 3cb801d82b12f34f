#include "platform/user_defaults.h"

#include <gtest/gtest.h>
#include <errno.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/plist.h"
#include "platform/process.h"
#include "platform/testing/child_processes.h"
#include "platform/testing/platform_test.h"
#include "platform/testing/plist_texts.h"
#include "platform/testing/special_files.h"
#include "platform/testing/unreadable_plists.h"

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

// The bytes of the file at path; nullopt when there is none.
std::optional<std::string> bytesOf(const std::string& path) {
  return readFileBytes(path, size_t{64} << 20);
}

TEST_F(UserDefaultsTest, DefaultsFileThatCannotBeReadIsNeverReplaced) {
  ASSERT_TRUE(makeDirectories(root() + "/prefs"));
  for (const platform_test::UnreadablePlist& p : platform_test::unreadablePlists()) {
    SCOPED_TRACE(p.name);
    const std::string path = root() + "/prefs/unreadable.plist";
    ASSERT_TRUE(platform_test::writeUnreadablePlist(p, path));
    const std::optional<std::string> before = bytesOf(path);
    ASSERT_TRUE(before.has_value());

    UserDefaults defaults(path);
    EXPECT_TRUE(defaults.objectForKey("a").isNil());
    EXPECT_TRUE(defaults.objectForKey("LAST_SYN_SYSTEMCALLLOG_ROWID").isNil());
    EXPECT_EQ(defaults.integerForKey("mark"), 0);
    EXPECT_FALSE(defaults.readObjectForKey("mark").has_value());
    EXPECT_FALSE(defaults.setInteger(5, "mark"));
    EXPECT_FALSE(defaults.removeObjectForKey("a"));
    EXPECT_EQ(bytesOf(path), before);
  }

  // A folder or a dangling link where the file should be is not "missing"
  // either: nothing is made in its place.
  ASSERT_TRUE(makeDirectories(root() + "/prefs/folder.plist"));
  EXPECT_FALSE(UserDefaults(root() + "/prefs/folder.plist").setInteger(5, "mark"));
  EXPECT_TRUE(isDirectory(root() + "/prefs/folder.plist"));
  ASSERT_EQ(::symlink("nowhere.plist", (root() + "/prefs/link.plist").c_str()), 0);
  UserDefaults link(root() + "/prefs/link.plist");
  EXPECT_FALSE(link.readObjectForKey("mark").has_value());
  EXPECT_FALSE(link.setInteger(5, "mark"));
  EXPECT_FALSE(fileExists(root() + "/prefs/nowhere.plist"));

  // Only a missing file (and its folder) is created.
  UserDefaults fresh(root() + "/new/prefs/fresh.plist");
  ASSERT_TRUE(fresh.readObjectForKey("mark").has_value());
  EXPECT_TRUE(fresh.readObjectForKey("mark")->isNil());
  ASSERT_TRUE(fresh.setInteger(5, "mark"));
  EXPECT_EQ(fresh.readObjectForKey("mark"), std::optional<Value>(Value(5)));
}

TEST_F(UserDefaultsTest, LargePreferencesFileIsReadAndUpdatedWhole) {
  // A real preferences file that keeps cached data: 5 MiB.
  PlistDocument document;
  document.setFormat(PlistDocument::Format::kBinary);
  ASSERT_TRUE(document.setValue("cache", Value::data(std::string(size_t{5} << 20, 'c'))));
  ASSERT_TRUE(document.setValue("LAST_SYN_SYSTEMCALLLOG_ROWID", Value(5)));
  const std::string path = root() + "/prefs/large.plist";
  ASSERT_TRUE(makeDirectories(root() + "/prefs"));
  ASSERT_TRUE(document.writeFile(path));
  ASSERT_GT(bytesOf(path)->size(), size_t{5} << 20);

  UserDefaults defaults(path);
  EXPECT_EQ(defaults.integerForKey("LAST_SYN_SYSTEMCALLLOG_ROWID"), 5);
  ASSERT_TRUE(defaults.setInteger(9, "LAST_SYN_SYSTEMCALLLOG_ROWID"));
  EXPECT_EQ(defaults.integerForKey("LAST_SYN_SYSTEMCALLLOG_ROWID"), 9);
  const Value cache = defaults.objectForKey("cache");
  ASSERT_NE(cache.dataBytes(), nullptr);
  EXPECT_EQ(cache.dataBytes()->size(), size_t{5} << 20);
}

// The defaults are written through the same rule as every property list: a
// key or text that is not UTF-8 or holds NUL is refused, with the file as
// it was (a text never removes its key, nor a removal under a key cut at
// its NUL another key); texts at the edges of UTF-8 read back exactly.
TEST_F(UserDefaultsTest, KeyOrTextThatIsNotUtf8OrHoldsNulIsRefused) {
  ASSERT_TRUE(makeDirectories(root() + "/prefs"));
  UserDefaults defaults(root() + "/prefs/texts.plist");
  ASSERT_TRUE(defaults.setObject("old", "token"));
  ASSERT_TRUE(defaults.setInteger(7, "kept"));
  const std::optional<std::string> before = bytesOf(defaults.path());
  ASSERT_TRUE(before.has_value());
  for (const platform_test::PlistTextCase& c : platform_test::notPlistTexts()) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(defaults.setObject(c.bytes, "token"));
    EXPECT_FALSE(defaults.setObject(Value::array({Value(c.bytes)}), "token"));
    EXPECT_FALSE(defaults.setInteger(1, "kept" + c.bytes));
    EXPECT_FALSE(defaults.removeObjectForKey("kept" + c.bytes));
    EXPECT_EQ(bytesOf(defaults.path()), before);
  }
  for (const platform_test::PlistTextCase& c : platform_test::plistTextEdges()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(defaults.setObject(c.bytes, "token"));
    ASSERT_TRUE(defaults.setInteger(3, "key " + c.bytes));
    EXPECT_EQ(UserDefaults(defaults.path()).objectForKey("token").stringValue().utf8(), c.bytes);
    EXPECT_EQ(UserDefaults(defaults.path()).integerForKey("key " + c.bytes), 3);
  }
  EXPECT_EQ(defaults.integerForKey("kept"), 7);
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

// Two processes write their own key of one defaults file 300 times, and
// read it back after each true answer, starting before the file or its
// folder exists: the first write makes both, and no write answered true is
// lost to the other process's (each holds the lock of the folder for its
// read, change and replacement). The lock leaves no file of its own.
TEST_F(UserDefaultsTest, ConcurrentProcessesWritingOneDefaultsFileLoseNoWrite) {
  constexpr int kWrites = 300;
  const std::string folder = root() + "/new/Preferences";
  const std::string path = folder + "/com.halvex.shared.plist";
  platform_test::ChildProcesses children;
  for (const char* key : {"first", "second"}) {
    ASSERT_TRUE(children.start(platform_test::updatesReadBack(
        kWrites, [path, key](int i) { return UserDefaults(path).setInteger(i, key); },
        [path, key] { return UserDefaults(path).integerForKey(key); })));
  }
  const std::vector<std::optional<std::string>> reports = children.wait();
  for (const std::optional<std::string>& report : reports) {
    const platform_test::UpdateReport r = platform_test::parseUpdateReport(report);
    EXPECT_EQ(r.yes, kWrites) << report.value_or("(no report)");
    EXPECT_EQ(r.lost, 0) << "writes answered true and lost to the other process";
  }
  std::optional<PlistDocument> file = PlistDocument::readFile(path);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->format(), PlistDocument::Format::kBinary);
  EXPECT_EQ(file->root(), Value::dict({{"first", Value(kWrites)}, {"second", Value(kWrites)}}));
  EXPECT_EQ(listDirectory(folder), std::vector<std::string>{"com.halvex.shared.plist"});
}

TEST_F(UserDefaultsTest, DefaultsWithoutBundleIdentifierUseTheProgramName) {
  EXPECT_EQ(UserDefaults::standard().path(),
            devicePath("/private/var/mobile/Library/Preferences/") + program_invocation_short_name +
                ".plist");
}

}  // namespace
}  // namespace platform
