// ContactEngine: the one object through which a client reaches the engine's
// searches. It owns its four parts, creates them when it is built, never
// replaces them and forwards each operation to them, converting 16-bit
// numbers and texts to UTF-8 where a part takes 8-bit text. It adds no
// check and no message of its own: every answer is the part's answer, and
// where an operation calls two parts the second one's answer is returned.
//
// The parts: the contact index (index_table.h: contacts, name search by
// letters, pinyin and keypad digits), the phone-digit search
// (phone_search.h: contacts by the trailing digits of their numbers), the
// city groups (city_groups.h: contacts by the region of their numbers) and
// the city databases (yellow_search_manager.h: caller-ID lookups and
// yellow-page searches).
//
// Contact numbers feed two parts: addPhoneNumber and deletePhoneNumber
// tell the city groups first, then the phone-digit search; deleteContact
// tells the city groups, then the contact index, and leaves the contact's
// numbers in the phone-digit search. updateContact tells the city groups
// nothing.
//
// The caller-ID road of a host, per lookup: CreatFileForCaller once per
// city (each answer kept, refusals included), GetCallerIDInfo once, then
// DeleteFile of every kept answer. DeleteFile answers 0 for an id that names
// no registered city (refusal codes, 0, ids already removed), and
// GetCallerIDInfo answers 0 while no city is registered.
//
// The first registration fixes the mode of the city databases for the
// engine's life: after CreatFileForCaller (whatever it answered) CreatFile
// answers -4, and after CreatFile CreatFileForCaller answers -4. File ids
// count 1, 2, 3, ... over the engine's life and are never reused.
//
// The FILE* handles of a FileDescription stay the caller's: the engine
// neither closes nor keeps them, and reads through them until DeleteFile
// of the city's id. They must stay open until then.
//
// Threads: no lock inside; the caller serialises every call on one engine.

#ifndef TESSERA_CONTACTS_CONTACT_ENGINE_H_
#define TESSERA_CONTACTS_CONTACT_ENGINE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "tessera/contacts/city_groups.h"
#include "tessera/contacts/contact_record.h"
#include "tessera/contacts/index_table.h"
#include "tessera/contacts/phone_search.h"
#include "tessera/numbers/text_conversion.h"
#include "tessera/yellowpage/file_description.h"
#include "tessera/yellowpage/search_result.h"
#include "tessera/yellowpage/vip_file.h"
#include "tessera/yellowpage/yellow_search_manager.h"

namespace tessera {

class ContactEngine {
 public:
  // An engine with no contact, no number, no city registered and the mode
  // not yet chosen. alphabet selects the token alphabet of the contact
  // index's name search (IndexTable); the default engine uses 0.
  // Throws std::bad_alloc when a part cannot be created.
  ContactEngine();
  explicit ContactEngine(int alphabet);
  // Destroys the parts, and with them every city still registered.
  virtual ~ContactEngine();
  ContactEngine(const ContactEngine&) = delete;
  ContactEngine& operator=(const ContactEngine&) = delete;

  // --- Contacts (the contact index's answers, index_table.h) ---

  virtual int index(int mode);
  virtual int addContact(int32_t id, const UString& name, int contactedTimes, int accountId,
                         bool visible, bool hasPhoneNumber);
  virtual int addContactandIndex(int32_t id, const UString& name, int contactedTimes,
                                 int accountId, bool visible, bool hasPhoneNumber);
  // Takes the contact out of the city groups, then answers the contact
  // index's deleteContact (1 removed, 0 not stored).
  virtual int deleteContact(int32_t id);
  // The city groups are not told of the change.
  virtual int updateContact(int32_t id, const UString& name, int contactedTimes, int accountId,
                            bool visible, bool hasPhoneNumber);
  // Lent: the index keeps owning the record. Null when not stored.
  virtual IContactRecord* getContactRecord(int32_t id);
  virtual bool isContactRecordExist(int32_t id);
  virtual int requestQuery(const UString& query, int accountFilter, bool visibleOnly,
                           bool withPhoneOnly);
  // Appends new results that the caller deletes; answers how many.
  virtual int getResultList(std::vector<ISearchResult*>& results, int queryMode);

  // --- Contact numbers ---

  // Records the number in the city groups, then answers the phone-digit
  // search's PhoneInsert: 1 stored, 0 refused (no digit, too many). label
  // and flag are not used.
  virtual int addPhoneNumber(int32_t phoneId, int32_t contactId, const UString& number,
                             const UString& label, bool flag);
  // Forgets the number in the city groups, then answers the phone-digit
  // search's PhoneDelete of the phone id (always 1).
  virtual int deletePhoneNumber(int32_t phoneId, int32_t contactId, const UString& number);
  // The phone-digit search's PhoneQuery: contact ids appended to
  // contactIds; 1 when the query's trailing digits lead anywhere, else 0.
  virtual int queryPhoneNuber(const UString& query, int maxDigits,
                              std::vector<int32_t>& contactIds);
  // Appends new groups that the caller deletes: 1, or -1 when no number is
  // recorded. The int is not used.
  virtual int getCityGroups(std::vector<ICityGroup*>& groups, int unused);
  // Has the next getCityGroups compute the groups afresh.
  virtual void clearCityGroups();

  // --- City databases ---

  // Registers a city for yellow-page searches: its new file id, or -4 in
  // caller-ID mode, -1 when the city cannot be used, -2 when its update
  // files do not belong to its base files.
  virtual int CreatFile(FileDescription files);
  // Registers a city for caller-ID lookups (its VIP file is read): answers
  // as CreatFile, with -4 in yellow-page mode.
  virtual int CreatFileForCaller(FileDescription files);
  // The same, with the sizes of the files as the caller found them when it
  // opened them (so they are not asked of the files again).
  // REQUIRES: each size given is that of the file its handle is open on.
  int CreatFileForCaller(FileDescription files, const FileSizes& sizes);
  // 1 when the id was registered and is now removed, else 0.
  virtual int DeleteFile(int fileId);
  // Chooses the cities of the yellow-page searches (up to one of type 1 and
  // one of type 2): 1 done; 0 in caller-ID mode or for an id not registered.
  // REQUIRES: ids points to count ids, or count <= 0.
  virtual int setSearchScope(int count, unsigned int* ids);

  // 1 when a registered city knows the normalised number ("+86..."), with
  // the answer filled; else 0 and the answer as it was.
  // REQUIRES: answer != nullptr.
  int GetCallerIDInfo(SearchResult_CallerID* answer, UString number);
  // Whether the first country database (type 1) holds the number.
  bool PhoneInCountryDB(UString number);
  // The shop of a phone number, country databases first: a new hit that
  // the caller deletes, or null.
  SearchResult_YellowPage* GetDetailInfoByPhoneNumber(UString number);
  // Fills the details of one yellow-page hit from its city: 1, else 0.
  int GetDetailInfo(ISearchResult* hit);
  // Fills the details of hits[start .. start + count - 1] (clamped to the
  // vector) from the scoped cities.
  void GetDetailInfo(std::vector<ISearchResult*>& hits, int start, int count);
  // The VIP entry of the id, or an empty entry.
  VipInfo GetTheVipInfo(unsigned int vipId);

  // A search, its new results appended to hits (the caller deletes them).
  // KEY_CONTACT searches the contact index: requestQuery with account
  // filter 0 and the two flags (visible only, with a number only), then one
  // getResultList with all name matchers (IndexTable::kSkippingMode). Every
  // other kind is the city databases' Query of the text in UTF-8, and the
  // flags are not used.
  void Query(KEYTYPE kind, UString text, std::vector<ISearchResult*>& hits, bool visibleOnly,
             bool withPhoneOnly);

 private:
  std::unique_ptr<IndexTable> indexTable;
  std::unique_ptr<PhoneSearch> phoneSearch;
  std::unique_ptr<CityGroupMgr> cityGroups;
  // The registered city databases and their searches.
  std::unique_ptr<YellowSearchManager> yellowSearch;
};

}  // namespace tessera

#endif  // TESSERA_CONTACTS_CONTACT_ENGINE_H_
