#include "tweak/tessera_engine.h"

#include <iterator>
#include <mutex>
#include <string>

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

}  // namespace

void TesseraEngine::LoadedCities::closeFiles() { files_.clear(); }

tessera::ContactEngine& TesseraEngine::contactEngine() {
  static auto* gContactEngine = new tessera::ContactEngine;
  return *gContactEngine;
}

std::FILE* TesseraEngine::openFile(std::string_view name, const platform::String& folder) {
  const std::string path = platform::format("%@%@", folder, name);
  if (!platform::fileExists(path)) return nullptr;
  return std::fopen(path.c_str(), "r");
}

TesseraEngine::LoadedCities TesseraEngine::loadCityFiles() {
  LoadedCities loaded;
  const std::vector<platform::String> cities = DatabaseEngine::queryAllCityFiles();
  const platform::String documents = ZintraSettingUtility::dialerDocumentPath();
  for (const platform::String& city : cities) {
    if (climbsOut(city.utf8())) {
      platform::log("the city folder %@ is outside the documents folder", city);
      continue;
    }
    const platform::String folder = platform::stringWithFormat("%@%@", documents, city);
    std::FILE* handles[std::size(kCityFileNames)];
    for (size_t i = 0; i < std::size(kCityFileNames); ++i) {
      handles[i] = openFile(kCityFileNames[i], folder);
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
    const bool usable = files.data != nullptr && files.index != nullptr && files.table != nullptr;
    if (usable) {
      const int answer = contactEngine().CreatFileForCaller(files);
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
