// LMDialerZintra: the facade through which the method replacements reach
// the host layer. Class operations only, grouped by concern; each group is
// defined in its own file:
//   settings           lm_dialer_zintra_settings.cc
//   call screens       call_screens.cc
//   call-history copy  call_history_copy.cc
//   crash logger       crash_logger.cc
//
// Any thread may call; the call-history copy is serialised process-wide,
// and so are the creation of call-screen updaters and the current call.

#ifndef TWEAK_LM_DIALER_ZINTRA_H_
#define TWEAK_LM_DIALER_ZINTRA_H_

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/platform_string.h"
#include "platform/runtime.h"
#include "platform/value.h"

namespace tweak {

class LMDialerZintra {
 public:
  LMDialerZintra() = delete;

  // --- Settings -----------------------------------------------------------

  // The dialer's setting under key, unprefixed; nil when absent.
  static platform::Value querySetting(std::string_view key);
  // Whether the dialer's ZINTRA_SETTING_LATEST_TWEAK_VERSION, read as an
  // integer (a number, or a decimal text up to its first non-digit; a text
  // without leading digits is 0), is at least version. False when absent.
  static bool checkVersion(int64_t version);

  // --- Call screens ----------------------------------------------------------
  // Each runs under the class lock of the call screens.

  // Records the number of call (its `number`) as the current call's; a
  // present call that does not answer `number` forgets the last one; a null
  // call changes nothing.
  static void setCurrentCall(const platform::Id& call);
  // The number recorded by setCurrentCall; missing when none.
  static platform::String currentCallNumber();
  // Starts an updater of the in-call view with text, label and the current
  // call's number; when text is what an updater is applying to view (the
  // view's setText: runs inside the apply), with the number that text was
  // made for instead (LCDUpdator::numberOfAppliedText).
  static void updateLCDView(const platform::Id& view, const platform::String& text,
                            const platform::String& label);
  // Starts an updater of the call alert's controller with its caller name,
  // label and incoming number.
  static void updateFullView(const platform::Id& controller, const platform::String& text,
                             const platform::String& label, const platform::String& number);
  // Starts an updater of the older call alert with its name text, label and
  // break point (no number).
  static void updateOldFullView(const platform::Id& display, const platform::String& text,
                                const platform::String& label, uint32_t breakPoint);

  // --- Call-history copy (in the dialer's process) -------------------------

  // The system call history, read only; the user default that holds the
  // highest ROWID already copied; and the add-on's own table in the
  // dialer's database that records the same mark with calllog (one row:
  // id 1, rowMark).
  static constexpr char kCallHistoryPath[] =
      "/private/var/wireless/Library/CallHistory/call_history.db";
  static constexpr char kRowMarkKey[] = "LAST_SYN_SYSTEMCALLLOG_ROWID";
  static constexpr char kRowMarkTable[] = "zintra_calllog_mark";

  // Copies the system calls above the row mark into the table calllog of
  // the database at databasePath (a real path), as one transaction: while
  // the mark is 0 it first clears calllog. The mark is the one the
  // database records when it records one (the defaults key is then brought
  // in line), else the defaults key's; one below 0, or above the highest
  // ROWID of a history that holds rows, is no mark (0: the log is rebuilt).
  // Inside the transaction the database's record and then the defaults key
  // move to the highest ROWID read; before the first batch into a database
  // without a record, the mark it starts from is recorded on its own. YES
  // when the transaction committed with both marks stored; NO, with
  // calllog and the record kept, when nothing is new, the history or the
  // database cannot be read or opened (never open, prepare or step failure
  // is taken for an empty history), a statement fails or the defaults key
  // cannot be stored (a commit that fails puts the key back). A stop at any
  // point leaves every matching call in calllog exactly once after the
  // next copy. Copies in several processes share the database: each write
  // transaction reads the record again once it holds the database's write
  // lock, and a copy whose mark another copy moved meanwhile writes nothing
  // and answers NO (the next copy starts from the new mark).
  static bool copySystemCalllogToLMDialer(const platform::String& databasePath);
  // Runs pause (when set; nullptr clears it) in every copy after it has
  // read its mark and the history and before it writes, so that a test can
  // let another process copy in between.
  static void setCopyPauseForTesting(std::function<void()> pause);
  // The dialer's call type of a system call: flags 0 or 4 give 2 (missed)
  // when duration is 0, else 0; flags 5 or 9 give 1; any other flags 0.
  static int getCallType(int64_t duration, int64_t flags);
  // Whether this process may read the system call history (an access
  // test, not an open).
  static bool isAccessCallHistoryDB();

  // --- Crash logger ---------------------------------------------------------

  // Attaches the crash logger (LMUncaughtExceptionHandler::attachHandler).
  static void attachCrashHandler();
};

}  // namespace tweak

#endif  // TWEAK_LM_DIALER_ZINTRA_H_
