// City-database builder: writes every file of one city (data, index, table,
// number, their update counterparts, priority and the VIP file) from a
// small listing of shops, caller-ID numbers, updates and withdrawals, on the
// lexon image builder.
//
// Written from the file formats of the city databases, so that the readers
// are tested on real bytes. The dictionaries hold entry texts
// "key#payload":
//   data.img        "   !!!version#1#1#", "   !!!datatime#T#",
//                   "   !!!locationinfo#country#city#area#",
//                   name entries "~name#short#id" (ordinal = record nameNode),
//                   phone entries "phone!#pos" (first phone = phoneNode)
//   index.img       "name#pos", "&&alias#pos", branches "@name#pos" and
//                   "$mainpos_name#pos" (or "$mainposname#pos"), block keys
//                   "!!!text#0" (no branch search by name for such texts)
//   number.img      "   !!!datatime#T", "number!#name#mark#subclass#vip#"
//   dataUpdate.img  headers ("   !!!version#1#base#"), name entries, phone
//                   entries "phone!#+pos" and withdrawals "phone!#-id"
//   indexUpdate.img "name#+pos", "@name#+pos", "$mainpos_name#+pos",
//                   block keys "!!!text#+0", withdrawals "name#-id"
//   numberUpdate    "number!#+payload" adds, "number!#-payload" withdrawals
// table.img holds 24-byte records and tableUpdate.img 32-byte records,
// sorted by shop id. Positions (pos) are record positions.

#ifndef TOOLS_CITY_BUILDER_CITY_BUILDER_H_
#define TOOLS_CITY_BUILDER_CITY_BUILDER_H_

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lexon_builder/image_builder.h"

namespace city_tools {

inline constexpr uint32_t kNoPos = 1000000;

// File names of a city.
inline constexpr char kPriorityFile[] = "priority.img";
inline constexpr char kDataFile[] = "data.img";
inline constexpr char kIndexFile[] = "index.img";
inline constexpr char kTableFile[] = "table.img";
inline constexpr char kNumberFile[] = "number.img";
inline constexpr char kDataUpdateFile[] = "dataUpdate.img";
inline constexpr char kIndexUpdateFile[] = "indexUpdate.img";
inline constexpr char kTableUpdateFile[] = "tableUpdate.img";
inline constexpr char kNumberUpdateFile[] = "numberUpdate.img";
inline constexpr char kVipFile[] = "vip.img";

struct Shop {
  uint64_t id = 0;
  std::string name;        // no '#' or '_'
  std::string short_name;  // no '#'
  std::vector<std::string> phones;  // stored form ("+86..."); the first is shown
  uint8_t form = 0;                 // 0 normal, 1 main shop, 2 branch shop
  uint64_t main_shop_id = 0;        // branch: its main shop, in the same table
  bool verified = false;
  uint8_t priority = 0;  // 0..127
  std::vector<std::string> aliases;  // further name forms ("&&" index keys)
  // A branch's key under its main shop without the "_" mark.
  bool unmarked_branch_key = false;
};

struct NumberEntry {
  std::string number;  // the key without its "!"
  std::string name;
  std::string mark;
  std::string subclass;
  std::string vip;
  // "name#mark#subclass#vip#"
  std::string Payload() const;
};

struct VipRecord {
  int32_t id = 0;
  std::string text_a;  // stored with its NUL
  std::string text_b;
};

// The update set of the shop data (dataUpdate, indexUpdate, tableUpdate).
struct DataUpdate {
  std::vector<Shop> shops;               // shops added or changed
  std::vector<uint64_t> withdrawn_shops;  // base shops the update withdraws
  // Single phone withdrawals: phone number, shop id.
  std::vector<std::pair<std::string, uint64_t>> withdrawn_phones;
  uint64_t data_time = 0;
  int base_version = 1;
  std::vector<std::string> blocked_texts;  // "!!!" keys of indexUpdate.img
};

struct NumberUpdate {
  std::vector<NumberEntry> added;
  std::vector<NumberEntry> withdrawn;  // payloads of base entries
  uint64_t data_time = 0;
};

struct CityListing {
  std::string country_prefix = "+86";
  std::string city_prefix;  // e.g. "+8610"
  std::string area_prefix;  // e.g. "010"
  uint64_t data_time = 0;
  uint64_t number_time = 0;
  std::vector<Shop> shops;
  std::vector<std::string> blocked_texts;  // "!!!" keys of index.img
  bool write_numbers = true;  // number.img
  std::vector<NumberEntry> numbers;
  std::optional<DataUpdate> data_update;
  std::optional<NumberUpdate> number_update;
  bool write_vip = false;
  std::vector<VipRecord> vips;

  // Test hooks: raw entry texts added to a dictionary file, and header
  // entries left out ("data.img:version", "number.img:datatime", ...).
  std::map<std::string, std::vector<std::string>> extra_entries;
  std::set<std::string> omit_headers;
  lexon_tools::Alphabet alphabet = lexon_tools::Alphabet::kByte;
};

struct CityFiles {
  std::map<std::string, std::vector<uint8_t>> files;  // file name -> bytes
  // Entry texts of each dictionary file, by ordinal.
  std::map<std::string, std::vector<std::string>> entries;
  std::map<uint64_t, uint32_t> base_positions;    // shop id -> table.img position
  std::map<uint64_t, uint32_t> update_positions;  // shop id -> tableUpdate.img position
};

// Builds every file of the listing. False with *error on a listing the
// formats cannot hold: a name with '#' or '_', a phone or number with '#'
// or '!', an empty blocked text or one with '#', duplicate shop ids or
// entries, a branch whose main shop is not in its table, a priority above
// 127, or an entry the image builder refuses.
// REQUIRES: out != nullptr, error != nullptr.
bool BuildCity(const CityListing& listing, CityFiles* out, std::string* error);

// Writes the files into folder (which must exist).
bool WriteCity(const CityFiles& files, const std::string& folder, std::string* error);

// The VIP file bytes of the records.
std::vector<uint8_t> VipFileBytes(const std::vector<VipRecord>& records);

}  // namespace city_tools

#endif  // TOOLS_CITY_BUILDER_CITY_BUILDER_H_
