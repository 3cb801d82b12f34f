/*
 * Tests SqliteDb::writeTransaction on a real database file in the test root. Each test starts with
 * table t holding one row. The test covers a commit, two bodies whose changes are rolled back, and
 * a begin that is refused while a second connection holds the write lock.
 */
#include "tweak/sqlite_db.h"

#include <string>

#include "gtest/gtest.h"
#include "platform/testing/platform_test.h"

namespace tweak {
namespace {

class SqliteDbTest : public platform_test::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    path_ = root() + "/t.sqlite";
    ASSERT_TRUE(db_.open(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    ASSERT_TRUE(db_.exec("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1);"));
  }

  // Uses EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a helper that returns
  // a value.
  int64_t rows() {
    SqliteStatement count(db_, "SELECT count(*) FROM t");
    EXPECT_EQ(SQLITE_ROW, count.step());
    return count.columnInt64(0);
  }

  std::string path_;
  SqliteDb db_;
};

TEST_F(SqliteDbTest, WriteTransactionCommitsOrUndoesEverything) {
  EXPECT_TRUE(db_.writeTransaction("adding", [&] { return db_.exec("INSERT INTO t VALUES (2)"); }));
  EXPECT_EQ(2, rows());

  // A body that fails after a change, or whose statement fails: nothing stays.
  EXPECT_FALSE(db_.writeTransaction("clearing", [&] {
    // The DELETE succeeds and only then the insert into the missing table fails, so the rollback
    // has to bring back the 2 rows.
    return db_.exec("DELETE FROM t") && db_.exec("INSERT INTO none VALUES (1)");
  }));
  EXPECT_EQ(2, rows());
  EXPECT_TRUE(logged().contains("clearing failed and is undone: no such table: none"));
  EXPECT_FALSE(
      db_.writeTransaction("declining", [&] { return db_.exec("DELETE FROM t") && false; }));
  EXPECT_EQ(2, rows());

  // Another writer holds the database: the body never runs.
  SqliteDb other;
  ASSERT_TRUE(other.open(path_, SQLITE_OPEN_READWRITE));
  // other now holds the write lock; db_ has no busy timeout set, so its BEGIN IMMEDIATE fails at
  // once with "database is locked".
  ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
  bool ran = false;
  EXPECT_FALSE(db_.writeTransaction("waiting", [&] { return ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_TRUE(logged().contains("waiting cannot begin: database is locked"));
  ASSERT_TRUE(other.exec("ROLLBACK"));
  // Once other rolls back the lock is free, so the delete commits and leaves 0 rows.
  EXPECT_TRUE(db_.writeTransaction("again", [&] { return db_.exec("DELETE FROM t"); }));
  EXPECT_EQ(0, rows());
}

}  // namespace
}  // namespace tweak
