#include "tweak/tessera_engine.h"

#include <errno.h>

#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// path as the log shows it: a missing path as "(null)", else its text with
// NUL bytes escaped (platform::shownPath), never a raw NUL.
std::string shown(const platform::String& path) {
  return path.isMissing() ? std::string("(null)") : platform::shownPath(path.utf8());
}

// A city's folder, held, and the start of its files' names: the documents
// folder followed directly by the city is the folder's path followed by
// the start ("/cityData/beijing/": the folder beijing, no start).
struct CityFolder {
  platform::ResolvedFolder folder;
  std::string nameStart;
};

// The city's folder, when it lies inside the documents folder (held
// resolved as documents, whose unresolved path is documentsPath). nullopt,
// with *outside set, for a folder outside; nullopt with *error set to the
// walk's errno for one that cannot be reached (it has no files). city has
// no ".." component.
std::optional<CityFolder> cityFolder(const platform::ResolvedFolder& documents,
                                     const std::string& documentsPath, const std::string& city,
                                     bool* outside, int* error) {
  *outside = false;
  const std::string prefix = documentsPath + city;
  const size_t slash = prefix.rfind('/');
  if (slash == std::string::npos) {
    *error = ENOENT;
    return std::nullopt;
  }
  // A city below the documents folder is walked from the documents folder
  // already held: a look a component, from the folder before it.
  platform::ResolvedFolder folder;
  if (!city.empty() && city.front() == '/') {
    std::string_view below = std::string_view(city).substr(0, city.rfind('/'));
    while (!below.empty() && below.front() == '/') below.remove_prefix(1);
    folder = documents.openFolder(below);
  } else {
    folder = platform::ResolvedFolder::open(prefix.substr(0, slash + 1));
  }
  if (!folder.valid()) {
    *error = errno;
    return std::nullopt;
  }
  if (!platform::liesInside(folder.path(), documents.path())) {
    *outside = true;
    return std::nullopt;
  }
  return CityFolder{std::move(folder), prefix.substr(slash + 1)};
}

}  // namespace

void TesseraEngine::LoadedCities::closeFiles() { files_.clear(); }

tessera::ContactEngine& TesseraEngine::contactEngine() {
  static auto* gContactEngine = new tessera::ContactEngine;
  return *gContactEngine;
}

std::FILE* TesseraEngine::openFile(std::string_view name, const platform::ResolvedFolder& folder,
                                   const std::string& realDocuments, int64_t* size) {
  // Only a regular file: a FIFO would block the lookup (and every lookup
  // queued on the class lock) for good. The file is reached from the folder
  // held, a component at a time, and opened only where it lies inside the
  // documents folder: a folder on its way swapped for a link since the
  // folder was resolved cannot lead the open elsewhere.
  std::FILE* file = platform::readStream(folder.openRegularFile(name, realDocuments, size));
  if (file == nullptr && errno == EXDEV) {
    platform::log("the city file %@/%@ is outside the documents folder",
                  platform::shownPath(folder.path()), platform::shownPath(name));
  }
  return file;
}

TesseraEngine::LoadedCities TesseraEngine::loadCityFiles() {
  return loadCityFiles(DatabaseEngine::queryAllCityFiles(),
                       ZintraSettingUtility::dialerDocumentPath());
}

TesseraEngine::LoadedCities TesseraEngine::loadCityFiles(
    const std::vector<platform::String>& cities, const platform::String& documents) {
  LoadedCities loaded;
  if (cities.empty()) return loaded;
  const platform::ResolvedFolder documentsFolder =
      platform::ResolvedFolder::open(documents.utf8());
  if (!documentsFolder.valid()) {
    const int error = errno;
    platform::log("the documents folder %@ cannot be opened: %s", shown(documents),
                  std::strerror(error));
    return loaded;
  }
  for (const platform::String& city : cities) {
    const std::string shownCity = shown(city);
    // The kernel reads a name only up to its first NUL ("..\0x" as ".."),
    // past the check of ".." and of the folder's path: such a path names no
    // folder of the dialer. (The walk refuses it too.)
    if (city.utf8().find('\0') != std::string::npos) {
      platform::log("the city folder %@ names no file: its path holds NUL", shownCity);
      continue;
    }
    bool outside = climbsOut(city.utf8());
    int error = 0;
    // The folder is resolved and held before anything in it is opened, and
    // its files are opened from the folder held: a city folder that is a
    // link out of the documents folder is skipped like one without files.
    std::optional<CityFolder> folder;
    if (!outside) {
      folder = cityFolder(documentsFolder, documents.utf8(), city.utf8(), &outside, &error);
    }
    if (outside) {
      platform::log("the city folder %@ is outside the documents folder", shownCity);
      continue;
    }
    if (!folder) {
      platform::log("the city folder %@ cannot be opened: %s", shownCity, std::strerror(error));
      continue;
    }
    std::FILE* handles[std::size(kCityFileNames)];
    int64_t sizes[std::size(kCityFileNames)];
    for (size_t i = 0; i < std::size(kCityFileNames); ++i) {
      sizes[i] = -1;
      handles[i] = openFile(folder->nameStart + kCityFileNames[i], folder->folder,
                            documentsFolder.path(), &sizes[i]);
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
