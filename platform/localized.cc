/*
 * Answers localized strings from tables kept in one process-wide Bundle guarded by its mutex.
 * localizedString loads a named table on first use through loadTable and caches it, empty or not,
 * in the Bundle's map. setMainBundlePath and setPreferredLanguages replace their setting and clear
 * that cache, so the next lookup reads the files afresh.
 */
#include "platform/localized.h"

#include <map>
#include <mutex>
#include <optional>

#include "platform/files.h"
#include "platform/strings_file.h"

namespace platform {

namespace {

struct Bundle {
  std::mutex mutex;
  std::string path;
  std::vector<std::string> languages{"en"};
  std::map<std::string, StringsTable, std::less<>> tables;
};

Bundle& bundle() {
  // Allocated once and never freed, so it is still there during static destruction at exit.
  static Bundle* b = new Bundle;
  return *b;
}

// REQUIRES: b.mutex held.
StringsTable loadTable(const Bundle& b, const std::string& name) {
  if (b.path.empty()) return StringsTable();
  std::vector<std::string> candidates;
  for (const std::string& language : b.languages) {
    candidates.push_back(b.path + "/" + language + ".lproj/" + name + ".strings");
  }
  candidates.push_back(b.path + "/Base.lproj/" + name + ".strings");
  candidates.push_back(b.path + "/" + name + ".strings");
  for (const std::string& candidate : candidates) {
    if (!fileExists(candidate)) continue;
    std::optional<std::string> bytes = readFileBytes(candidate, kMaxTableBytes);
    // The first existing candidate decides: a failed read or parse gives an empty table rather
    // than trying the next path.
    if (!bytes) return StringsTable();
    std::optional<StringsTable> table = parseStringsTable(*bytes);
    return table ? std::move(*table) : StringsTable();
  }
  return StringsTable();
}

}  // namespace

void setMainBundlePath(std::string_view folder) {
  Bundle& b = bundle();
  std::lock_guard<std::mutex> lock(b.mutex);
  b.path.assign(folder);
  b.tables.clear();
}

std::string mainBundlePath() {
  Bundle& b = bundle();
  std::lock_guard<std::mutex> lock(b.mutex);
  return b.path;
}

void setPreferredLanguages(std::vector<std::string> languages) {
  Bundle& b = bundle();
  std::lock_guard<std::mutex> lock(b.mutex);
  b.languages = std::move(languages);
  b.tables.clear();
}

String localizedString(const String& key, const String& value, std::string_view table) {
  // A non-empty value wins as the fallback; otherwise the key is used, or "" when the key is
  // missing.
  const String fallback = value.isEmpty() ? (key.isMissing() ? String("") : key) : value;
  if (key.isMissing()) return fallback;
  const std::string name = table.empty() ? std::string("Localizable") : std::string(table);
  Bundle& b = bundle();
  std::lock_guard<std::mutex> lock(b.mutex);
  auto it = b.tables.find(name);
  // The table is cached even when empty, so a missing or damaged file is looked for only once per
  // bundle path and language setting.
  if (it == b.tables.end()) it = b.tables.emplace(name, loadTable(b, name)).first;
  const auto entry = it->second.find(key.utf8());
  if (entry == it->second.end()) return fallback;
  return String(entry->second);
}

}  // namespace platform
