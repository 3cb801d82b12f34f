#include "tweak/database_engine.h"

#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/log.h"
#include "tweak/zintra_setting_utility.h"

namespace tweak {

namespace {

constexpr char kQueryCities[] = "SELECT mainFilePath FROM CITY where isDownload = 1";

// ?1 the number, ?2 now (whole seconds since 1970).
constexpr char kQueryCaller[] =
    "SELECT name, number, callerType, verifyType, markCount, cacheLevel, vipID, versionTime"
    " FROM CALLER WHERE number = ?1 AND ("
    "(cacheLevel IN (1, 2, 3) AND dateTime + 1296000 > ?2)"   // 15 days
    " OR (cacheLevel = 0 AND dateTime + 86400 > ?2)"          // 1 day
    " OR (cacheLevel = 5 AND dateTime + 2592000 > ?2)"        // 30 days
    " OR cacheLevel = 4)";

constexpr char kDeleteCaller[] = "DELETE FROM CALLER WHERE number = ?1";
constexpr char kInsertCaller[] =
    "INSERT OR IGNORE INTO CALLER (name, number, callerType, verifyType, markCount, dateTime,"
    " cacheLevel, vipID, versionTime) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";

// The text of a present String, "" for a missing one.
const std::string& text(const platform::String& s) { return s.utf8(); }

// A read and a write that fail log lines of their own: the log tells a
// database that could not be read from a caller cache that did not take an
// answer.
void logReadFailure(const SqliteDb& db, const char* statement, int code) {
  platform::log("the read of the dialer's database failed (code %d: %@): %@", code,
                db.errorMessage(), statement);
}

void logWriteFailure(const SqliteDb& db, const char* statement, int code) {
  platform::log("the write of the caller cache failed (code %d: %@): %@", code, db.errorMessage(),
                statement);
}

// The delete and the insert of addData, inside the caller's transaction.
// False when either fails or the insert writes no row (an insert trigger
// raising IGNORE, a conflicting unique index): the caller undoes the
// delete too.
bool replaceCallerRows(const SqliteDb& db, const NumberInfoModel& record, int64_t now) {
  SqliteStatement remove(db, kDeleteCaller);
  if (!remove.ok() || !remove.bindText(1, text(record.normalizedNumber))) {
    logWriteFailure(db, kDeleteCaller, remove.prepareCode());
    return false;
  }
  int code = remove.step();
  if (code != SQLITE_DONE) {
    logWriteFailure(db, kDeleteCaller, code);
    return false;
  }
  SqliteStatement insert(db, kInsertCaller);
  const bool bound = insert.ok() && insert.bindText(1, text(record.name)) &&
                     insert.bindText(2, text(record.normalizedNumber)) &&
                     insert.bindText(3, text(record.classify)) &&
                     insert.bindInt64(4, record.verified ? 1 : 0) &&
                     insert.bindInt64(5, record.markCount) && insert.bindInt64(6, now) &&
                     insert.bindInt64(7, record.cacheLevel) && insert.bindInt64(8, record.vipId) &&
                     insert.bindText(9, text(record.versionTime));
  if (!bound) {
    logWriteFailure(db, kInsertCaller, insert.prepareCode());
    return false;
  }
  code = insert.step();
  if (code != SQLITE_DONE) {
    logWriteFailure(db, kInsertCaller, code);
    return false;
  }
  // OR IGNORE ends a skipped row with SQLITE_DONE as well; only the count
  // of the rows the statement wrote tells.
  if (db.changes() == 0) {
    platform::log("the caller cache took no row: the insert changed nothing: %@", kInsertCaller);
    return false;
  }
  return true;
}

}  // namespace

bool DatabaseEngine::openDataBase(SqliteDb* db) {
  const platform::String path = ZintraSettingUtility::mainDatabasePath();
  if (path.isMissing() || !platform::fileExists(path.utf8())) {
    platform::log("No database file %@.", path);
    return false;
  }
  // Read-write without create: a database that vanishes meanwhile is not
  // made anew.
  if (!db->open(path.utf8(), SQLITE_OPEN_READWRITE)) {
    platform::log("Failed to open database. Error code is %d", db->resultCode());
    return false;
  }
  db->setBusyTimeout(kBusyTimeoutMs);
  return true;
}

std::vector<platform::String> DatabaseEngine::queryAllCityFiles() {
  platform::log("%s", "+[DatabaseEngine queryAllCityFiles]");
  std::vector<platform::String> cities;
  SqliteDb db;
  if (!openDataBase(&db)) return cities;
  SqliteStatement query(db, kQueryCities);
  if (!query.ok()) {
    logReadFailure(db, kQueryCities, query.prepareCode());
    return cities;
  }
  int code;
  while ((code = query.step()) == SQLITE_ROW) {
    if (query.columnIsNull(0)) continue;
    cities.emplace_back(query.columnText(0));
  }
  if (code != SQLITE_DONE) logReadFailure(db, kQueryCities, code);
  std::string list;
  for (const platform::String& city : cities) {
    list += (list.empty() ? "" : ", ") + platform::shownPath(city.utf8());
  }
  platform::log("All cities: (%@)", list);
  return cities;
}

bool DatabaseEngine::fillNumberInfo(NumberInfoModel& record) {
  platform::log("%s", "+[DatabaseEngine fillNumberInfo:]");
  SqliteDb db;
  if (!openDataBase(&db)) return false;
  platform::log("db opened");
  const int64_t now = platform::unixSeconds();
  SqliteStatement query(db, kQueryCaller);
  platform::log("sql: %@", kQueryCaller);
  platform::log("search result: %d", query.prepareCode());
  if (!query.ok() || !query.bindText(1, text(record.normalizedNumber)) ||
      !query.bindInt64(2, now)) {
    logReadFailure(db, kQueryCaller, query.prepareCode());
    return false;
  }
  bool found = false;
  int code;
  while ((code = query.step()) == SQLITE_ROW) {
    if (!query.columnIsNull(0)) record.name = platform::String(query.columnText(0));
    platform::log("%s", query.columnText(1));
    if (!query.columnIsNull(2)) record.classify = platform::String(query.columnText(2));
    record.markCount = static_cast<int32_t>(query.columnInt64(4));
    record.isCallerId = true;
    found = true;
  }
  if (code != SQLITE_DONE) logReadFailure(db, kQueryCaller, code);
  return found;
}

bool DatabaseEngine::addData(const NumberInfoModel& record) {
  platform::log("%s", "+[DatabaseEngine addData:]");
  SqliteDb db;
  const int64_t now = platform::unixSeconds();
  if (!openDataBase(&db) ||
      !db.writeTransaction("the caller cache update",
                           [&] { return replaceCallerRows(db, record, now); })) {
    platform::log("the caller cache is left as it was");
    return false;
  }
  platform::log("excute ADD CALLER update = %d sql =%@ %@", SQLITE_OK, kDeleteCaller,
                kInsertCaller);
  return true;
}

platform::String DatabaseEngine::safeSqlParam(const platform::String& text) {
  if (text.isMissing()) return platform::String("");
  return text.replacingOccurrences("'", "''");
}

}  // namespace tweak
