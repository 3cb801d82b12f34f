#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/files.h"
#include "platform/plist.h"
#include "platform/process.h"
#include "platform/testing/child_processes.h"
#include "platform/testing/special_files.h"
#include "platform/testing/unreadable_plists.h"
#include "platform/user_defaults.h"
#include "tweak/host_test_support.h"
#include "tweak/lm_dialer_zintra.h"
#include "tweak/tweak_constants.h"

namespace tweak {
namespace {

using sim::CalllogRow;
using sim::SystemCall;

// The dialer's own log before a copy.
const std::vector<CalllogRow> kOldRows = {{901, "old-1", 1, 0, 0}, {902, "old-2", 2, 1, 0}};

enum class History { kRows, kMissing, kNotADatabase, kNoCallTable };

struct CopyCase {
  const char* name;
  const char* systemVersion;
  std::optional<int64_t> markBefore;  // nullopt: no user default yet
  std::vector<SystemCall> calls;
  bool answer;
  std::vector<CalllogRow> calllogAfter;
  int64_t markAfter;
  History history = History::kRows;
  const char* refusedNumber = nullptr;  // the dialer's table refuses this number
};

SystemCall call(int64_t rowId, std::optional<std::string> address, int64_t duration, int64_t flags) {
  return {rowId, std::move(address), 1000 + rowId, duration, flags, 100 + rowId};
}

// The calllog row a system call becomes.
CalllogRow copied(const SystemCall& c, int64_t callType) {
  return {c.personId, c.address.value_or(""), c.date, callType, c.duration};
}

std::vector<CalllogRow> oldRowsAnd(std::vector<CalllogRow> added) {
  std::vector<CalllogRow> rows = kOldRows;
  rows.insert(rows.end(), added.begin(), added.end());
  return rows;
}

class CallHistoryCopyTest : public tweak_test::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    platform::setBundleIdentifier(kDialerBundleIdentifier);
    container_ = installDialer(nullptr);
  }

  // Puts the device back to: the dialer's log holding kOldRows, the system
  // history as the case says, the mark as the case says.
  void prepare(const CopyCase& c) {
    platform::setSystemVersionForTesting(platform::String(c.systemVersion));
    ::unlink(container_.database().c_str());
    ASSERT_TRUE(sim::createDialerDatabase(container_.database()));
    ASSERT_TRUE(sim::addCalllogRows(container_.database(), kOldRows));
    if (c.refusedNumber != nullptr) {
      ASSERT_TRUE(sim::execSql(container_.database(),
                               std::string("CREATE TRIGGER refuse BEFORE INSERT ON calllog "
                                           "WHEN NEW.phoneNumber = '") +
                                   c.refusedNumber +
                                   "' BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    }
    ::unlink(historyPath().c_str());
    switch (c.history) {
      case History::kRows:
        ASSERT_TRUE(sim::createCallHistory(historyPath()));
        ASSERT_TRUE(sim::addSystemCalls(historyPath(), c.calls));
        break;
      case History::kMissing:
        break;
      case History::kNotADatabase:
        ASSERT_TRUE(sim::writeFile(historyPath(), std::string(4096, 'x')));
        break;
      case History::kNoCallTable:
        ASSERT_TRUE(sim::createDialerDatabase(historyPath()));
        break;
    }
    platform::UserDefaults defaults = platform::UserDefaults::standard();
    ASSERT_TRUE(defaults.removeObjectForKey(LMDialerZintra::kRowMarkKey));
    if (c.markBefore) {
      ASSERT_TRUE(defaults.setInteger(*c.markBefore, LMDialerZintra::kRowMarkKey));
    }
  }

  static platform::Value storedMark() {
    return platform::UserDefaults::standard().objectForKey(LMDialerZintra::kRowMarkKey);
  }

  std::vector<CalllogRow> calllog() const {
    return sim::readCalllog(container_.database()).value_or(std::vector<CalllogRow>{});
  }

  // Makes the stores of the row mark after the first `working` ones fail.
  static void failMarkStoresAfter(int working) {
    auto stores = std::make_shared<int>(0);
    platform::UserDefaults::setWriteHookForTesting([stores, working](std::string_view key) {
      return key != LMDialerZintra::kRowMarkKey || (*stores)++ < working;
    });
  }

  sim::DialerContainer container_;
};

// Where the copy's write to the dialer's database is stopped (the process
// killed) or made to fail, through SQLite's own hooks on each connection
// opened to a file named data.sqlite while a Trap is alive. The batch's
// transaction is the one that inserts into calllog.
enum class TrapPoint {
  kStopAtOpen,          // the open of the dialer's database
  kStopAtFirstCommit,   // the first commit to it while the Trap lives
  kStopAtInsert,        // the batch's first insert
  kStopAtMarkStore,     // the batch's store of the defaults key (before its file is replaced)
  kStopAtBatchCommit,   // the batch's commit, after the defaults key was stored
  kFailBatchCommit,     // the batch's commit fails and rolls back
};

class Trap {
 public:
  explicit Trap(TrapPoint point) {
    point_ = point;
    commits_ = 0;
    inBatch_ = false;
    sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(&onOpen));
    if (point == TrapPoint::kStopAtMarkStore) {
      platform::UserDefaults::setWriteHookForTesting([](std::string_view key) {
        if (inBatch_ && key == LMDialerZintra::kRowMarkKey) stop();
        return true;
      });
    }
  }
  ~Trap() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)(void)>(&onOpen));
    if (point_ == TrapPoint::kStopAtMarkStore) {
      platform::UserDefaults::setWriteHookForTesting(nullptr);
    }
  }
  Trap(const Trap&) = delete;
  Trap& operator=(const Trap&) = delete;

  // Kills this process at once, as a phone stops an application.
  [[noreturn]] static void stop() {
    ::kill(::getpid(), SIGKILL);
    for (;;) ::pause();
  }

 private:
  static int onOpen(sqlite3* db, char**, const sqlite3_api_routines*) {
    const std::string_view file = sqlite3_db_filename(db, "main");
    if (!file.ends_with("/data.sqlite")) return SQLITE_OK;
    if (point_ == TrapPoint::kStopAtOpen) stop();
    sqlite3_update_hook(db, &onUpdate, nullptr);
    sqlite3_commit_hook(db, &onCommit, nullptr);
    sqlite3_rollback_hook(db, &onRollback, nullptr);
    return SQLITE_OK;
  }
  static void onUpdate(void*, int op, const char*, const char* table, sqlite3_int64) {
    if (op != SQLITE_INSERT || std::string_view(table) != "calllog") return;
    if (point_ == TrapPoint::kStopAtInsert) stop();
    inBatch_ = true;
  }
  // A non-zero answer turns the commit into a rollback.
  static int onCommit(void*) {
    const bool batch = inBatch_.exchange(false);
    if (++commits_ == 1 && point_ == TrapPoint::kStopAtFirstCommit) stop();
    if (batch && point_ == TrapPoint::kStopAtBatchCommit) stop();
    return batch && point_ == TrapPoint::kFailBatchCommit ? 1 : 0;
  }
  static void onRollback(void*) { inBatch_ = false; }

  static inline std::atomic<TrapPoint> point_{TrapPoint::kFailBatchCommit};
  static inline std::atomic<int> commits_{0};
  static inline std::atomic<bool> inBatch_{false};
};

TEST_F(CallHistoryCopyTest, CopiesNewCallsAsOneBatch) {
  const SystemCall missed = call(1, "10086", 0, 0);
  const SystemCall answered = call(2, "13800138000", 65, 0);
  const SystemCall outgoing = call(3, "13912345678", 30, 9);
  const SystemCall other = call(4, "95588", 0, 1);  // not copied on system 7
  const std::vector<SystemCall> history7 = {missed, answered, outgoing, other};

  // Before system 7, flags fold onto bits 4 and 1: 7 reads 5 (type 1), 6
  // reads 4 (type 2 unanswered, else 0); 1 and 0 are not copied.
  const SystemCall f7 = call(1, "a", 0, 7), f6missed = call(2, "b", 0, 6),
                   f6 = call(3, "c", 40, 6), f1 = call(4, "d", 0, 1), f5 = call(5, "e", 10, 5),
                   f4 = call(6, "f", 0, 4), f0 = call(7, "g", 0, 0);
  // From system 7 on only flags 0 and 9 are copied.
  const SystemCall s0 = call(1, "a", 0, 0), s4 = call(2, "b", 0, 4), s5 = call(3, "c", 0, 5),
                   s9 = call(4, "d", 12, 9), s8 = call(5, "e", 0, 8), s1 = call(6, "f", 0, 1);
  const SystemCall email = call(4, "someone@example.com", 10, 0);
  const SystemCall bigOld = call(int64_t{1} << 32, "a", 0, 0);
  const SystemCall bigNew = call(5000000000, "b", 0, 9);

  const CopyCase cases[] = {
      {"first run clears the log and copies every matching call, newest first", "7.0.4",
       std::nullopt, history7, true,
       {copied(outgoing, 1), copied(answered, 0), copied(missed, 2)}, 3},
      {"nothing new since the last run", "7.0.4", 3, history7, false, kOldRows, 3},
      {"mark 0 and no matching call still clears the log", "7.0.4", 0, {other}, true, {}, 0},
      {"an empty history with mark 0 clears the log", "7.1", std::nullopt, {}, true, {}, 0},
      {"flags before system 7", "6.1.3", std::nullopt, {f7, f6missed, f6, f1, f5, f4, f0}, true,
       {copied(f4, 2), copied(f5, 1), copied(f6, 0), copied(f6missed, 2), copied(f7, 1)}, 6},
      {"flags from system 7", "7.0", std::nullopt, {s0, s4, s5, s9, s8, s1}, true,
       {copied(s9, 1), copied(s0, 2)}, 4},
      {"a newest row with \"@\" is skipped and still moves the mark", "7.0.4", 2,
       {call(1, "x", 0, 0), call(2, "y", 0, 0), call(3, "z", 5, 0), email}, true,
       oldRowsAnd({copied(call(3, "z", 5, 0), 0)}), 4},
      {"only \"@\" rows new: nothing to write, the mark stays", "7.0.4", 3,
       {call(3, "z", 5, 0), email}, false, kOldRows, 3},
      {"a NULL address is copied as empty", "7.0.4", 0, {call(1, std::nullopt, 5, 0)}, true,
       {copied(call(1, std::nullopt, 5, 0), 0)}, 1},
      {"64-bit ROWIDs", "7.0.4", (int64_t{1} << 32), {bigOld, bigNew}, true,
       oldRowsAnd({copied(bigNew, 1)}), 5000000000},
      {"a mark below 0 is no mark: the log is rebuilt", "7.0.4", -3,
       {call(1, "a", 0, 0), call(2, "b", 0, 9)}, true,
       {copied(call(2, "b", 0, 9), 1), copied(call(1, "a", 0, 0), 2)}, 2},
      {"a failing insert of a first run undoes the clearing", "7.0.4", std::nullopt,
       {call(1, "refused", 0, 0), call(2, "good", 0, 0)}, false, kOldRows, 0, History::kRows,
       "refused"},
      {"a failing insert of a later run undoes the other inserts", "7.0.4", 1,
       {call(1, "x", 0, 0), call(2, "refused", 0, 9), call(3, "good", 0, 0)}, false, kOldRows,
       1, History::kRows, "refused"},
      {"a missing history never clears the log", "7.0.4", std::nullopt, {}, false, kOldRows, 0,
       History::kMissing},
      {"a history that is not a database never clears the log", "7.0.4", 0, {}, false,
       kOldRows, 0, History::kNotADatabase},
      {"a history without its call table never clears the log", "6.1", 0, {}, false, kOldRows,
       0, History::kNoCallTable},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    prepare(c);
    EXPECT_EQ(c.answer, LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
    EXPECT_EQ(c.calllogAfter, calllog());
    EXPECT_EQ(platform::Value(c.markAfter), storedMark());
  }
  EXPECT_TRUE(logged().contains("+[LMDialerZintra copySystemCalllogToLMDialer:]"));
}

TEST_F(CallHistoryCopyTest, SecondRunCopiesOnlyWhatIsNew) {
  const CopyCase first = {"", "7.0.4", std::nullopt, {call(1, "a", 0, 0)}, true, {}, 0};
  prepare(first);
  ASSERT_TRUE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
  ASSERT_TRUE(sim::addSystemCalls(historyPath(), {call(2, "b", 9, 9)}));
  EXPECT_TRUE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
  EXPECT_EQ((std::vector<CalllogRow>{copied(call(1, "a", 0, 0), 2), copied(call(2, "b", 9, 9), 1)}),
            calllog());
  EXPECT_EQ(platform::Value(2), storedMark());
  EXPECT_FALSE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
}

// A mark that cannot be stored, or a commit that fails after it was
// stored, leaves calllog as it was and answers NO, sync after sync: no
// call is copied twice. Once the defaults can be written again, the next
// sync copies every call once, even when the key was left ahead.
TEST_F(CallHistoryCopyTest, BatchWithoutItsMarkIsUndone) {
  const SystemCall a = call(1, "a", 0, 0), b = call(2, "b", 0, 9), c = call(3, "c", 4, 0);
  const std::vector<SystemCall> calls = {a, b, c};
  const std::vector<CalllogRow> laterRun = oldRowsAnd({copied(c, 0), copied(b, 1)});
  struct Case {
    const char* name;
    int64_t markBefore;
    std::vector<SystemCall> calls;
    std::optional<int> workingMarkStores;  // the stores that succeed; nullopt: all
    bool failCommit;
    int64_t markAfter;
    std::vector<CalllogRow> calllogOnceWritable;
  };
  const Case cases[] = {
      {"the mark cannot be stored on a first run", 0, calls, 0, false, 0,
       {copied(c, 0), copied(b, 1), copied(a, 2)}},
      {"the mark cannot be stored on a later run", 1, calls, 0, false, 1, laterRun},
      {"the mark cannot be stored after a clearing without calls", 0, {}, 0, false, 0, {}},
      {"the commit fails after the mark was stored: the mark is put back", 1, calls,
       std::nullopt, true, 1, laterRun},
      // The key is left ahead; the database's record of the mark is not.
      {"the commit fails and the mark cannot be put back", 1, calls, 1, true, 3, laterRun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepare({"", "7.0.4", c.markBefore, c.calls, false, {}, 0});
    if (c.workingMarkStores) failMarkStoresAfter(*c.workingMarkStores);
    {
      std::optional<Trap> trap;
      if (c.failCommit) trap.emplace(TrapPoint::kFailBatchCommit);
      for (int sync = 1; sync <= 3; ++sync) {
        SCOPED_TRACE(sync);
        EXPECT_FALSE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
        EXPECT_EQ(kOldRows, calllog());
        EXPECT_EQ(platform::Value(c.markAfter), storedMark());
      }
    }
    platform::UserDefaults::setWriteHookForTesting(nullptr);
    EXPECT_TRUE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
    EXPECT_EQ(c.calllogOnceWritable, calllog());
    EXPECT_EQ(platform::Value(c.calls.empty() ? 0 : 3), storedMark());
    EXPECT_EQ(c.calls.empty(),
              LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
    EXPECT_EQ(c.calllogOnceWritable, calllog());
  }
}

// The copy stopped at each point of its write (the process killed), on a
// first run, on a later one, on one into a database that already records
// the mark and on one into a database replaced by one that does not; then
// the next syncs run. Every matching call ends in calllog exactly once.
TEST_F(CallHistoryCopyTest, StopAtAnyPointNeverCopiesACallTwice) {
  const std::string deathTestStyle = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "fast");  // the child shares this device folder
  const SystemCall seen = call(1, "seen", 0, 0), a = call(2, "a", 0, 9), b = call(3, "b", 7, 0),
                   c = call(4, "c", 0, 0);
  struct Scenario {
    const char* name;
    std::optional<int64_t> markBefore;
    std::vector<SystemCall> calls;
    // Runs before the stopped copy: a sync, new calls, a replaced database.
    std::function<void()> before;
    platform::Value keyAtStart, keyInBatch;  // the defaults key before the copy, in its batch
    bool batchCommitsFirst;  // the database records the mark already: no commit of its own
    std::vector<CalllogRow> calllogAfter;
    int64_t markAfter;
  };
  const auto syncThenAdd = [&](std::vector<SystemCall> added, bool replaceDatabase) {
    return [this, added, replaceDatabase] {
      ASSERT_TRUE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
      if (replaceDatabase) {
        ASSERT_EQ(0, ::unlink(container_.database().c_str()));
        ASSERT_TRUE(sim::createDialerDatabase(container_.database()));
        ASSERT_TRUE(sim::addCalllogRows(container_.database(), kOldRows));
      }
      ASSERT_TRUE(sim::addSystemCalls(historyPath(), added));
    };
  };
  const Scenario scenarios[] = {
      {"a later sync", 1, {seen, a, b}, [] {}, platform::Value(1), platform::Value(1), false,
       oldRowsAnd({copied(b, 0), copied(a, 1)}), 3},
      {"a first run", std::nullopt, {seen, a, b, c}, [] {}, platform::Value(),
       platform::Value(0), false, {copied(c, 2), copied(b, 0), copied(a, 1), copied(seen, 2)}, 4},
      {"a later sync into a database that records the mark", 1, {seen, a},
       syncThenAdd({b, c}, false), platform::Value(2), platform::Value(2), true,
       oldRowsAnd({copied(a, 1), copied(c, 2), copied(b, 0)}), 4},
      {"a later sync into a database replaced by one without the record", 1, {seen, a},
       syncThenAdd({b, c}, true), platform::Value(2), platform::Value(2), false,
       oldRowsAnd({copied(c, 2), copied(b, 0)}), 4},
  };
  const TrapPoint points[] = {TrapPoint::kStopAtOpen,      TrapPoint::kStopAtFirstCommit,
                              TrapPoint::kStopAtInsert,    TrapPoint::kStopAtMarkStore,
                              TrapPoint::kStopAtBatchCommit};
  for (const Scenario& s : scenarios) {
    for (TrapPoint point : points) {
      SCOPED_TRACE(std::string(s.name) + ", stopped at point " +
                   std::to_string(static_cast<int>(point)));
      prepare({"", "7.0.4", s.markBefore, s.calls, false, {}, 0});
      s.before();
      ASSERT_EQ(s.keyAtStart, storedMark());
      EXPECT_EXIT(
          {
            Trap trap(point);
            LMDialerZintra::copySystemCalllogToLMDialer(container_.database());
          },
          testing::KilledBySignal(SIGKILL), "");
      // The defaults key runs ahead of calllog after a stop at the batch's
      // commit.
      const bool atBatchCommit =
          point == TrapPoint::kStopAtBatchCommit ||
          (point == TrapPoint::kStopAtFirstCommit && s.batchCommitsFirst);
      EXPECT_EQ(point == TrapPoint::kStopAtOpen ? s.keyAtStart
                : atBatchCommit                 ? platform::Value(s.markAfter)
                                                : s.keyInBatch,
                storedMark());

      EXPECT_TRUE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
      EXPECT_EQ(s.calllogAfter, calllog());
      EXPECT_EQ(platform::Value(s.markAfter), storedMark());
      EXPECT_FALSE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
      EXPECT_EQ(s.calllogAfter, calllog());
    }
  }
  GTEST_FLAG_SET(death_test_style, deathTestStyle);
}

// After a sync, the dialer's database records the mark its calllog holds;
// the defaults key can then say otherwise (a batch's key lost, a stop
// between the key's store and the commit, the defaults reset). The
// database's mark wins, and the key is brought in line.
TEST_F(CallHistoryCopyTest, DatabasesMarkWinsOverTheDefaultsKey) {
  const SystemCall seen = call(1, "seen", 0, 0), a = call(2, "a", 0, 9), b = call(3, "b", 7, 0),
                   c = call(4, "c", 0, 0), d = call(5, "d", 3, 9);
  const std::vector<CalllogRow> once =
      oldRowsAnd({copied(b, 0), copied(a, 1), copied(d, 1), copied(c, 2)});
  const std::optional<platform::Value> keys[] = {
      platform::Value(1),   // behind the database's 3
      platform::Value(5),   // ahead of it, at the history's last row
      platform::Value(99),  // above the history
      platform::Value(-5),  // below 0
      platform::Value("2"),
      std::nullopt,         // removed
  };
  for (const std::optional<platform::Value>& key : keys) {
    SCOPED_TRACE(key ? key->description() : std::string("no key"));
    prepare({"", "7.0.4", 1, {seen, a, b}, false, {}, 0});
    ASSERT_TRUE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
    ASSERT_TRUE(sim::addSystemCalls(historyPath(), {c, d}));
    platform::UserDefaults defaults = platform::UserDefaults::standard();
    ASSERT_TRUE(key ? defaults.setObject(*key, LMDialerZintra::kRowMarkKey)
                    : defaults.removeObjectForKey(LMDialerZintra::kRowMarkKey));

    EXPECT_TRUE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
    EXPECT_EQ(once, calllog());
    EXPECT_EQ(platform::Value(5), storedMark());
    EXPECT_FALSE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
    EXPECT_EQ(once, calllog());
  }
}

// A mark above the highest ROWID of the history (a history replaced, a
// mark damaged) reads as no mark while the history holds rows: calllog is
// rebuilt as on a first run, and later syncs copy the new calls. Whichever
// mark the copy takes, the defaults key's or the database's record.
TEST_F(CallHistoryCopyTest, MarkAboveTheHistoryReadsAsNoMark) {
  const SystemCall r1 = call(1, "n1", 0, 0), r2 = call(2, "n2", 5, 9), r3 = call(3, "n3", 7, 0),
                   r3other = call(3, "n3", 7, 1),  // not copied on system 7
                   r4 = call(4, "n4", 2, 9);
  const std::vector<SystemCall> replaced = {r1, r2, r3};
  const std::vector<CalllogRow> rebuilt = {copied(r3, 0), copied(r2, 1), copied(r1, 2)};
  struct Case {
    const char* name;
    std::vector<SystemCall> history;
    platform::Value key;
    const char* record;  // SQL for the database's record, after a first sync; null: none
    bool answer;
    std::vector<CalllogRow> calllogAfter;
    int64_t markAfter;
    SystemCall later;  // the next call; calllog then gains it
  };
  const Case cases[] = {
      {"7 against a replaced history of 3 rows", replaced, platform::Value(7), nullptr, true,
       rebuilt, 3, r4},
      {"2^63-1", replaced, platform::Value(INT64_MAX), nullptr, true, rebuilt, 3, r4},
      {"a real 1e300", replaced, platform::Value(1e300), nullptr, true, rebuilt, 3, r4},
      {"a text that overflows", replaced, platform::Value("99999999999999999999"), nullptr, true,
       rebuilt, 3, r4},
      {"a mark at the highest ROWID stays: nothing new", replaced, platform::Value(3), nullptr,
       false, kOldRows, 3, r4},
      {"a mark at the highest ROWID, a call not copied, stays", {r1, r2, r3other},
       platform::Value(3), nullptr, false, kOldRows, 3, r4},
      {"a mark just below the highest ROWID", replaced, platform::Value(2), nullptr, true,
       oldRowsAnd({copied(r3, 0)}), 3, r4},
      {"a text mark", replaced, platform::Value("2"), nullptr, true,
       oldRowsAnd({copied(r3, 0)}), 3, r4},
      // Once a call comes, its ROWID lies below the mark: the log is rebuilt.
      {"an empty history keeps a high mark", {}, platform::Value(9), nullptr, false, kOldRows, 9,
       r1},
      {"the database records 7, the key says 3", replaced, platform::Value(3), "7", true,
       rebuilt, 3, r4},
      {"the database records 2^63-1", replaced, platform::Value(3), "9223372036854775807", true,
       rebuilt, 3, r4},
      {"the database records a text that overflows", replaced, platform::Value(3),
       "'99999999999999999999'", true, rebuilt, 3, r4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepare({"", "7.0.4", std::nullopt, c.history, false, {}, 0});
    if (c.record != nullptr) {
      ASSERT_TRUE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
      ASSERT_TRUE(sim::addCalllogRows(container_.database(), kOldRows));
      ASSERT_TRUE(sim::execSql(container_.database(),
                               std::string("UPDATE ") + LMDialerZintra::kRowMarkTable +
                                   " SET rowMark = " + c.record));
    }
    ASSERT_TRUE(platform::UserDefaults::standard().setObject(c.key, LMDialerZintra::kRowMarkKey));

    EXPECT_EQ(c.answer, LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
    EXPECT_EQ(c.calllogAfter, calllog());
    EXPECT_EQ(platform::Value(c.markAfter), storedMark());

    ASSERT_TRUE(sim::addSystemCalls(historyPath(), {c.later}));
    EXPECT_TRUE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
    std::vector<CalllogRow> withLater = c.history.empty() ? std::vector<CalllogRow>{}
                                                          : c.calllogAfter;
    withLater.push_back(copied(c.later, LMDialerZintra::getCallType(c.later.duration,
                                                                    c.later.flags)));
    EXPECT_EQ(withLater, calllog());
    EXPECT_EQ(platform::Value(c.later.rowId), storedMark());
    EXPECT_FALSE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
  }
}

// The system call history replaced by a new one: its ROWIDs start again
// at 1, below the mark.
TEST_F(CallHistoryCopyTest, ReplacedHistoryIsCopiedAnew) {
  std::vector<SystemCall> oldHistory;
  for (int64_t row = 1; row <= 7; ++row) oldHistory.push_back(call(row, "old", 1, 9));
  prepare({"", "7.0.4", std::nullopt, oldHistory, false, {}, 0});
  ASSERT_TRUE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
  ASSERT_EQ(platform::Value(7), storedMark());

  const SystemCall n1 = call(1, "new1", 0, 0), n2 = call(2, "new2", 4, 9),
                   n3 = call(3, "new3", 9, 0), n4 = call(4, "new4", 0, 0);
  ASSERT_EQ(0, ::unlink(historyPath().c_str()));
  ASSERT_TRUE(sim::createCallHistory(historyPath()));
  ASSERT_TRUE(sim::addSystemCalls(historyPath(), {n1, n2, n3}));
  EXPECT_TRUE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
  const std::vector<CalllogRow> rebuilt = {copied(n3, 0), copied(n2, 1), copied(n1, 2)};
  EXPECT_EQ(rebuilt, calllog());
  EXPECT_EQ(platform::Value(3), storedMark());
  EXPECT_TRUE(logged().contains("the row mark 7 lies above the call history's last row 3"));

  ASSERT_TRUE(sim::addSystemCalls(historyPath(), {n4}));
  EXPECT_TRUE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
  EXPECT_EQ((std::vector<CalllogRow>{copied(n3, 0), copied(n2, 1), copied(n1, 2), copied(n4, 2)}),
            calllog());
  EXPECT_FALSE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
  EXPECT_EQ(platform::Value(4), storedMark());
}

TEST_F(CallHistoryCopyTest, UnopenableDialerDatabaseKeepsTheMark) {
  const CopyCase c = {"", "7.0.4", 0, {call(1, "a", 0, 0)}, false, kOldRows, 0};
  prepare(c);
  EXPECT_FALSE(LMDialerZintra::copySystemCalllogToLMDialer(container_.documents() + "/none.sqlite"));
  EXPECT_FALSE(platform::fileExists(container_.documents() + "/none.sqlite"));
  EXPECT_FALSE(LMDialerZintra::copySystemCalllogToLMDialer(platform::String()));
  EXPECT_EQ(platform::Value(0), storedMark());
  EXPECT_EQ(kOldRows, calllog());
}

TEST_F(CallHistoryCopyTest, DefaultsThatCannotBeReadStopTheCopy) {
  for (const platform_test::UnreadablePlist& p : platform_test::unreadablePlists()) {
    SCOPED_TRACE(p.name);
    prepare({"", "7.0.4", 1, {call(1, "a", 0, 0), call(2, "b", 0, 9)}, false, {}, 0});
    const std::string path = platform::UserDefaults::standard().path();
    ASSERT_TRUE(platform_test::writeUnreadablePlist(p, path));
    const auto before = platform::readFileBytes(path, size_t{64} << 20);
    ASSERT_TRUE(before.has_value());

    EXPECT_FALSE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
    EXPECT_EQ(kOldRows, calllog());
    EXPECT_EQ(before, platform::readFileBytes(path, size_t{64} << 20));
    ::unlink(path.c_str());
  }
}

TEST_F(CallHistoryCopyTest, LargeDefaultsFileKeepsTheDialersKeysAndTheMark) {
  prepare({"", "7.0.4", std::nullopt, {call(5, "seen", 0, 0), call(6, "new", 0, 9)}, false, {}, 0});
  // The dialer's own preferences, with cached data: 5 MiB.
  const std::string path = platform::UserDefaults::standard().path();
  platform::PlistDocument document;
  document.setFormat(platform::PlistDocument::Format::kBinary);
  ASSERT_TRUE(document.setValue("dialerCache", platform::Value::data(std::string(5 << 20, 'c'))));
  ASSERT_TRUE(document.setValue("dialerTheme", platform::Value("dark")));
  ASSERT_TRUE(document.setValue(LMDialerZintra::kRowMarkKey, platform::Value(5)));
  ASSERT_TRUE(document.writeFile(path));

  EXPECT_TRUE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
  EXPECT_EQ(oldRowsAnd({copied(call(6, "new", 0, 9), 1)}), calllog());
  EXPECT_EQ(platform::Value(6), storedMark());
  const platform::UserDefaults defaults = platform::UserDefaults::standard();
  EXPECT_EQ(platform::Value("dark"), defaults.objectForKey("dialerTheme"));
  const platform::Value cache = defaults.objectForKey("dialerCache");
  ASSERT_NE(nullptr, cache.dataBytes());
  EXPECT_EQ(size_t{5} << 20, cache.dataBytes()->size());
}

TEST_F(CallHistoryCopyTest, ConcurrentCopiesCopyEachCallOnce) {
  std::vector<SystemCall> calls = {call(1, "seen", 0, 0)};
  for (int64_t row = 2; row <= 41; ++row) calls.push_back(call(row, "n" + std::to_string(row), 1, 9));
  const CopyCase c = {"", "7.0.4", 1, calls, true, {}, 0};
  prepare(c);

  std::atomic<int> yes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      if (LMDialerZintra::copySystemCalllogToLMDialer(container_.database())) ++yes;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(1, yes.load());
  EXPECT_EQ(kOldRows.size() + 40, calllog().size());
  EXPECT_EQ(platform::Value(41), storedMark());
}

// Another dialer process copies between this copy's read of its mark and
// its write (a copy paused there): this copy writes nothing and answers NO,
// and every call stands in calllog once. On a later sync (the database
// records the mark) and on a first run (only the defaults key holds one).
TEST_F(CallHistoryCopyTest, CopyInAnotherProcessMeanwhileIsNotCopiedAgain) {
  const SystemCall seen = call(7, "seen", 0, 0), a = call(8, "a", 3, 9), b = call(9, "b", 0, 0),
                   c = call(10, "c", 4, 9);
  struct Case {
    const char* name;
    bool firstRun;
    std::vector<CalllogRow> afterOther;
  };
  const Case cases[] = {
      {"later sync", false, oldRowsAnd({copied(seen, 2), copied(b, 2), copied(a, 1)})},
      {"first run", true, {copied(b, 2), copied(a, 1), copied(seen, 2)}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    prepare({"", "7.0.4", k.firstRun ? std::optional<int64_t>(0) : std::optional<int64_t>(1),
             {seen}, false, {}, 0});
    if (!k.firstRun) {
      ASSERT_TRUE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
    }
    ASSERT_TRUE(sim::addSystemCalls(historyPath(), {a, b}));

    // The other dialer: forked before this copy takes any lock, it copies
    // while this one is paused between its read and its write.
    platform_test::ChildProcesses other;
    ASSERT_TRUE(other.start([&] {
      return std::string(
          LMDialerZintra::copySystemCalllogToLMDialer(container_.database()) ? "YES" : "NO");
    }));
    std::vector<std::optional<std::string>> reports;
    LMDialerZintra::setCopyPauseForTesting([&] { reports = other.wait(); });
    const bool answer = LMDialerZintra::copySystemCalllogToLMDialer(container_.database());
    LMDialerZintra::setCopyPauseForTesting(nullptr);

    ASSERT_EQ(1u, reports.size()) << "the pause did not run";
    EXPECT_EQ(std::optional<std::string>("YES"), reports[0]) << "the other process's copy";
    EXPECT_FALSE(answer);
    EXPECT_EQ(k.afterOther, calllog());
    EXPECT_EQ(platform::Value(9), storedMark());
    EXPECT_FALSE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
    ASSERT_TRUE(sim::addSystemCalls(historyPath(), {c}));
    EXPECT_TRUE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
    std::vector<CalllogRow> last = k.afterOther;
    last.push_back(copied(c, 1));
    EXPECT_EQ(last, calllog());
    EXPECT_EQ(platform::Value(10), storedMark());
  }
}

// SQLite names a table without regard to ASCII case: a record kept under
// the table's name in capitals is the record, and wins over the key.
TEST_F(CallHistoryCopyTest, RecordUnderTheTablesNameInAnotherCaseIsTheRecord) {
  const SystemCall seen = call(1, "seen", 0, 0), a = call(2, "a", 3, 9), b = call(3, "b", 0, 0);
  prepare({"", "7.0.4", 0, {seen, a, b}, false, {}, 0});
  ASSERT_TRUE(sim::execSql(container_.database(),
                           "CREATE TABLE ZINTRA_CALLLOG_MARK (id INTEGER PRIMARY KEY CHECK (id = "
                           "1), rowMark INTEGER NOT NULL); INSERT INTO ZINTRA_CALLLOG_MARK VALUES "
                           "(1, 1);"));
  EXPECT_TRUE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
  EXPECT_EQ(oldRowsAnd({copied(b, 2), copied(a, 1)}), calllog());
  EXPECT_EQ(platform::Value(3), storedMark());
  EXPECT_FALSE(LMDialerZintra::copySystemCalllogToLMDialer(container_.database()));
}

TEST_F(CallHistoryCopyTest, CallTypes) {
  struct Case {
    int64_t duration, flags;
    int type;
  };
  const Case cases[] = {{0, 0, 2}, {1, 0, 0}, {0, 4, 2}, {60, 4, 0}, {0, 5, 1}, {7, 5, 1},
                        {0, 9, 1}, {3, 9, 1}, {0, 1, 0}, {0, 8, 0}, {0, -1, 0}, {5, 16, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.type, LMDialerZintra::getCallType(c.duration, c.flags))
        << "duration " << c.duration << " flags " << c.flags;
  }
}

TEST_F(CallHistoryCopyTest, AccessToTheHistoryIsAnAccessTest) {
  EXPECT_FALSE(LMDialerZintra::isAccessCallHistoryDB());
  ASSERT_TRUE(sim::writeFile(historyPath(), "not opened"));
  EXPECT_TRUE(LMDialerZintra::isAccessCallHistoryDB());
}

// A system call history or a dialer database that is no regular file, or
// whose journal, write-ahead log or log index is none, is one that cannot
// be used, found at once: nothing is copied, the mark stays.
TEST_F(CallHistoryCopyTest, SpecialFileAtEitherDatabaseCopiesNothing) {
  const CopyCase c = {"", "7.0.4", 1, {call(2, "new", 3, 9)}, false, kOldRows, 1};
  for (bool history : {true, false}) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
      for (platform_test::SpecialFile kind : platform_test::kEverySpecialFile) {
        SCOPED_TRACE(std::string(history ? "history" : "dialer database") + suffix + ": " +
                     platform_test::specialFileName(kind));
        prepare(c);
        const std::string database = history ? historyPath() : container_.database();
        // The dialer's database itself stays readable for the checks below:
        // the copy is pointed at a special file beside it instead.
        const bool besideTheDialers = !history && *suffix == '\0';
        const std::string target =
            besideTheDialers ? container_.database() + ".special" : container_.database();
        const std::string special = besideTheDialers ? target : database + suffix;
        if (std::string_view(suffix) == "-wal" || std::string_view(suffix) == "-shm") {
          ASSERT_TRUE(sim::execSql(database, "PRAGMA journal_mode=WAL"));
        }
        ASSERT_TRUE(platform_test::makeSpecialFile(special, kind));
        platform_test::FifoWatchdog watchdog({special});
        EXPECT_FALSE(LMDialerZintra::copySystemCalllogToLMDialer(target));
        EXPECT_TRUE(watchdog.stop()) << "the copy waited on a database";
        EXPECT_EQ(platform::FileKind::kSpecial, platform::fileKind(special));
        platform_test::removeFile(special);
        EXPECT_EQ(platform::Value(1), storedMark());
        EXPECT_EQ(kOldRows, calllog());
      }
    }
  }
}

}  // namespace
}  // namespace tweak
