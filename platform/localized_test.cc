/*
 * Tests table lookup and caching for a bundle at devicePath(kBundle). Each test points the main
 * bundle there in SetUp and writes table files with the table helper. The tests then check the
 * fallbacks, the order of language, Base and bundle-root tables, and that a damaged table stays
 * cached. They also check that special files standing in for a table give no entries.
 */
#include "platform/localized.h"

#include <gtest/gtest.h>

#include "platform/testing/platform_test.h"
#include "platform/testing/special_files.h"

namespace platform {
namespace {

constexpr char kBundle[] = "/System/Library/CoreServices/SpringBoard.app";

class LocalizedTest : public platform_test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // Setting the path also clears cached tables, so a test does not see tables read by an earlier
    // one.
    setMainBundlePath(devicePath(kBundle));
  }
  static void table(const std::string& language, const std::string& text) {
    ASSERT_TRUE(writeFile(std::string(kBundle) + "/" + language + ".lproj/LMDialerZintra.strings", text));
  }
};

TEST_F(LocalizedTest, TranslationOrTheKeyItself) {
  table("en", "\"fraud\" = \"Fraud\";\n\"(%d marks)\" = \"(%d marks)\";\n");
  EXPECT_EQ(localizedString("fraud", "", "LMDialerZintra"), String("Fraud"));
  EXPECT_EQ(localizedString("crank", "", "LMDialerZintra"), String("crank"));
  // A missing value acts like an empty one: the key comes back.
  EXPECT_EQ(localizedString("crank", String(), "LMDialerZintra"), String("crank"));
  EXPECT_EQ(localizedString("crank", "Crank!", "LMDialerZintra"), String("Crank!"));
  EXPECT_EQ(localizedString(String(), "", "LMDialerZintra"), String(""));
  // No file exists for this table name, so the key itself comes back.
  EXPECT_EQ(localizedString("fraud", "", "OtherTable"), String("fraud"));
}

TEST_F(LocalizedTest, PreferredLanguageThenBaseThenBundle) {
  table("zh-Hans", "\"Local\" = \"\xE6\x9C\xAC\xE5\x9C\xB0\";");
  table("Base", "\"Local\" = \"Local (base)\";");
  // The default languages are {"en"} and no en table exists here, so Base answers.
  EXPECT_EQ(localizedString("Local", "", "LMDialerZintra"), String("Local (base)"));
  setPreferredLanguages({"zh-Hans", "en"});
  // Changing the languages clears the cache, so the zh-Hans table is now found first.
  EXPECT_EQ(localizedString("Local", "", "LMDialerZintra"), String("\xE6\x9C\xAC\xE5\x9C\xB0"));
  ASSERT_TRUE(writeFile(std::string(kBundle) + "/Localizable.strings", "\"x\" = \"y\";"));
  // An empty table name reads Localizable.strings at the bundle root.
  EXPECT_EQ(localizedString("x", "", ""), String("y"));
}

// The first table found is used whole, even when damaged; it is read once.
TEST_F(LocalizedTest, DamagedTableHasNoEntriesAndTablesAreKept) {
  table("en", "\"fraud\" = \"Fraud\"");  // no semicolon
  table("Base", "\"fraud\" = \"Fraud (base)\";");
  // The en table exists but fails to parse, so it answers nothing and Base is never consulted.
  EXPECT_EQ(localizedString("fraud", "", "LMDialerZintra"), String("fraud"));
  table("en", "\"fraud\" = \"Fraud\";");
  EXPECT_EQ(localizedString("fraud", "", "LMDialerZintra"), String("fraud")) << "kept";
  setMainBundlePath(devicePath(kBundle));  // a new bundle reads afresh
  EXPECT_EQ(localizedString("fraud", "", "LMDialerZintra"), String("Fraud"));
}

TEST_F(LocalizedTest, NoBundle) {
  setMainBundlePath("");
  EXPECT_EQ(localizedString("Local service", "", "LMDialerZintra"), String("Local service"));
}

// A table that is no regular file is found and read as a damaged one: no
// entries, and a FIFO is never waited on.
TEST_F(LocalizedTest, SpecialFileAsTableHasNoEntries) {
  table("Base", "\"fraud\" = \"Fraud (base)\";");
  table("en", "");  // its folder
  const std::string path = devicePath(std::string(kBundle) + "/en.lproj/LMDialerZintra.strings");
  for (platform_test::SpecialFile kind : platform_test::kEverySpecialFile) {
    SCOPED_TRACE(platform_test::specialFileName(kind));
    setMainBundlePath(devicePath(kBundle));  // read the tables afresh
    ASSERT_TRUE(platform_test::makeSpecialFile(path, kind));
    platform_test::FifoWatchdog watchdog({path});
    EXPECT_EQ(localizedString("fraud", "", "LMDialerZintra"), String("fraud"));
    EXPECT_TRUE(watchdog.stop()) << "the table's reader waited on the FIFO";
  }
}

}  // namespace
}  // namespace platform
