// YellowSearchManager: the city databases open at a time, each a
// YellowSearch under a file id (1, 2, ... in order of accepted
// registrations; refusals use no id, removed ids never come back).
//
// The manager works in one mode for its life: caller-ID mode
// (CreatFileForCaller, then GetCallerIDInfo over every database, type-1
// databases first, each in ascending id) or yellow-page mode (CreatFile,
// setSearchScope, GetDetailInfo). A registration of the other kind answers
// -4. It also keeps the VIP entries of every VIP file it read (never
// pruned) and its own copy of the "+86" area-code prefixes.
//
// Registration answers: the new file id, -1 (the database cannot be used or
// its base files are refused), -2 (its update files do not belong to the
// base), -4 (other mode). The caller owns every FILE* handle.
//
// The caller-ID databases read their files through block memory of the
// manager's pool, which is bounded and shared by them all, and freed when
// the last of them is removed: a host that registers its cities for one
// lookup and removes them again keeps none of it between lookups.
// Threads: one thread at a time; the manager has no lock.

#ifndef TESSERA_YELLOWPAGE_YELLOW_SEARCH_MANAGER_H_
#define TESSERA_YELLOWPAGE_YELLOW_SEARCH_MANAGER_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tessera/numbers/text_conversion.h"
#include "tessera/yellowpage/file_description.h"
#include "tessera/yellowpage/search_result.h"
#include "tessera/yellowpage/shop_record.h"
#include "tessera/yellowpage/vip_file.h"
#include "tessera/yellowpage/yellow_search.h"

namespace tessera {

// Kinds of query (the values are fixed); 3 goes to the contact index.
enum KEYTYPE : int {
  KEY_NONE = 1,       // no search answers it
  KEY_KEYWORD = 2,    // shop name, typed incrementally
  KEY_CONTACT = 3,    // contact search, answered by the engine facade itself
  KEY_PHONE = 4,      // phone number
  KEY_SHOP_ID = 5,    // decimal shop id
  KEY_MAIN_SHOP = 6,  // decimal main-shop id: its branches
};

// Order of branch hits: by main-shop id, then higher priority first.
bool cmp(const IDItem& a, const IDItem& b);

class YellowSearchManager {
 public:
  YellowSearchManager();
  // Destroys every registered reader in ascending file id.
  ~YellowSearchManager();
  YellowSearchManager(const YellowSearchManager&) = delete;
  YellowSearchManager& operator=(const YellowSearchManager&) = delete;

  // Registers a city in caller-ID mode (index files unused; VIP file read).
  int CreatFileForCaller(FileDescription files);
  // The same, with the sizes the caller found when it opened the files.
  int CreatFileForCaller(FileDescription files, const FileSizes& sizes);
  // Registers a city in yellow-page mode (VIP texts "none" stored empty).
  int CreatFile(FileDescription files);
  // 1 when the id was registered and is now removed, else 0.
  int DeleteFile(int fileId);

  // Asks every database for the normalised number (a short "+86" area
  // prefix stripped first): 1 when one filled the answer, else 0 with the
  // answer untouched.
  // REQUIRES: answer != nullptr.
  int GetCallerIDInfo(SearchResult_CallerID* answer, std::string number);
  // Whether the first country database (type 1) has the phone number.
  bool InCountryDB(UString number);
  // The VIP entry of the id, or an empty entry.
  VipInfo GetTheVipInfo(unsigned int vipId);
  // The shop of a phone number from the databases, type 1 first; a new hit
  // the caller deletes, or null.
  SearchResult_YellowPage* GetDetailIfoByPhoneNumber(std::string number);
  // Hands one yellow-page hit without details to its database: 1, else 0.
  int GetDetailInfo(ISearchResult* hit);
  // Fills the hits from start to start + count - 1 through the scoped
  // databases; a last index below 0 or past the vector runs to its end.
  // So a count of 0 fills every hit from start 0, and nothing from any
  // later start (its last index, start - 1, lies before it). Null entries
  // are skipped.
  void GetDetailInfo(std::vector<ISearchResult*>& hits, int start, int count);
  // Chooses the databases of the yellow-page queries (up to one of type 1
  // and one of type 2) and loads their name dictionaries into memory.
  // A null ids pointer counts as 0 ids. 1 done, 0 refused.
  int setSearchScope(int count, unsigned int* ids);

  // Runs one yellow-page query over the scoped databases and appends one
  // new SearchResult_YellowPage per hit (details not filled, except for a
  // shop-id query); the caller owns and deletes them. Entries already in
  // the vector are left alone. Caller-ID mode and other kinds add nothing.
  // A keyword query that extends the last keyword continues its work.
  void Query(KEYTYPE kind, std::string text, std::vector<ISearchResult*>& hits);
  // Stable ranking of items by priority (clamped to 0..24), highest first,
  // into order (overwritten). Always true.
  bool Bucket_Sort(std::vector<IDItem>& items, std::vector<int>& order);

  // --- State ---

  std::map<int, VipInfo> vipTable;
  std::set<std::string> AreaCodePrefixes;
  int mode = -1;  // -1 unset, 0 yellow-page, 1 caller-ID
  int nextFileId = 1;
  std::vector<int> priorityBuckets[25];
  std::string lastQuery;
  std::vector<IDItem> carriedMainShops;
  YellowSearch* scopeType1 = nullptr;  // not owned
  YellowSearch* scopeType2 = nullptr;  // not owned
  std::map<int, std::unique_ptr<YellowSearch>> databases;
  std::map<int, int> databaseTypes;
  int lastKeyType = 1;
  // Block memory of the caller-ID databases' streams (see the file comment).
  BlockPool blockPool{kLookupBlocks};

 private:
  // A lookup in a large city reaches about 45 blocks of its number
  // dictionary (an area a trie level, apart), few of them twice, and a
  // lookup never goes back to an earlier city: 32 blocks (256 KiB) hold
  // what is read again; more read hardly fewer blocks.
  static constexpr int kLookupBlocks = 32;
  int Register(const FileDescription& files, bool callerMode, const FileSizes& sizes);
  void KeywordQuery(const std::string& text, std::vector<ISearchResult*>& hits);
  void PhoneQuery(const std::string& text, std::vector<ISearchResult*>& hits);
  void ShopIdQuery(const std::string& text, std::vector<ISearchResult*>& hits);
  void MainShopQuery(const std::string& text, std::vector<ISearchResult*>& hits);
  // The number as the databases are asked it.
  std::string StripAreaPrefix(const std::string& number) const;
};

}  // namespace tessera

#endif  // TESSERA_YELLOWPAGE_YELLOW_SEARCH_MANAGER_H_
