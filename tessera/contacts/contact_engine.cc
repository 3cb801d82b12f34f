#include "tessera/contacts/contact_engine.h"

#include <utility>

namespace tessera {

ContactEngine::ContactEngine() : yellowSearch(std::make_unique<YellowSearchManager>()) {}

ContactEngine::~ContactEngine() {
  // The city databases go with their manager; the caller's files stay open.
  yellowSearch.reset();
}

int ContactEngine::CreatFile(FileDescription files) { return yellowSearch->CreatFile(files); }

int ContactEngine::CreatFileForCaller(FileDescription files) {
  return yellowSearch->CreatFileForCaller(files);
}

int ContactEngine::DeleteFile(int fileId) { return yellowSearch->DeleteFile(fileId); }

int ContactEngine::setSearchScope(int count, unsigned int* ids) {
  return yellowSearch->setSearchScope(count, ids);
}

int ContactEngine::GetCallerIDInfo(SearchResult_CallerID* answer, UString number) {
  return yellowSearch->GetCallerIDInfo(answer, UTF8_STRING(number));
}

bool ContactEngine::PhoneInCountryDB(UString number) {
  return yellowSearch->InCountryDB(std::move(number));
}

SearchResult_YellowPage* ContactEngine::GetDetailInfoByPhoneNumber(UString number) {
  return yellowSearch->GetDetailIfoByPhoneNumber(UTF8_STRING(number));
}

int ContactEngine::GetDetailInfo(ISearchResult* hit) { return yellowSearch->GetDetailInfo(hit); }

void ContactEngine::GetDetailInfo(std::vector<ISearchResult*>& hits, int start, int count) {
  yellowSearch->GetDetailInfo(hits, start, count);
}

VipInfo ContactEngine::GetTheVipInfo(unsigned int vipId) {
  return yellowSearch->GetTheVipInfo(vipId);
}

}  // namespace tessera
