/*
 * Builds and reads the simulated device's SQLite databases and writes its property-list files.
 * Each database function opens its own connection through openDb, which uses the regular-file VFS,
 * and prepares statements with prepare. The unique_ptr deleters finalize the statements and close
 * the connection when the function returns, so no handle outlives a call. Creating functions make
 * the missing parent folders first with makeFolders. Row inserters reuse one prepared statement,
 * resetting it after each row, and stop at the first failing row. No transaction wraps the loop,
 * so rows stepped before that failure stay in the table.
 */
#include "tweak/sim/device.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <ostream>

#include "platform/sqlite_files.h"

namespace sim {

// sqlite3_exec runs these statements in order in one call, so createDialerDatabase gets all three
// tables at once; if one statement fails, the ones after it are not run.
const char kDialerSchema[] =
    "CREATE TABLE CITY (id INTEGER PRIMARY KEY, name TEXT, mainFilePath TEXT,"
    " isDownload INTEGER DEFAULT 0);"
    "CREATE TABLE CALLER (id INTEGER PRIMARY KEY, name TEXT, number TEXT, callerType TEXT,"
    " verifyType INTEGER, markCount INTEGER, dateTime INTEGER, cacheLevel INTEGER,"
    " vipID INTEGER, versionTime TEXT);"
    "CREATE TABLE calllog (id INTEGER PRIMARY KEY, personID INTEGER, phoneNumber TEXT,"
    " callTime INTEGER, callType INTEGER, duration INTEGER);";

const char kCallHistorySchema[] =
    "CREATE TABLE call (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER,"
    " duration INTEGER, flags INTEGER, id INTEGER);";

namespace {

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Opens through the VFS that takes regular files only, the add-on's own: a
// FIFO, device or folder at the database or at a journal beside it fails
// the open or the statement that needs it, instead of holding the caller.
Db openDb(const std::string& path, bool create) {
  // sqlite3_open_v2 can hand back a handle even when it fails, so the failure path closes it
  // before returning nullptr.
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(path.c_str(), &db, flags, platform::regularFileSqliteVfs()) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  return Db(db);
}

Stmt prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  return Stmt(stmt);
}

bool exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The explicit length keeps any embedded NUL bytes, and SQLITE_TRANSIENT makes SQLite copy the
// text, so the string may go away before the statement steps.
bool bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
  return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK;
}

// "/a/b/c.db" gives "/a/b". A path without a slash makes rfind return npos, and substr then
// returns the whole path.
std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Only &, < and > are escaped, because dictionaryPlistXml puts text only inside element content,
// never inside attributes.
std::string xmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const CalllogRow& row) {
  return out << "{" << row.personId << ", \"" << row.phoneNumber << "\", " << row.callTime << ", "
             << row.callType << ", " << row.duration << "}";
}

std::string dictionaryPlistXml(const Settings& settings) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n";
  // Keys are written in vector order, and duplicates are written as they come. The final else can
  // only hold the bool, the variant's third alternative.
  for (const auto& [key, value] : settings) {
    xml += "\t<key>" + xmlEscaped(key) + "</key>\n";
    if (const auto* text = std::get_if<std::string>(&value)) {
      xml += "\t<string>" + xmlEscaped(*text) + "</string>\n";
    } else if (const auto* number = std::get_if<int64_t>(&value)) {
      xml += "\t<integer>" + std::to_string(*number) + "</integer>\n";
    } else {
      xml += std::get<bool>(value) ? "\t<true/>\n" : "\t<false/>\n";
    }
  }
  xml += "</dict>\n</plist>\n";
  return xml;
}

bool makeFolders(const std::string& folder) {
  // The search starts at index 1 so that a leading root slash makes no empty part. For "/a/b",
  // "/a" is made first and then "/a/b". EEXIST is accepted, so parents that already exist pass. An
  // empty folder makes no mkdir call and returns true.
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

bool writeFile(const std::string& path, std::string_view bytes) {
  if (!makeFolders(folderOf(path))) return false;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // fclose runs even when the write fell short, and an error while closing also makes the result
  // false.
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

bool installDialer(const DialerContainer& container) {
  return makeFolders(container.appFolder()) && makeFolders(container.documents());
}

bool createDialerDatabase(const std::string& path) {
  if (!makeFolders(folderOf(path))) return false;
  Db db = openDb(path, true);
  return db != nullptr && exec(db.get(), kDialerSchema);
}

bool addCity(const std::string& databasePath, const std::string& mainFilePath, bool downloaded) {
  Db db = openDb(databasePath, false);
  if (db == nullptr) return false;
  // id is left for SQLite to assign, and name stays NULL.
  Stmt insert = prepare(db.get(), "INSERT INTO CITY (mainFilePath, isDownload) VALUES (?, ?)");
  return insert != nullptr && bindText(insert.get(), 1, mainFilePath) &&
         sqlite3_bind_int(insert.get(), 2, downloaded ? 1 : 0) == SQLITE_OK &&
         sqlite3_step(insert.get()) == SQLITE_DONE;
}

bool addCalllogRows(const std::string& databasePath, const std::vector<CalllogRow>& rows) {
  Db db = openDb(databasePath, false);
  if (db == nullptr) return false;
  Stmt insert = prepare(db.get(),
                        "INSERT INTO calllog (personID, phoneNumber, callTime, callType, duration)"
                        " VALUES (?, ?, ?, ?, ?)");
  if (insert == nullptr) return false;
  // Every column is bound again for each row, so no value carries over from the row before.
  // sqlite3_reset must follow each step before the next row can bind and step.
  for (const CalllogRow& row : rows) {
    sqlite3_stmt* s = insert.get();
    if (sqlite3_bind_int64(s, 1, row.personId) != SQLITE_OK || !bindText(s, 2, row.phoneNumber) ||
        sqlite3_bind_int64(s, 3, row.callTime) != SQLITE_OK ||
        sqlite3_bind_int64(s, 4, row.callType) != SQLITE_OK ||
        sqlite3_bind_int64(s, 5, row.duration) != SQLITE_OK || sqlite3_step(s) != SQLITE_DONE ||
        sqlite3_reset(s) != SQLITE_OK) {
      return false;
    }
  }
  return true;
}

std::optional<std::vector<CalllogRow>> readCalllog(const std::string& databasePath) {
  Db db = openDb(databasePath, false);
  if (db == nullptr) return std::nullopt;
  Stmt query = prepare(db.get(),
                       "SELECT personID, phoneNumber, callTime, callType, duration FROM calllog"
                       " ORDER BY id");
  if (query == nullptr) return std::nullopt;
  std::vector<CalllogRow> rows;
  int code;
  // Any step result other than SQLITE_ROW ends the loop. A result other than SQLITE_DONE, such as
  // a busy or damaged database, turns into nullopt and drops the rows already read.
  while ((code = sqlite3_step(query.get())) == SQLITE_ROW) {
    CalllogRow row;
    row.personId = sqlite3_column_int64(query.get(), 0);
    const unsigned char* number = sqlite3_column_text(query.get(), 1);
    // A NULL phoneNumber leaves the field as an empty string.
    if (number != nullptr) row.phoneNumber = reinterpret_cast<const char*>(number);
    row.callTime = sqlite3_column_int64(query.get(), 2);
    row.callType = sqlite3_column_int64(query.get(), 3);
    row.duration = sqlite3_column_int64(query.get(), 4);
    rows.push_back(std::move(row));
  }
  if (code != SQLITE_DONE) return std::nullopt;
  return rows;
}

std::optional<std::vector<CallerRow>> readCallerCache(const std::string& databasePath) {
  Db db = openDb(databasePath, false);
  if (db == nullptr) return std::nullopt;
  Stmt query = prepare(db.get(),
                       "SELECT name, number, callerType, markCount, dateTime, cacheLevel,"
                       " versionTime FROM CALLER ORDER BY id");
  if (query == nullptr) return std::nullopt;
  // The column text is copied at once because SQLite's pointer is valid only until the next step.
  // A NULL column becomes an empty string.
  auto text = [&](int column) {
    const unsigned char* t = sqlite3_column_text(query.get(), column);
    return t != nullptr ? std::string(reinterpret_cast<const char*>(t)) : std::string();
  };
  std::vector<CallerRow> rows;
  int code;
  while ((code = sqlite3_step(query.get())) == SQLITE_ROW) {
    // The brace order follows CallerRow's fields, which match the SELECT's column order, from name
    // through versionTime.
    rows.push_back({text(0), text(1), text(2), sqlite3_column_int64(query.get(), 3),
                    sqlite3_column_int64(query.get(), 4), sqlite3_column_int64(query.get(), 5),
                    text(6)});
  }
  if (code != SQLITE_DONE) return std::nullopt;
  return rows;
}

bool createCallHistory(const std::string& path) {
  if (!makeFolders(folderOf(path))) return false;
  Db db = openDb(path, true);
  return db != nullptr && exec(db.get(), kCallHistorySchema);
}

bool addSystemCalls(const std::string& path, const std::vector<SystemCall>& calls) {
  Db db = openDb(path, false);
  if (db == nullptr) return false;
  Stmt insert = prepare(db.get(),
                        "INSERT INTO call (ROWID, address, date, duration, flags, id)"
                        " VALUES (?, ?, ?, ?, ?, ?)");
  if (insert == nullptr) return false;
  for (const SystemCall& call : calls) {
    sqlite3_stmt* s = insert.get();
    // A rowId of 0 binds NULL, so SQLite assigns the row's ROWID itself. Under AUTOINCREMENT that
    // ROWID is above any ROWID the table has used. A missing address is also stored as NULL.
    const bool bound =
        (call.rowId != 0 ? sqlite3_bind_int64(s, 1, call.rowId) : sqlite3_bind_null(s, 1)) ==
            SQLITE_OK &&
        (call.address ? bindText(s, 2, *call.address) : sqlite3_bind_null(s, 2) == SQLITE_OK) &&
        sqlite3_bind_int64(s, 3, call.date) == SQLITE_OK &&
        sqlite3_bind_int64(s, 4, call.duration) == SQLITE_OK &&
        sqlite3_bind_int64(s, 5, call.flags) == SQLITE_OK &&
        sqlite3_bind_int64(s, 6, call.personId) == SQLITE_OK;
    if (!bound || sqlite3_step(s) != SQLITE_DONE || sqlite3_reset(s) != SQLITE_OK ||
        sqlite3_clear_bindings(s) != SQLITE_OK) {
      return false;
    }
  }
  return true;
}

bool execSql(const std::string& databasePath, const std::string& sql) {
  Db db = openDb(databasePath, false);
  return db != nullptr && exec(db.get(), sql.c_str());
}

bool holdWriteLock(const std::string& databasePath, const std::function<void()>& whileHeld) {
  Db db = openDb(databasePath, false);
  // BEGIN IMMEDIATE takes the write lock at once. No busy timeout is set on this connection, so a
  // lock already held by another writer makes this call fail instead of waiting.
  if (db == nullptr || !exec(db.get(), "BEGIN IMMEDIATE")) return false;
  whileHeld();
  // The rollback ends the transaction and releases the lock before the connection closes. Its
  // result is not checked: the function returns true once whileHeld has run.
  exec(db.get(), "ROLLBACK");
  return true;
}

}  // namespace sim
