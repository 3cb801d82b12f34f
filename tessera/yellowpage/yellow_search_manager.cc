/*
 * Keeps city databases as YellowSearch readers under rising file ids and sends queries to them.
 * Register builds a YSFile from the caller's description and checks the new reader. Only then does
 * it take an id. Caller-ID and phone-to-shop lookups walk the databases in two passes, type-1
 * databases first and all others second, and stop at the first hit. Yellow-page detail filling
 * goes only through the two scope pointers. setSearchScope sets them, and DeleteFile and the
 * destructor clear them before the readers they point at are destroyed.
 */
#include "tessera/yellowpage/yellow_search_manager.h"

#include <climits>
#include <cstdint>

#include "tessera/yellowpage/area_code_prefixes.h"

namespace tessera {

namespace {

// An empty rest matches neither text and gives false.
bool RestStartsShort(const std::string& rest) {
  return rest.compare(0, 2, "95") == 0 || rest.compare(0, 1, "1") == 0;
}

}  // namespace

YellowSearchManager::YellowSearchManager() { FillAreaCodePrefixes(&AreaCodePrefixes); }

YellowSearchManager::~YellowSearchManager() {
  scopeType1 = nullptr;
  scopeType2 = nullptr;
  for (auto& entry : databases) entry.second.reset();
  databases.clear();
}

int YellowSearchManager::Register(const FileDescription& files, bool callerMode,
                                  const FileSizes& sizes) {
  // mode stays -1 until the first registration, so either kind may come first; after that only the
  // same kind is accepted.
  if (mode == (callerMode ? 0 : 1)) return -4;
  // The mode and the VIP entries are set before the reader is checked, so a refused first
  // registration still fixes the mode and keeps its VIP entries.
  mode = callerMode ? 1 : 0;
  // A yellow-page registration stores VIP texts "none" as empty ones.
  ReadVipFile(files.vip, !callerMode, &vipTable);
  // Ids past the largest int are not handed out.
  if (nextFileId == INT_MAX) return -1;

  YSFile ys;
  ys.data = files.data;
  // Caller-ID readers get no index file, and only they get the VIP file.
  ys.index = callerMode ? nullptr : files.index;
  ys.table = files.table;
  ys.indexUpdate = files.indexUpdate;
  ys.dataUpdate = files.dataUpdate;
  ys.tableUpdate = files.tableUpdate;
  ys.number = files.number;
  ys.numberUpdate = files.numberUpdate;
  ys.spare = nullptr;
  ys.vip = callerMode ? files.vip : nullptr;
  ys.databaseType = files.databaseType;
  ys.fileId = nextFileId;

  // Caller-ID readers share blockPool and read their info and dictionaries when first needed;
  // yellow-page readers read everything at construction.
  std::unique_ptr<YellowSearch> reader =
      callerMode
          ? std::make_unique<YellowSearch>(ys, 1, YellowSearch::WhenNeeded{&blockPool, sizes})
          : std::make_unique<YellowSearch>(ys);
  if (!reader->usable) return -1;
  // Check's -2 passes through as the update-mismatch answer, and any other value below 1 becomes
  // -1. The id is taken only after every check passes, so a refusal leaves nextFileId unchanged.
  const int checked = reader->Check();
  if (checked == -2) return -2;
  if (checked < 1) return -1;
  const int id = nextFileId++;
  databases[id] = std::move(reader);
  databaseTypes[id] = files.databaseType;
  return id;
}

int YellowSearchManager::CreatFileForCaller(FileDescription files) {
  return Register(files, true, FileSizes());
}

int YellowSearchManager::CreatFileForCaller(FileDescription files, const FileSizes& sizes) {
  return Register(files, true, sizes);
}

int YellowSearchManager::CreatFile(FileDescription files) {
  return Register(files, false, FileSizes());
}

int YellowSearchManager::DeleteFile(int fileId) {
  auto it = databases.find(fileId);
  if (it == databases.end()) return 0;
  // Clearing the pointer keeps later GetDetailInfo calls from reaching the erased reader.
  if (it->second.get() == scopeType2) {
    scopeType2 = nullptr;
  } else if (it->second.get() == scopeType1) {
    scopeType1 = nullptr;
  }
  databases.erase(it);
  databaseTypes.erase(fileId);
  return 1;
}

// Numbers under 8 characters are never stripped. If a 5-character prefix matches a number of at
// most 11 characters, the 6-character prefixes are not tried, even when the rest does not start
// with 1 or 95.
std::string YellowSearchManager::StripAreaPrefix(const std::string& number) const {
  const size_t n = number.size();
  if (n < 8) return number;
  if (AreaCodePrefixes.count(number.substr(0, 5)) != 0 && n <= 11) {
    const std::string rest = number.substr(5);
    return RestStartsShort(rest) ? rest : number;
  }
  if (AreaCodePrefixes.count(number.substr(0, 6)) != 0 && n <= 12) {
    const std::string rest = number.substr(6);
    if (RestStartsShort(rest)) return rest;
  }
  return number;
}

int YellowSearchManager::GetCallerIDInfo(SearchResult_CallerID* answer, std::string number) {
  if (answer == nullptr) return 0;
  const std::string asked = StripAreaPrefix(number);
  // The databases map is ordered, so each pass asks its readers in ascending id.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto& [id, reader] : databases) {
      const bool countryDb = databaseTypes[id] == 1;
      if (countryDb != (pass == 0)) continue;
      if (reader->GetCallerIDResult(answer, asked) == 1) return 1;
    }
  }
  return 0;
}

bool YellowSearchManager::InCountryDB(UString number) {
  for (auto& [id, reader] : databases) {
    // Only the lowest-id type-1 database is asked, and its false is final.
    if (databaseTypes[id] == 1) return reader->PhoneInDB(number);
  }
  return false;
}

SearchResult_YellowPage* YellowSearchManager::GetDetailIfoByPhoneNumber(std::string number) {
  for (int pass = 0; pass < 2; ++pass) {
    for (auto& [id, reader] : databases) {
      const bool countryDb = databaseTypes[id] == 1;
      if (countryDb != (pass == 0)) continue;
      SearchResult_YellowPage* shop = reader->GetDetailInfoByPhoneNumber(number);
      if (shop != nullptr) return shop;
    }
  }
  return nullptr;
}

VipInfo YellowSearchManager::GetTheVipInfo(unsigned int vipId) {
  auto it = vipTable.find(static_cast<int>(vipId));
  if (it == vipTable.end()) return VipInfo();
  return it->second;
}

int YellowSearchManager::GetDetailInfo(ISearchResult* hit) {
  // Only hits of result type 1 whose details are empty are filled. The hit's database id picks the
  // reader, and 1 is returned once it is asked, whatever it found.
  if (hit == nullptr || hit->getTheResultType() != 1) return 0;
  auto* shop = dynamic_cast<SearchResult_YellowPage*>(hit);
  if (shop == nullptr || shop->HaveDetailInfo()) return 0;
  auto it = databases.find(shop->getDataBaseID());
  if (it == databases.end()) return 0;
  it->second->GetResult_ID(*shop, shop->getId());
  return 1;
}

void YellowSearchManager::GetDetailInfo(std::vector<ISearchResult*>& hits, int start,
                                        int count) {
  if (hits.empty()) return;
  // In 64 bits, so that start + count cannot overflow; a last index below 0
  // or past the vector runs to its end.
  const int64_t first = start < 0 ? 0 : start;
  const int64_t end = static_cast<int64_t>(hits.size()) - 1;
  int64_t last = first + static_cast<int64_t>(count) - 1;
  // With 5 hits, start 3 and count 10, last is 12, past the end, so it becomes 4.
  if (last < 0 || last > end) last = end;
  if (first > last) return;
  // The type-2 database fills before the type-1 one.
  if (scopeType2 != nullptr) {
    scopeType2->GetDetailInfo(hits, static_cast<int>(first), static_cast<int>(last));
  }
  if (scopeType1 != nullptr) {
    scopeType1->GetDetailInfo(hits, static_cast<int>(first), static_cast<int>(last));
  }
}

int YellowSearchManager::setSearchScope(int count, unsigned int* ids) {
  // Earlier scoped readers drop their memory files before the new scope is chosen.
  if (mode == 1) return 0;
  if (scopeType2 != nullptr) scopeType2->CleanMemoryFile();
  if (scopeType1 != nullptr) scopeType1->CleanMemoryFile();
  scopeType1 = nullptr;
  scopeType2 = nullptr;
  if (ids == nullptr) count = 0;
  // Id 0 is skipped, and types other than 1 or 2 are ignored. A later id of the same type takes
  // that slot. An unknown id clears the scope and refuses, though readers chosen before it have
  // already created memory files.
  for (int i = 0; i < count; ++i) {
    const int id = static_cast<int>(ids[i]);
    if (id == 0) continue;
    auto it = databases.find(id);
    if (it == databases.end()) {
      scopeType1 = nullptr;
      scopeType2 = nullptr;
      return 0;
    }
    const int type = databaseTypes[id];
    if (type == 1) {
      scopeType1 = it->second.get();
      scopeType1->CreatMemoryFile();
    } else if (type == 2) {
      scopeType2 = it->second.get();
      scopeType2->CreatMemoryFile();
    }
  }
  return 1;
}

}  // namespace tessera
