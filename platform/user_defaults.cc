#include "platform/user_defaults.h"

#include <mutex>
#include <optional>

#include "platform/files.h"
#include "platform/plist.h"
#include "platform/process.h"
#include "platform/root.h"

namespace platform {

namespace {

// Runs the write hook and the update under it one at a time.
std::mutex& writeMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// Guarded by writeMutex.
UserDefaults::WriteHook& writeHook() {
  static auto* hook = new UserDefaults::WriteHook;
  return *hook;
}

}  // namespace

UserDefaults UserDefaults::standard() {
  String domain = bundleIdentifier();
  std::string name = domain.isEmpty() ? std::string(program_invocation_short_name) : domain.utf8();
  return UserDefaults(resolvePath(kPreferencesFolder) + "/" + name + ".plist");
}

Value UserDefaults::objectForKey(std::string_view key) const {
  return readObjectForKey(key).value_or(Value());
}

std::optional<Value> UserDefaults::readObjectForKey(std::string_view key) const {
  std::optional<PlistDocument> document = readPlistDictionary(path_, MissingPlist::kCreate);
  if (!document) return std::nullopt;
  return document->value(key);
}

int64_t UserDefaults::integerForKey(std::string_view key) const {
  return objectForKey(key).longLongValue();
}

bool UserDefaults::setObject(const Value& value, std::string_view key) {
  std::lock_guard<std::mutex> lock(writeMutex());
  if (writeHook() && !writeHook()(key)) return false;
  // The road of every dictionary file's update: under the lock of the
  // file's folder that every process takes, creating the folder and the
  // file when they are missing.
  return updatePlistDictionary(path_, key, value, MissingPlist::kCreate);
}

bool UserDefaults::setInteger(int64_t value, std::string_view key) {
  return setObject(Value(value), key);
}

bool UserDefaults::removeObjectForKey(std::string_view key) { return setObject(Value(), key); }

void UserDefaults::setWriteHookForTesting(WriteHook hook) {
  std::lock_guard<std::mutex> lock(writeMutex());
  writeHook() = std::move(hook);
}

}  // namespace platform
