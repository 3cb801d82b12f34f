// YellowSearch: the shop record tables and the candidate builders.

#include <string_view>

#include "tessera/yellowpage/entry_text.h"
#include "tessera/yellowpage/yellow_search.h"

namespace tessera {

namespace {

// Bisection over a table sorted by shop id: `load(position)` gives the
// record at a position, or null when it cannot be read. The position of the
// record with `shopId`, or -1 (also when a read fails).
template <typename Load>
int FindByShopId(uint32_t count, uint64_t shopId, Load load) {
  // The bounds are signed 64-bit so that `hi` can start at -1 on an empty table: with `count` 0
  // the loop never runs and the result is -1.
  int64_t lo = 0;
  int64_t hi = static_cast<int64_t>(count) - 1;
  while (lo <= hi) {
    const int64_t mid = (lo + hi) / 2;
    const auto* record = load(static_cast<uint64_t>(mid));
    // A failed read ends the whole search with -1 instead of skipping that position, so the caller
    // cannot tell a missing id from an unreadable probe.
    if (record == nullptr) return -1;
    if (record->shopId == shopId) return static_cast<int>(mid);
    // The comparison is on the unsigned 64-bit id, so an id with the top bit set sorts after every
    // smaller id. For ids {3, 7, 2^63, 2^63+5, 2^64-1}, a search for 2^63+5 probes 2^63 first,
    // then goes to the upper half.
    if (record->shopId < shopId) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return -1;
}

// One hit text split at its first '#'.
struct Hit {
  // Both are views into the text given to SplitHit, not copies, so they are valid only while that
  // text is.
  std::string_view key;
  std::string_view payload;
};

bool SplitHit(std::string_view text, Hit* hit) {
  // Only the first '#' splits: "a#b#c" gives key "a" and payload "b#c". A text with no '#' is
  // rejected and `hit` is left unchanged.
  const size_t mark = text.find('#');
  if (mark == std::string_view::npos) return false;
  hit->key = text.substr(0, mark);
  hit->payload = text.substr(mark + 1);
  return true;
}

// An empty key never matches, so `key.back()` is never reached on an empty view.
bool EndsWith(std::string_view key, char c) { return !key.empty() && key.back() == c; }

// The leading run of digits and '$' of a key.
size_t BranchPrefixLength(std::string_view key) {
  // Counts only the leading run. "12$x3" gives 3, and "u12" gives 0 because it starts with a
  // letter.
  size_t n = 0;
  while (n < key.size() && ((key[n] >= '0' && key[n] <= '9') || key[n] == '$')) ++n;
  return n;
}

// Whether a hit's key counts for the kind of a set builder.
bool KeyCounts(int kind, std::string_view key, bool updateBuilder, int branchPrefixLimit) {
  // Kind 0 rejects keys that end in '!' or '$' or that hold '_'. Kind 1 rejects a '$' ending, plus
  // the limit test below. Kind 3 keeps only keys that end in '!'. Kind 2, 4, 5 and every other
  // kind keep all keys.
  switch (kind) {
    case 0:
      return !EndsWith(key, '!') && !EndsWith(key, '$') &&
             key.find('_') == std::string_view::npos;
    case 1:
      if (EndsWith(key, '$')) return false;
      // The update builder also drops branch keys whose position part is
      // longer than the limit the branch search set (-1: no limit).
      if (updateBuilder && branchPrefixLimit >= 0 &&
          BranchPrefixLength(key) > static_cast<size_t>(branchPrefixLimit)) {
        // For example, with a limit of 1 the key "12$a" has a run of 3 and is dropped, while "u12"
        // has a run of 0 and is kept.
        return false;
      }
      return true;
    case 3:
      return EndsWith(key, '!');
    default:
      return true;
  }
}

// Operation of an update payload: '+' with a position, '-' with a shop id.
enum class UpdateOp { kAdd, kWithdraw, kNone };

// `*value` is written only for '+' or '-'. An empty payload or any other first character gives
// kNone and leaves `*value` as the caller set it.
UpdateOp ReadUpdate(std::string_view payload, uint64_t* value) {
  if (payload.empty()) return UpdateOp::kNone;
  if (payload[0] == '+') {
    *value = LeadingDecimal(payload.substr(1));
    return UpdateOp::kAdd;
  }
  if (payload[0] == '-') {
    uint64_t id = 0;
    // A '-' payload that is not all digits withdraws id 0 instead of being ignored: "-12x"
    // withdraws 0.
    if (!AllDecimal(payload.substr(1), &id)) id = 0;
    *value = id;
    return UpdateOp::kWithdraw;
  }
  return UpdateOp::kNone;
}

// Starts a candidate with a single matched key length and no main shop. Each builder then fills in
// the positions, data slot and name node for its own table.
IDItem CandidateFrom(const ShopRecord& record, int keyLength, int fileId) {
  IDItem item;
  item.keyLengths[0] = keyLength;
  item.keyLengthCount = 1;
  item.isMainShop = record.form == 1;
  item.priority = record.priority();
  item.fileId = fileId;
  item.phoneNode = record.phoneNode;
  item.shopId = record.shopId;
  item.mainShopId = 0;
  item.branchCount = record.branchCount;
  return item;
}

// Adds a longer matched key length to a main-shop candidate.
void MergeKeyLength(IDItem* item, int keyLength) {
  // Keeps at most three lengths, each strictly longer than the one before. With {2, 3}, a length
  // of 4 gives {2, 3, 4}; a 3, or any fourth length, is ignored. A candidate with a count of 0
  // never gains a length.
  if (item->keyLengthCount >= 1 && item->keyLengthCount < 3 &&
      keyLength > item->keyLengths[item->keyLengthCount - 1]) {
    item->keyLengths[item->keyLengthCount] = keyLength;
    item->keyLengthCount += 1;
  }
}

// `known` is true whenever the id is in the index, even if the stored slot is out of range.
// Callers then skip the hit instead of making a second candidate for that id.
IDItem* IndexedItem(std::vector<IDItem>& items, const std::map<uint64_t, int>& index,
                    uint64_t shopId, bool* known) {
  auto it = index.find(shopId);
  *known = it != index.end();
  if (!*known || it->second < 0 || static_cast<size_t>(it->second) >= items.size()) {
    return nullptr;
  }
  return &items[static_cast<size_t>(it->second)];
}

}  // namespace

// Reads one fixed-size record at position × kShopRecordSize. It fails, and leaves `*out`
// untouched, when the position is at or past `tableCount`, when there is no open image, when the
// offset does not fit the signed 32-bit seek, or when the seek or read comes up short.
bool YellowSearch::LoadBaseRecord(uint64_t position, ShopRecord* out) {
  if (position >= tableCount) return false;
  if (tableImage == nullptr || tableImage->handle == nullptr) return false;
  const uint64_t offset = position * kShopRecordSize;
  // The seek takes an int32_t offset, so anything above 2^31-1 is refused here rather than being
  // wrapped by the cast below.
  if (offset > 0x7FFFFFFFu) return false;
  if (hx_img_file_seek(tableImage, static_cast<int32_t>(offset), 0) !=
      static_cast<int32_t>(offset)) {
    return false;
  }
  uint8_t bytes[kShopRecordSize];
  // A truncated file gives a short read here, so `*out` keeps its previous value.
  if (hx_img_file_read(bytes, kShopRecordSize, tableImage) != kShopRecordSize) return false;
  *out = DecodeShopRecord(bytes);
  return true;
}

// The same read as LoadBaseRecord, against the update table, its own record size and
// `tableUpdateCount`.
bool YellowSearch::LoadDeltaRecord(uint64_t position, ShopDeltaRecord* out) {
  if (position >= tableUpdateCount) return false;
  if (tableUpdateImage == nullptr || tableUpdateImage->handle == nullptr) return false;
  const uint64_t offset = position * kShopDeltaRecordSize;
  if (offset > 0x7FFFFFFFu) return false;
  if (hx_img_file_seek(tableUpdateImage, static_cast<int32_t>(offset), 0) !=
      static_cast<int32_t>(offset)) {
    return false;
  }
  uint8_t bytes[kShopDeltaRecordSize];
  if (hx_img_file_read(bytes, kShopDeltaRecordSize, tableUpdateImage) !=
      kShopDeltaRecordSize) {
    return false;
  }
  *out = DecodeShopDeltaRecord(bytes);
  return true;
}

// Returns 1 or 0. On failure `currentBaseRecord` keeps whatever it held before. Unlike
// GetIDInBaseByPos, this does not treat NO_POS as special.
int YellowSearch::GetIDvalueBaseFile(int position) {
  if (position < 0) return 0;
  return LoadBaseRecord(static_cast<uint64_t>(position), &currentBaseRecord) ? 1 : 0;
}

int YellowSearch::GetIDvalueDeltaFile(int position) {
  if (position < 0) return 0;
  return LoadDeltaRecord(static_cast<uint64_t>(position), &currentUpdateRecord) ? 1 : 0;
}

// NO_POS gives 0 even when a record exists at that position. The read goes into a scratch record,
// so `currentBaseRecord` is not disturbed. An id of 0 and a failure look the same to the caller.
uint64_t YellowSearch::GetIDInBaseByPos(unsigned position) {
  if (position == NO_POS) return 0;
  ShopRecord scratch;
  return LoadBaseRecord(position, &scratch) ? scratch.shopId : 0;
}

uint64_t YellowSearch::GetIDInDeltaByPos(unsigned position) {
  if (position == NO_POS) return 0;
  ShopDeltaRecord scratch;
  return LoadDeltaRecord(position, &scratch) ? scratch.shopId : 0;
}

// Each probe overwrites `currentBaseRecord`. After a hit it holds the found record; after a miss
// it holds the last record probed.
int YellowSearch::FindIDvalueBaseFile(uint64_t shopId) {
  return FindByShopId(tableCount, shopId, [&](uint64_t position) {
    return LoadBaseRecord(position, &currentBaseRecord) ? &currentBaseRecord : nullptr;
  });
}

int YellowSearch::FindIDvalueDeltaFile(uint64_t shopId) {
  // Only the bisection is gated on `deltaPresent`; reads by position into the update table still
  // work when it is false.
  if (!deltaPresent) return -1;
  return FindByShopId(tableUpdateCount, shopId, [&](uint64_t position) {
    return LoadDeltaRecord(position, &currentUpdateRecord) ? &currentUpdateRecord : nullptr;
  });
}

// Set builder over the base index: each hit payload starts with a decimal base-table position. Ids
// already in `seen` or in `withdrawn` are dropped. `seen` grows across calls, so whichever builder
// runs first wins a shared id.
int YellowSearch::GetIDFromBaseFile(std::vector<IDItem>& items,
                                    std::set<uint64_t>& withdrawn,
                                    std::set<uint64_t>& seen, int slot, int kind) {
  int appended = 0;
  const uint32_t count = HitCount(slot);
  for (uint32_t i = 0; i < count; ++i) {
    Hit hit;
    if (!SplitHit(HitText(slot, i), &hit)) continue;
    if (!KeyCounts(kind, hit.key, false, branchPrefixLimit)) continue;
    const uint64_t position = LeadingDecimal(hit.payload);
    if (!LoadBaseRecord(position, &currentBaseRecord)) continue;
    // Copied because kind 4 reloads `currentBaseRecord` with the main shop below.
    const ShopRecord record = currentBaseRecord;
    int keyLength = static_cast<int>(hit.key.size());
    // For kind 5 the first two characters of the key are not counted: "&&qa" gives 2.
    if (kind == 5) keyLength -= 2;
    IDItem item = CandidateFrom(record, keyLength, files.fileId);
    item.basePos = static_cast<uint32_t>(position);
    item.deltaPos = NO_POS;
    item.dataSlot = kDataSlot;
    item.nameNode = record.nameNode;
    item.recordPos = static_cast<uint32_t>(position);
    // The main-shop position is recorded before the withdrawn and seen checks, so it is kept even
    // when this candidate is dropped.
    if (record.form == 1) mainShopBasePos[record.shopId] = static_cast<uint32_t>(position);
    // Kind 4 keeps only records that have a main shop. After the lookup, `currentBaseRecord` holds
    // that main shop, and the candidate is dropped if the main shop is already in `seen`.
    if (kind == 4) {
      if (record.mainShopPos == NO_POS) continue;
      if (!LoadBaseRecord(record.mainShopPos, &currentBaseRecord)) continue;
      item.mainShopId = currentBaseRecord.shopId;
      if (seen.count(item.mainShopId) != 0) continue;
    }
    // Tested before `seen` is updated, so a withdrawn id does not block a later candidate that
    // carries the same id.
    if (withdrawn.count(record.shopId) != 0) continue;
    if (seen.count(record.shopId) != 0) continue;
    seen.insert(record.shopId);
    items.push_back(item);
    ++appended;
  }
  return appended;
}

// Update-table set builder. A '+' payload names an update-table position and a '-' payload
// withdraws a shop id. Withdrawals reach the base builder only through the shared `withdrawn` set,
// so this builder has to run first for them to count.
int YellowSearch::GetIDFromDeltaFile(std::vector<IDItem>& items,
                                     std::set<uint64_t>& withdrawn,
                                     std::set<uint64_t>& seen, int slot, int kind) {
  int appended = 0;
  const uint32_t count = HitCount(slot);
  for (uint32_t i = 0; i < count; ++i) {
    Hit hit;
    if (!SplitHit(HitText(slot, i), &hit)) continue;
    // The key test comes first: a filtered withdrawal withdraws nothing.
    if (!KeyCounts(kind, hit.key, true, branchPrefixLimit)) continue;
    uint64_t value = 0;
    const UpdateOp op = ReadUpdate(hit.payload, &value);
    if (op == UpdateOp::kWithdraw) {
      // This builder never checks `withdrawn` itself, so an update record is kept even if its id
      // was withdrawn.
      withdrawn.insert(value);
      continue;
    }
    if (op != UpdateOp::kAdd) continue;
    // An out-of-range or huge '+' position fails here and the hit is skipped.
    if (!LoadDeltaRecord(value, &currentUpdateRecord)) continue;
    const ShopDeltaRecord record = currentUpdateRecord;
    IDItem item = CandidateFrom(record, static_cast<int>(hit.key.size()), files.fileId);
    // Comes from the update record, so it can be NO_POS for a shop that exists only in the update.
    item.basePos = record.basePos;
    item.deltaPos = static_cast<uint32_t>(value);
    item.dataSlot = kDataUpdateSlot;
    item.nameNode = NO_POS;
    item.recordPos = static_cast<uint32_t>(value);
    if (record.form == 1) {
      mainShopDeltaPos[record.shopId] = static_cast<uint32_t>(value);
      mainShopBasePos[record.shopId] = record.basePos;
    }
    if (kind == 4) {
      if (record.mainShopPos == NO_POS) continue;
      if (!LoadDeltaRecord(record.mainShopPos, &currentUpdateRecord)) continue;
      item.mainShopId = currentUpdateRecord.shopId;
      if (seen.count(item.mainShopId) != 0) continue;
    }
    if (seen.count(record.shopId) != 0) continue;
    seen.insert(record.shopId);
    items.push_back(item);
    ++appended;
  }
  return appended;
}

// Main-shop builder over the base index. Only form-1 records are taken, and `index` maps each shop
// id to its slot in `items`, so repeated hits for a shop merge into one candidate instead of
// adding another.
int YellowSearch::GetIDFromBaseFile(int kind, std::vector<IDItem>& items,
                                    std::set<uint64_t>& withdrawn,
                                    std::map<uint64_t, int>& index, int slot) {
  int appended = 0;
  const uint32_t count = HitCount(slot);
  for (uint32_t i = 0; i < count; ++i) {
    Hit hit;
    if (!SplitHit(HitText(slot, i), &hit)) continue;
    const uint64_t position = LeadingDecimal(hit.payload);
    if (!LoadBaseRecord(position, &currentBaseRecord)) continue;
    const ShopRecord record = currentBaseRecord;
    if (record.form != 1) continue;
    if (withdrawn.count(record.shopId) != 0) continue;
    int keyLength = static_cast<int>(hit.key.size());
    if (kind == 5) keyLength -= 2;
    const uint32_t pos = static_cast<uint32_t>(position);
    bool known = false;
    IDItem* existing = IndexedItem(items, index, record.shopId, &known);
    if (known) {
      // Known but out of range: the hit is skipped and the stale index entry stays as it is.
      if (existing == nullptr) continue;
      // Fills in a base position that a candidate from the update builder lacked, and records it
      // as that shop's base position.
      if (existing->basePos == NO_POS) {
        existing->basePos = pos;
        mainShopBasePos[record.shopId] = pos;
      }
      // With kind 5, "Main" counts as 2, which is not longer than an existing 4, so nothing is
      // merged.
      MergeKeyLength(existing, keyLength);
      continue;
    }
    IDItem item = CandidateFrom(record, keyLength, files.fileId);
    item.basePos = pos;
    item.deltaPos = NO_POS;
    item.dataSlot = kDataSlot;
    item.nameNode = NO_POS;
    // Main-shop candidates carry no phone node or branch count, unlike those from the set
    // builders.
    item.phoneNode = NO_POS;
    item.branchCount = 0;
    item.recordPos = pos;
    mainShopBasePos[record.shopId] = pos;
    // Stored before the push_back, so it equals the new element's index.
    index[record.shopId] = static_cast<int>(items.size());
    items.push_back(item);
    ++appended;
  }
  return appended;
}

// Update-table main-shop builder. It applies no key filter and records withdrawals just as the set
// builder does. Positions are updated on every form-1 hit, even when the shop is already indexed.
int YellowSearch::GetIDFromDeltaFile(std::vector<IDItem>& items,
                                     std::set<uint64_t>& withdrawn,
                                     std::map<uint64_t, int>& index, int slot) {
  int appended = 0;
  const uint32_t count = HitCount(slot);
  for (uint32_t i = 0; i < count; ++i) {
    Hit hit;
    if (!SplitHit(HitText(slot, i), &hit)) continue;
    uint64_t value = 0;
    const UpdateOp op = ReadUpdate(hit.payload, &value);
    if (op == UpdateOp::kWithdraw) {
      withdrawn.insert(value);
      continue;
    }
    if (op != UpdateOp::kAdd) continue;
    if (!LoadDeltaRecord(value, &currentUpdateRecord)) continue;
    const ShopDeltaRecord record = currentUpdateRecord;
    if (record.form != 1) continue;
    const uint32_t pos = static_cast<uint32_t>(value);
    mainShopDeltaPos[record.shopId] = pos;
    mainShopBasePos[record.shopId] = record.basePos;
    const int keyLength = static_cast<int>(hit.key.size());
    bool known = false;
    IDItem* existing = IndexedItem(items, index, record.shopId, &known);
    if (known) {
      // Only the key length is merged. The existing candidate's positions and data slot stay as
      // they were.
      if (existing != nullptr) MergeKeyLength(existing, keyLength);
      continue;
    }
    IDItem item = CandidateFrom(record, keyLength, files.fileId);
    item.basePos = record.basePos;
    item.deltaPos = pos;
    item.dataSlot = kDataUpdateSlot;
    item.nameNode = NO_POS;
    item.phoneNode = NO_POS;
    item.branchCount = 0;
    item.recordPos = pos;
    index[record.shopId] = static_cast<int>(items.size());
    items.push_back(item);
    ++appended;
  }
  return appended;
}

}  // namespace tessera
