#include "tweak/database_engine.h"

#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/testing/special_files.h"
#include "tweak/host_test_support.h"
#include "tweak/sqlite_db.h"

namespace tweak {
namespace {

using platform::String;

constexpr char kNumber[] = "+8613800138000";
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 24 * kHour;

class DatabaseEngineTest : public tweak_test::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    container_ = installDialer(nullptr);
  }

  // Writes a CALLER row directly, as another writer would.
  void addRow(const std::string& name, int64_t level, int64_t age, const char* number = kNumber) {
    SqliteDb db;
    ASSERT_TRUE(db.open(container_.database(), SQLITE_OPEN_READWRITE));
    SqliteStatement insert(db,
                           "INSERT INTO CALLER (name, number, callerType, verifyType, markCount,"
                           " dateTime, cacheLevel, vipID, versionTime)"
                           " VALUES (?, ?, 'crank', 0, 2, ?, ?, 0, '1')");
    ASSERT_TRUE(insert.bindText(1, name) && insert.bindText(2, number) &&
                insert.bindInt64(3, platform::unixSeconds() - age) &&
                insert.bindInt64(4, level));
    ASSERT_EQ(SQLITE_DONE, insert.step());
  }

  int64_t rowCount(const char* number = kNumber) {
    SqliteDb db;
    EXPECT_TRUE(db.open(container_.database(), SQLITE_OPEN_READONLY));
    SqliteStatement count(db, "SELECT count(*) FROM CALLER WHERE number = ?");
    EXPECT_TRUE(count.bindText(1, number));
    EXPECT_EQ(SQLITE_ROW, count.step());
    return count.columnInt64(0);
  }

  static NumberInfoModel recordFor(const char* number = kNumber) {
    NumberInfoModel record;
    record.normalizedNumber = number;
    return record;
  }

  static NumberInfoModel offlineAnswer(const char* name) {
    NumberInfoModel record = recordFor();
    record.name = name;
    record.classify = "crank";
    record.markCount = 4;
    record.cacheLevel = kCacheLevelOffline;
    record.versionTime = "20240302";
    record.vipId = 7;
    record.isCallerId = true;
    return record;
  }

  sim::DialerContainer container_;
};

TEST_F(DatabaseEngineTest, FreshnessByLevel) {
  struct Case {
    int64_t level;
    int64_t age;
    bool found;
  } const cases[] = {
      {0, 23 * kHour, true},       {0, 25 * kHour, false},      {1, 14 * kDay, true},
      {2, 15 * kDay - 60, true},   {3, 15 * kDay + 60, false},  {4, 3650 * kDay, true},
      {5, 29 * kDay, true},        {5, 31 * kDay, false},       {6, 0, false},
      {-1, 0, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::writeFileAtomically(container_.database(), ""));
    ASSERT_TRUE(sim::createDialerDatabase(container_.database()));
    addRow("Name", c.level, c.age);
    NumberInfoModel record = recordFor();
    EXPECT_EQ(c.found, DatabaseEngine::fillNumberInfo(record))
        << "level " << c.level << " age " << c.age;
    EXPECT_EQ(c.found, record.isCallerId);
  }
}

TEST_F(DatabaseEngineTest, StoredAnswerIsReadBackUnchanged) {
  EXPECT_TRUE(DatabaseEngine::addData(offlineAnswer("O'Brien \"Movers\"; DROP TABLE CALLER;--")));
  NumberInfoModel record = recordFor();
  ASSERT_TRUE(DatabaseEngine::fillNumberInfo(record));
  EXPECT_EQ(String("O'Brien \"Movers\"; DROP TABLE CALLER;--"), record.name);
  EXPECT_EQ(String("crank"), record.classify);
  EXPECT_EQ(4, record.markCount);
  EXPECT_TRUE(record.isCallerId);
  // The columns the cache does not read stay the record's own.
  EXPECT_EQ(0, record.cacheLevel);
  EXPECT_EQ(0, record.vipId);
  EXPECT_TRUE(record.versionTime.isMissing());
  EXPECT_TRUE(logged().contains("excute ADD CALLER update = 0"));
}

TEST_F(DatabaseEngineTest, WrittenNowAndFreshForFifteenDays) {
  DatabaseEngine::addData(offlineAnswer("Name"));
  platform::advanceClock(15 * kDay - 10);
  NumberInfoModel fresh = recordFor();
  EXPECT_TRUE(DatabaseEngine::fillNumberInfo(fresh));
  platform::advanceClock(20);
  NumberInfoModel stale = recordFor();
  EXPECT_FALSE(DatabaseEngine::fillNumberInfo(stale));
}

TEST_F(DatabaseEngineTest, WriteReplacesEveryRowOfTheNumber) {
  addRow("Old", 3, 40 * kDay);
  addRow("Older", 0, 2 * kDay);
  addRow("Other number", 3, 0, "+8613800138001");
  DatabaseEngine::addData(offlineAnswer("New"));
  EXPECT_EQ(1, rowCount());
  EXPECT_EQ(1, rowCount("+8613800138001"));
  NumberInfoModel record = recordFor();
  ASSERT_TRUE(DatabaseEngine::fillNumberInfo(record));
  EXPECT_EQ(String("New"), record.name);
}

TEST_F(DatabaseEngineTest, LastOfSeveralFreshRowsWins) {
  addRow("First", 4, 0);
  addRow("Second", 4, 0);
  NumberInfoModel record = recordFor();
  ASSERT_TRUE(DatabaseEngine::fillNumberInfo(record));
  EXPECT_EQ(String("Second"), record.name);
}

TEST_F(DatabaseEngineTest, FailedInsertKeepsTheOldRow) {
  addRow("Old", 4, 0);
  ASSERT_TRUE(sim::execSql(container_.database(),
                           "CREATE TRIGGER refuse BEFORE INSERT ON CALLER "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  EXPECT_FALSE(DatabaseEngine::addData(offlineAnswer("Secret name")));
  // The failure names the statement, never the values.
  EXPECT_TRUE(logged().contains("INSERT OR IGNORE INTO CALLER"));
  EXPECT_TRUE(logged().contains("the caller cache is left as it was"));
  for (const std::string& line : logged().lines()) {
    EXPECT_EQ(std::string::npos, line.find("Secret name")) << line;
    EXPECT_EQ(std::string::npos, line.find(kNumber)) << line;
  }
  EXPECT_EQ(1, rowCount());
  NumberInfoModel record = recordFor();
  ASSERT_TRUE(DatabaseEngine::fillNumberInfo(record));
  EXPECT_EQ(String("Old"), record.name);
}

// The dialer's table refuses the answer's row, or drops it without an
// error (OR IGNORE): the store answers NO, says so, and the number's old
// row stays, as for any failed store.
TEST_F(DatabaseEngineTest, StoreOfARowTheTableRefusesOrDropsAnswersNo) {
  struct Case {
    const char* name;
    const char* sql;
    const char* line;  // the add-on's line for the failed store
  } const cases[] = {
      {"an insert trigger raising ABORT",
       "CREATE TRIGGER refuse BEFORE INSERT ON CALLER BEGIN SELECT RAISE(ABORT, 'refused'); END",
       "the write of the caller cache failed (code 19: refused): INSERT OR IGNORE INTO CALLER"},
      {"an insert trigger raising IGNORE",
       "CREATE TRIGGER drop_row BEFORE INSERT ON CALLER BEGIN SELECT RAISE(IGNORE); END",
       "the caller cache took no row: the insert changed nothing: INSERT OR IGNORE INTO CALLER"},
      {"a unique index the row conflicts with",
       "CREATE UNIQUE INDEX one_row_a_level ON CALLER (cacheLevel)",
       "the caller cache took no row: the insert changed nothing: INSERT OR IGNORE INTO CALLER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(platform::writeFileAtomically(container_.database(), ""));
    ASSERT_TRUE(sim::createDialerDatabase(container_.database()));
    addRow("Old", 4, 0);
    addRow("Other number", kCacheLevelOffline, 0, "+8613800138001");
    ASSERT_TRUE(sim::execSql(container_.database(), c.sql));
    logged().clear();
    EXPECT_FALSE(DatabaseEngine::addData(offlineAnswer("New")));
    EXPECT_TRUE(logged().contains(c.line));
    EXPECT_TRUE(logged().contains("the caller cache is left as it was"));
    EXPECT_FALSE(logged().contains("excute ADD CALLER update"));
    EXPECT_EQ(1, rowCount());
    EXPECT_EQ(1, rowCount("+8613800138001"));
    NumberInfoModel record = recordFor();
    ASSERT_TRUE(DatabaseEngine::fillNumberInfo(record));
    EXPECT_EQ(String("Old"), record.name);
  }
}

// A read and a write that fail are told apart in the log: the cache's
// lookup and the city list log a read, the store a write.
TEST_F(DatabaseEngineTest, FailedReadsAndWritesLogLinesOfTheirOwn) {
  ASSERT_TRUE(sim::execSql(container_.database(), "DROP TABLE CALLER; DROP TABLE CITY"));
  NumberInfoModel record = recordFor();
  EXPECT_FALSE(DatabaseEngine::fillNumberInfo(record));
  EXPECT_TRUE(DatabaseEngine::queryAllCityFiles().empty());
  EXPECT_TRUE(logged().contains(
      "the read of the dialer's database failed (code 1: no such table: CALLER): SELECT name,"));
  EXPECT_TRUE(logged().contains("the read of the dialer's database failed (code 1: no such "
                                "table: CITY): SELECT mainFilePath FROM CITY"));
  EXPECT_FALSE(logged().contains("the write of the caller cache failed"));
  logged().clear();
  EXPECT_FALSE(DatabaseEngine::addData(offlineAnswer("Name")));
  EXPECT_TRUE(logged().contains(
      "the write of the caller cache failed (code 1: no such table: CALLER): DELETE FROM CALLER"));
  EXPECT_FALSE(logged().contains("the read of the dialer's database failed"));
}

TEST_F(DatabaseEngineTest, MissingDatabaseIsNeverCreated) {
  ASSERT_EQ(0, ::unlink(container_.database().c_str()));
  NumberInfoModel record = recordFor();
  EXPECT_FALSE(DatabaseEngine::fillNumberInfo(record));
  DatabaseEngine::addData(offlineAnswer("Name"));
  EXPECT_TRUE(DatabaseEngine::queryAllCityFiles().empty());
  EXPECT_FALSE(platform::fileExists(container_.database()));
  EXPECT_TRUE(logged().contains("No database file " + container_.database() + "."));
}

TEST_F(DatabaseEngineTest, DamagedDatabaseFindsNothing) {
  ASSERT_TRUE(platform::writeFileAtomically(container_.database(), "not a database at all"));
  NumberInfoModel record = recordFor();
  EXPECT_FALSE(DatabaseEngine::fillNumberInfo(record));
  DatabaseEngine::addData(offlineAnswer("Name"));
  EXPECT_TRUE(DatabaseEngine::queryAllCityFiles().empty());
  EXPECT_FALSE(record.isCallerId);
}

TEST_F(DatabaseEngineTest, ListsDownloadedCitiesOnly) {
  ASSERT_TRUE(sim::addCity(container_.database(), "/cityData/beijing/", true));
  ASSERT_TRUE(sim::addCity(container_.database(), "/cityData/shanghai/", false));
  ASSERT_TRUE(sim::execSql(container_.database(),
                           "INSERT INTO CITY (mainFilePath, isDownload) VALUES (NULL, 1)"));
  ASSERT_TRUE(sim::addCity(container_.database(), "/cityData/guangzhou/", true));
  EXPECT_EQ(std::vector<String>({"/cityData/beijing/", "/cityData/guangzhou/"}),
            DatabaseEngine::queryAllCityFiles());
}

TEST_F(DatabaseEngineTest, SafeSqlParam) {
  EXPECT_EQ(String("O''Brien''s"), DatabaseEngine::safeSqlParam("O'Brien's"));
  EXPECT_EQ(String(""), DatabaseEngine::safeSqlParam(String()));
}

// A database path that holds no regular file: every operation answers as for
// a database that cannot be opened, at once, and leaves the path alone.
TEST_F(DatabaseEngineTest, SpecialFileAsDatabaseCannotBeOpened) {
  for (platform_test::SpecialFile kind : platform_test::kEverySpecialFile) {
    SCOPED_TRACE(platform_test::specialFileName(kind));
    ASSERT_TRUE(platform_test::makeSpecialFile(container_.database(), kind));
    logged().clear();
    platform_test::FifoWatchdog watchdog({container_.database()});
    NumberInfoModel record = recordFor();
    EXPECT_FALSE(DatabaseEngine::fillNumberInfo(record));
    DatabaseEngine::addData(offlineAnswer("Name"));
    EXPECT_TRUE(DatabaseEngine::queryAllCityFiles().empty());
    EXPECT_TRUE(watchdog.stop()) << "an operation waited on the database";
    EXPECT_FALSE(record.isCallerId);
    EXPECT_EQ(platform::FileKind::kSpecial, platform::fileKind(container_.database()));
    EXPECT_FALSE(platform::fileExists(container_.database() + "-journal"));
    EXPECT_TRUE(logged().contains("Failed to open database. Error code is 14"));
  }
}

// The same for the files SQLite opens beside the database: its rollback
// journal, or in write-ahead mode the log and the log's index. The cached
// row and the city are not read, nothing is written, nothing waits.
TEST_F(DatabaseEngineTest, SpecialFileBesideTheDatabaseFailsEveryOperation) {
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    for (platform_test::SpecialFile kind : platform_test::kEverySpecialFile) {
      SCOPED_TRACE(std::string(suffix) + ": " + platform_test::specialFileName(kind));
      ::unlink(container_.database().c_str());
      ASSERT_TRUE(sim::createDialerDatabase(container_.database()));
      addRow("Cached", 4, kHour);
      ASSERT_TRUE(sim::addCity(container_.database(), "/cityData/beijing/", true));
      if (std::string_view(suffix) != "-journal") {
        ASSERT_TRUE(sim::execSql(container_.database(), "PRAGMA journal_mode=WAL"));
      }
      const std::string special = container_.database() + suffix;
      ASSERT_TRUE(platform_test::makeSpecialFile(special, kind));
      platform_test::FifoWatchdog watchdog({special});
      NumberInfoModel record = recordFor();
      EXPECT_FALSE(DatabaseEngine::fillNumberInfo(record));
      DatabaseEngine::addData(offlineAnswer("Name"));
      EXPECT_TRUE(DatabaseEngine::queryAllCityFiles().empty());
      EXPECT_TRUE(watchdog.stop()) << "an operation waited on " << special;
      EXPECT_FALSE(record.isCallerId);
      EXPECT_EQ(platform::FileKind::kSpecial, platform::fileKind(special));
      platform_test::removeFile(special);
      NumberInfoModel cached = recordFor();
      EXPECT_TRUE(DatabaseEngine::fillNumberInfo(cached));
      EXPECT_EQ(String("Cached"), cached.name);
      EXPECT_EQ(1, rowCount());
    }
  }
}

}  // namespace
}  // namespace tweak
