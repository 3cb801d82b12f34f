#include "tweak/sim/device.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "platform/files.h"
#include "platform/testing/special_files.h"
#include "tweak/host_test_support.h"

namespace sim {
namespace {

using platform_test::SpecialFile;

const CalllogRow kLogRow = {7, "10086", 1709000000, 1, 42};
constexpr char kCachedName[] = "Cached";

// A database the simulator reads on a device, and what it does with it.
struct DeviceRead {
  const char* name;
  bool callHistory;  // the system call history; else the dialer's database
  // The read on a database holding the fixture's rows; true with the
  // rows it should give.
  std::function<bool(const std::string& path)> read;
};

const DeviceRead kDeviceReads[] = {
    {"the caller cache", false,
     [](const std::string& path) {
       const auto rows = readCallerCache(path);
       return rows && rows->size() == 1 && rows->front().name == kCachedName;
     }},
    {"the call log", false,
     [](const std::string& path) {
       const auto rows = readCalllog(path);
       return rows && *rows == std::vector<CalllogRow>{kLogRow};
     }},
    // The dialer process adds a missed call to the system history. With a
    // fixed row id: a call the failed attempt had left behind would make
    // the later one fail.
    {"the system call history", true,
     [](const std::string& path) {
       return addSystemCalls(path, {{2, std::string("13800138002"), 1709000100, 0, 0, 0}});
     }},
};

class DeviceTest : public tweak_test::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    container_ = installDialer(nullptr);
  }

  std::string pathOf(const DeviceRead& read) const {
    return read.callHistory ? historyPath() : container_.database();
  }

  // The database of read, made anew with one row in each table the reads
  // look at, in write-ahead mode when wal.
  void makeDatabase(const DeviceRead& read, bool wal) {
    const std::string path = pathOf(read);
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
      platform_test::removeFile(path + suffix);
    }
    if (read.callHistory) {
      ASSERT_TRUE(createCallHistory(path));
      ASSERT_TRUE(addSystemCalls(path, {{1, std::string("10086"), 1709000000, 42, 0, 0}}));
    } else {
      ASSERT_TRUE(createDialerDatabase(path));
      ASSERT_TRUE(addCalllogRows(path, {kLogRow}));
      ASSERT_TRUE(execSql(path, std::string("INSERT INTO CALLER (name, number, cacheLevel)"
                                            " VALUES ('") +
                                    kCachedName + "', '+8613800138000', 3)"));
    }
    if (wal) {
      ASSERT_TRUE(execSql(path, "PRAGMA journal_mode=WAL"));
    }
  }

  DialerContainer container_;
};

// A FIFO, folder or device at any file of a database the simulator reads
// (the database, its rollback journal, or in write-ahead mode the log and
// the log's index): the read fails at once instead of waiting, and leaves
// the file alone. With the file gone, the same read gives the rows again
// and a write that failed is not found applied.
TEST_F(DeviceTest, SpecialFileAtAnyDatabaseFileFailsTheReadAtOnce) {
  for (const DeviceRead& read : kDeviceReads) {
    for (const std::string_view suffix : {"", "-journal", "-wal", "-shm"}) {
      for (const SpecialFile kind : platform_test::kEverySpecialFile) {
        SCOPED_TRACE(std::string(read.name) + ", at \"" + std::string(suffix) +
                     "\": " + platform_test::specialFileName(kind));
        ASSERT_NO_FATAL_FAILURE(makeDatabase(read, suffix == "-wal" || suffix == "-shm"));
        const std::string path = pathOf(read);
        const std::string special = path + std::string(suffix);
        const std::string aside = path + ".aside";
        if (suffix.empty()) {
          ASSERT_EQ(0, std::rename(path.c_str(), aside.c_str()));
        }
        ASSERT_TRUE(platform_test::makeSpecialFile(special, kind));

        platform_test::FifoWatchdog watchdog({special});
        const bool answered = read.read(path);
        EXPECT_TRUE(watchdog.stop()) << "the read waited on " << special;
        EXPECT_FALSE(answered);
        EXPECT_EQ(platform::FileKind::kSpecial, platform::fileKind(special));

        platform_test::removeFile(special);
        if (suffix.empty()) {
          ASSERT_EQ(0, std::rename(aside.c_str(), path.c_str()));
        }
        EXPECT_TRUE(read.read(path));
      }
    }
  }
}

// Another writer's lock, as the simulator's tests hold it: while it is
// held, every other write fails at once (no busy wait here) and reads go
// on; once it is let go, a write goes through. A database that cannot be
// opened holds nothing and runs nothing.
TEST_F(DeviceTest, WriteLockKeepsOtherWritersOutWhileReadsGoOn) {
  ASSERT_NO_FATAL_FAILURE(makeDatabase(kDeviceReads[0], false));
  const std::string path = container_.database();
  constexpr char kWrite[] = "INSERT INTO CALLER (name, number, cacheLevel) VALUES ('x', '1', 3)";
  bool ran = false;
  EXPECT_TRUE(holdWriteLock(path, [&] {
    ran = true;
    EXPECT_FALSE(execSql(path, kWrite));
    EXPECT_FALSE(execSql(path, "BEGIN IMMEDIATE"));
    const auto rows = readCallerCache(path);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(1u, rows->size());
  }));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(execSql(path, kWrite));
  const auto rows = readCallerCache(path);
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(2u, rows->size());

  ran = false;
  EXPECT_FALSE(holdWriteLock(container_.documents() + "/missing.sqlite", [&] { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_FALSE(platform::fileExists(container_.documents() + "/missing.sqlite"));
}

}  // namespace
}  // namespace sim
