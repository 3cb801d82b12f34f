// UserDefaults: the user defaults of a process, kept in a property-list
// file.
//
// The standard defaults of a process live in the file
// "/private/var/mobile/Library/Preferences/<bundle identifier>.plist"
// (resolved under the root folder; the bundle identifier of process.h, the
// program's name when there is none). Every read goes to the file and
// every write rewrites it atomically at once, so values are never stale and
// survive restarts. A write is an update of the file through
// updatePlistDictionary (plist.h), under the lock of its folder that every
// process takes: writes of several processes to one file are serialised, and
// none answered true is lost to another's.
//
// Only a missing file is created (with its folder) by a write. A file that
// exists and cannot be read as a dictionary (unreadable, larger than
// PlistDocument::kMaxFileBytes, damaged, nested too deeply, or a property
// list of another kind) holds values this process cannot see: it reads as
// empty, every write to it fails, and it is never replaced.
//
// Any thread may use the defaults.

#ifndef PLATFORM_USER_DEFAULTS_H_
#define PLATFORM_USER_DEFAULTS_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/plist.h"
#include "platform/value.h"

namespace platform {

class UserDefaults {
 public:
  // The folder of the defaults files, a fixed platform path.
  static constexpr char kPreferencesFolder[] = "/private/var/mobile/Library/Preferences";

  // The defaults of this process (see the file comment).
  static UserDefaults standard();
  // Defaults kept in the file at path (a real path).
  explicit UserDefaults(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  // The value stored under key; nil when none (also when the file cannot
  // be read).
  Value objectForKey(std::string_view key) const;
  // The same, telling an unreadable file apart: nullopt when the file
  // exists and cannot be read as a dictionary; nil when the file is
  // missing or has no such key.
  std::optional<Value> readObjectForKey(std::string_view key) const;
  // The value under key read as an integer (Value::longLongValue); 0 when
  // none.
  int64_t integerForKey(std::string_view key) const;
  // Stores value under key (nil removes it), keeping every other key.
  // False, with the file as it was, when the file exists and cannot be
  // read as a dictionary, cannot be written, or the key or the value cannot
  // be stored in a property list (plist.h: among others, a key or string
  // that is not UTF-8 or holds NUL), or the lock of the file's folder is not
  // had in time (plist.h updateLockWait). False too, logged with the key,
  // when the file holds a string that libplist reads changed
  // (plist_guard.h).
  bool setObject(const Value& value, std::string_view key);
  // Stores text as a string under key, as above; false, with the file as
  // it was, when text is not UTF-8 or holds NUL (isPlistText), or is a null
  // pointer. A text never removes a key.
  template <TextBytes T>
  bool setObject(const T& text, std::string_view key) {
    const std::optional<Value> value = plistTextValue(text);
    return value.has_value() && setObject(*value, key);
  }
  bool setInteger(int64_t value, std::string_view key);
  bool removeObjectForKey(std::string_view key);

  // Tests only: hook runs at the start of every write of any defaults, on
  // the writing thread, with the key written; when it answers false that
  // write fails as one to a full or read-only file system does, with the
  // file as it was. The hook must not write defaults itself. A null hook
  // removes it; PlatformTest removes it after each test.
  using WriteHook = std::function<bool(std::string_view key)>;
  static void setWriteHookForTesting(WriteHook hook);

 private:
  std::string path_;
};

}  // namespace platform

#endif  // PLATFORM_USER_DEFAULTS_H_
