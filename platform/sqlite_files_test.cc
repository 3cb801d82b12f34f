#include "platform/sqlite_files.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/testing/platform_test.h"
#include "platform/testing/special_files.h"

namespace platform {
namespace {

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

// A connection through the VFS; null when the open fails (its code in *rc).
Db openDb(const std::string& path, int flags, int* rc = nullptr) {
  sqlite3* db = nullptr;
  const int result = sqlite3_open_v2(path.c_str(), &db, flags, regularFileSqliteVfs());
  if (rc != nullptr) *rc = result;
  if (result != SQLITE_OK) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  return Db(db);
}

bool exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The value of a one-row, one-column query; -1 when it cannot be read.
int64_t queryInt(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  int64_t value = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    value = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  return value;
}

class SqliteFilesTest : public platform_test::PlatformTest {
 protected:
  std::string path(const std::string& name) const { return root() + "/" + name; }

  // A database of 200 rows of ~1 KB, in the given journal mode.
  void makeDatabase(const std::string& file, const char* journalMode) {
    Db db = openDb(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(exec(db.get(), std::string("PRAGMA journal_mode=") + journalMode));
    ASSERT_TRUE(exec(db.get(),
                     "CREATE TABLE t(v INTEGER, pad TEXT);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                     " INSERT INTO t SELECT 1, zeroblob(1000) FROM n;"));
  }
};

TEST_F(SqliteFilesTest, ReadsAndWritesInBothJournalModes) {
  for (const char* mode : {"DELETE", "WAL"}) {
    SCOPED_TRACE(mode);
    const std::string file = path(std::string("db-") + mode);
    makeDatabase(file, mode);
    Db writer = openDb(file, SQLITE_OPEN_READWRITE);
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(exec(writer.get(), "UPDATE t SET v = 2"));
    Db reader = openDb(file, SQLITE_OPEN_READONLY);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(queryInt(reader.get(), "SELECT sum(v) FROM t"), 400);
    if (std::string(mode) == "DELETE") {
      // Two connections of one process on one file see each other's locks.
      ASSERT_TRUE(exec(reader.get(), "BEGIN; SELECT count(*) FROM t;"));
      EXPECT_FALSE(exec(writer.get(), "BEGIN EXCLUSIVE"));
      EXPECT_TRUE(exec(reader.get(), "COMMIT"));
      EXPECT_TRUE(exec(writer.get(), "BEGIN EXCLUSIVE; COMMIT"));
    }
  }
}

// A crash in the middle of a write leaves a hot journal: the next
// connection puts the database back as it was before the write.
TEST_F(SqliteFilesTest, HotJournalIsRolledBack) {
  const std::string file = path("db");
  makeDatabase(file, "DELETE");
  {
    // The writer's changes spill into the database file before its commit;
    // a copy of both files taken then is what a crash leaves.
    Db writer = openDb(file, SQLITE_OPEN_READWRITE);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(exec(writer.get(), "PRAGMA cache_size=2; BEGIN; UPDATE t SET v = 7"));
    const auto journal = readFileBytes(file + "-journal", 1 << 24);
    const auto spilled = readFileBytes(file, 1 << 24);
    ASSERT_TRUE(journal.has_value() && spilled.has_value());
    ASSERT_GT(journal->size(), 0u);
    ASSERT_TRUE(writeFileAtomically(path("crashed"), *spilled));
    ASSERT_TRUE(writeFileAtomically(path("crashed-journal"), *journal));
    ASSERT_TRUE(exec(writer.get(), "ROLLBACK"));
  }
  Db db = openDb(path("crashed"), SQLITE_OPEN_READWRITE);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(queryInt(db.get(), "SELECT sum(v) FROM t"), 200);
  EXPECT_FALSE(fileExists(path("crashed-journal")));
}

// Something other than a regular file at the database or at any file SQLite
// opens beside it: the open or the first statement fails at once, as for a
// database that cannot be opened, and what was placed there stays.
TEST_F(SqliteFilesTest, OnlyRegularFilesAreUsed) {
  struct Case {
    const char* mode;
    const char* suffix;
  } const cases[] = {{"DELETE", ""}, {"DELETE", "-journal"}, {"WAL", ""},
                     {"WAL", "-wal"}, {"WAL", "-shm"}};
  for (const Case& c : cases) {
    for (platform_test::SpecialFile kind : platform_test::kEverySpecialFile) {
      for (int flags : {SQLITE_OPEN_READONLY, SQLITE_OPEN_READWRITE}) {
        SCOPED_TRACE(std::string(c.mode) + " database, " + platform_test::specialFileName(kind) +
                     " at \"" + c.suffix + "\", " +
                     (flags == SQLITE_OPEN_READONLY ? "read only" : "read-write"));
        const std::string file = path("db");
        const std::string special = file + c.suffix;
        makeDatabase(file, c.mode);
        ASSERT_TRUE(platform_test::makeSpecialFile(special, kind));
        {
          platform_test::FifoWatchdog watchdog({special});
          int rc = SQLITE_OK;
          Db db = openDb(file, flags, &rc);
          if (db == nullptr) {
            EXPECT_EQ(rc, SQLITE_CANTOPEN);
          } else {
            EXPECT_EQ(queryInt(db.get(), "SELECT sum(v) FROM t"), -1);
            EXPECT_FALSE(exec(db.get(), "UPDATE t SET v = 3"));
          }
          db.reset();
          EXPECT_TRUE(watchdog.stop()) << "SQLite waited on the FIFO";
        }
        EXPECT_EQ(fileKind(special), FileKind::kSpecial);
        for (const char* name : {"db", "db-journal", "db-wal", "db-shm"}) {
          platform_test::removeFile(path(name));
        }
      }
    }
  }
}

}  // namespace
}  // namespace platform
