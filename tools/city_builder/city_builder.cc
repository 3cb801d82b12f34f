/*
 * Turns a CityListing into the byte images of a city. Each dictionary file is a set of distinct
 * text keys passed to lexon_tools::BuildImage, and the table files hold fixed-size little-endian
 * records that point into the data dictionary by ordinal. BuildCity first sorts the base shops by
 * id, so a shop's position is its index; the data dictionary must be built before the table
 * records are written, because records store the ordinals of a shop's name entry and first phone
 * entry. The optional update set repeats this with "+" payloads and positions of its own, adds "-"
 * entries for withdrawn shops and phones, and appends each shop's base position to its record.
 * WriteCity writes every produced file into one folder under its name.
 */
#include "city_builder/city_builder.h"

#include <algorithm>
#include <cstdio>

namespace city_tools {

namespace {

using lexon_tools::BuildImage;
using lexon_tools::BuildOptions;
using lexon_tools::Image;

// Writes the low `bytes` bytes of value, least significant first: 0x01020304 with 4 gives 04 03 02
// 01; higher bytes are dropped.
void PutLe(std::vector<uint8_t>* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Stores the message and returns false, so callers can write `return Fail(...)`.
bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

// The NUL test is separate because find_first_of with a C string stops at its terminator, so '\0'
// cannot be listed in chars.
bool HasAny(const std::string& text, const char* chars) {
  return text.find_first_of(chars) != std::string::npos ||
         text.find('\0') != std::string::npos;
}

// One dictionary under construction: its entry texts, kept distinct.
class Dictionary {
 public:
  // Holds the file name used both as the key into CityFiles and in error messages.
  explicit Dictionary(std::string file) : file_(std::move(file)) {}

  // A second identical text fails with the file named; texts_ keeps insertion order for the image
  // builder.
  bool Add(const std::string& text, std::string* error) {
    if (!seen_.insert(text).second) {
      return Fail(error, file_ + ": duplicate entry \"" + text + "\"");
    }
    texts_.push_back(text);
    return true;
  }

  // Skipped when omit_headers holds "file:name"; unlike Add, a repeated header text is ignored
  // rather than failing.
  void Header(const CityListing& listing, const std::string& name,
              const std::string& text) {
    if (listing.omit_headers.count(file_ + ":" + name) != 0) return;
    if (seen_.insert(text).second) texts_.push_back(text);
  }

  // Builds the image; the ordinals of the entries are then known.
  bool Build(const CityListing& listing, CityFiles* out, std::string* error) {
    // Extra entries for this file go through Add, so one that repeats an existing text fails the
    // build.
    auto extra = listing.extra_entries.find(file_);
    if (extra != listing.extra_entries.end()) {
      for (const std::string& text : extra->second) {
        if (!Add(text, error)) return false;
      }
    }
    // The image builder wants at least one entry.
    if (texts_.empty()) texts_.push_back("   !!!empty#");
    BuildOptions options;
    options.alphabet = listing.alphabet;
    std::string why;
    if (!BuildImage(texts_, options, &image_, &why)) {
      return Fail(error, file_ + ": " + why);
    }
    // Both the image bytes and its keys in order are stored under the file's name.
    out->files[file_] = image_.bytes;
    out->entries[file_] = image_.keys_in_order;
    return true;
  }

  // Valid only after Build; a text not in the image gives kNoPos.
  uint32_t Ordinal(const std::string& text) const {
    auto it = image_.ordinal.find(text);
    return it == image_.ordinal.end() ? kNoPos : static_cast<uint32_t>(it->second);
  }

 private:
  std::string file_;
  std::vector<std::string> texts_;
  // Mirrors texts_ for duplicate checks.
  std::set<std::string> seen_;
  // Kept after Build so that Ordinal can look up entries.
  Image image_;
};

// Rejects characters that the keys use as separators: '#' splits text from payload, '_' follows
// the main position in branch keys, and '!' ends a phone in phone keys; priority must fit the 7
// bits PutRecord leaves beside the verified bit.
bool CheckShop(const Shop& shop, std::string* error) {
  const std::string id = std::to_string(shop.id);
  if (HasAny(shop.name, "#_")) return Fail(error, "shop " + id + ": name holds '#' or '_'");
  if (HasAny(shop.short_name, "#")) return Fail(error, "shop " + id + ": short name holds '#'");
  for (const std::string& alias : shop.aliases) {
    if (HasAny(alias, "#")) return Fail(error, "shop " + id + ": alias holds '#'");
  }
  for (const std::string& phone : shop.phones) {
    if (phone.empty() || HasAny(phone, "#!")) {
      return Fail(error, "shop " + id + ": bad phone \"" + phone + "\"");
    }
  }
  if (shop.priority > 127) return Fail(error, "shop " + id + ": priority above 127");
  if (shop.form > 2) return Fail(error, "shop " + id + ": form above 2");
  return true;
}

// The same separator rules for caller-ID entries; the number must be non-empty.
bool CheckNumber(const NumberEntry& entry, std::string* error) {
  if (entry.number.empty() || HasAny(entry.number, "#!")) {
    return Fail(error, "bad number \"" + entry.number + "\"");
  }
  for (const std::string* field : {&entry.name, &entry.mark, &entry.subclass, &entry.vip}) {
    if (HasAny(*field, "#")) return Fail(error, "number " + entry.number + ": field holds '#'");
  }
  return true;
}

// For example, shop 7 named "Tea" with short name "T" gives "~Tea#T#7"; the id keeps two shops
// with equal names distinct.
std::string NameEntry(const Shop& shop) {
  return "~" + shop.name + "#" + shop.short_name + "#" + std::to_string(shop.id);
}

// Keeps the first occurrence of each phone in order; the first one becomes the record's phone
// node.
std::vector<std::string> DistinctPhones(const Shop& shop) {
  std::vector<std::string> phones;
  for (const std::string& phone : shop.phones) {
    if (std::find(phones.begin(), phones.end(), phone) == phones.end()) phones.push_back(phone);
  }
  return phones;
}

// Sorts a table's shops by id and gives their positions.
bool Positions(const std::vector<Shop>& shops, std::vector<const Shop*>* sorted,
               std::map<uint64_t, uint32_t>* positions, std::string* error) {
  // The pointers refer into shops, which must outlive sorted.
  for (const Shop& shop : shops) {
    if (!CheckShop(shop, error)) return false;
    sorted->push_back(&shop);
  }
  // After sorting, a shop's position is its index: ids 5, 2, 9 get positions 1, 0, 2.
  std::sort(sorted->begin(), sorted->end(),
            [](const Shop* a, const Shop* b) { return a->id < b->id; });
  for (size_t p = 0; p < sorted->size(); ++p) {
    // Duplicate ids are caught here, since the second emplace of an id fails.
    if (!positions->emplace((*sorted)[p]->id, static_cast<uint32_t>(p)).second) {
      return Fail(error, "duplicate shop id " + std::to_string((*sorted)[p]->id));
    }
  }
  // A branch's main shop must be in the same table, so base branches point at base positions and
  // update branches at update positions.
  for (const Shop* shop : *sorted) {
    if (shop->form == 2 && positions->count(shop->main_shop_id) == 0) {
      return Fail(error, "branch " + std::to_string(shop->id) +
                             ": its main shop is not in the same table");
    }
  }
  return true;
}

// Counts form-2 shops per main shop id; mains without branches are absent and get 0 from the
// callers.
std::map<uint64_t, uint16_t> BranchCounts(const std::vector<const Shop*>& sorted) {
  std::map<uint64_t, uint16_t> counts;
  for (const Shop* shop : sorted) {
    if (shop->form == 2) counts[shop->main_shop_id] += 1;
  }
  return counts;
}

// A 24-byte record: name ordinal, phone ordinal and main position (4 bytes each), branch count
// (2), flags (1), form (1) and id (8).
void PutRecord(std::vector<uint8_t>* out, const Shop& shop, uint32_t nameNode,
               uint32_t phoneNode, uint32_t mainPos, uint16_t branches) {
  PutLe(out, nameNode, 4);
  PutLe(out, phoneNode, 4);
  PutLe(out, mainPos, 4);
  // Only form-1 shops carry a branch count; other forms get 0.
  PutLe(out, shop.form == 1 ? branches : 0, 2);
  // Verified sets 0x80 and priority fills the low 7 bits: verified with priority 5 gives 0x85.
  out->push_back(static_cast<uint8_t>((shop.verified ? 0x80 : 0) | (shop.priority & 0x7F)));
  out->push_back(shop.form);
  PutLe(out, shop.id, 8);
}

// Index keys of a shop at `pos` (payload prefix "" in the base, "+" in the
// update); mainPos is the position of a branch's main shop.
bool AddIndexKeys(Dictionary* index, const Shop& shop, const std::string& op, uint32_t pos,
                  uint32_t mainPos, std::string* error) {
  // A base shop at position 3 gets payload "#3", an update shop "#+3"; distinct positions keep
  // equal names from colliding.
  const std::string payload = "#" + op + std::to_string(pos);
  if (!index->Add(shop.name + payload, error)) return false;
  for (const std::string& alias : shop.aliases) {
    // The "&&" mark keeps an alias key apart from a name key with the same text.
    if (!index->Add("&&" + alias + payload, error)) return false;
  }
  if (shop.form == 2) {
    // A branch at position 1 whose main shop is at 0 gets "@Qianmen#1" and "$0_Qianmen#1".
    if (!index->Add("@" + shop.name + payload, error)) return false;
    // An unmarked branch key omits "_", giving "$0Hepingmen#1".
    const std::string mark = shop.unmarked_branch_key ? "" : "_";
    if (!index->Add("$" + std::to_string(mainPos) + mark + shop.name + payload, error)) {
      return false;
    }
  }
  return true;
}

// Block keys: their payload is never read.
bool AddBlockKeys(Dictionary* index, const std::vector<std::string>& texts,
                  const std::string& payload, std::string* error) {
  for (const std::string& text : texts) {
    if (text.empty() || HasAny(text, "#")) {
      return Fail(error, "bad blocked text \"" + text + "\"");
    }
    // Each text becomes "!!!" plus the text plus the payload; an empty text or one holding '#'
    // fails.
    if (!index->Add("!!!" + text + payload, error)) return false;
  }
  return true;
}

}  // namespace

std::string NumberEntry::Payload() const {
  // Each field is followed by '#', so the payload always has four separators, even when a field is
  // empty.
  return name + "#" + mark + "#" + subclass + "#" + vip + "#";
}

// The layout is a 4-byte record count, then per record a 4-byte id and two strings, each written
// as its length including a terminating NUL, its bytes and that NUL: "ab" becomes 03 00 00 00 'a'
// 'b' 00.
std::vector<uint8_t> VipFileBytes(const std::vector<VipRecord>& records) {
  std::vector<uint8_t> out;
  PutLe(&out, records.size(), 4);
  for (const VipRecord& r : records) {
    // The id is cast to 32 bits before writing.
    PutLe(&out, static_cast<uint32_t>(r.id), 4);
    for (const std::string* text : {&r.text_a, &r.text_b}) {
      PutLe(&out, text->size() + 1, 4);
      out.insert(out.end(), text->begin(), text->end());
      out.push_back(0);
    }
  }
  return out;
}

bool BuildCity(const CityListing& listing, CityFiles* out, std::string* error) {
  *out = CityFiles();

  // --- Base shops: data.img, table.img, index.img ---
  std::vector<const Shop*> base;
  if (!Positions(listing.shops, &base, &out->base_positions, error)) return false;
  const std::map<uint64_t, uint16_t> baseBranches = BranchCounts(base);

  // Headers go in first, then each shop's name entry and a "phone!#position" entry for each
  // distinct phone.
  Dictionary data(kDataFile);
  data.Header(listing, "version", "   !!!version#1#1#");
  data.Header(listing, "datatime", "   !!!datatime#" + std::to_string(listing.data_time) + "#");
  data.Header(listing, "locationinfo", "   !!!locationinfo#" + listing.country_prefix + "#" +
                                           listing.city_prefix + "#" + listing.area_prefix + "#");
  for (const Shop* shop : base) {
    if (!data.Add(NameEntry(*shop), error)) return false;
    for (const std::string& phone : DistinctPhones(*shop)) {
      const std::string text = phone + "!#" + std::to_string(out->base_positions[shop->id]);
      if (!data.Add(text, error)) return false;
    }
  }
  // Built before the table because the records store ordinals from this image.
  if (!data.Build(listing, out, error)) return false;

  // A reference into the std::map stays valid while later files are inserted; records are appended
  // in base position order with no header.
  std::vector<uint8_t>& table = out->files[kTableFile];
  Dictionary index(kIndexFile);
  index.Header(listing, "datatime", "   !!!datatime#" + std::to_string(listing.data_time) + "#");
  for (const Shop* shop : base) {
    const uint32_t pos = out->base_positions[shop->id];
    const std::vector<std::string> phones = DistinctPhones(*shop);
    // The phone node is the ordinal of the first distinct phone's entry, or kNoPos for a shop
    // without phones.
    const uint32_t phoneNode =
        phones.empty() ? kNoPos : data.Ordinal(phones.front() + "!#" + std::to_string(pos));
    const uint32_t mainPos = shop->form == 2 ? out->base_positions[shop->main_shop_id] : kNoPos;
    auto branches = baseBranches.find(shop->id);
    PutRecord(&table, *shop, data.Ordinal(NameEntry(*shop)), phoneNode, mainPos,
              branches == baseBranches.end() ? 0 : branches->second);
    if (!AddIndexKeys(&index, *shop, "", pos, mainPos, error)) return false;
  }
  // Base block keys carry the payload "#0".
  if (!AddBlockKeys(&index, listing.blocked_texts, "#0", error)) return false;
  if (!index.Build(listing, out, error)) return false;

  // --- Caller-ID numbers ---
  if (listing.write_numbers) {
    Dictionary number(kNumberFile);
    // Caller-ID entries are "number!#" plus the payload; the update file marks added entries "+"
    // and withdrawn ones "-".
    number.Header(listing, "datatime", "   !!!datatime#" + std::to_string(listing.number_time));
    for (const NumberEntry& entry : listing.numbers) {
      if (!CheckNumber(entry, error)) return false;
      if (!number.Add(entry.number + "!#" + entry.Payload(), error)) return false;
    }
    if (!number.Build(listing, out, error)) return false;
  }
  if (listing.number_update) {
    const NumberUpdate& update = *listing.number_update;
    Dictionary number(kNumberUpdateFile);
    number.Header(listing, "datatime", "   !!!datatime#" + std::to_string(update.data_time));
    for (const NumberEntry& entry : update.added) {
      if (!CheckNumber(entry, error)) return false;
      if (!number.Add(entry.number + "!#+" + entry.Payload(), error)) return false;
    }
    for (const NumberEntry& entry : update.withdrawn) {
      if (!CheckNumber(entry, error)) return false;
      if (!number.Add(entry.number + "!#-" + entry.Payload(), error)) return false;
    }
    if (!number.Build(listing, out, error)) return false;
  }

  // --- The update set of the shop data ---
  if (listing.data_update) {
    const DataUpdate& update = *listing.data_update;
    std::vector<const Shop*> changed;
    // Update positions are numbered on their own, from 0 in id order within the update set.
    if (!Positions(update.shops, &changed, &out->update_positions, error)) return false;
    const std::map<uint64_t, uint16_t> updateBranches = BranchCounts(changed);
    // Used to find the names and phones of withdrawn shops, which must be base shops.
    std::map<uint64_t, const Shop*> baseById;
    for (const Shop* shop : base) baseById[shop->id] = shop;

    Dictionary dataUpdate(kDataUpdateFile);
    // The update's version header carries the base version it applies to.
    dataUpdate.Header(listing, "version",
                      "   !!!version#1#" + std::to_string(update.base_version) + "#");
    dataUpdate.Header(listing, "datatime",
                      "   !!!datatime#" + std::to_string(update.data_time) + "#");
    Dictionary indexUpdate(kIndexUpdateFile);
    indexUpdate.Header(listing, "datatime",
                       "   !!!datatime#" + std::to_string(update.data_time) + "#");
    for (const Shop* shop : changed) {
      const uint32_t pos = out->update_positions[shop->id];
      if (!dataUpdate.Add(NameEntry(*shop), error)) return false;
      for (const std::string& phone : DistinctPhones(*shop)) {
        if (!dataUpdate.Add(phone + "!#+" + std::to_string(pos), error)) return false;
      }
      const uint32_t mainPos =
          shop->form == 2 ? out->update_positions[shop->main_shop_id] : kNoPos;
      if (!AddIndexKeys(&indexUpdate, *shop, "+", pos, mainPos, error)) return false;
    }
    // Withdrawn shops are keyed by base id, not position: "Name#-7" in the index and "phone!#-7"
    // in the data.
    for (uint64_t id : update.withdrawn_shops) {
      auto it = baseById.find(id);
      if (it == baseById.end()) {
        return Fail(error, "withdrawn shop " + std::to_string(id) + " is not a base shop");
      }
      const std::string payload = "#-" + std::to_string(id);
      if (!indexUpdate.Add(it->second->name + payload, error)) return false;
      for (const std::string& phone : DistinctPhones(*it->second)) {
        if (!dataUpdate.Add(phone + "!" + payload, error)) return false;
      }
    }
    // Explicit phone withdrawals name the shop id in the same "-" form.
    for (const auto& [phone, id] : update.withdrawn_phones) {
      if (phone.empty() || HasAny(phone, "#!")) return Fail(error, "bad phone \"" + phone + "\"");
      if (!dataUpdate.Add(phone + "!#-" + std::to_string(id), error)) return false;
    }
    if (!dataUpdate.Build(listing, out, error)) return false;
    // Update block keys carry the payload "#+0"; they must be added before indexUpdate is built.
    if (!AddBlockKeys(&indexUpdate, update.blocked_texts, "#+0", error)) return false;
    if (!indexUpdate.Build(listing, out, error)) return false;

    // Written after dataUpdate is built so that its ordinals are known; each record is the 24-byte
    // base layout plus 8 bytes.
    std::vector<uint8_t>& tableUpdate = out->files[kTableUpdateFile];
    for (const Shop* shop : changed) {
      const uint32_t pos = out->update_positions[shop->id];
      const std::vector<std::string> phones = DistinctPhones(*shop);
      const uint32_t phoneNode =
          phones.empty() ? kNoPos
                         : dataUpdate.Ordinal(phones.front() + "!#+" + std::to_string(pos));
      const uint32_t mainPos =
          shop->form == 2 ? out->update_positions[shop->main_shop_id] : kNoPos;
      auto branches = updateBranches.find(shop->id);
      PutRecord(&tableUpdate, *shop, dataUpdate.Ordinal(NameEntry(*shop)), phoneNode, mainPos,
                branches == updateBranches.end() ? 0 : branches->second);
      auto basePos = out->base_positions.find(shop->id);
      // An update shop with a base shop's id records that base position; a new shop gets kNoPos.
      PutLe(&tableUpdate, basePos == out->base_positions.end() ? kNoPos : basePos->second, 4);
      PutLe(&tableUpdate, 0, 4);  // reserved
    }
  }

  // --- priority.img (handed over with a city, never read) and VIP ---
  Dictionary priority(kPriorityFile);
  // One "id#priority" entry per base shop; update shops get none.
  for (const Shop* shop : base) {
    if (!priority.Add(std::to_string(shop->id) + "#" + std::to_string(shop->priority), error)) {
      return false;
    }
  }
  if (!priority.Build(listing, out, error)) return false;
  // The VIP file is produced only when requested.
  if (listing.write_vip) out->files[kVipFile] = VipFileBytes(listing.vips);
  return true;
}

bool WriteCity(const CityFiles& files, const std::string& folder, std::string* error) {
  // Files are written in name order; the first failure stops the loop and leaves the files already
  // written in place.
  for (const auto& [name, bytes] : files.files) {
    const std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return Fail(error, "cannot write " + path);
    // fwrite is skipped for an empty file, which is still created.
    const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
    const bool closed = std::fclose(f) == 0;
    // A short write or a failed close both count as failures.
    if (written != bytes.size() || !closed) return Fail(error, "cannot write " + path);
  }
  return true;
}

}  // namespace city_tools
