// YellowSearchManager: the yellow-page query across the scoped databases,
// and the two orderings of its candidates.

#include <algorithm>
#include <memory>

#include "tessera/yellowpage/yellow_search_manager.h"

namespace tessera {

namespace {

// Bucket_Sort keeps one bucket per priority from 0 to 24 and clamps any other priority into that
// range, so 127 lands with 24 and -3 with 0.
constexpr int kBuckets = 25;
// A keyword query below this many hits also searches shops by number.
constexpr size_t kFewHits = 20;
// Measured in bytes: "651" (3) never triggers the number search, "6511" can.
constexpr size_t kPhoneFallbackLength = 4;

// Shop forms of the results.
constexpr int kFormNormal = 0;
constexpr int kFormMain = 1;
// Only branch results get their main shop's id; every other form passes 0.
constexpr int kFormBranch = 2;
constexpr int kFormByNumber = 3;

void Append(std::vector<ISearchResult*>& hits, const IDItem& item, int form,
            uint64_t mainId) {
  // Each hit is a new heap object whose raw pointer goes into hits; the caller owns it and must
  // delete it, as the tests' Take does.
  hits.push_back(new SearchResult_YellowPage(item.shopId, mainId, form, item.fileId,
                                             item.dataSlot, item.nameNode, item.phoneNode,
                                             item.recordPos));
}

// Decimal digits up to the first NUL; any other byte gives 0.
uint64_t DecimalValue(const std::string& text) {
  // Example: "123" runs 0, 1, 12, 123; "12a" and "7x" give 0, and so does an empty text.
  uint64_t value = 0;
  for (char c : text) {
    if (c == '\0') break;
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

bool HasNonDigit(const std::string& text) {
  // An empty text has no non-digit; every byte of a multi-byte UTF-8 character counts as a
  // non-digit.
  return std::any_of(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; });
}

// The text after a matched main-shop name of `length` bytes. A length
// outside the text (a damaged or stale entry) leaves nothing to match.
std::string RestAfter(const std::string& text, int length) {
  // Example: "DuckQi" with length 4 gives "Qi"; with 6 or with 40 it gives "".
  if (length < 0 || static_cast<size_t>(length) > text.size()) return std::string();
  return text.substr(static_cast<size_t>(length));
}

}  // namespace

// Orders by main-shop id ascending, then by priority descending, so each main shop's branches form
// one run with the highest first. Equal items compare false both ways, as std::sort needs.
bool cmp(const IDItem& a, const IDItem& b) {
  if (a.mainShopId != b.mainShopId) return a.mainShopId < b.mainShopId;
  return a.priority > b.priority;
}

// Writes the indices of items, not the items, from priority 24 down to 0, keeping input order
// within a bucket. Example {5, 30, 5, 0}: bucket 24 holds 1, bucket 5 holds 0 and 2, bucket 0
// holds 3, giving {1, 0, 2, 3}. Returns true when every index was placed.
bool YellowSearchManager::Bucket_Sort(std::vector<IDItem>& items, std::vector<int>& order) {
  // The member buckets still hold indices from the previous call; without clearing, those would
  // leak into this order.
  for (std::vector<int>& bucket : priorityBuckets) bucket.clear();
  for (size_t i = 0; i < items.size(); ++i) {
    const int bucket = std::clamp(items[i].priority, 0, kBuckets - 1);
    priorityBuckets[bucket].push_back(static_cast<int>(i));
  }
  // Callers reuse order, as KeywordQuery does for its number search.
  order.clear();
  order.reserve(items.size());
  for (int b = kBuckets - 1; b >= 0; --b) {
    order.insert(order.end(), priorityBuckets[b].begin(), priorityBuckets[b].end());
  }
  return order.size() == items.size();
}

void YellowSearchManager::Query(KEYTYPE kind, std::string text,
                                std::vector<ISearchResult*>& hits) {
  // A manager registered for caller-ID lookups has mode 1 and answers no query, leaving lastQuery
  // as it was.
  if (mode == 1) return;
  switch (static_cast<int>(kind)) {
    case KEY_KEYWORD:
      KeywordQuery(text, hits);
      break;
    case KEY_PHONE:
      PhoneQuery(text, hits);
      break;
    case KEY_SHOP_ID:
      ShopIdQuery(text, hits);
      break;
    case KEY_MAIN_SHOP:
      MainShopQuery(text, hits);
      break;
    default:
      break;
  }
}

// Works in stages over one shared seen set: shop names, main-shop names, branch names, then each
// main-shop candidate expanded into its branches, then leftover branches found by name, then a
// number search when results are few. lastQuery and carriedMainShops let a text that extends the
// previous one reuse the main shops found before.
void YellowSearchManager::KeywordQuery(const std::string& text,
                                       std::vector<ISearchResult*>& hits) {
  const size_t n = text.size();
  const bool nonDigit = HasNonDigit(text);
  // Switching from another key type forgets the previous text, so it cannot count as a prefix.
  if (lastKeyType != KEY_KEYWORD) {
    lastQuery.clear();
    lastKeyType = KEY_KEYWORD;
  }
  // Example: "DuckQia" extends "DuckQ", but "DuckQi" does not extend "DuckQx". An empty lastQuery
  // never counts as extended.
  const bool extends = !lastQuery.empty() && lastQuery.size() <= n &&
                       text.compare(0, lastQuery.size(), lastQuery) == 0;
  if (!extends) {
    // A fresh start drops the carried main shops and each scope's keyword state.
    carriedMainShops.clear();
    if (scopeType1 != nullptr) scopeType1->ResetKeywordState();
    if (scopeType2 != nullptr) scopeType2->ResetKeywordState();
  }

  std::vector<IDItem> candidates;
  std::vector<IDItem> branchHits;
  std::set<uint64_t> seen;
  std::map<uint64_t, int> index;
  // scopeType1's names are searched only for text with a non-digit, so "123" finds scopeType2's
  // shops alone; branch names are searched in both scopes either way.
  if (scopeType2 != nullptr) scopeType2->SearchNormalShop(text, candidates, seen);
  if (scopeType1 != nullptr && nonDigit) scopeType1->SearchNormalShop(text, candidates, seen);
  // Carried main shops join the list after the shops found by name. index maps each carried shop's
  // id to its slot, and the same map goes to both SearchMainShop calls.
  for (const IDItem& carried : carriedMainShops) {
    index[carried.shopId] = static_cast<int>(candidates.size());
    candidates.push_back(carried);
  }
  if (scopeType2 != nullptr) scopeType2->SearchMainShop(text, candidates, index);
  if (scopeType1 != nullptr && nonDigit) scopeType1->SearchMainShop(text, candidates, index);
  if (scopeType2 != nullptr) scopeType2->SearchBranchShopByName(text, branchHits, seen);
  if (scopeType1 != nullptr) scopeType1->SearchBranchShopByName(text, branchHits, seen);
  // Refilled below only with main shops that still yield branches, so "DuckQianx" carries nothing
  // on.
  carriedMainShops.clear();

  std::vector<int> order;
  Bucket_Sort(candidates, order);

  // Where the branch hits of each main shop begin.
  std::map<uint64_t, size_t> firstBranch;
  // Sorting by cmp makes each main shop's hits contiguous. Example: main ids {40, 40, 50} give
  // firstBranch {40: 0, 50: 2}.
  if (!branchHits.empty()) {
    if (branchHits.size() > 1) std::sort(branchHits.begin(), branchHits.end(), cmp);
    firstBranch[branchHits[0].mainShopId] = 0;
    for (size_t i = 1; i < branchHits.size(); ++i) {
      if (branchHits[i].mainShopId != branchHits[i - 1].mainShopId) {
        firstBranch[branchHits[i].mainShopId] = i;
      }
    }
  }

  for (int position : order) {
    IDItem& candidate = candidates[static_cast<size_t>(position)];
    if (!candidate.isMainShop) {
      Append(hits, candidate, kFormNormal, 0);
      continue;
    }
    const int keyCount = std::clamp(candidate.keyLengthCount, 0, 3);
    // A single matched length covering the whole text means the text lies within the main shop's
    // name, as with "Duck" and length 4.
    if (keyCount == 1 && candidate.keyLengths[0] >= 0 &&
        static_cast<size_t>(candidate.keyLengths[0]) >= n) {
      // The text names the main shop and nothing more.
      if (candidate.branchCount == 1 && candidate.phoneNode == NO_POS) {
        MSIDResult only;
        only.msid = candidate.shopId;
        if (scopeType1 != nullptr) scopeType1->SearchByMSID(true, only, seen);
        if (scopeType2 != nullptr) scopeType2->SearchByMSID(true, only, seen);
        if (!only.items.empty()) Append(hits, only.items[0], kFormBranch, candidate.shopId);
      } else {
        Append(hits, candidate, kFormMain, 0);
      }
      continue;
    }

    // The rest of the text after the main shop's name picks its branches.
    MSIDResult branches;
    branches.msid = candidate.shopId;
    // The rest after each matched length is searched as a branch key. A 0 marks a length that
    // found nothing before. The candidate is changed in place before it may be carried, so that 0
    // also holds in later extensions.
    for (int k = 0; k < keyCount; ++k) {
      if (candidate.keyLengths[k] == 0) continue;
      branches.key = RestAfter(text, candidate.keyLengths[k]);
      const size_t before = branches.items.size();
      if (scopeType1 != nullptr) scopeType1->SearchByMSID(false, branches, seen);
      if (scopeType2 != nullptr) scopeType2->SearchByMSID(false, branches, seen);
      if (branches.items.size() == before) candidate.keyLengths[k] = 0;
    }
    // Branches found by name join their main shop's list and leave firstBranch, so they are not
    // listed a second time below.
    auto first = firstBranch.find(candidate.shopId);
    if (first != firstBranch.end()) {
      for (size_t i = first->second;
           i < branchHits.size() && branchHits[i].mainShopId == candidate.shopId; ++i) {
        branches.items.push_back(branchHits[i]);
      }
      firstBranch.erase(first);
    }
    // A main shop with no branches for this text is neither listed nor carried.
    if (branches.items.empty()) continue;
    carriedMainShops.push_back(candidate);
    // The main shop is still carried, but not listed when its id is already in seen.
    if (seen.count(candidate.shopId) != 0) continue;
    if (branches.items.size() == 1) {
      Append(hits, branches.items[0], kFormBranch, candidate.shopId);
      continue;
    }
    Bucket_Sort(branches.items, branches.order);
    for (int o : branches.order) {
      Append(hits, branches.items[static_cast<size_t>(o)], kFormBranch, candidate.shopId);
    }
  }

  // Branches found by name whose main shops were no candidates.
  for (const auto& [mainId, start] : firstBranch) {
    // Entries left in firstBranch come by ascending main-shop id, each run already in priority
    // order: "Station" gives 42, 41 of main 40, then 51.
    for (size_t i = start; i < branchHits.size() && branchHits[i].mainShopId == mainId; ++i) {
      Append(hits, branchHits[i], kFormBranch, mainId);
    }
  }

  // hits.size() also counts results already in hits before the call: with 19 there the number
  // search runs, with 20 it does not.
  if (hits.size() < kFewHits && n >= kPhoneFallbackLength) {
    candidates.clear();
    if (scopeType2 != nullptr) scopeType2->SearchByPhoneNumber(text, candidates, seen, 1);
    if (scopeType1 != nullptr) scopeType1->SearchByPhoneNumber(text, candidates, seen, 1);
    Bucket_Sort(candidates, order);
    for (int o : order) Append(hits, candidates[static_cast<size_t>(o)], kFormByNumber, 0);
  }
  // Stored even when nothing was found, since the next keyword query compares against it.
  lastQuery = text;
}

// The same number search as the keyword fallback, with no length or count condition and no change
// to the keyword state.
void YellowSearchManager::PhoneQuery(const std::string& text,
                                     std::vector<ISearchResult*>& hits) {
  std::vector<IDItem> candidates;
  std::set<uint64_t> seen;
  if (scopeType2 != nullptr) scopeType2->SearchByPhoneNumber(text, candidates, seen, 1);
  if (scopeType1 != nullptr) scopeType1->SearchByPhoneNumber(text, candidates, seen, 1);
  std::vector<int> order;
  Bucket_Sort(candidates, order);
  for (int o : order) Append(hits, candidates[static_cast<size_t>(o)], kFormByNumber, 0);
}

void YellowSearchManager::ShopIdQuery(const std::string& text,
                                      std::vector<ISearchResult*>& hits) {
  // scopeType1 is asked only when scopeType2 is absent or returns 0. The unique_ptr deletes the
  // result unless it was filled, in which case release hands it to hits.
  auto result = std::make_unique<SearchResult_YellowPage>(1, -1, 1);
  const uint64_t id = DecimalValue(text);
  if ((scopeType2 != nullptr && scopeType2->GetResult_ID(*result, id) != 0) ||
      (scopeType1 != nullptr && scopeType1->GetResult_ID(*result, id) != 0)) {
    hits.push_back(result.release());
  }
}

void YellowSearchManager::MainShopQuery(const std::string& text,
                                        std::vector<ISearchResult*>& hits) {
  MSIDResult branches;
  // Unlike the keyword query, scopeType1 is searched before scopeType2 here; "7x" parses to 0.
  branches.msid = DecimalValue(text);
  std::set<uint64_t> seen;
  if (scopeType1 != nullptr) scopeType1->SearchByMSID(true, branches, seen);
  if (scopeType2 != nullptr) scopeType2->SearchByMSID(true, branches, seen);
  if (branches.items.empty()) return;
  Bucket_Sort(branches.items, branches.order);
  for (int o : branches.order) {
    Append(hits, branches.items[static_cast<size_t>(o)], kFormBranch, branches.msid);
  }
}

}  // namespace tessera
