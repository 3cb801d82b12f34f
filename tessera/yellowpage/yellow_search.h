// YellowSearch: the reader of one downloaded city database.
//
// A reader holds up to six trie dictionaries (TrieSlot: 0 data,
// 1 indexUpdate, 2 index, 3 number, 4 numberUpdate, 5 dataUpdate) over the
// caller's stdio handles, and the two record tables (table.img,
// tableUpdate.img). Yellow-page mode (YellowSearch(YSFile)) needs data,
// index and table; caller-ID mode (YellowSearch(YSFile, int)) needs data and
// table and never opens the index dictionaries. The update set is used only
// when all its files are given. Construction never throws: a missing or
// badly sized required file, or a dictionary that does not open, leaves
// `usable` false, and the destructor is safe wherever construction stopped.
//
// Entries of the city dictionaries are texts "key#field1#field2#..."; a
// search hit delivers the whole text. Every file is outside input: damaged
// bytes give failure returns (0, -1, no hits), never a crash or a read past
// an array.
//
// The reader owns what it allocates, never the FILE* handles: it reads the
// caller's files through positioned streams of its own where the handles
// have descriptors (positioned_stream.h), and never moves or closes them.
// Hit arrays are made only for the slots it searches. It keeps per-slot
// search state and scratch records, so it serves one thread at a time. It
// is large (key contexts) and lives on the heap.
//
// A reader made WhenNeeded (the manager's caller-ID registrations) defers
// what a registration that answers nothing never uses: the header entries
// (GetInfo) until an answer, a shop's details or a phone search needs them,
// and the number dictionaries, which construction checks as their opening
// would (so the same files are refused) but opens only when first searched.

#ifndef TESSERA_YELLOWPAGE_YELLOW_SEARCH_H_
#define TESSERA_YELLOWPAGE_YELLOW_SEARCH_H_

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lexon/lexon.h"
#include "tessera/numbers/text_conversion.h"
#include "tessera/yellowpage/file_description.h"
#include "tessera/yellowpage/name_phone_cache.h"
#include "tessera/yellowpage/positioned_stream.h"
#include "tessera/yellowpage/search_result.h"
#include "tessera/yellowpage/shop_record.h"

namespace tessera {

// The branch list of one main shop, as SearchByMSID fills it: msid and key
// are inputs (key is the part of the query text after the main shop's
// name), items are appended to, order is the caller's rank order of items.
struct MSIDResult {
  uint64_t msid = 0;
  std::string key;
  std::vector<IDItem> items;
  std::vector<int> order;
};

enum TrieSlot : int {
  kDataSlot = 0,
  kIndexUpdateSlot = 1,
  kIndexSlot = 2,
  kNumberSlot = 3,
  kNumberUpdateSlot = 4,
  kDataUpdateSlot = 5,
};

class YellowSearch {
 public:
  static constexpr int kSlots = 6;
  static constexpr int kMaxHits = 300;  // room of each slot's hit array

  // Yellow-page mode.
  explicit YellowSearch(YSFile files);
  // Caller-ID mode; the integer only selects the mode.
  YellowSearch(YSFile files, int callerMode);
  // Caller-ID mode, with header entries and number dictionaries read when
  // first needed (see the file comment). The files are read through block
  // memory from `pool` (null: each stream has its own), and a size in
  // `sizes` saves asking the file. Construction refuses exactly what the
  // other constructors refuse.
  // REQUIRES: a given pool outlives the reader; a given size is the size of
  // the file its handle is open on.
  struct WhenNeeded {
    BlockPool* pool = nullptr;
    FileSizes sizes;
  };
  YellowSearch(YSFile files, int callerMode, WhenNeeded reading);
  ~YellowSearch();
  YellowSearch(const YellowSearch&) = delete;
  YellowSearch& operator=(const YellowSearch&) = delete;

  // --- Dictionaries (opening, closing, memory mode) ---

  // Opens dictionary `slot` over the stdio handle `file`: in file mode when
  // fileMode is non-zero, else from a copy of the whole file that goes to
  // *memory (freed by DeinitLexon or the destructor). 1 when open, else 0.
  // REQUIRES: the slot is closed.
  int InitLexon(int fileMode, int slot, void* file, void** memory);
  // Closes dictionary `slot`; without keepMemory also frees *memory and
  // clears it. Always 1.
  int DeinitLexon(int keepMemory, int slot, void** memory);
  // Moves the name dictionary into memory (falling back to file mode when
  // the copy cannot be made or does not open); 1 in every case.
  int CreatMemoryFile();
  // Moves the name dictionary back to file mode.
  void CleanMemoryFile();

  // 1 good, -1 the base files are refused, -2 the update files do not
  // belong to the base.
  int Check();
  // Reads the data times and the location entry (run by the constructors,
  // or by EnsureInfo for a reader made WhenNeeded).
  void GetInfo();
  // Runs GetInfo if it is still due (a reader made WhenNeeded that has not
  // read it yet); else nothing. It searches the dictionaries, so it must not
  // run between a search and the reading of its hits.
  void EnsureInfo();
  void GetType();

  // Searches dictionary `slot` for query (exact keys, or keys beginning
  // with it) and answers the number of hits, at most `wanted`; the hits stay
  // in the slot's hit array until the next search in that slot. A query
  // longer than a key context is cut, at a character boundary, to 256 units.
  // REQUIRES: 1 <= wanted <= 300.
  int LexonSearch(UString query, bool exact, int wanted, const int& slot);
  // Entry text of ordinal dn of dictionary `slot` (cut to bufferLength - 1
  // bytes and ended with a NUL): 1, or -1 when there is no such entry.
  int LexonSearchByDN(int slot, int dn, char* buffer, int bufferLength);

  // The reader's UTF-8 decoder (the number layer's rule: never past the
  // NUL; an invalid or cut sequence gives one U+FFFD and advances a byte).
  static UString UTF16_STRING(std::string text);
  // Decodes the one sequence at text: bytes used, or -1 (unit untouched).
  static int UTF8_To_UTF16(const char* text, unsigned short* unit);

  // --- Record tables and candidates ---

  int GetIDvalueBaseFile(int position);
  int GetIDvalueDeltaFile(int position);
  uint64_t GetIDInBaseByPos(unsigned position);
  uint64_t GetIDInDeltaByPos(unsigned position);
  int FindIDvalueBaseFile(uint64_t shopId);
  int FindIDvalueDeltaFile(uint64_t shopId);
  // Set builders.
  int GetIDFromBaseFile(std::vector<IDItem>& items, std::set<uint64_t>& withdrawn,
                        std::set<uint64_t>& seen, int slot, int kind);
  int GetIDFromDeltaFile(std::vector<IDItem>& items, std::set<uint64_t>& withdrawn,
                         std::set<uint64_t>& seen, int slot, int kind);
  // Main-shop builders.
  int GetIDFromBaseFile(int kind, std::vector<IDItem>& items,
                        std::set<uint64_t>& withdrawn, std::map<uint64_t, int>& index,
                        int slot);
  int GetIDFromDeltaFile(std::vector<IDItem>& items, std::set<uint64_t>& withdrawn,
                         std::map<uint64_t, int>& index, int slot);

  // --- Yellow-page searches (yellow-page mode) ---
  //
  // Each search turns its 8-bit text into dictionary keys, searches the name
  // or data dictionaries and appends candidates through the builders above;
  // none makes result objects. The keyword state (queryText, lastQueryText,
  // mainPrefixDone and the main-shop position maps) lives across calls, so a
  // growing text searches only the main-shop prefixes that are new.

  // 1 when queryText continues (or equals) a non-empty lastQueryText.
  int IsOnceQuery();
  // Empties lastQueryText and the main-shop maps; mainPrefixDone = 1.
  void ResetKeywordState();
  // Shops whose name (or alias, while fewer than 20 candidates) begins with
  // the text. 0 for an empty text, else 1.
  int SearchNormalShop(std::string text, std::vector<IDItem>& candidates,
                       std::set<uint64_t>& seen);
  // Main shops named exactly by a proper prefix of queryText not searched
  // before. REQUIRES: follows SearchNormalShop with the same text. Always 1.
  int SearchMainShop(std::string text, std::vector<IDItem>& candidates,
                     std::map<uint64_t, int>& index);
  // Branch shops by name ("@" keys), unless a block key ("!!!") begins with
  // the text. Always 0.
  int SearchBranchShopByName(std::string text, std::vector<IDItem>& branchHits,
                             std::set<uint64_t>& seen);
  // Shops by phone number under the phone rules; prefixMode 0 finds the
  // exact number only. 1 when the dictionaries were searched, else 0.
  int SearchByPhoneNumber(std::string text, std::vector<IDItem>& candidates,
                          std::set<uint64_t>& seen, int prefixMode);
  // The number SearchByPhoneNumber searches for a text of digits and "+",
  // and its minimum length (the rule table).
  void PhoneSearchNumber(const std::string& text, std::string* number,
                         size_t* minimum) const;
  // Branches of branches.msid: all of them (byId), or those whose names
  // continue with branches.key (positions from the keyword search's maps).
  // Always 1.
  int SearchByMSID(bool byId, MSIDResult& branches, std::set<uint64_t>& seen);

  // --- Shop details ---

  int GetValueInBaseByPos(SearchResult_YellowPage& hit, unsigned position);
  int GetValueInBaseByID(SearchResult_YellowPage& hit, uint64_t shopId);
  int GetValueInDeltaByPos(SearchResult_YellowPage& hit, unsigned position);
  int GetValueInDeltaByID(SearchResult_YellowPage& hit, uint64_t shopId);
  int GetResult_ID(SearchResult_YellowPage& hit, uint64_t shopId);
  // Fills the yellow-page hits without details in [first, last] (last
  // clamped to the vector; null entries skipped). Always 1.
  int GetDetailInfo(std::vector<ISearchResult*>& hits, int first, int last);

  // --- Caller ID ---

  // 1 when this database filled the answer, else 0 (answer untouched).
  int GetCallerIDResult(SearchResult_CallerID* answer, const std::string& number);
  int GetCallerIDResultFromDeltaFile(SearchResult_CallerID* answer,
                                     std::set<std::string>& removedEntries);
  int GetCallerIDResultFromBaseFile(SearchResult_CallerID* answer,
                                    std::set<std::string>& removedEntries);
  // Turns a filled shop hit into a business answer that owns it.
  void StranReuslt(SearchResult_YellowPage* shop, SearchResult_CallerID& answer);
  // Whether the data dictionary has the phone key number + "!".
  bool PhoneInDB(UString number);
  // The shop whose phone entry matches the normalised number; the caller
  // owns the result. Null when there is none.
  SearchResult_YellowPage* GetDetailInfoByPhoneNumber(std::string number);

  // --- State (read by the manager and the yellow-page searches) ---

  bool usable = false;
  hx_img* tableImage = nullptr;
  hx_img* tableUpdateImage = nullptr;
  uint32_t tableCount = 0;
  uint32_t tableUpdateCount = 0;
  ShopRecord currentBaseRecord;
  ShopDeltaRecord currentUpdateRecord;
  int nameSlot = kDataSlot;
  bool indexPresent = false;
  bool deltaPresent = false;
  bool indexUpdatePresent = false;
  bool numberPresent = false;
  bool numberUpdatePresent = false;
  int mainPrefixDone = 1;
  void* indexMemory = nullptr;
  YSFile files;
  std::string queryText;
  std::string lastQueryText;
  std::string countryPrefix;
  std::string areaPrefix;
  std::string cityPrefix;
  std::list<std::string> typeNames;
  std::map<uint64_t, uint32_t> mainShopBasePos;
  std::map<uint64_t, uint32_t> mainShopDeltaPos;
  std::set<uint64_t> withdrawnNormal;
  std::set<uint64_t> withdrawnMain;
  std::set<uint64_t> withdrawnBranches;
  std::set<uint64_t> withdrawnPhone;
  std::set<uint64_t> withdrawnBranchName;
  CaChe cache;
  uint64_t dataTime = 0;
  uint64_t numberDataTime = 0;
  // GetInfo is still due (see WhenNeeded).
  bool infoDue = false;
  // Slots whose dictionary was checked but is opened at its first search
  // (see WhenNeeded); its image record is ready in `images`.
  bool dictionaryDue[kSlots] = {};
  int branchPrefixLimit = -1;
  hx_img* images[kSlots] = {};
  lx_handle* lexons[kSlots] = {};
  uint32_t queryIds[kSlots] = {};
  key_context keyContexts[kSlots];
  lx_search_result results[kSlots];
  // Hit arrays, made for a slot when it is first searched and grown to the
  // largest count wanted there (at most kMaxHits).
  std::unique_ptr<lx_result_item[]> resultItems[kSlots];
  int resultRoom[kSlots] = {};
  // The streams the reader reads its files through: positioned streams of
  // its own over the caller's descriptors where it could make them (closed
  // by the destructor), else the caller's streams.
  FILE* indexStream = nullptr;
  std::vector<FILE*> ownStreams;
  // Where the streams take block memory from (null: each its own) and the
  // sizes the caller gave (see WhenNeeded).
  BlockPool* blockPool = nullptr;
  FileSizes knownSizes;

 private:
  void Construct(bool callerMode, bool whenNeeded);
  // A positioned stream over host (kept in ownStreams), or host itself.
  // `size` is the file's size when known, else -1.
  FILE* ReadStream(FILE* host, int64_t size);
  // Opens dictionary `slot` from `file` in file mode, or, when `due`, only
  // checks that it would open and leaves the opening to its first search.
  // False when it does not (or would not) open.
  bool OpenDictionary(int slot, FILE* file, bool due);
  // Replaces the image record of `slot` with one of `kind` over the stream
  // `file`, sized from it; false when file is null, its size cannot be told
  // or memory runs out (the caller frees what is left in the slot).
  bool NewImageRecord(int slot, uint32_t kind, void* file);
  // Opens a due dictionary; a slot that then fails to open stays closed.
  void OpenIfDue(int slot);
  // Size of a table file from the end of its stream (then rewound); -1 when
  // it cannot be told.
  static int64_t StreamSize(hx_img* image);
  bool EnsureHitRoom(int slot, int wanted);
  // Hit text i of the slot's last search.
  const char* HitText(int slot, uint32_t i) const;
  uint32_t HitCount(int slot) const;

  // Loads record `position` (checked against the count) into `out`; false
  // on a bad position, a missing file, a failed seek or a short read, with
  // `out` untouched.
  bool LoadBaseRecord(uint64_t position, ShopRecord* out);
  bool LoadDeltaRecord(uint64_t position, ShopDeltaRecord* out);

  // The entry text of ordinal `node` in dictionary `slot`, read with a
  // buffer of `room` bytes; false when there is no such entry.
  bool EntryByNode(int slot, uint32_t node, int room, std::string* text);
  // The phone number of the entry at `node` (text before its first "!");
  // empty when the entry is absent.
  std::string PhoneByNode(int slot, uint32_t node);
  // The name entry of a shop: from the name cache, else the entry at
  // `nameNode` of dictionary `slot` (then cached); empty when absent.
  std::string ShopNameText(int slot, uint64_t shopId, uint32_t nameNode);
  // Splits a name entry into name and short name and stores both in hit.
  static void StoreName(SearchResult_YellowPage& hit, const std::string& text);
  void AppendPhone(SearchResult_YellowPage& hit, std::string phone);
  // Steps of GetValueInBaseByID / ByPos after the record is found.
  int FillFromBaseRecord(SearchResult_YellowPage& hit, ShopRecord record, uint64_t id);

  int FillFromFirstCandidate(const std::vector<IDItem>& items,
                             SearchResult_YellowPage** shop);
};

}  // namespace tessera

#endif  // TESSERA_YELLOWPAGE_YELLOW_SEARCH_H_
