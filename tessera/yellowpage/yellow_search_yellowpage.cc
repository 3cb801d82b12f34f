// YellowSearch: the yellow-page searches of one city database (shops by
// name, main shops named by the beginning of the text, branches by name,
// shops by phone number, branches of one main shop).

#include <string_view>

#include "tessera/yellowpage/yellow_search.h"

namespace tessera {

namespace {

// Alias keys: "&&" and a further name form of a shop.
constexpr char kAliasMark[] = "&&";
// Block keys: a text that any of them begins with gets no branch search.
constexpr char kBlockMark[] = "!!!";
// Branch-name keys.
constexpr char kBranchNameMark[] = "@";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool IsPhoneText(std::string_view text) {
  for (char c : text) {
    if ((c < '0' || c > '9') && c != '+') return false;
  }
  return true;
}

// Whether the first `length` bytes of a UTF-8 text end inside a character.
bool CutsCharacter(std::string_view text, size_t length) {
  return length < text.size() &&
         (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80;
}

// "$" and a record position: the start of a main shop's branch keys. Built
// by appending (GCC 12 misreads "$" + std::to_string(...) under -O2 as an
// overlapping copy).
std::string BranchStem(uint32_t position) {
  std::string stem = "$";
  stem += std::to_string(position);
  return stem;
}

}  // namespace

int YellowSearch::IsOnceQuery() {
  if (lastQueryText.empty() || lastQueryText.size() > queryText.size()) return 0;
  return StartsWith(queryText, lastQueryText) ? 1 : 0;
}

void YellowSearch::ResetKeywordState() {
  lastQueryText.clear();
  mainShopBasePos.clear();
  mainShopDeltaPos.clear();
  mainPrefixDone = 1;
}

int YellowSearch::SearchNormalShop(std::string text, std::vector<IDItem>& candidates,
                                   std::set<uint64_t>& seen) {
  queryText = text;
  if (IsOnceQuery() == 0) {
    mainPrefixDone = 1;
    mainShopBasePos.clear();
    mainShopDeltaPos.clear();
  }
  withdrawnNormal.clear();
  if (text.empty()) return 0;
  const int wanted = text.size() == 1 ? 30 : 50;
  const UString key = UTF16_STRING(text);
  if (deltaPresent) {
    LexonSearch(key, false, wanted, kIndexUpdateSlot);
    GetIDFromDeltaFile(candidates, withdrawnNormal, seen, kIndexUpdateSlot, 0);
  }
  LexonSearch(key, false, wanted, nameSlot);
  GetIDFromBaseFile(candidates, withdrawnNormal, seen, nameSlot, 0);
  // Alias names only while the list is short; the update index holds none.
  if (candidates.size() < 20) {
    LexonSearch(UTF16_STRING(kAliasMark + text), false, wanted, nameSlot);
    GetIDFromBaseFile(candidates, withdrawnNormal, seen, nameSlot, 5);
  }
  return 1;
}

int YellowSearch::SearchMainShop(std::string /*text*/, std::vector<IDItem>& candidates,
                                 std::map<uint64_t, int>& index) {
  withdrawnMain.clear();
  const size_t length = queryText.size();
  for (size_t l = static_cast<size_t>(mainPrefixDone < 0 ? 0 : mainPrefixDone) + 1;
       l < length; ++l) {
    withdrawnMain.clear();
    // A prefix that ends inside a character names no shop.
    if (!CutsCharacter(queryText, l)) {
      const std::string prefix = queryText.substr(0, l);
      const UString key = UTF16_STRING(prefix);
      if (deltaPresent && LexonSearch(key, true, 40, kIndexUpdateSlot) > 0) {
        GetIDFromDeltaFile(candidates, withdrawnMain, index, kIndexUpdateSlot);
      }
      if (LexonSearch(key, true, 40, nameSlot) > 0) {
        GetIDFromBaseFile(0, candidates, withdrawnMain, index, nameSlot);
      }
      if (LexonSearch(UTF16_STRING(kAliasMark + prefix), true, 40, nameSlot) > 0) {
        GetIDFromBaseFile(5, candidates, withdrawnMain, index, nameSlot);
      }
    }
    mainPrefixDone = static_cast<int>(l);
  }
  lastQueryText = queryText;
  return 1;
}

int YellowSearch::SearchBranchShopByName(std::string text, std::vector<IDItem>& branchHits,
                                         std::set<uint64_t>& seen) {
  queryText = text;
  withdrawnBranchName.clear();
  if (text.size() < 2) return 0;
  const int wanted = text.size() == 2 ? 20 : text.size() == 3 ? 30 : 50;
  const UString block = UTF16_STRING(kBlockMark + text);
  if (deltaPresent && LexonSearch(block, false, wanted, kIndexUpdateSlot) > 0) return 0;
  if (LexonSearch(block, false, wanted, nameSlot) > 0) return 0;
  const UString key = UTF16_STRING(kBranchNameMark + text);
  if (deltaPresent) {
    LexonSearch(key, false, wanted, kIndexUpdateSlot);
    GetIDFromDeltaFile(branchHits, withdrawnBranchName, seen, kIndexUpdateSlot, 4);
  }
  LexonSearch(key, false, wanted, nameSlot);
  GetIDFromBaseFile(branchHits, withdrawnBranchName, seen, nameSlot, 4);
  return 0;
}

void YellowSearch::PhoneSearchNumber(const std::string& text, std::string* number,
                                     size_t* minimum) const {
  // The first rule that applies; a prefix test is met by an empty prefix
  // (so an empty area prefix sends every remaining text of a type-2
  // database through the third rule).
  const char first = text.empty() ? '\0' : text[0];
  if (StartsWith(text, countryPrefix)) {
    *number = text;
    *minimum = 7;
  } else if (first == '+') {
    *number = text;
    *minimum = 7;
  } else if (StartsWith(text, areaPrefix) && files.databaseType == 2) {
    *number = countryPrefix + text.substr(text.empty() ? 0 : 1);
    *minimum = 8;
  } else if (first == '1' && text.size() > 10) {
    *number = countryPrefix + text;
    *minimum = 7;
  } else if (first == '0') {
    *number = "+86" + text.substr(1);
    *minimum = 8;
  } else if ((first == '9' || first == '1') && text.size() < 7) {
    *number = text;
    *minimum = 3;
  } else if (StartsWith(text, "400") || StartsWith(text, "800")) {
    *number = text;
    *minimum = 4;
  } else {
    *number = cityPrefix + text;
    *minimum = 8;
  }
}

int YellowSearch::SearchByPhoneNumber(std::string text, std::vector<IDItem>& candidates,
                                      std::set<uint64_t>& seen, int prefixMode) {
  EnsureInfo();  // the prefixes shape the number searched for
  if (!IsPhoneText(text) || text.size() < 3) {
    candidates.clear();
    return 0;
  }
  std::string number;
  size_t minimum = 0;
  PhoneSearchNumber(text, &number, &minimum);
  if (number.size() < minimum) return 0;
  withdrawnPhone.clear();
  const bool exact = prefixMode == 0;
  if (exact) number += "!";
  const UString key = UTF16_STRING(number);
  if (deltaPresent) {
    LexonSearch(key, exact, 10, kDataUpdateSlot);
    GetIDFromDeltaFile(candidates, withdrawnPhone, seen, kDataUpdateSlot, 3);
  }
  LexonSearch(key, exact, 20, kDataSlot);
  GetIDFromBaseFile(candidates, withdrawnPhone, seen, kDataSlot, 3);
  return 1;
}

int YellowSearch::SearchByMSID(bool byId, MSIDResult& branches, std::set<uint64_t>& seen) {
  branchPrefixLimit = -1;
  bool haveDelta = false;
  bool haveBase = false;
  uint32_t deltaPos = NO_POS;
  uint32_t basePos = NO_POS;
  if (!byId) {
    auto d = mainShopDeltaPos.find(branches.msid);
    if (d != mainShopDeltaPos.end()) {
      haveDelta = true;
      deltaPos = d->second;
    }
    auto b = mainShopBasePos.find(branches.msid);
    if (b != mainShopBasePos.end()) {
      haveBase = true;
      basePos = b->second;
    }
  } else {
    const int found = deltaPresent ? FindIDvalueDeltaFile(branches.msid) : -1;
    if (found >= 0) {
      haveDelta = true;
      deltaPos = static_cast<uint32_t>(found);
      haveBase = true;
      basePos = currentUpdateRecord.basePos;
    } else {
      const int base = FindIDvalueBaseFile(branches.msid);
      if (base >= 0) {
        haveBase = true;
        basePos = static_cast<uint32_t>(base);
      }
    }
  }

  withdrawnBranches.clear();
  const int wanted = byId ? 299 : 40;
  if (deltaPresent && haveDelta && deltaPos != NO_POS) {
    std::string key = BranchStem(deltaPos);
    if (byId) {
      // Keys of longer positions beginning with the same digits are not
      // this main shop's.
      branchPrefixLimit = static_cast<int>(key.size());
    } else {
      key += branches.key;
    }
    LexonSearch(UTF16_STRING(key), false, wanted, kIndexUpdateSlot);
    GetIDFromDeltaFile(branches.items, withdrawnBranches, seen, kIndexUpdateSlot, 1);
    branchPrefixLimit = -1;
  }
  if (haveBase && basePos != NO_POS) {
    const std::string stem = BranchStem(basePos);
    const std::string key = byId ? stem + "_" : stem + "_" + branches.key;
    LexonSearch(UTF16_STRING(key), false, wanted, nameSlot);
    GetIDFromBaseFile(branches.items, withdrawnBranches, seen, nameSlot, 1);
    if (!byId && branches.key.size() >= 2) {
      LexonSearch(UTF16_STRING(stem + branches.key), false, wanted, nameSlot);
      GetIDFromBaseFile(branches.items, withdrawnBranches, seen, nameSlot, 1);
    }
  }
  return 1;
}

}  // namespace tessera
