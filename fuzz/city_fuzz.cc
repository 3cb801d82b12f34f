// Opens arbitrary bytes as the files of a city database (and its VIP file)
// through the city database manager, and runs the lookups on them: caller
// ID for fixed numbers and for numbers taken from the images themselves,
// the country-database phone test, the shop of a phone number, shop details
// by position and by range, the candidate builders over name searches, the
// memory mode of the name dictionary, and the yellow-page queries (a keyword
// typed on in a few steps, phone numbers, shop ids and branch lists, in
// memory and in file mode).
//
// Input: a 16-byte control block, then the files in the order data, index,
// table, number, dataUpdate, indexUpdate, tableUpdate, numberUpdate, VIP,
// and last the typed keyword, each as a 32-bit little-endian length and
// that many bytes; a length of 0xFFFFFFFF marks an absent file, a length
// past the end takes what is left, and files after the end of the input
// are absent. Without a keyword the name entry of the data ordinal is
// typed.
// Control byte 0: bit 0 yellow-page mode, bit 1 country database (type 1;
// else type 0 for caller ID and 2 for yellow pages), bit 2 register the city
// twice, bit 3 files with descriptors (anonymous files; else memory
// streams). Bytes 1-2 and 3-4: ordinals of data and number entries whose keys
// are looked up (the name entry of the data ordinal is also typed as a
// keyword when the input gives none). Byte 5: first position of the detail
// reads; byte 6: their count. Byte 7 (mod 4): the lookups run after the
// registration: 0 caller ID, 1 candidates and detail reads, 2 yellow-page
// queries in memory mode, 3 the same in file mode. Byte 8: the two fixed
// numbers asked besides those taken from the images.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tessera/yellowpage/yellow_search_manager.h"

namespace {

using tessera::FileDescription;
using tessera::ISearchResult;
using tessera::SearchResult_CallerID;
using tessera::SearchResult_YellowPage;
using tessera::UString;
using tessera::YellowSearch;
using tessera::YellowSearchManager;

constexpr size_t kControl = 16;
constexpr int kFiles = 9;
constexpr int kKeywordField = kFiles;  // after the files

// A read-only stdio stream over a byte range: a memory stream, or a stream
// over an anonymous file (which has a descriptor, as the host's files do).
FILE* Stream(std::vector<uint8_t>* bytes, bool withDescriptor) {
  if (withDescriptor) {
    const int fd = memfd_create("city", 0);
    if (fd < 0) return nullptr;
    if (!bytes->empty() &&
        write(fd, bytes->data(), bytes->size()) != static_cast<ssize_t>(bytes->size())) {
      close(fd);
      return nullptr;
    }
    lseek(fd, 0, SEEK_SET);
    FILE* f = fdopen(fd, "rb");
    if (f == nullptr) close(fd);
    return f;
  }
  if (bytes->empty()) return std::fopen("/dev/null", "rb");
  return fmemopen(bytes->data(), bytes->size(), "rb");
}

// The key of an entry text, without its trailing "!".
std::string KeyOf(const char* text) {
  std::string key(text);
  key = key.substr(0, key.find('#'));
  if (!key.empty() && key.back() == '!') key.pop_back();
  return key;
}

void AskNumbers(YellowSearchManager* manager, const std::vector<std::string>& numbers) {
  for (const std::string& number : numbers) {
    SearchResult_CallerID answer;
    manager->GetCallerIDInfo(&answer, number);
    manager->GetTheVipInfo(static_cast<unsigned>(answer.GetVipID()));
    manager->InCountryDB(YellowSearch::UTF16_STRING(number));
  }
}

void Candidates(YellowSearch* reader, const std::string& query) {
  const UString key = YellowSearch::UTF16_STRING(query);
  std::vector<tessera::IDItem> items;
  std::set<uint64_t> withdrawn;
  std::set<uint64_t> seen;
  std::map<uint64_t, int> index;
  for (int slot : {int{tessera::kIndexUpdateSlot}, reader->nameSlot, int{tessera::kDataUpdateSlot}}) {
    reader->LexonSearch(key.substr(0, key.size() / 2), false, 50, slot);
    for (int kind = 0; kind <= 5; ++kind) {
      reader->GetIDFromDeltaFile(items, withdrawn, seen, slot, kind);
      reader->GetIDFromBaseFile(items, withdrawn, seen, slot, kind);
    }
    reader->GetIDFromDeltaFile(items, withdrawn, index, slot);
    reader->GetIDFromBaseFile(5, items, withdrawn, index, slot);
  }
  for (const tessera::IDItem& item : items) {
    SearchResult_YellowPage hit(1, -1, 1);
    reader->GetResult_ID(hit, item.shopId);
  }
}

// Runs one query and fills the details of what it found; answers the ids
// and main-shop ids of the hits.
std::vector<uint64_t> RunQuery(YellowSearchManager* manager, tessera::KEYTYPE kind,
                               const std::string& text) {
  std::vector<ISearchResult*> hits;
  manager->Query(kind, text, hits);
  manager->GetDetailInfo(hits, 0, 20);
  std::vector<uint64_t> ids;
  for (ISearchResult* hit : hits) {
    auto* shop = static_cast<SearchResult_YellowPage*>(hit);
    ids.push_back(shop->getId());
    ids.push_back(shop->getMainShopID());
    delete hit;
  }
  return ids;
}

// Yellow-page queries over the scoped databases.
void YellowPageQueries(YellowSearchManager* manager, const std::string& keyword,
                       const std::vector<std::string>& numbers) {
  // Typed on (at most 16 bytes: the first one or two, half, all but the
  // last, all), then changed and shortened. Each text continues the one
  // before, so the main-shop search still meets every prefix once.
  std::vector<uint64_t> ids;
  const size_t typed = keyword.size() < 16 ? keyword.size() : 16;
  size_t last = 0;
  for (size_t n : {size_t{1}, size_t{2}, typed / 2, typed - 1, typed}) {
    if (n <= last || n > typed) continue;
    last = n;
    for (uint64_t id : RunQuery(manager, tessera::KEY_KEYWORD, keyword.substr(0, n))) {
      ids.push_back(id);
    }
  }
  RunQuery(manager, tessera::KEY_KEYWORD, keyword.substr(0, typed / 2) + "x");
  RunQuery(manager, tessera::KEY_KEYWORD, keyword.substr(0, typed / 2));
  for (const std::string& number : numbers) {
    RunQuery(manager, tessera::KEY_PHONE, number);
    RunQuery(manager, tessera::KEY_KEYWORD, number);
  }
  ids.push_back(0);
  ids.push_back(UINT64_MAX);
  if (ids.size() > 8) ids.resize(8);
  for (uint64_t id : ids) {
    RunQuery(manager, tessera::KEY_SHOP_ID, std::to_string(id));
    RunQuery(manager, tessera::KEY_MAIN_SHOP, std::to_string(id));
  }
  for (int kind : {1, 3, -1}) RunQuery(manager, static_cast<tessera::KEYTYPE>(kind), keyword);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kControl) return 0;
  const uint8_t* control = data;
  const bool yellowPage = control[0] & 1;
  const int type = (control[0] & 2) ? 1 : (yellowPage ? 2 : 0);
  const bool twice = control[0] & 4;
  const bool descriptors = control[0] & 8;
  const int lookups = control[7] % 4;

  // Split the files.
  std::vector<uint8_t> bytes[kFiles + 1];
  bool present[kFiles + 1] = {};
  size_t at = kControl;
  for (int f = 0; f <= kKeywordField && at + 4 <= size; ++f) {
    uint32_t length = 0;
    std::memcpy(&length, data + at, 4);
    at += 4;
    if (length == 0xFFFFFFFFu) continue;
    const size_t take = length < size - at ? length : size - at;
    bytes[f].assign(data + at, data + at + take);
    present[f] = true;
    at += take;
  }
  FILE* streams[kFiles] = {};
  for (int f = 0; f < kFiles; ++f) {
    if (present[f]) streams[f] = Stream(&bytes[f], descriptors);
  }

  {
    FileDescription d;
    d.databaseType = type;
    d.data = streams[0];
    d.index = streams[1];
    d.table = streams[2];
    d.number = streams[3];
    d.dataUpdate = streams[4];
    d.indexUpdate = streams[5];
    d.tableUpdate = streams[6];
    d.numberUpdate = streams[7];
    d.vip = streams[8];

    YellowSearchManager manager;
    std::vector<int> ids;
    for (int copy = 0; copy < (twice ? 2 : 1); ++copy) {
      if (d.vip != nullptr) std::rewind(d.vip);
      ids.push_back(yellowPage ? manager.CreatFile(d) : manager.CreatFileForCaller(d));
    }
    YellowSearch* first =
        manager.databases.empty() ? nullptr : manager.databases.begin()->second.get();

    // Numbers and a keyword taken from the images themselves.
    std::string keyword(bytes[kKeywordField].begin(), bytes[kKeywordField].end());
    // Two of a few fixed numbers (byte 8 picks them), then the images' own.
    const std::string kFixed[] = {"+8613800138000", "+862195123", "+86755123456", "95566",
                                  std::string(300, '1'), "\xE4\xB8", ""};
    std::vector<std::string> numbers = {kFixed[control[8] % 7], kFixed[control[8] / 7 % 7]};
    std::string nameKey;
    for (auto& [id, reader] : manager.databases) {
      char text[LX_KEY_TEXT_SIZE];
      const int dataDn = control[1] | control[2] << 8;
      const int numberDn = control[3] | control[4] << 8;
      if (reader->LexonSearchByDN(tessera::kDataSlot, dataDn, text, sizeof text) == 1) {
        numbers.push_back(KeyOf(text));
      }
      if (reader->LexonSearchByDN(tessera::kNumberSlot, numberDn, text, sizeof text) == 1) {
        numbers.push_back(KeyOf(text));
      }
      if (reader->LexonSearchByDN(tessera::kNumberUpdateSlot, numberDn, text, sizeof text) == 1) {
        numbers.push_back(KeyOf(text));
      }
      if (nameKey.empty() &&
          reader->LexonSearchByDN(reader->nameSlot, dataDn, text, sizeof text) == 1) {
        nameKey = KeyOf(text);
      }
    }
    if (keyword.empty()) keyword = nameKey;
    const bool scoped = yellowPage && first != nullptr;
    const std::vector<std::string> phones = {numbers.front(), "01065112418", "95566"};

    switch (lookups) {
      case 0:  // caller ID, the country database, the shop of a number
        AskNumbers(&manager, numbers);
        delete manager.GetDetailIfoByPhoneNumber(numbers.back());
        delete manager.GetDetailIfoByPhoneNumber(control[8] & 1 ? "+861065112418" : "+8695566");
        break;
      case 1:  // candidates, detail reads by position, by id and by range
        for (auto& [id, reader] : manager.databases) {
          Candidates(reader.get(), nameKey);
          for (unsigned pos = control[5]; pos < control[5] + 4u; ++pos) {
            SearchResult_YellowPage base(1, -1, 1);
            reader->GetValueInBaseByPos(base, pos);
            SearchResult_YellowPage delta(1, -1, 1);
            reader->GetValueInDeltaByPos(delta, pos);
          }
        }
        if (scoped) {
          unsigned scope[] = {static_cast<unsigned>(ids.front())};
          manager.setSearchScope(1, scope);
          std::vector<ISearchResult*> hits;
          for (uint32_t pos = 0; pos < 6; ++pos) {
            hits.push_back(new SearchResult_YellowPage(pos, pos, static_cast<int>(pos % 3),
                                                       ids.front(), pos % 2 ? 5 : 0, pos, pos,
                                                       control[5] + pos));
          }
          hits.push_back(nullptr);
          manager.GetDetailInfo(hits, control[5] % 8, control[6]);
          manager.GetDetailInfo(hits.front());
          for (ISearchResult* hit : hits) delete hit;
        }
        break;
      case 2:  // queries with the name dictionary in memory (the scope)
        if (scoped) {
          unsigned scope[] = {static_cast<unsigned>(ids.front())};
          manager.setSearchScope(1, scope);
          YellowPageQueries(&manager, keyword, phones);
          manager.setSearchScope(0, nullptr);
        }
        RunQuery(&manager, tessera::KEY_KEYWORD, keyword);  // no scope
        break;
      default:  // the same queries over the name dictionary's file
        if (scoped) {
          manager.scopeType1 = type == 1 ? first : nullptr;
          manager.scopeType2 = type == 2 ? first : nullptr;
          YellowPageQueries(&manager, keyword, phones);
          manager.scopeType1 = nullptr;
          manager.scopeType2 = nullptr;
        }
        break;
    }
    for (int id : ids) manager.DeleteFile(id);
  }
  for (FILE* stream : streams) {
    if (stream != nullptr) std::fclose(stream);
  }
  return 0;
}
