// The simulated device's files, as the dialer application and the phone
// platform would have written them: the dialer's container with its
// settings file and database, and the system call history. Used by the
// sample-device builder, the simulated host and the host layer's tests.
//
// Every path here is a real path (resolve platform paths under the device
// root first). The schemas are the dialer's and the platform's, reduced to
// the tables and columns the host layer uses. Values go into SQL only as
// bound parameters.
//
// The databases open as the add-on opens them, through the platform's VFS
// of regular files (platform/sqlite_files.h): a FIFO, folder or device at a
// database or at a journal beside it makes the call fail at once (false,
// nullopt) and is left in place. REQUIRES: the program links a platform
// library (the static one, or the shared one in a process that maps the
// add-on).

#ifndef TWEAK_SIM_DEVICE_H_
#define TWEAK_SIM_DEVICE_H_

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace sim {

// Fixed platform paths of the device.
inline constexpr char kApplicationsRoot[] = "/private/var/mobile/Applications";
inline constexpr char kCallHistoryPath[] =
    "/private/var/wireless/Library/CallHistory/call_history.db";
inline constexpr char kSystemVersionPath[] = "/System/Library/CoreServices/SystemVersion.plist";
inline constexpr char kDialerAppFolder[] = "LumoraDialer.app";

// The dialer's tables (CITY, CALLER, calllog) and the system's call table.
extern const char kDialerSchema[];
extern const char kCallHistorySchema[];

// A flat dictionary of settings, in the order written.
using SettingValue = std::variant<std::string, int64_t, bool>;
using Settings = std::vector<std::pair<std::string, SettingValue>>;

// The XML property list of a flat dictionary of strings, integers and
// booleans (a settings file, the system version file).
std::string dictionaryPlistXml(const Settings& settings);

// One row of the system call history. A missing address is stored NULL.
struct SystemCall {
  int64_t rowId = 0;
  std::optional<std::string> address;
  int64_t date = 0;
  int64_t duration = 0;
  int64_t flags = 0;
  int64_t personId = 0;
};

// One row of the dialer's calllog table.
struct CalllogRow {
  int64_t personId = 0;
  std::string phoneNumber;
  int64_t callTime = 0;
  int64_t callType = 0;
  int64_t duration = 0;
  friend bool operator==(const CalllogRow&, const CalllogRow&) = default;
};
// "{personID, phoneNumber, callTime, callType, duration}" (test failures, the
// simulated host's printout).
std::ostream& operator<<(std::ostream& out, const CalllogRow& row);

// The folders of one dialer container.
struct DialerContainer {
  std::string folder;  // .../Applications/<container>
  std::string appFolder() const { return folder + "/" + kDialerAppFolder; }
  std::string documents() const { return folder + "/Documents"; }
  std::string database() const { return documents() + "/data.sqlite"; }
  std::string settings() const { return documents() + "/zintraSetting.plist"; }
};

// Creates folder and its missing parents; false on failure.
bool makeFolders(const std::string& folder);
// Writes bytes to path, creating its folders; false on failure.
bool writeFile(const std::string& path, std::string_view bytes);

// Creates the container folder with the application folder and Documents.
bool installDialer(const DialerContainer& container);

// Creates the dialer's database at path with its tables (empty).
bool createDialerDatabase(const std::string& path);
// Adds a row to CITY.
bool addCity(const std::string& databasePath, const std::string& mainFilePath, bool downloaded);
// Adds rows to calllog (as the dialer's own log holds them).
bool addCalllogRows(const std::string& databasePath, const std::vector<CalllogRow>& rows);
// The rows of calllog in table order; nullopt when it cannot be read.
std::optional<std::vector<CalllogRow>> readCalllog(const std::string& databasePath);

// One row of the dialer's caller cache (CALLER).
struct CallerRow {
  std::string name;
  std::string number;
  std::string callerType;
  int64_t markCount = 0;
  int64_t dateTime = 0;
  int64_t cacheLevel = 0;
  std::string versionTime;
};
// The rows of CALLER in table order; nullopt when it cannot be read.
std::optional<std::vector<CallerRow>> readCallerCache(const std::string& databasePath);

// Creates the system call history at path (folders included), empty.
bool createCallHistory(const std::string& path);
// Adds rows (with their ROWIDs, or the next ones when rowId is 0).
bool addSystemCalls(const std::string& path, const std::vector<SystemCall>& calls);

// Runs one SQL text without parameters (test set-up: triggers, damage).
bool execSql(const std::string& databasePath, const std::string& sql);

// Plays another writer of the database: begins a write transaction (BEGIN
// IMMEDIATE, so every other writer waits or fails while it lasts), runs
// whileHeld, then rolls the transaction back. False, without running
// whileHeld, when the database cannot be opened or the write lock taken.
bool holdWriteLock(const std::string& databasePath, const std::function<void()>& whileHeld);

}  // namespace sim

#endif  // TWEAK_SIM_DEVICE_H_
