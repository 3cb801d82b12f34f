// Search results handed out by the engine.
//
// SearchResult_CallerID is an offline caller-ID answer: a number answer
// (name, mark type, classification, optional VIP id) or a business answer
// (a shop's name classified "others", with the shop hit behind it). It owns
// that shop hit when ownsDetail is set, so it is neither copied nor assigned.
//
// ISearchResult is the abstract hit of the contact search and of the
// yellow-page query; lists of hits are vectors of ISearchResult pointers
// whose holder deletes the elements through the virtual destructor.
// SearchResult is a contact hit, SearchResult_YellowPage a yellow-page hit.
//
// The engine's writers (the caller-ID lookup, the detail readers, the
// contact search) fill the public members directly; the accessors are read
// only. No member here does I/O, allocates beyond its strings and lists, or
// takes a lock.

#ifndef TESSERA_YELLOWPAGE_SEARCH_RESULT_H_
#define TESSERA_YELLOWPAGE_SEARCH_RESULT_H_

#include <cstdint>
#include <vector>

#include "tessera/numbers/text_conversion.h"

namespace tessera {

class ISearchResult_YellowPage;

class SearchResult_CallerID {
 public:
  SearchResult_CallerID() = default;
  // Deletes detail when the answer owns it.
  ~SearchResult_CallerID();
  SearchResult_CallerID(const SearchResult_CallerID&) = delete;
  SearchResult_CallerID& operator=(const SearchResult_CallerID&) = delete;

  const UString& getName() const { return name; }
  const UString& getClassifyType() const { return classifyType; }
  // Offline answers carry no mark count.
  int GetCrankCount() const { return 0; }
  uint64_t GetDataTime() const { return dataTime; }
  int GetVipID() const { return vipId; }

  UString markType;      // mark type of a number entry, or "normal"
  UString name;          // caller or business name
  UString classifyType;  // "fraud", "crank", a subclass, or "others"
  bool ownsDetail = false;
  ISearchResult_YellowPage* detail = nullptr;  // shop hit of a business answer
  bool hasVip = false;
  int32_t vipId = 0;
  uint64_t dataTime = 0;
};

class ISearchResult {
 public:
  virtual uint64_t getId() const = 0;
  virtual const UString& getName() const = 0;
  virtual const std::vector<int>& getHitInfo() const = 0;
  // 0 for a contact hit, 1 for a yellow-page hit.
  virtual int getTheResultType() const = 0;
  virtual ~ISearchResult() = default;
  // How a contact hit was matched (SearchResult::matchKind); 0 for a
  // yellow-page hit.
  virtual int getResultType() const = 0;
};

class ISearchResult_YellowPage : public ISearchResult {
 public:
  uint64_t getId() const override = 0;
  virtual const std::vector<UString>& getPhoneNumber() const = 0;
  virtual int getBranchShopSize() const = 0;
  virtual uint64_t getMainShopID() const = 0;
  virtual int getDataBaseID() const = 0;
  virtual const std::vector<UString>& getShopType() const = 0;
  virtual const UString& getRemarks() const = 0;
  virtual int getShopForm() const = 0;
  virtual bool HaveDetailInfo() const = 0;
  virtual const UString& getDefaultNumber() const = 0;
  virtual const UString& getShortName() const = 0;
  virtual bool getIsAddV() const = 0;
  virtual uint64_t GetDataTime() const = 0;
};

// A contact hit; the contact search completes and orders it.
class SearchResult : public ISearchResult {
 public:
  SearchResult(int32_t id, int combinationType, int score);
  SearchResult(const SearchResult&) = default;
  SearchResult& operator=(const SearchResult&) = default;
  ~SearchResult() override = default;

  // The id widened with its sign.
  uint64_t getId() const override;
  const UString& getName() const override { return name; }
  const std::vector<int>& getHitInfo() const override { return hitInfo; }
  int getTheResultType() const override { return theResultType; }
  // How the matcher matched (matchKind), not the combination type.
  int getResultType() const override { return matchKind; }

  int32_t id;
  int combinationType;  // form of the name the index entry holds, 0..15
  int score;
  int contactedTimes = 0;
  std::vector<int> hitInfo;  // (start, length) pairs
  UString name;
  int matchKind = 0;  // 0 sequential, 1 cyclic, 2 with skips
  int theResultType = 0;
};

// A yellow-page hit. The long constructor makes a hit without details (the
// detail readers fill it later); the short one an empty hit that a reader
// fills by shop id at once.
class SearchResult_YellowPage : public ISearchResult_YellowPage {
 public:
  SearchResult_YellowPage(uint64_t id, uint64_t mainShopId, int shopForm,
                          int dataBaseId, int dataSlot, uint32_t nameNode,
                          uint32_t phoneNode, uint32_t recordPos);
  // None of the three arguments is stored; the hit starts empty with its
  // details counted as present.
  SearchResult_YellowPage(uint64_t id, int unused1, int unused2);
  ~SearchResult_YellowPage() override = default;

  uint64_t getId() const override { return id; }
  const UString& getName() const override { return name; }
  const std::vector<int>& getHitInfo() const override { return hitInfo; }
  int getTheResultType() const override { return theResultType; }
  int getResultType() const override { return 0; }
  const std::vector<UString>& getPhoneNumber() const override { return phoneNumbers; }
  int getBranchShopSize() const override { return branchShopSize; }
  uint64_t getMainShopID() const override { return mainShopId; }
  int getDataBaseID() const override { return dataBaseId; }
  const std::vector<UString>& getShopType() const override { return shopTypes; }
  const UString& getRemarks() const override { return remarks; }
  int getShopForm() const override { return shopForm; }
  bool HaveDetailInfo() const override { return detailMissing == 0; }
  // The first phone number, else defaultNumber.
  const UString& getDefaultNumber() const override;
  const UString& getShortName() const override { return shortName; }
  bool getIsAddV() const override { return isAddV; }
  uint64_t GetDataTime() const override { return dataTime; }

  int dataBaseId = 0;     // file id of the database that holds the shop
  int dataSlot = 0;       // 0: record in table.img, 5: in tableUpdate.img
  int detailMissing = 0;  // non-zero until the details are read
  uint32_t recordPos = 0;
  bool isAddV = false;
  uint32_t nameNode = 0;
  uint32_t phoneNode = 0;
  uint64_t id = 0;
  std::vector<int> hitInfo;
  UString name;
  UString shortName;
  std::vector<UString> phoneNumbers;  // domestic form, in reading order
  std::vector<UString> shopTypes;
  int branchShopSize = 0;
  uint64_t mainShopId = 0;
  UString remarks;
  int theResultType = 1;
  int shopForm = 0;  // 0 normal, 1 main, 2 branch, 3 phone hit without details
  UString defaultNumber;
  uint64_t dataTime = 0;
};

}  // namespace tessera

#endif  // TESSERA_YELLOWPAGE_SEARCH_RESULT_H_
