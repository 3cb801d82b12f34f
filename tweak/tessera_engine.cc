#include "tweak/tessera_engine.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cstring_utils.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/log.h"
#include "tessera/yellowpage/file_description.h"
#include "tessera/yellowpage/search_result.h"
#include "tweak/database_engine.h"
#include "tweak/zintra_setting_utility.h"

namespace tweak {

namespace {

std::mutex& classLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// Whether path has a ".." component (it would leave the documents folder).
bool climbsOut(std::string_view path) {
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// path with every symbolic link resolved; nullopt when it cannot be.
std::optional<std::string> realPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

// Whether the resolved path is folder or lies beneath it.
bool liesInside(const std::string& path, const std::string& folder) {
  if (path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

// The city's file prefix (documents followed by city: the folder to which
// the file names are appended directly) with the folder's symbolic links
// resolved, when that folder lies inside realDocuments (documents
// resolved). nullopt, with *outside set, for a folder outside; nullopt for
// one that does not exist (it has no files). city has no ".." component.
std::optional<std::string> resolvedCityFolder(const std::string& realDocuments,
                                              const std::string& documents,
                                              const std::string& city, bool* outside) {
  *outside = false;
  const std::string prefix = documents + city;
  const size_t slash = prefix.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string name = prefix.substr(slash + 1);
  // A city folder below the documents folder is looked at one component at
  // a time from the resolved documents folder: one lstat a component, where
  // realpath would read every component of the whole path again, once for
  // each city of every call. The first link met hands the path to realpath.
  if (!city.empty() && city.front() == '/') {
    std::string folder = realDocuments;
    const std::string_view below = std::string_view(city).substr(0, city.rfind('/'));
    bool linked = false;
    for (size_t start = 0; start <= below.size() && !linked;) {
      size_t end = below.find('/', start);
      if (end == std::string_view::npos) end = below.size();
      const std::string_view component = below.substr(start, end - start);
      start = end + 1;
      if (component.empty() || component == ".") continue;
      if (folder.back() != '/') folder += '/';
      folder += component;
      struct stat st;
      if (::lstat(folder.c_str(), &st) != 0) return std::nullopt;
      linked = S_ISLNK(st.st_mode);
      if (!linked && !S_ISDIR(st.st_mode)) return std::nullopt;
    }
    if (!linked) return folder + (folder.back() == '/' ? "" : "/") + name;
  }
  const std::optional<std::string> folder = realPath(prefix.substr(0, slash + 1));
  if (!folder) return std::nullopt;
  if (!liesInside(*folder, realDocuments)) {
    *outside = true;
    return std::nullopt;
  }
  return *folder + (folder->back() == '/' ? "" : "/") + name;
}

}  // namespace

void TesseraEngine::LoadedCities::closeFiles() { files_.clear(); }

tessera::ContactEngine& TesseraEngine::contactEngine() {
  static auto* gContactEngine = new tessera::ContactEngine;
  return *gContactEngine;
}

std::FILE* TesseraEngine::openFile(std::string_view name, const platform::String& folder,
                                   const std::string& realDocuments, int64_t* size) {
  // Only a regular file: a FIFO would block the lookup (and every lookup
  // queued on the class lock) for good. A file that is a symbolic link is
  // read only where the link leads inside the documents folder.
  const std::string path = platform::format("%@%@", folder, name);
  std::FILE* file = platform::openRegularFileStream(path, size, platform::LastLink::kRefuse);
  if (file != nullptr || errno != ELOOP) return file;
  const std::optional<std::string> target = realPath(path);
  if (!target || !liesInside(*target, realDocuments)) {
    if (target) platform::log("the city file %@ is outside the documents folder", path);
    return nullptr;
  }
  return platform::openRegularFileStream(*target, size, platform::LastLink::kRefuse);
}

TesseraEngine::LoadedCities TesseraEngine::loadCityFiles() {
  LoadedCities loaded;
  const std::vector<platform::String> cities = DatabaseEngine::queryAllCityFiles();
  const platform::String documents = ZintraSettingUtility::dialerDocumentPath();
  const std::optional<std::string> realDocuments = realPath(documents.utf8());
  for (const platform::String& city : cities) {
    bool outside = climbsOut(city.utf8());
    // The folder is resolved before anything in it is opened, and its files
    // are opened through the resolved path: a city folder that is a link out
    // of the documents folder is skipped like one without files.
    std::optional<std::string> resolved;
    if (!outside && realDocuments) {
      resolved = resolvedCityFolder(*realDocuments, documents.utf8(), city.utf8(), &outside);
    }
    if (outside) {
      platform::log("the city folder %@ is outside the documents folder", city);
      continue;
    }
    if (!resolved) continue;
    const platform::String folder(*resolved);
    std::FILE* handles[std::size(kCityFileNames)];
    int64_t sizes[std::size(kCityFileNames)];
    for (size_t i = 0; i < std::size(kCityFileNames); ++i) {
      sizes[i] = -1;
      handles[i] = openFile(kCityFileNames[i], folder, *realDocuments, &sizes[i]);
    }
    tessera::FileDescription files;
    files.databaseType = 0;
    files.priority = handles[0];
    files.data = handles[1];
    files.index = handles[2];
    files.table = handles[3];
    files.number = handles[4];
    files.dataUpdate = handles[5];
    files.indexUpdate = handles[6];
    files.tableUpdate = handles[7];
    files.numberUpdate = handles[8];
    tessera::FileSizes known;
    known.data = sizes[1];
    known.index = sizes[2];
    known.table = sizes[3];
    known.number = sizes[4];
    known.dataUpdate = sizes[5];
    known.indexUpdate = sizes[6];
    known.tableUpdate = sizes[7];
    known.numberUpdate = sizes[8];
    const bool usable = files.data != nullptr && files.index != nullptr && files.table != nullptr;
    if (usable) {
      const int answer = contactEngine().CreatFileForCaller(files, known);
      platform::log("createFile id: %d", answer);
      loaded.answers_.push_back(answer);
    }
    // A skipped city's files close at once; those of a city handed to the
    // facade (registered or refused) stay open until the removal.
    for (std::FILE* f : handles) {
      if (f == nullptr) continue;
      if (usable) {
        loaded.files_.emplace_back(f);
      } else {
        std::fclose(f);
      }
    }
  }
  return loaded;
}

bool TesseraEngine::fillNumberInfo(NumberInfoModel& record) {
  std::lock_guard<std::mutex> lock(classLock());
  platform::log("%s", "+[TesseraEngine fillNumberInfo:]");
  if (record.isCallerId) return true;
  const platform::String number = record.normalizedNumber;
  LoadedCities cities = loadCityFiles();

  tessera::SearchResult_CallerID answer;
  const std::u16string number16 = platform::CStringUtils::nsstr2u16str(number);
  platform::log("start to search: %@", number);
  if (contactEngine().GetCallerIDInfo(&answer, number16) == 1) {
    record.name = platform::CStringUtils::u16str2nsstr(answer.getName());
    record.classify = platform::CStringUtils::u16str2nsstr(answer.getClassifyType());
    record.markCount = answer.GetCrankCount();
    record.versionTime =
        platform::stringWithFormat("%llu", static_cast<unsigned long long>(answer.GetDataTime()));
    record.verified = false;
    record.cacheLevel = kCacheLevelOffline;
    record.vipId = answer.GetVipID();
    record.isCallerId = true;
    platform::log("get callerid %@, %@, for number %@, markCount %d", record.name,
                  record.classify, number, record.markCount);
  } else {
    platform::log("cannot find callerid for number %@", number);
  }
  for (int id : cities.answers()) contactEngine().DeleteFile(id);
  cities.closeFiles();
  return record.isCallerId;
}

}  // namespace tweak
