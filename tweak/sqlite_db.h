// Small owners of an SQLite connection and a prepared statement, for the
// host layer's databases (the dialer's database, the system call history).
// Values always travel as bound parameters, never inside the SQL text.
//
//   SqliteDb db;
//   if (!db.open(path, SQLITE_OPEN_READONLY)) return false;
//   SqliteStatement query(db, "SELECT ROWID FROM call WHERE ROWID > ?");
//   if (!query.ok() || !query.bindInt64(1, mark)) return false;
//   while (query.step() == SQLITE_ROW) { ... query.columnInt64(0) ... }
//
// Not copyable; a connection and its statements stay on one thread at a
// time.

#ifndef TWEAK_SQLITE_DB_H_
#define TWEAK_SQLITE_DB_H_

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tweak {

class SqliteDb {
 public:
  SqliteDb() = default;
  ~SqliteDb() { close(); }
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Opens the database file at path with flags (SQLITE_OPEN_READONLY, or
  // SQLITE_OPEN_READWRITE without SQLITE_OPEN_CREATE for a database that
  // must exist already). False, with resultCode() set, on failure. Only
  // regular files are used, the database's and its journals' alike
  // (platform/sqlite_files.h): a folder, FIFO, device or socket at path is
  // refused (SQLITE_CANTOPEN), and one at a journal fails the statement
  // that needs it.
  bool open(const std::string& path, int flags);
  void close();

  bool isOpen() const { return db_ != nullptr; }
  sqlite3* handle() const { return db_; }
  int resultCode() const { return resultCode_; }
  // The connection's last error text ("" when closed).
  std::string errorMessage() const;

  // The rows the connection's last finished INSERT, UPDATE or DELETE
  // wrote, leaving out what its triggers wrote (a row an OR IGNORE insert
  // skipped is not counted); 0 when closed.
  int64_t changes() const;

  bool setBusyTimeout(int milliseconds);
  // Runs SQL without parameters (transaction control, fixed statements).
  bool exec(const char* sql);
  // Runs body as one write transaction: BEGIN IMMEDIATE, body, COMMIT.
  // True when body answered true and the commit held. When the transaction
  // cannot begin, body does not run ("<what> cannot begin: <error>" is
  // logged); when body answers false or the commit fails, everything body
  // did is rolled back ("<what> failed and is undone: <error>"). Either
  // answers false.
  bool writeTransaction(std::string_view what, const std::function<bool()>& body);

 private:
  sqlite3* db_ = nullptr;
  int resultCode_ = SQLITE_OK;
};

class SqliteStatement {
 public:
  // Prepares sql on db; ok() tells whether that worked.
  SqliteStatement(const SqliteDb& db, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  int prepareCode() const { return prepareCode_; }

  // Parameters count from 1. False when the statement is not prepared or
  // SQLite refuses the value.
  bool bindInt64(int index, int64_t value);
  bool bindText(int index, std::string_view text);

  // SQLITE_ROW, SQLITE_DONE or an error code (SQLITE_MISUSE when not
  // prepared).
  int step();
  // Makes the statement ready to run again, bindings cleared.
  bool reset();

  int64_t columnInt64(int column) const;
  // The column's text; "" for NULL.
  std::string columnText(int column) const;
  bool columnIsNull(int column) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int prepareCode_ = SQLITE_OK;
};

}  // namespace tweak

#endif  // TWEAK_SQLITE_DB_H_
