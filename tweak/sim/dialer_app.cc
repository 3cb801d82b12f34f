// The dialer application's process: its class ZintraCalllog (the methods
// the add-on replaces, and those it calls), and the events of a day: the
// version handshake, call-log synchronisations, a new call.

#include <ctime>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/root.h"
#include "platform/runtime.h"
#include "platform/user_defaults.h"
#include "tweak/sim/device.h"
#include "tweak/sim/host_process.h"

namespace sim {

namespace {

// The lowest library version this dialer accepts for its call history.
constexpr int64_t kLowestLibrary = 4300;
// Key of the user default that showRowMark prints after each synchronisation; this file only reads
// it and never writes it.
constexpr char kRowMarkKey[] = "LAST_SYN_SYSTEMCALLLOG_ROWID";

// State shared by the class methods and the day's events: the class defineClasses makes, the
// container it finds, and shownLog, the rows showCalllog printed last, kept so that an identical
// later read can be reported as unchanged.
struct Dialer {
  platform::ClassPtr calllogClass;
  DialerContainer container;
  std::vector<CalllogRow> shownLog;
};

// Allocated on first use and never freed, so the method lambdas can reach it whenever the runtime
// calls them.
Dialer& dialer() {
  static auto* d = new Dialer;
  return *d;
}

// Prints the dialer's own answer to a class method and hands the value back unchanged, so each
// method body stays a single return.
platform::Value answer(const char* selector, platform::Value value) {
  showChange("+[ZintraCalllog %@] (the dialer's own) -> %@", selector, value);
  return value;
}

// Must run before the add-on is mapped, because the methods defined here are the ones the host
// later compares against; a device without a dialer container stops the process, since two methods
// answer from that container's database path.
bool defineClasses(const SimContext&) {
  Dialer& d = dialer();
  if (!findDialerContainer(&d.container)) {
    std::fprintf(stderr, "callerid_host: the device has no dialer container\n");
    return false;
  }
  // Every method below is a class method, so each is added to the metaclass.
  d.calllogClass = defineHostClass("ZintraCalllog");
  const platform::ClassPtr& meta = d.calllogClass->metaclass();
  // Without the add-on the dialer cannot read the system call history.
  addHostMethod(meta, "synCalllog", [](const platform::Id&, platform::Sel, platform::Args) {
    return answer("synCalllog", false);
  });
  addHostMethod(meta, "isAccessCallHistoryDB",
                [](const platform::Id&, platform::Sel, platform::Args) {
                  return answer("isAccessCallHistoryDB", false);
                });
  addHostMethod(meta, "getZintraTweakVersion",
                [](const platform::Id&, platform::Sel, platform::Args) {
                  return answer("getZintraTweakVersion", 0);
                });
  addHostMethod(meta, "isAccessCallDB", [](const platform::Id&, platform::Sel, platform::Args) {
    // The answer is only whether the database file exists, not whether it can be opened.
    return platform::Value(platform::fileExists(dialer().container.database()));
  });
  addHostMethod(meta, "checkVersion:",
                [](const platform::Id&, platform::Sel, platform::Args args) {
                  // The argument is read as a 64-bit integer: 4299 gives NO and 4300 gives YES.
                  const bool accepted = args[0].longLongValue() >= kLowestLibrary;
                  showChange("+[ZintraCalllog checkVersion:%@] -> %@", args[0], yesNo(accepted));
                  return platform::Value(accepted);
                });
  addHostMethod(meta, "setChannelCode:",
                [](const platform::Id& self, platform::Sel, platform::Args args) {
                  showChange("+[ZintraCalllog setChannelCode:%@]", args[0]);
                  // For a class method self is the class object, so the code is stored as a
                  // property of the class itself.
                  self->setProperty("channelCode", args[0]);
                  return platform::Value();
                });
  addHostMethod(meta, "getLMDialerDBPath", [](const platform::Id&, platform::Sel, platform::Args) {
    return platform::Value(dialer().container.database());
  });
  return true;
}

// Values outside 0 to 2 print as "other".
const char* callTypeName(int64_t type) {
  switch (type) {
    case 0: return "incoming";
    case 1: return "outgoing";
    case 2: return "missed";
    default: return "other";
  }
}

// "YYYY-MM-DD hh:mm" in UTC.
std::string utcTime(int64_t unixSeconds) {
  const time_t t = static_cast<time_t>(unixSeconds);
  struct tm parts {};
  // Starting from "?" means a time that gmtime_r cannot break down prints as "?".
  char text[32] = "?";
  if (::gmtime_r(&t, &parts) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
  return text;
}

// Prints the dialer's call log when it differs from what was shown last.
void showCalllog() {
  Dialer& d = dialer();
  const auto rows = readCalllog(d.container.database());
  if (!rows) {
    showChange("calllog cannot be read");
    return;
  }
  // "Unchanged" is reported only against a non-empty earlier print, so an empty log, or the first
  // read, is always printed in full.
  if (*rows == d.shownLog && !d.shownLog.empty()) {
    showChange("calllog unchanged (%zu rows)", rows->size());
    return;
  }
  showChange("calllog now holds %zu rows:", rows->size());
  for (const CalllogRow& row : *rows) {
    showChange("  %-14s %-8s %4lld s  at %@  person %lld", row.phoneNumber,
               callTypeName(row.callType), row.duration, utcTime(row.callTime), row.personId);
  }
  // Updated only after a successful read, so a failed read leaves the comparison as it was.
  d.shownLog = *rows;
}

void showRowMark() {
  const platform::Value mark = platform::UserDefaults::standard().objectForKey(kRowMarkKey);
  // An absent key prints as "none" rather than as a nil value.
  showChange("user default %@ = %@", kRowMarkKey, mark.isNil() ? platform::Value("none") : mark);
}

void synchronise(const char* why) {
  showEvent(why);
  // The message goes through the runtime, so whichever implementation is installed at that moment
  // answers; the dialer's own always answers NO.
  const platform::Value result = platform::send(dialer().calllogClass, "synCalllog");
  showChange("+[ZintraCalllog synCalllog] -> %@", yesNo(result.boolValue()));
  showCalllog();
  showRowMark();
}

int raiseEvents(const SimContext&) {
  const platform::ClassPtr& calllog = dialer().calllogClass;
  showEvent("the dialer asks which library version is installed");
  showChange("+[ZintraCalllog getZintraTweakVersion] -> %@",
             platform::send(calllog, "getZintraTweakVersion"));

  showEvent("the dialer asks whether it may read the system call history");
  showChange("+[ZintraCalllog isAccessCallHistoryDB] -> %@",
             yesNo(platform::send(calllog, "isAccessCallHistoryDB").boolValue()));

  showEvent("the dialer's own call log before the first synchronisation");
  showCalllog();
  showRowMark();

  synchronise("the dialer synchronises its call log (first run: the log is rebuilt)");
  // A second run with no new calls should leave the rows equal to the last print.
  synchronise("the dialer synchronises again (nothing new)");

  showEvent("a missed call from 13800138002 enters the system call history");
  const SystemCall missed{0, std::string("13800138002"), platform::unixSeconds(), 0, 0, 0};
  // The history path is resolved under the device root that the host set; if the write fails, the
  // status is 1 and the last synchronisation is skipped.
  if (!addSystemCalls(platform::resolvePath(kCallHistoryPath), {missed})) {
    showChange("the system call history cannot be written");
    return 1;
  }
  synchronise("the dialer synchronises its call log");
  return 0;
}

}  // namespace

// The entry the host selects with the command-line mode "dialer".
const HostProcess kDialerProcess = {
    "dialer",
    "LumoraDialer",
    "com.halvex.Contacts",
    "the dialer application: version handshake and call-history copy",
    defineClasses,
    raiseEvents,
};

}  // namespace sim
