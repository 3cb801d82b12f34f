#include "tweak/zintra_setting_utility.h"

#include <mutex>
#include <string>

#include "platform/files.h"
#include "platform/format.h"
#include "platform/log.h"
#include "platform/plist.h"
#include "platform/root.h"

namespace tweak {

namespace {

// The class lock and the cached container folder (empty until found).
// Never destroyed: detached threads may ask while the process exits.
struct ContainerCache {
  std::mutex classLock;
  std::string gDialerAppPath;
};

ContainerCache& containerCache() {
  static ContainerCache* cache = new ContainerCache;
  return *cache;
}

// parent "/" name; missing when the parent is.
platform::String childPath(const platform::String& parent, std::string_view name) {
  if (parent.isMissing()) return platform::String();
  return platform::stringWithFormat("%@/%@", parent, name);
}

}  // namespace

platform::String ZintraSettingUtility::dialerAppPath() {
  ContainerCache& cache = containerCache();
  std::lock_guard<std::mutex> lock(cache.classLock);
  std::string& gDialerAppPath = cache.gDialerAppPath;
  if (!gDialerAppPath.empty() && platform::isDirectory(gDialerAppPath)) {
    return platform::String(gDialerAppPath);
  }
  gDialerAppPath.clear();
  const std::string root = platform::resolvePath(kApplicationsRoot);
  for (const std::string& entry : platform::listDirectory(root)) {
    const std::string candidate = platform::format("%@/%@/%@", root, entry, kDialerAppFolder);
    platform::log("check for %@", candidate);
    if (platform::fileExists(candidate)) {
      gDialerAppPath = platform::format("%@/%@", root, entry);
      break;
    }
  }
  return gDialerAppPath.empty() ? platform::String() : platform::String(gDialerAppPath);
}

platform::String ZintraSettingUtility::dialerDocumentPath() {
  return childPath(dialerAppPath(), kDocumentsFolder);
}

platform::String ZintraSettingUtility::dialerApplicationPath() {
  return childPath(dialerAppPath(), kDialerAppFolder);
}

platform::String ZintraSettingUtility::numberAttributePath() {
  return childPath(dialerApplicationPath(), "numberAttr.img");
}

platform::String ZintraSettingUtility::mainDatabasePath() {
  return childPath(dialerDocumentPath(), "data.sqlite");
}

platform::String ZintraSettingUtility::tamarinDatabasePath() {
  return childPath(dialerDocumentPath(), "tamarin.sqlite");
}

platform::String ZintraSettingUtility::cityDataFolderPath() {
  return childPath(dialerDocumentPath(), "cityData");
}

platform::String ZintraSettingUtility::zintraSettingPath() {
  return childPath(dialerDocumentPath(), "zintraSetting.plist");
}

platform::Value ZintraSettingUtility::querySetting(std::string_view key) {
  platform::log("%s", "+[ZintraSettingUtility querySetting:]");
  const platform::String path = zintraSettingPath();
  if (path.isMissing() || !platform::isReadableFile(path.utf8())) return platform::Value();
  return platform::readPlistValue(path.utf8(), key);
}

std::string ZintraSettingUtility::zintraKey(std::string_view name) {
  return platform::format("%@_%@", kZintraSettingPrefix, name);
}

platform::Value ZintraSettingUtility::queryZintraSetting(std::string_view name) {
  return querySetting(zintraKey(name));
}

bool ZintraSettingUtility::setSetting(std::string_view key, const platform::Value& value) {
  platform::log("%s", "+[ZintraSettingUtility setSetting:value:]");
  const platform::String path = zintraSettingPath();
  if (path.isMissing()) return false;
  // updatePlistValue holds the lock of the settings file's folder that
  // every process takes for the whole read, change and atomic replacement,
  // and refuses a file that is missing, unreadable or not a dictionary, or
  // that holds a string libplist reads changed.
  if (!platform::updatePlistValue(path.utf8(), key, value)) {
    platform::log("the setting %@ is not stored", key);
    return false;
  }
  return true;
}

bool ZintraSettingUtility::setSettingText(std::string_view key,
                                          const std::optional<platform::Value>& text) {
  if (!text.has_value()) {
    platform::log("%s", "+[ZintraSettingUtility setSetting:value:]");
    platform::log("the setting %@ is not stored: its text is not UTF-8 or holds NUL; the value "
                  "stored before stays",
                  key);
    return false;
  }
  return setSetting(key, *text);
}

bool ZintraSettingUtility::setZintraSetting(std::string_view name, const platform::Value& value) {
  return setSetting(zintraKey(name), value);
}

}  // namespace tweak
