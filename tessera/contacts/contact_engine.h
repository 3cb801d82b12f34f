// ContactEngine: the one object through which a client reaches the engine's
// searches. It owns its parts, creates them when it is built, never
// replaces them and forwards each operation to them, converting 16-bit
// numbers and texts to UTF-8 where a part takes 8-bit text. It adds no
// check and no message of its own: every answer is the part's answer.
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

#include <memory>
#include <vector>

#include "tessera/numbers/text_conversion.h"
#include "tessera/yellowpage/file_description.h"
#include "tessera/yellowpage/search_result.h"
#include "tessera/yellowpage/vip_file.h"
#include "tessera/yellowpage/yellow_search_manager.h"

namespace tessera {

class ContactEngine {
 public:
  // An engine with no city registered and the mode not yet chosen.
  // Throws std::bad_alloc when a part cannot be created.
  ContactEngine();
  // Destroys the parts, and with them every city still registered.
  virtual ~ContactEngine();
  ContactEngine(const ContactEngine&) = delete;
  ContactEngine& operator=(const ContactEngine&) = delete;

  // --- City databases ---

  // Registers a city for yellow-page searches: its new file id, or -4 in
  // caller-ID mode, -1 when the city cannot be used, -2 when its update
  // files do not belong to its base files.
  virtual int CreatFile(FileDescription files);
  // Registers a city for caller-ID lookups (its VIP file is read): answers
  // as CreatFile, with -4 in yellow-page mode.
  virtual int CreatFileForCaller(FileDescription files);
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

 private:
  // The registered city databases and their searches.
  std::unique_ptr<YellowSearchManager> yellowSearch;
};

}  // namespace tessera

#endif  // TESSERA_CONTACTS_CONTACT_ENGINE_H_
