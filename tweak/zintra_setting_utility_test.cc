/*
 * Tests how ZintraSettingUtility and LMDialerZintra find the dialer's container in the simulated
 * device, derive paths from it, and read, check and write the dialer's settings property list. The
 * SettingsTest fixture gives each test its own device tree, a log and installDialer, which sets up
 * a container with optional initial settings. Assertions read the file from disk directly, so they
 * check what was written and not only what the utilities report back. The later tests run writers
 * from several threads and several processes, point the settings path at special files, and feed
 * in binary plists written by other programs.
 */
#include "tweak/zintra_setting_utility.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/files.h"
#include "platform/plist.h"
#include "platform/testing/child_processes.h"
#include "platform/testing/foreign_plists.h"
#include "platform/testing/special_files.h"
#include "tweak/host_test_support.h"
#include "tweak/lm_dialer_zintra.h"
#include "tweak/tamarin_bindings.h"

namespace tweak {
namespace {

using sim::Settings;

class SettingsTest : public tweak_test::HostTest {
 protected:
  // Reads a key straight from the container's settings file without going through
  // ZintraSettingUtility, so a value written and then cached could not pass for one that actually
  // reached the disk.
  static platform::Value fileValue(const sim::DialerContainer& c, std::string_view key) {
    return platform::readPlistValue(c.settings(), key);
  }
};

// With no container holding the dialer bundle, every derived path is missing, reads return nil,
// and writes and the version check fail instead of acting on a guessed location.
TEST_F(SettingsTest, NoContainerLeavesEveryPathMissing) {
  const Settings settings = {{kLatestTweakVersionKey, int64_t{4580}}};
  // An application that is not the dialer.
  ASSERT_TRUE(sim::installDialer({devicePath(sim::kApplicationsRoot) + "/AAAA"}));
  // The renamed bundle leaves a container that exists but holds no dialer, so the scan has to
  // reject it by the bundle name and not just by finding a container.
  ASSERT_EQ(0, ::rename((devicePath(sim::kApplicationsRoot) + "/AAAA/LumoraDialer.app").c_str(),
                        (devicePath(sim::kApplicationsRoot) + "/AAAA/Notes.app").c_str()));

  EXPECT_TRUE(ZintraSettingUtility::dialerAppPath().isMissing());
  for (const platform::String& path :
       {ZintraSettingUtility::dialerDocumentPath(), ZintraSettingUtility::dialerApplicationPath(),
        ZintraSettingUtility::numberAttributePath(), ZintraSettingUtility::mainDatabasePath(),
        ZintraSettingUtility::tamarinDatabasePath(), ZintraSettingUtility::cityDataFolderPath(),
        ZintraSettingUtility::zintraSettingPath()}) {
    EXPECT_TRUE(path.isMissing()) << path;
  }
  EXPECT_TRUE(ZintraSettingUtility::querySetting(kLatestTweakVersionKey).isNil());
  // No container means no settings file, and setSetting refuses rather than creating one
  // somewhere.
  EXPECT_FALSE(ZintraSettingUtility::setSetting("k", "v"));
  EXPECT_FALSE(LMDialerZintra::checkVersion(4580));
  // The scan logs each candidate bundle path it checks, and this one was checked and rejected.
  EXPECT_TRUE(logged().contains("check for " + devicePath(sim::kApplicationsRoot) +
                                "/AAAA/LumoraDialer.app"));
}

// Every path is derived from the one container folder the scan found: the documents and app
// folders, and fixed file names under them.
TEST_F(SettingsTest, DerivedPaths) {
  const sim::DialerContainer c = installDialer(nullptr);
  EXPECT_EQ(platform::String(c.folder), ZintraSettingUtility::dialerAppPath());
  EXPECT_EQ(platform::String(c.documents()), ZintraSettingUtility::dialerDocumentPath());
  EXPECT_EQ(platform::String(c.appFolder()), ZintraSettingUtility::dialerApplicationPath());
  EXPECT_EQ(platform::String(c.appFolder() + "/numberAttr.img"),
            ZintraSettingUtility::numberAttributePath());
  EXPECT_EQ(platform::String(c.database()), ZintraSettingUtility::mainDatabasePath());
  EXPECT_EQ(platform::String(c.documents() + "/tamarin.sqlite"),
            ZintraSettingUtility::tamarinDatabasePath());
  EXPECT_EQ(platform::String(c.documents() + "/cityData"),
            ZintraSettingUtility::cityDataFolderPath());
  EXPECT_EQ(platform::String(c.settings()), ZintraSettingUtility::zintraSettingPath());
}

TEST_F(SettingsTest, ContainerScanIsCachedAndFoundAgainAfterReinstall) {
  // Two containers hold the dialer: the first in listing order wins.
  const sim::DialerContainer first = installDialer(nullptr, "1111");
  installDialer(nullptr, "2222");
  EXPECT_EQ(platform::String(first.folder), ZintraSettingUtility::dialerAppPath());
  // Clearing the log lets the next lookup show that no scan took place.
  logged().clear();

  // Cached: no scan while the folder exists.
  EXPECT_EQ(platform::String(first.folder), ZintraSettingUtility::dialerAppPath());
  EXPECT_FALSE(logged().contains("check for"));

  // Deleted and reinstalled into a new container: the next query scans.
  ASSERT_EQ(0, std::system(("rm -rf '" + first.folder + "' '" +
                            dialerContainer("2222").folder + "'").c_str()));
  const sim::DialerContainer reinstalled = installDialer(nullptr, "9999");
  EXPECT_EQ(platform::String(reinstalled.folder), ZintraSettingUtility::dialerAppPath());
  EXPECT_TRUE(logged().contains("check for " + reinstalled.appFolder()));
}

TEST_F(SettingsTest, QuerySettingReadsTheFileAfreshAndMissesSafely) {
  const Settings settings = {{kSimOperatorCodeKey, std::string("46000")},
                             {kUseNetworkClearViewKey, true}};
  const sim::DialerContainer c = installDialer(&settings);
  EXPECT_EQ(platform::Value("46000"), ZintraSettingUtility::querySetting(kSimOperatorCodeKey));
  // LMDialerZintra::querySetting reads the same file and returns the same typed value, a boolean
  // here.
  EXPECT_EQ(platform::Value(true), LMDialerZintra::querySetting(kUseNetworkClearViewKey));
  EXPECT_TRUE(ZintraSettingUtility::querySetting("NO_SUCH_KEY").isNil());
  // Each query logs the selector-style name of the method.
  EXPECT_TRUE(logged().contains("+[ZintraSettingUtility querySetting:]"));

  // The dialer rewrites its file: the next query sees it.
  const Settings changed = {{kSimOperatorCodeKey, std::string("46001")}};
  // Contents are not cached: a rewrite by the dialer shows up in the very next query.
  ASSERT_TRUE(sim::writeFile(c.settings(), sim::dictionaryPlistXml(changed)));
  EXPECT_EQ(platform::Value("46001"), ZintraSettingUtility::querySetting(kSimOperatorCodeKey));

  // Not a dictionary, not a property list, missing: no keys.
  for (std::string_view bytes :
       {std::string_view("<?xml version=\"1.0\"?><plist><array><string>x</string></array></plist>"),
        std::string_view("not a property list")}) {
    ASSERT_TRUE(sim::writeFile(c.settings(), bytes));
    EXPECT_TRUE(ZintraSettingUtility::querySetting(kSimOperatorCodeKey).isNil()) << bytes;
  }
  ASSERT_EQ(0, ::unlink(c.settings().c_str()));
  EXPECT_TRUE(ZintraSettingUtility::querySetting(kSimOperatorCodeKey).isNil());
}

// A check passes when the stored version is at least the asked one. Strings are read by their
// leading number, so "4600 beta" passes for 4580 and "abc" fails. An absent key fails even when 0
// is asked, while "" passes for 0, so having no key differs from storing zero.
TEST_F(SettingsTest, CheckVersion) {
  struct Case {
    std::optional<sim::SettingValue> stored;
    int64_t asked;
    bool passes;
  };
  const Case cases[] = {
      {std::string("4580"), 4580, true},  {int64_t{4580}, 4580, true},
      {std::string("4579"), 4580, false}, {int64_t{4579}, 4580, false},
      {std::string("abc"), 4580, false},  {std::string("4600 beta"), 4580, true},
      {std::string(" 4580"), 4580, true}, {std::string(""), 0, true},
      {int64_t{5000}, 4580, true},        {std::nullopt, 4580, false},
      {std::nullopt, 0, false},           {int64_t{4300}, 4300, true},
  };
  for (const Case& c : cases) {
    Settings settings;
    // std::nullopt leaves the key out of the settings entirely.
    if (c.stored) settings.emplace_back(kLatestTweakVersionKey, *c.stored);
    // Each case reinstalls the dialer with that case's settings, so no stored value carries over
    // from the case before.
    installDialer(&settings);
    EXPECT_EQ(c.passes, LMDialerZintra::checkVersion(c.asked))
        << (c.stored ? platform::String(sim::dictionaryPlistXml(settings)) : "absent") << " asked "
        << c.asked;
  }
  // The check logs the two numbers it compares joined by a colon, here both 4580.
  EXPECT_TRUE(logged().contains("4580:4580"));
}

TEST_F(SettingsTest, WriteKeepsEveryOtherKeyAndReplacesTheFileAtomically) {
  const Settings settings = {{kLatestTweakVersionKey, int64_t{4580}},
                             {kSimOperatorCodeKey, std::string("46000")},
                             {kUseNetworkClearViewKey, false},
                             {"ZINTRA_SETTING_PREFIX_TAMARIN_SETTING_PREFIX_preesoh_ia_gvafuv",
                              std::string("old cookie")}};
  const sim::DialerContainer c = installDialer(&settings);
  // The unusual 0600 mode lets the test tell whether the replacement file copies the old mode or
  // gets a default one.
  ASSERT_EQ(0, ::chmod(c.settings().c_str(), 0600));
  struct stat before {};
  ASSERT_EQ(0, ::stat(c.settings().c_str(), &before));

  // setZintraSetting stores under "ZINTRA_SETTING_PREFIX_" plus the given key, and
  // queryZintraSetting adds the same prefix, so this overwrites the existing fourth key.
  EXPECT_TRUE(ZintraSettingUtility::setZintraSetting("TAMARIN_SETTING_PREFIX_preesoh_ia_gvafuv",
                                                     "cookie=1"));

  EXPECT_EQ(platform::Value("cookie=1"),
            fileValue(c, "ZINTRA_SETTING_PREFIX_TAMARIN_SETTING_PREFIX_preesoh_ia_gvafuv"));
  EXPECT_EQ(platform::Value("cookie=1"),
            ZintraSettingUtility::queryZintraSetting("TAMARIN_SETTING_PREFIX_preesoh_ia_gvafuv"));
  EXPECT_EQ(platform::Value(int64_t{4580}), fileValue(c, kLatestTweakVersionKey));
  EXPECT_EQ(platform::Value("46000"), fileValue(c, kSimOperatorCodeKey));
  EXPECT_EQ(platform::Value(false), fileValue(c, kUseNetworkClearViewKey));
  const auto document = platform::PlistDocument::readFile(c.settings());
  ASSERT_TRUE(document);
  // Still four entries: the prefixed key was replaced, not added a second time.
  EXPECT_EQ(4u, document->root().dictItems()->size());

  // A new file moved into place, with the old file's mode.
  struct stat after {};
  ASSERT_EQ(0, ::stat(c.settings().c_str(), &after));
  // A different inode shows a new file was moved over the old one, not rewritten in place. Readers
  // therefore see the whole old file or the whole new one.
  EXPECT_NE(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mode, after.st_mode);
  // No temporary file is left next to the settings file after the move.
  EXPECT_EQ(std::vector<std::string>({"data.sqlite", "zintraSetting.plist"}),
            platform::listDirectory(c.documents()));
}

TEST_F(SettingsTest, WriteNeverCreatesNorRepairsTheFile) {
  const sim::DialerContainer c = installDialer(nullptr);
  // Without a settings file the write fails and leaves no file behind.
  EXPECT_FALSE(ZintraSettingUtility::setSetting("k", "v"));
  EXPECT_FALSE(platform::fileExists(c.settings()));

  const std::string damaged = "<?xml version=\"1.0\"?><plist><dict><key>a</key>";
  ASSERT_TRUE(sim::writeFile(c.settings(), damaged));
  EXPECT_FALSE(ZintraSettingUtility::setSetting("k", "v"));
  // A truncated plist is refused and stays unchanged to the byte, so a write never turns a damaged
  // file into one holding only the new key.
  EXPECT_EQ(damaged, platform::readFileBytes(c.settings(), 1 << 20).value_or(""));

  ASSERT_TRUE(sim::writeFile(c.settings(), sim::dictionaryPlistXml({{"a", int64_t{1}}})));
  // Mode 0 makes the file unreadable to non-root users. The check is skipped under root because
  // access still succeeds there.
  ASSERT_EQ(0, ::chmod(c.settings().c_str(), 0));
  if (::access(c.settings().c_str(), R_OK) != 0) {  // root reads anything
    EXPECT_FALSE(ZintraSettingUtility::setSetting("k", "v"));
  }
}

TEST_F(SettingsTest, ConcurrentWritersOfDifferentKeysAllLand) {
  const Settings settings = {{"kept", std::string("yes")}};
  const sim::DialerContainer c = installDialer(&settings);
  constexpr int kThreads = 4;
  constexpr int kWritesEach = 25;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < kWritesEach; ++i) {
        // Each thread writes its own 25 keys, so any read-modify-write that is not serialized
        // inside the process would drop entries.
        ZintraSettingUtility::setZintraSetting("key_" + std::to_string(t) + "_" +
                                                   std::to_string(i),
                                               int64_t{i});
      }
    });
  }
  for (std::thread& w : writers) w.join();
  const auto document = platform::PlistDocument::readFile(c.settings());
  ASSERT_TRUE(document);
  // 4 threads times 25 writes gives 100 distinct keys, plus the original "kept" key, for 101
  // entries.
  EXPECT_EQ(static_cast<size_t>(kThreads * kWritesEach + 1), document->root().dictItems()->size());
  EXPECT_EQ(platform::Value("yes"), document->value("kept"));
}

// A settings file that is no regular file reads as a missing one, at once:
// a FIFO is never waited on (the version check runs on the main thread).
TEST_F(SettingsTest, SpecialFileAsSettingsReadsAsMissing) {
  const sim::DialerContainer c = installDialer(nullptr);
  for (platform_test::SpecialFile kind : platform_test::kEverySpecialFile) {
    SCOPED_TRACE(platform_test::specialFileName(kind));
    ASSERT_TRUE(platform_test::makeSpecialFile(c.settings(), kind));
    // The watchdog catches any call that would block on a FIFO at this path, and stop returns
    // false if one did.
    platform_test::FifoWatchdog watchdog({c.settings()});
    EXPECT_TRUE(LMDialerZintra::querySetting(kLatestTweakVersionKey).isNil());
    EXPECT_FALSE(LMDialerZintra::checkVersion(4580));
    ZintraSettingUtility::setZintraSetting("name", "value");
    EXPECT_TRUE(watchdog.stop()) << "the settings were waited on";
    // The write leaves the special file in place instead of replacing it with a regular file.
    EXPECT_EQ(platform::FileKind::kSpecial, platform::fileKind(c.settings())) << "replaced";
  }
}

// Two host processes store into the dialer's settings file at once: one the
// activation identifier through the settings store, the other the service
// cookie through the cloud client's store, 300 times each, each reading its
// value back after each store. Neither store is lost to the other process's
// write, and every other setting of the dialer is kept.
TEST_F(SettingsTest, ConcurrentProcessesStoringSettingsLoseNoStore) {
  constexpr int kStores = 300;
  const Settings settings = {{kLatestTweakVersionKey, int64_t{4580}},
                             {kSimOperatorCodeKey, std::string("46000")}};
  const sim::DialerContainer c = installDialer(&settings);
  // Turns a stored value into a long long so it can be compared with the index that was stored.
  const auto number = [](const platform::Value& v) { return v.longLongValue(); };
  platform_test::ChildProcesses children;
  // Each child runs kStores store and read-back rounds, and its report counts successful stores
  // and values lost to the other process.
  ASSERT_TRUE(children.start(platform_test::updatesReadBack(
      kStores,
      [](int i) { return ZintraSettingUtility::setSetting(kActivateIdentifierKey, int64_t{i}); },
      [&] { return number(ZintraSettingUtility::querySetting(kActivateIdentifierKey)); })));
  ASSERT_TRUE(children.start(platform_test::updatesReadBack(
      kStores,
      [](int i) {
        TamarinSetting().setString("preesoh_ia_gvafuv", std::to_string(i));
        return true;
      },
      [] { return std::stoll("0" + TamarinSetting().getString("preesoh_ia_gvafuv")); })));
  for (const std::optional<std::string>& report : children.wait()) {
    const platform_test::UpdateReport r = platform_test::parseUpdateReport(report);
    EXPECT_EQ(r.yes, kStores) << report.value_or("(no report)");
    EXPECT_EQ(r.lost, 0) << "stores lost to the other process";
  }
  const auto document = platform::PlistDocument::readFile(c.settings());
  ASSERT_TRUE(document);
  // The file must hold exactly the two original keys plus each process's last stored value, 300 in
  // both cases, one as a number and one as a string.
  EXPECT_EQ(platform::Value::dict(
                {{kLatestTweakVersionKey, platform::Value(4580)},
                 {kSimOperatorCodeKey, platform::Value("46000")},
                 {kActivateIdentifierKey, platform::Value(kStores)},
                 {"ZINTRA_SETTING_PREFIX_TAMARIN_SETTING_PREFIX_preesoh_ia_gvafuv",
                  platform::Value(std::to_string(kStores))}}),
            document->root());
  // Even under contention between processes, the directory ends with no stray temporary files.
  EXPECT_EQ(std::vector<std::string>({"data.sqlite", "zintraSetting.plist"}),
            platform::listDirectory(c.documents()));
}

// A settings file that another program wrote in the binary form, holding a
// string or key that libplist reads changed, is never rewritten by the
// settings stores: setSetting answers false, the cloud client's store
// stores nothing, the file stays byte for byte, and each refused store logs
// the key and the reason in one line. A file read as written is updated.
TEST_F(SettingsTest, ForeignBinaryFileHoldingAStringReadChangedIsNeverRewritten) {
  const sim::DialerContainer c = installDialer(nullptr);
  // Each foreign binary plist contains text that libplist would read back changed, so rewriting it
  // would silently alter another program's data.
  for (const platform_test::ForeignPlist& p : platform_test::plistsReadChanged()) {
    SCOPED_TRACE(p.name);
    ASSERT_TRUE(sim::writeFile(c.settings(), p.bytes));
    logged().clear();
    EXPECT_FALSE(ZintraSettingUtility::setSetting("mark", "m"));
    TamarinSetting().setString("preesoh_ia_gvafuv", "sid=1");
    EXPECT_EQ(p.bytes, platform::readFileBytes(c.settings(), 1 << 20).value_or(""));
    // The reason is logged once for each refused store, once from setSetting and once from the
    // cloud client's store.
    EXPECT_EQ(2u, logged().count(p.reason));
    // Only setSetting's refusal uses this wording for the key "mark".
    EXPECT_EQ(1u, logged().count("for the key mark: it holds a string libplist reads changed"));
    // The cookie value itself never appears in the log.
    EXPECT_EQ(0u, logged().count("sid=1"));
  }
  for (const platform_test::ForeignPlist& p : platform_test::plistsReadAsWritten()) {
    SCOPED_TRACE(p.name);
    ASSERT_TRUE(sim::writeFile(c.settings(), p.bytes));
    EXPECT_TRUE(ZintraSettingUtility::setSetting("mark", "m"));
    TamarinSetting().setString("preesoh_ia_gvafuv", "sid=1");
    // The expected content is the foreign file's own values plus the two stored entries, so the
    // foreign values are kept as they were read.
    platform::ValueDict expected = p.values;
    expected["mark"] = platform::Value("m");
    expected["ZINTRA_SETTING_PREFIX_TAMARIN_SETTING_PREFIX_preesoh_ia_gvafuv"] =
        platform::Value("sid=1");
    const auto document = platform::PlistDocument::readFile(c.settings());
    ASSERT_TRUE(document);
    EXPECT_EQ(platform::Value::dict(expected), document->root());
  }
}

}  // namespace
}  // namespace tweak
