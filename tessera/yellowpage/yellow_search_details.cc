// YellowSearch: shop details from the record tables and the data
// dictionaries, through the name and phone caches.

#include <string_view>

#include "tessera/yellowpage/trip_the_phone.h"
#include "tessera/yellowpage/yellow_search.h"

namespace tessera {

namespace {

// Room for a name entry text. Phone texts get LX_KEY_TEXT_SIZE, and EntryByNode's buffer is the
// larger of the two.
constexpr int kNameRoom = 200;
constexpr int kPhoneRoom = LX_KEY_TEXT_SIZE;
// Position meaning no record; both by-position readers return 0 for it.
constexpr unsigned kNoPosition = 0xFFFFFFFFu;

// The fields every detail reader writes from the shop's own record.
void StoreRecordFields(SearchResult_YellowPage& hit, const ShopRecord& record,
                       uint64_t id, uint64_t dataTime) {
  hit.dataTime = dataTime;
  hit.id = id;
  hit.branchShopSize = 0;
  // A form above 2 leaves shopForm as it was. Only form 1 carries a branch count; otherwise
  // branchShopSize stays 0.
  if (record.form <= 2) hit.shopForm = record.form;
  hit.isAddV = record.verified();
  if (record.form == 1) hit.branchShopSize = record.branchCount;
}

}  // namespace

// Reads the entry text at a dictionary node into text, at most room-1 bytes. Returns false for a
// node above 0x7FFFFFFF, which would turn negative as an int, or when LexonSearchByDN does not
// return 1.
bool YellowSearch::EntryByNode(int slot, uint32_t node, int room, std::string* text) {
  if (node > 0x7FFFFFFFu) return false;
  char buffer[kPhoneRoom > kNameRoom ? kPhoneRoom : kNameRoom];
  // A room larger than the buffer is clamped, so the terminator below stays inside it.
  if (room > static_cast<int>(sizeof buffer)) room = static_cast<int>(sizeof buffer);
  if (LexonSearchByDN(slot, static_cast<int>(node), buffer, room) != 1) return false;
  // A text that filled the room is cut to room-1 bytes.
  buffer[room - 1] = '\0';
  text->assign(buffer);
  return true;
}

// Keeps the text before '!': "+861012345678!..." gives "+861012345678", and "!#+9" gives an empty
// phone. A failed read also gives an empty string.
std::string YellowSearch::PhoneByNode(int slot, uint32_t node) {
  std::string text;
  if (!EntryByNode(slot, node, kPhoneRoom, &text)) return std::string();
  const size_t mark = text.find('!');
  if (mark != std::string::npos) text.resize(mark);
  return text;
}

void YellowSearch::StoreName(SearchResult_YellowPage& hit, const std::string& text) {
  std::string_view rest = text;
  if (!rest.empty()) rest.remove_prefix(1);  // the first character is no part of it
  std::string_view name = rest;
  std::string_view shortName;
  // Example: "~Under_Short#x#y" gives name "Under" and short name "Short", and "~Main#M#10" gives
  // "Main" and "M". "~OnlyName" has no short name, and "~" leaves both empty.
  const size_t end = rest.find_first_of("_#");
  if (end != std::string_view::npos) {
    name = rest.substr(0, end);
    const std::string_view after = rest.substr(end + 1);
    shortName = after.substr(0, after.find('#'));
  }
  hit.name = UTF16_STRING(std::string(name));
  hit.shortName = UTF16_STRING(std::string(shortName));
}

// Stores the phone as TripThePhone leaves it; the tests expect "+861012345678" to be stored as
// "01012345678". Each call appends, so reading a shop twice lists its phone twice.
void YellowSearch::AppendPhone(SearchResult_YellowPage& hit, std::string phone) {
  TripThePhone(phone);
  hit.phoneNumbers.push_back(UTF16_STRING(phone));
}

// Returns 0 when the id is not in the base table. After a successful find, the record is taken
// from currentBaseRecord.
int YellowSearch::GetValueInBaseByID(SearchResult_YellowPage& hit, uint64_t shopId) {
  EnsureInfo();  // the data time goes into the hit
  if (FindIDvalueBaseFile(shopId) < 0) return 0;
  return FillFromBaseRecord(hit, currentBaseRecord, shopId);
}

// LoadBaseRecord fills currentBaseRecord. A position past the table, such as 4 with four base
// shops, returns 0.
int YellowSearch::GetValueInBaseByPos(SearchResult_YellowPage& hit, unsigned position) {
  EnsureInfo();  // the data time goes into the hit
  if (position == kNoPosition) return 0;
  if (!LoadBaseRecord(position, &currentBaseRecord)) return 0;
  return FillFromBaseRecord(hit, currentBaseRecord, currentBaseRecord.shopId);
}

// The name cache is checked first, then the dictionary at nameNode. A text that is read is cached
// under shopId; a failed read returns empty and caches nothing. The cache is keyed by id alone, so
// a name cached from one slot also answers the other.
std::string YellowSearch::ShopNameText(int slot, uint64_t shopId, uint32_t nameNode) {
  std::string nameText = cache.Find_n(shopId);
  if (nameText.empty()) {
    std::string found;
    if (EntryByNode(slot, nameNode, kNameRoom, &found)) {
      nameText = found;
      cache.Insert_n(shopId, found);
    }
  }
  return nameText;
}

// record is taken by value because LoadBaseRecord below overwrites currentBaseRecord, which
// callers pass in. The record fields are written before any failure, so a 0 return can still leave
// id and form set.
int YellowSearch::FillFromBaseRecord(SearchResult_YellowPage& hit, ShopRecord record,
                                     uint64_t id) {
  StoreRecordFields(hit, record, id, dataTime);
  // A main shop id already on the hit is kept and not read again. A branch whose main shop
  // position yields no id fails.
  if (record.form == 2 && hit.mainShopId == 0) {
    hit.mainShopId = GetIDInBaseByPos(record.mainShopPos);
    if (hit.mainShopId == 0) return 0;
  }

  const std::string nameText = ShopNameText(kDataSlot, record.shopId, record.nameNode);
  if (nameText.empty()) return 0;
  StoreName(hit, nameText);

  // Phone order: the cache, then the shop's own phone node. A branch without a phone node takes
  // its main shop's phone: cached, then from the main shop's update record, then from its base
  // record. A main shop phone found this way is cached under both ids.
  std::string phone = cache.Find_p(record.shopId);
  if (phone.empty() && record.phoneNode != NO_POS) {
    phone = PhoneByNode(kDataSlot, record.phoneNode);
    // An empty phone text is cached too, and cache lookups treat an empty text as absent.
    cache.Insert_p(record.shopId, phone);
  } else if (phone.empty() && record.form == 2 && record.mainShopPos != NO_POS &&
             LoadBaseRecord(record.mainShopPos, &currentBaseRecord)) {
    // A branch without a phone of its own shows its main shop's.
    const ShopRecord main = currentBaseRecord;
    phone = cache.Find_p(main.shopId);
    // FindIDvalueDeltaFile replaces currentUpdateRecord, while main is a copy of the base main
    // record.
    if (phone.empty() && deltaPresent && FindIDvalueDeltaFile(main.shopId) >= 0 &&
        currentUpdateRecord.phoneNode != NO_POS) {
      phone = PhoneByNode(kDataUpdateSlot, currentUpdateRecord.phoneNode);
      cache.Insert_p(main.shopId, phone);
      cache.Insert_p(hit.id, phone);
    }
    if (phone.empty() && main.phoneNode != NO_POS) {
      phone = PhoneByNode(kDataSlot, main.phoneNode);
      cache.Insert_p(main.shopId, phone);
      cache.Insert_p(hit.id, phone);
    }
  }
  // Each record names one phone node, so at most one phone is appended per read.
  if (!phone.empty()) AppendPhone(hit, phone);
  hit.detailMissing = 0;
  return 1;
}

// Follows the same steps as FillFromBaseRecord on the update table, with the record copied before
// LoadDeltaRecord can overwrite currentUpdateRecord. A branch's main shop and fallback phone come
// from update records only.
int YellowSearch::GetValueInDeltaByID(SearchResult_YellowPage& hit, uint64_t shopId) {
  EnsureInfo();  // the data time goes into the hit
  if (!deltaPresent) return 0;
  if (FindIDvalueDeltaFile(shopId) < 0) return 0;
  const ShopDeltaRecord record = currentUpdateRecord;
  StoreRecordFields(hit, record, shopId, dataTime);
  if (record.form == 2) {
    // Unlike the base reader, this always reads the main shop id again, so a preset mainShopId is
    // replaced.
    hit.mainShopId = GetIDInDeltaByPos(record.mainShopPos);
    if (hit.mainShopId == 0) return 0;
  }

  const std::string nameText =
      ShopNameText(kDataUpdateSlot, record.shopId, record.nameNode);
  if (nameText.empty()) return 0;
  StoreName(hit, nameText);

  std::string phone = cache.Find_p(record.shopId);
  if (phone.empty() && record.phoneNode != NO_POS) {
    phone = PhoneByNode(kDataUpdateSlot, record.phoneNode);
    cache.Insert_p(record.shopId, phone);
  } else if (phone.empty() && record.form == 2 && record.mainShopPos != NO_POS &&
             LoadDeltaRecord(record.mainShopPos, &currentUpdateRecord)) {
    const ShopDeltaRecord main = currentUpdateRecord;
    phone = cache.Find_p(main.shopId);
    if (phone.empty() && main.phoneNode != NO_POS) {
      phone = PhoneByNode(kDataUpdateSlot, main.phoneNode);
      cache.Insert_p(main.shopId, phone);
      cache.Insert_p(hit.id, phone);
    }
  }
  if (!phone.empty()) AppendPhone(hit, phone);
  hit.detailMissing = 0;
  return 1;
}

int YellowSearch::GetValueInDeltaByPos(SearchResult_YellowPage& hit, unsigned position) {
  EnsureInfo();  // the data time goes into the hit
  // Fails without a data update and for the no-record position, and also when the position is past
  // the update table.
  if (!deltaPresent || position == kNoPosition) return 0;
  if (!LoadDeltaRecord(position, &currentUpdateRecord)) return 0;
  const ShopDeltaRecord record = currentUpdateRecord;
  StoreRecordFields(hit, record, record.shopId, dataTime);
  if (record.form == 2) {
    hit.mainShopId = GetIDInDeltaByPos(record.mainShopPos);
    if (hit.mainShopId == 0) return 0;
  }

  // No cache here: the name comes straight from the dictionary, and an
  // empty entry text is accepted.
  std::string nameText;
  if (!EntryByNode(kDataUpdateSlot, record.nameNode, kNameRoom, &nameText)) return 0;
  StoreName(hit, nameText);

  // Empty phone numbers are skipped, as in the other three readers.
  if (record.phoneNode != NO_POS) {
    const std::string phone = PhoneByNode(kDataUpdateSlot, record.phoneNode);
    if (!phone.empty()) AppendPhone(hit, phone);
  } else if (record.form == 2 && record.mainShopPos != NO_POS &&
             LoadDeltaRecord(record.mainShopPos, &currentUpdateRecord) &&
             currentUpdateRecord.phoneNode != NO_POS) {
    const std::string phone = PhoneByNode(kDataUpdateSlot, currentUpdateRecord.phoneNode);
    if (!phone.empty()) AppendPhone(hit, phone);
  }
  hit.detailMissing = 0;
  return 1;
}

// The update record is tried first. If it is absent or unreadable the base record is tried, so a
// shop that exists only in the update and fails to read gives 0.
int YellowSearch::GetResult_ID(SearchResult_YellowPage& hit, uint64_t shopId) {
  if (deltaPresent && GetValueInDeltaByID(hit, shopId) == 1) return 1;
  return GetValueInBaseByID(hit, shopId);
}

// Fills the hits from index first to last, both inclusive; a negative first starts at 0. Returns 1
// in every case.
int YellowSearch::GetDetailInfo(std::vector<ISearchResult*>& hits, int first, int last) {
  const int64_t n = static_cast<int64_t>(hits.size());
  // The unsigned cast turns a negative last into a huge value, so it picks n-1: last -1 with 7
  // hits gives end 6. An empty vector gives end -1 and no pass. A last below first fills nothing.
  const int64_t end = static_cast<unsigned>(last) < static_cast<uint64_t>(n) ? last : n - 1;
  for (int64_t i = first < 0 ? 0 : first; i <= end; ++i) {
    ISearchResult* entry = hits[static_cast<size_t>(i)];
    // Only yellow-page hits of result type 1 that still lack details are filled.
    if (entry == nullptr || entry->getTheResultType() != 1) continue;
    auto* hit = dynamic_cast<SearchResult_YellowPage*>(entry);
    if (hit == nullptr || hit->HaveDetailInfo()) continue;
    // Hits of this database are read by record position, from the base or the update by their
    // slot. Hits of other databases are looked up by id, unless this database's type is 1.
    if (hit->dataBaseId == files.fileId) {
      if (hit->dataSlot == kDataSlot) {
        GetValueInBaseByPos(*hit, hit->recordPos);
      } else {
        GetValueInDeltaByPos(*hit, hit->recordPos);
      }
    } else if (files.databaseType != 1) {
      GetResult_ID(*hit, hit->getId());
    }
  }
  return 1;
}

}  // namespace tessera
