/*
 * Implements the thin SQLite owners. SqliteDb opens one connection through the platform's
 * regular-file VFS and keeps the last result code. SqliteStatement prepares against that
 * connection's handle and finalizes the statement in its destructor. Each method first checks for
 * a missing handle and then answers a neutral value (false, 0, empty text or SQLITE_MISUSE)
 * without calling into SQLite.
 */
#include "tweak/sqlite_db.h"

#include <climits>

#include "platform/log.h"
#include "platform/sqlite_files.h"

namespace tweak {

bool SqliteDb::open(const std::string& path, int flags) {
  // Closing first lets an object be opened again without leaking its previous connection.
  close();
  resultCode_ = sqlite3_open_v2(path.c_str(), &db_, flags, platform::regularFileSqliteVfs());
  if (resultCode_ != SQLITE_OK) {
    // sqlite3_open_v2 can return a handle even on failure; closing it leaves isOpen() false, while
    // resultCode_ keeps the failure code.
    close();
    return false;
  }
  return true;
}

void SqliteDb::close() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

std::string SqliteDb::errorMessage() const {
  return db_ != nullptr ? std::string(sqlite3_errmsg(db_)) : std::string();
}

int64_t SqliteDb::changes() const { return db_ != nullptr ? sqlite3_changes64(db_) : 0; }

bool SqliteDb::setBusyTimeout(int milliseconds) {
  return db_ != nullptr && sqlite3_busy_timeout(db_, milliseconds) == SQLITE_OK;
}

bool SqliteDb::exec(const char* sql) {
  if (db_ == nullptr) return false;
  resultCode_ = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  return resultCode_ == SQLITE_OK;
}

bool SqliteDb::writeTransaction(std::string_view what, const std::function<bool()>& body) {
  // BEGIN IMMEDIATE takes the write lock before body runs, so a competing writer makes the begin
  // fail and body is never called.
  if (!exec("BEGIN IMMEDIATE")) {
    platform::log("%@ cannot begin: %@", what, errorMessage());
    return false;
  }
  // COMMIT is tried only after body answers true; a failed COMMIT falls through to the same
  // rollback as a false body.
  if (body() && exec("COMMIT")) return true;
  platform::log("%@ failed and is undone: %@", what, errorMessage());
  exec("ROLLBACK");
  return false;
}

SqliteStatement::SqliteStatement(const SqliteDb& db, std::string_view sql) {
  // Text longer than INT_MAX cannot be passed as sqlite3_prepare_v2's int length, so it is refused
  // as misuse instead of being cut short.
  if (!db.isOpen() || sql.size() > INT_MAX) {
    prepareCode_ = SQLITE_MISUSE;
    return;
  }
  prepareCode_ = sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()),
                                    &stmt_, nullptr);
  if (prepareCode_ != SQLITE_OK) {
    // sqlite3_finalize accepts null, so this step is harmless when preparing produced no
    // statement.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

bool SqliteStatement::bindInt64(int index, int64_t value) {
  return stmt_ != nullptr && sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

bool SqliteStatement::bindText(int index, std::string_view text) {
  if (stmt_ == nullptr || text.size() > INT_MAX) return false;
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away right after
  // binding.
  return sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK;
}

int SqliteStatement::step() { return stmt_ != nullptr ? sqlite3_step(stmt_) : SQLITE_MISUSE; }

bool SqliteStatement::reset() {
  if (stmt_ == nullptr) return false;
  // Clearing the bindings means a rerun cannot quietly reuse an earlier parameter; any parameter
  // left unbound runs as NULL.
  sqlite3_clear_bindings(stmt_);
  return sqlite3_reset(stmt_) == SQLITE_OK;
}

int64_t SqliteStatement::columnInt64(int column) const {
  return stmt_ != nullptr ? sqlite3_column_int64(stmt_, column) : 0;
}

std::string SqliteStatement::columnText(int column) const {
  if (stmt_ == nullptr) return std::string();
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  if (text == nullptr) return std::string();
  // The length comes from sqlite3_column_bytes, called after column_text, so text that holds NUL
  // is returned whole.
  const int size = sqlite3_column_bytes(stmt_, column);
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
}

bool SqliteStatement::columnIsNull(int column) const {
  // A statement that was never prepared counts as NULL.
  return stmt_ == nullptr || sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

}  // namespace tweak
