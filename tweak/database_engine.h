// DatabaseEngine: the dialer application's database data.sqlite, as the
// add-on uses it: the list of downloaded cities (table CITY, read) and the
// caller cache (table CALLER, read and written).
//
// The database belongs to the dialer: it is opened read-write only when it
// exists (never created), for one operation, with a busy timeout of
// 1000 ms, and closed again before the operation returns. Values travel as
// bound parameters only; a failure is logged with the statement's text and
// result code, never with the values, on a line that tells a read ("the
// read of the dialer's database failed") from a write of the caller cache
// ("the write of the caller cache failed"); a store that did not happen
// ends with "the caller cache is left as it was".
//
// A CALLER row is fresh while dateTime plus the lifetime of its cacheLevel
// lies after now: 1 day for level 0, 15 days for levels 1 to 3, 30 days for
// level 5, for ever for level 4; other levels are never fresh.
//
// Class operations only; any thread may call (SQLite's locking serialises
// writers, also against the dialer).

#ifndef TWEAK_DATABASE_ENGINE_H_
#define TWEAK_DATABASE_ENGINE_H_

#include <vector>

#include "platform/platform_string.h"
#include "tweak/number_info_model.h"
#include "tweak/sqlite_db.h"

namespace tweak {

class DatabaseEngine {
 public:
  DatabaseEngine() = delete;

  static constexpr int kBusyTimeoutMs = 1000;

  // Opens the dialer database (mainDatabasePath) into *db. False, with a
  // line logged, when it does not exist or cannot be opened.
  // REQUIRES: db != nullptr.
  static bool openDataBase(SqliteDb* db);
  // The mainFilePath of every CITY row with isDownload 1 (NULL paths
  // left out), in row order; empty when the database cannot be read.
  static std::vector<platform::String> queryAllCityFiles();
  // Reads the fresh cached answer for record.normalizedNumber into name,
  // classify and markCount, and sets isCallerId. When several rows are
  // fresh the last one read wins. False when none is (or on failure).
  static bool fillNumberInfo(NumberInfoModel& record);
  // Replaces the cached rows of record.normalizedNumber by one row of the
  // record's answer written now, in one transaction. True when the cache
  // holds that row; false, with the old rows kept, on any failure, and when
  // the insert wrote no row (a trigger or a unique index of the dialer's
  // table ignored it). Missing texts are stored as "".
  static bool addData(const NumberInfoModel& record);
  // text with every "'" doubled; "" for a missing text.
  static platform::String safeSqlParam(const platform::String& text);
};

}  // namespace tweak

#endif  // TWEAK_DATABASE_ENGINE_H_
