/*
 * Forwards each engine operation to one of four parts that the constructor creates and holds in
 * unique_ptr members. Contact calls go to the index table, number calls go to the city groups and
 * then the phone-digit search, and city-database calls go to the yellow search manager, converting
 * 16-bit text to UTF-8 where that manager takes it. Where one call reaches two parts, the city
 * groups' answer is dropped and the other part's answer is returned.
 */
#include "tessera/contacts/contact_engine.h"

#include <utility>

namespace tessera {

// Delegates with alphabet 0, so a default engine and ContactEngine(0) build the same index.
ContactEngine::ContactEngine() : ContactEngine(0) {}

ContactEngine::ContactEngine(int alphabet)
    : indexTable(std::make_unique<IndexTable>(alphabet)),
      phoneSearch(std::make_unique<PhoneSearch>()),
      cityGroups(std::make_unique<CityGroupMgr>()),
      yellowSearch(std::make_unique<YellowSearchManager>()) {}

// Resets the parts in this written order, not in reverse member order: yellowSearch is destroyed
// before cityGroups.
ContactEngine::~ContactEngine() {
  indexTable.reset();
  phoneSearch.reset();
  // The city databases go with their manager; the caller's files stay open.
  yellowSearch.reset();
  cityGroups.reset();
}

int ContactEngine::index(int mode) { return indexTable->index(mode); }

int ContactEngine::addContact(int32_t id, const UString& name, int contactedTimes, int accountId,
                              bool visible, bool hasPhoneNumber) {
  return indexTable->addContact(id, name, contactedTimes, accountId, visible, hasPhoneNumber);
}

int ContactEngine::addContactandIndex(int32_t id, const UString& name, int contactedTimes,
                                      int accountId, bool visible, bool hasPhoneNumber) {
  return indexTable->addContactandIndex(id, name, contactedTimes, accountId, visible,
                                        hasPhoneNumber);
}

// The city groups drop the contact even when the index never stored it. The answer is the index's
// alone, and the contact's numbers stay in the phone-digit search.
int ContactEngine::deleteContact(int32_t id) {
  cityGroups->deleteContact(id);
  return indexTable->deleteContact(id);
}

int ContactEngine::updateContact(int32_t id, const UString& name, int contactedTimes,
                                 int accountId, bool visible, bool hasPhoneNumber) {
  return indexTable->updateContact(id, name, contactedTimes, accountId, visible, hasPhoneNumber);
}

IContactRecord* ContactEngine::getContactRecord(int32_t id) {
  return indexTable->getContactRecord(id);
}

bool ContactEngine::isContactRecordExist(int32_t id) {
  return indexTable->isContactRecordExist(id);
}

int ContactEngine::requestQuery(const UString& query, int accountFilter, bool visibleOnly,
                                bool withPhoneOnly) {
  return indexTable->requestQuery(query, accountFilter, visibleOnly, withPhoneOnly);
}

int ContactEngine::getResultList(std::vector<ISearchResult*>& results, int queryMode) {
  return indexTable->getResultList(results, queryMode);
}

// The city groups record the number before PhoneInsert runs, so a number the digit search refuses
// (for example, one with no digit) still reaches a group.
int ContactEngine::addPhoneNumber(int32_t phoneId, int32_t contactId, const UString& number,
                                  const UString& /*label*/, bool /*flag*/) {
  cityGroups->addPhoneNumberWithID(contactId, number);
  return phoneSearch->PhoneInsert(phoneId, contactId, number);
}

// The city groups forget the number by contact id and text, while the digit search deletes by
// phone id. A mismatch between the two ids leaves the parts disagreeing.
int ContactEngine::deletePhoneNumber(int32_t phoneId, int32_t contactId, const UString& number) {
  cityGroups->deletePhoneNumber(contactId, number);
  return phoneSearch->PhoneDelete(phoneId, number);
}

int ContactEngine::queryPhoneNuber(const UString& query, int maxDigits,
                                   std::vector<int32_t>& contactIds) {
  return phoneSearch->PhoneQuery(query, maxDigits, &contactIds);
}

// The int is passed through unchanged.
int ContactEngine::getCityGroups(std::vector<ICityGroup*>& groups, int unused) {
  return cityGroups->getCityGroups(groups, unused);
}

void ContactEngine::clearCityGroups() { cityGroups->clearCityGroups(); }

int ContactEngine::CreatFile(FileDescription files) { return yellowSearch->CreatFile(files); }

int ContactEngine::CreatFileForCaller(FileDescription files) {
  return yellowSearch->CreatFileForCaller(files);
}

int ContactEngine::CreatFileForCaller(FileDescription files, const FileSizes& sizes) {
  return yellowSearch->CreatFileForCaller(files, sizes);
}

int ContactEngine::DeleteFile(int fileId) { return yellowSearch->DeleteFile(fileId); }

int ContactEngine::setSearchScope(int count, unsigned int* ids) {
  return yellowSearch->setSearchScope(count, ids);
}

// The number is converted to UTF-8 here because the manager's lookup takes 8-bit text.
int ContactEngine::GetCallerIDInfo(SearchResult_CallerID* answer, UString number) {
  return yellowSearch->GetCallerIDInfo(answer, UTF8_STRING(number));
}

// Unlike the lookups around it, this passes the 16-bit number on without conversion.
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

// The contact path returns one page only, with account filter 0. The answers of requestQuery and
// getResultList are ignored, and the early return keeps the city databases out of it.
void ContactEngine::Query(KEYTYPE kind, UString text, std::vector<ISearchResult*>& hits,
                          bool visibleOnly, bool withPhoneOnly) {
  if (kind == KEY_CONTACT) {
    indexTable->requestQuery(text, 0, visibleOnly, withPhoneOnly);
    indexTable->getResultList(hits, IndexTable::kSkippingMode);
    return;
  }
  // Every kind other than KEY_CONTACT lands here, including KEY_NONE, and visibleOnly and
  // withPhoneOnly are not passed on.
  yellowSearch->Query(kind, UTF8_STRING(text), hits);
}

}  // namespace tessera
