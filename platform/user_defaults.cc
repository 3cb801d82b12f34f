#include "platform/user_defaults.h"

#include <errno.h>
#include <sys/stat.h>

#include <mutex>
#include <optional>

#include "platform/files.h"
#include "platform/plist.h"
#include "platform/process.h"
#include "platform/root.h"

namespace platform {

namespace {

std::mutex& writeMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// Guarded by writeMutex.
UserDefaults::WriteHook& writeHook() {
  static auto* hook = new UserDefaults::WriteHook;
  return *hook;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Whether nothing at all is at path (not even a dangling link): the only
// case in which the defaults may be created anew.
bool isMissing(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// The defaults file's dictionary: an empty one (written in the binary form)
// when the file is missing; nullopt when the file exists and cannot be read
// as a dictionary.
std::optional<PlistDocument> readDefaults(const std::string& path) {
  std::optional<PlistDocument> document = PlistDocument::readFile(path);
  if (document) {
    if (document->isDictionary()) return document;
    return std::nullopt;
  }
  if (!isMissing(path)) return std::nullopt;
  document.emplace();
  document->setFormat(PlistDocument::Format::kBinary);
  return document;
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
  std::optional<PlistDocument> document = readDefaults(path_);
  if (!document) return std::nullopt;
  return document->value(key);
}

int64_t UserDefaults::integerForKey(std::string_view key) const {
  return objectForKey(key).longLongValue();
}

bool UserDefaults::setObject(const Value& value, std::string_view key) {
  std::lock_guard<std::mutex> lock(writeMutex());
  if (writeHook() && !writeHook()(key)) return false;
  std::optional<PlistDocument> document = readDefaults(path_);
  if (!document || !document->setValue(key, value)) return false;
  if (!makeDirectories(folderOf(path_))) return false;
  return document->writeFile(path_);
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
