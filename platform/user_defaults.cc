#include "platform/user_defaults.h"

#include <errno.h>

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

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

UserDefaults UserDefaults::standard() {
  String domain = bundleIdentifier();
  std::string name = domain.isEmpty() ? std::string(program_invocation_short_name) : domain.utf8();
  return UserDefaults(resolvePath(kPreferencesFolder) + "/" + name + ".plist");
}

Value UserDefaults::objectForKey(std::string_view key) const {
  return readPlistValue(path_, key);
}

int64_t UserDefaults::integerForKey(std::string_view key) const {
  return objectForKey(key).longLongValue();
}

bool UserDefaults::setObject(const Value& value, std::string_view key) {
  std::lock_guard<std::mutex> lock(writeMutex());
  std::optional<PlistDocument> document = PlistDocument::readFile(path_);
  if (!document || !document->isDictionary()) {
    document.emplace();
    document->setFormat(PlistDocument::Format::kBinary);
  }
  if (!document->setValue(key, value)) return false;
  if (!makeDirectories(folderOf(path_))) return false;
  return document->writeFile(path_);
}

bool UserDefaults::setInteger(int64_t value, std::string_view key) {
  return setObject(Value(value), key);
}

bool UserDefaults::removeObjectForKey(std::string_view key) { return setObject(Value(), key); }

}  // namespace platform
