// YellowSearch: the caller-ID lookup of one city database, and the phone
// lookups of the manager.

#include <string_view>

#include "tessera/numbers/phone_number_factory.h"
#include "tessera/yellowpage/entry_text.h"
#include "tessera/yellowpage/yellow_search.h"

namespace tessera {

namespace {

// Hit limits per LexonSearch: up to 10 entries of the number update dictionary, 5 of the base
// number dictionary and 10 of either data dictionary. An entry past its limit is never read, so of
// six base entries for one number the sixth is skipped.
constexpr int kUpdateNumberHits = 10;
constexpr int kBaseNumberHits = 5;
constexpr int kPhoneHits = 10;
// Kind argument given to GetIDFromDeltaFile and GetIDFromBaseFile by every phone lookup in this
// file.
constexpr int kPhoneKind = 3;

// Fills a number answer from the four fields of a number payload (name,
// mark type, subclass, VIP id); fields missing at the end are empty.
void FillNumberAnswer(std::string_view fields, uint64_t numberDataTime,
                      SearchResult_CallerID* answer) {
  // EntryField counts fields after a leading '#'; the payload has none.
  std::string payload(1, '#');
  payload.append(fields);
  // Example: fields "Zhang#fraud#others" become "#Zhang#fraud#others", giving name Zhang, mark
  // fraud, subclass others and an empty VIP field.
  const std::string_view name = EntryField(payload, 1);
  const std::string_view mark = EntryField(payload, 2);
  const std::string_view subclass = EntryField(payload, 3);
  const std::string_view vip = EntryField(payload, 4);
  // An absent VIP field leaves hasVip and vipId as the caller had them. A present one is parsed
  // with saturation, so "abc" gives 0 and "99999999999999999999" gives INT32_MAX, both with hasVip
  // set.
  if (!vip.empty()) {
    answer->vipId = AtoiSaturating(vip);
    answer->hasVip = true;
  }
  answer->dataTime = numberDataTime;
  answer->name = YellowSearch::UTF16_STRING(std::string(name));
  answer->markType = YellowSearch::UTF16_STRING(std::string(mark));
  // The classify type is the subclass unless the mark overrides it. Any "fraud" mark classifies as
  // fraud, and "crank" with subclass "others" classifies as crank. "crank" with "financial
  // products" keeps "financial products".
  std::string_view classify = subclass;
  if (mark == "fraud") {
    classify = "fraud";
  } else if (mark == "crank" && subclass == "others") {
    classify = "crank";
  }
  answer->classifyType = YellowSearch::UTF16_STRING(std::string(classify));
}

}  // namespace

// Returns 1 for the first base number hit whose payload is not in removedEntries, and 0 otherwise.
// The delta reader must run first so the withdrawals are collected. A withdrawal matches only the
// whole payload text, byte for byte.
int YellowSearch::GetCallerIDResultFromBaseFile(SearchResult_CallerID* answer,
                                                std::set<std::string>& removedEntries) {
  const uint32_t count = HitCount(kNumberSlot);
  for (uint32_t i = 0; i < count; ++i) {
    const std::string_view text = HitText(kNumberSlot, i);
    const size_t mark = text.find('#');
    // A text without '#' has an empty payload (and answers empty fields).
    const std::string_view payload =
        mark == std::string_view::npos ? std::string_view() : text.substr(mark + 1);
    std::string fields(payload);
    if (removedEntries.count(fields) != 0) continue;
    // The payload is copied first: the data times may still have to be
    // read, by searches that reuse this slot's hits.
    EnsureInfo();
    FillNumberAnswer(fields, numberDataTime, answer);
    return 1;
  }
  return 0;
}

// Scans the update hits in order. "-" entries add the text after the operator to removedEntries
// for the base reader, the first "+" entry answers at once, and any other operator is skipped.
// Example: "-C1#crank#others#" withdraws the text "C1#crank#others#". Hits after an answering "+"
// are never scanned.
int YellowSearch::GetCallerIDResultFromDeltaFile(SearchResult_CallerID* answer,
                                                 std::set<std::string>& removedEntries) {
  const uint32_t count = HitCount(kNumberUpdateSlot);
  for (uint32_t i = 0; i < count; ++i) {
    const std::string_view text = HitText(kNumberUpdateSlot, i);
    const size_t mark = text.find('#');
    // Entries with no '#' or nothing after it, such as "+8613800000012!#", carry no operator and
    // are skipped.
    if (mark == std::string_view::npos || mark + 1 >= text.size()) continue;
    const char op = text[mark + 1];
    const std::string_view rest = text.substr(mark + 2);
    if (op == '-') {
      removedEntries.insert(std::string(rest));
    } else if (op == '+') {
      const std::string fields(rest);  // copied before EnsureInfo may search
      EnsureInfo();
      FillNumberAnswer(fields, numberDataTime, answer);
      return 1;
    }
  }
  return 0;
}

// Turns a shop into a caller-ID answer with mark "normal" and classify "others". The answer gets
// the data set's dataTime, not the number data time, and it takes ownership of shop.
void YellowSearch::StranReuslt(SearchResult_YellowPage* shop, SearchResult_CallerID& answer) {
  EnsureInfo();
  const std::string name = UTF8_STRING(shop->getName());
  const std::string shortName = UTF8_STRING(shop->getShortName());
  std::string joined;
  // Example: "Bank" and "Bank of China" give "Bank". "Same" and "Same" give "Same Same", since the
  // short name must be strictly longer than the name.
  if (shortName.size() > name.size() && shortName.find(name) != std::string::npos) {
    joined = name;
  } else {
    // Also for an empty short name, which leaves one space at the end.
    joined = name + " " + shortName;
  }
  answer.dataTime = dataTime;
  answer.name = UTF16_STRING(joined);
  answer.markType = u"normal";
  answer.classifyType = u"others";
  // An answer reused for a second lookup gives up the shop it owned.
  if (answer.ownsDetail && answer.detail != shop) delete answer.detail;
  answer.ownsDetail = true;
  answer.detail = shop;
}

// Requires a non-empty items, and only the first candidate is read, through GetResult_ID. On
// success *shop points to a new shop that the caller owns. On failure that shop is deleted and
// *shop is null.
int YellowSearch::FillFromFirstCandidate(const std::vector<IDItem>& items,
                                         SearchResult_YellowPage** shop) {
  auto* hit = new SearchResult_YellowPage(1, -1, 1);
  if (GetResult_ID(*hit, items.front().shopId) != 1) {
    delete hit;
    *shop = nullptr;
    return 0;
  }
  *shop = hit;
  return 1;
}

// Search order: number update dictionary, base number dictionary, data update dictionary, then
// base data dictionary; the first answer wins. Both number dictionaries are skipped unless
// numberPresent holds. Returns 0 for a null answer or no match, and a missed answer is left
// untouched.
int YellowSearch::GetCallerIDResult(SearchResult_CallerID* answer, const std::string& number) {
  if (answer == nullptr) return 0;
  // withdrawnPhone is cleared for each lookup and, with seen, is passed to both GetIDFrom*File
  // calls, so what the update read records is present for the base read.
  withdrawnPhone.clear();
  std::vector<IDItem> items;
  std::set<uint64_t> seen;
  std::set<std::string> removedEntries;
  UString key = UTF16_STRING(number);
  // The key is the number followed by '!', e.g. "+8695566" becomes "+8695566!", as the entries
  // hold the number, '!', then a payload.
  key.push_back(u'!');

  if (numberPresent) {
    if (numberUpdatePresent) {
      LexonSearch(key, true, kUpdateNumberHits, kNumberUpdateSlot);
      if (GetCallerIDResultFromDeltaFile(answer, removedEntries) == 1) return 1;
    }
    LexonSearch(key, true, kBaseNumberHits, kNumberSlot);
    if (GetCallerIDResultFromBaseFile(answer, removedEntries) == 1) return 1;
  }

  SearchResult_YellowPage* shop = nullptr;
  if (deltaPresent) {
    if (LexonSearch(key, true, kPhoneHits, kDataUpdateSlot) > 0) {
      GetIDFromDeltaFile(items, withdrawnPhone, seen, kDataUpdateSlot, kPhoneKind);
    }
    if (!items.empty()) {
      // Once the update dictionary produced a candidate, a failure to read it ends the lookup with
      // 0, and the base data dictionary is not consulted.
      if (FillFromFirstCandidate(items, &shop) != 1) return 0;
      StranReuslt(shop, *answer);
      return 1;
    }
  }
  // items is always empty here, so only base candidates can be read below.
  if (LexonSearch(key, true, kPhoneHits, kDataSlot) > 0) {
    GetIDFromBaseFile(items, withdrawnPhone, seen, kDataSlot, kPhoneKind);
  }
  if (!items.empty() && FillFromFirstCandidate(items, &shop) == 1) {
    StranReuslt(shop, *answer);
    return 1;
  }
  return 0;
}

// Checks the base data dictionary only, for at least one hit. An update-only phone gives false,
// and a phone withdrawn by the update still gives true.
bool YellowSearch::PhoneInDB(UString number) {
  number.push_back(u'!');
  return LexonSearch(number, true, 1, kDataSlot) > 0;
}

// Returns a new shop for the normalised number, owned by the caller, or null. Update candidates
// are preferred, as in GetCallerIDResult.
SearchResult_YellowPage* YellowSearch::GetDetailInfoByPhoneNumber(std::string number) {
  const std::string normalised =
      PhoneNumberFactory::Create(std::move(number), false)->getNormalizedNumber();
  UString key = UTF16_STRING(normalised);
  key.push_back(u'!');
  withdrawnPhone.clear();
  std::vector<IDItem> items;
  std::set<uint64_t> seen;
  SearchResult_YellowPage* shop = nullptr;
  if (deltaPresent) {
    LexonSearch(key, true, kPhoneHits, kDataUpdateSlot);
    GetIDFromDeltaFile(items, withdrawnPhone, seen, kDataUpdateSlot, kPhoneKind);
    if (!items.empty()) {
      // A failed read of the update candidate returns null without trying the base.
      FillFromFirstCandidate(items, &shop);
      return shop;
    }
  }
  LexonSearch(key, true, kPhoneHits, kDataSlot);
  GetIDFromBaseFile(items, withdrawnPhone, seen, kDataSlot, kPhoneKind);
  if (!items.empty()) FillFromFirstCandidate(items, &shop);
  return shop;
}

}  // namespace tessera
