// Feeds contacts, changes and queries to the contact index: names are
// stored (and indexed), deleted and renamed, queries are ranked and their
// results fetched in every query mode, and every result list is checked:
// one result per contact, stored and passing the filters, its highlight
// pairs inside the name, sorted by score plus contacted times.
//
// Input: control byte 0 (bit 0 token alphabet 1; bit 1 store names without
// indexing them; bit 2 index the letter and keypad strings of the stored
// names at the first query), byte 1 the query's filters (bits 0-1 account
// filter minus 1, bit 2 visible only, bit 3 with phone only, bits 4-5 the
// first query mode plus 1), then 16-bit little-endian units; items are
// separated by the unit 0xFFFF. An item starting with '?' is a query (the
// rest of it; each query takes the next mode), '-' deletes the contact its
// second unit names, '=' renames that contact to the rest, any other item
// is a new contact's name. At most kMaxItems items of at most kMaxItemUnits
// units are used.

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "bigram_seeds.h"
#include "tessera/contacts/index_table.h"

namespace {

using tessera::IContactRecord;
using tessera::IndexTable;
using tessera::ISearchResult;
using tessera::SearchResult;
using tessera::UString;

constexpr size_t kMaxItems = 128;
constexpr size_t kMaxItemUnits = 1024;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckResults(IndexTable& table, const std::vector<ISearchResult*>& out, int mode,
                  int account, bool visibleOnly, bool withPhoneOnly) {
  std::set<int32_t> ids;
  int64_t previous = INT64_MAX;
  for (ISearchResult* result : out) {
    const auto* hit = dynamic_cast<const SearchResult*>(result);
    Require(hit != nullptr);
    Require(ids.insert(hit->id).second);
    const IContactRecord* contact = table.getContactRecord(hit->id);
    Require(contact != nullptr);
    Require(hit->name == contact->getName());
    Require(!visibleOnly || contact->isVisible());
    Require(!withPhoneOnly || contact->hasPhoneNumber());
    Require(account == 0 || contact->getAccountId() == 0);
    Require(hit->score > 0);
    Require(hit->matchKind >= 0 && hit->matchKind <= (mode < 0 ? 0 : mode));
    Require(mode < 0 || hit->score <= 2000);
    Require(hit->hitInfo.size() % 2 == 0);
    for (size_t i = 0; i < hit->hitInfo.size(); i += 2) {
      const int start = hit->hitInfo[i], length = hit->hitInfo[i + 1];
      Require(start >= 0 && length >= 1);
      Require(static_cast<size_t>(start) + static_cast<size_t>(length) <= hit->name.size());
    }
    const int64_t rank = int64_t{hit->score} + hit->contactedTimes;
    Require(rank <= previous);
    previous = rank;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t control = data[0];
  const uint8_t filters = data[1];
  const bool storeOnly = (control & 2) != 0;
  bool indexAtQuery = (control & 4) != 0;
  const int account = (filters & 3) - 1;
  const bool visibleOnly = (filters & 4) != 0;
  const bool withPhoneOnly = (filters & 8) != 0;
  int mode = ((filters >> 4) & 3) - 1;

  const std::vector<UString> items = bigram_seeds::Decode(data, size, kMaxItems, kMaxItemUnits);

  IndexTable table(control & 1);
  int32_t nextId = 1;
  for (const UString& item : items) {
    const char16_t kind = item.empty() ? 0 : item[0];
    if (kind == u'?') {
      if (indexAtQuery) {
        table.index(2);
        table.index(1);
        indexAtQuery = false;
      }
      const int answer = table.requestQuery(item.substr(1), account, visibleOnly, withPhoneOnly);
      Require(answer == 0 || answer == 1);
      std::vector<ISearchResult*> out;
      int appended;
      while ((appended = table.getResultList(out, mode)) > 0) {
        Require(appended <= 2 * IndexTable::kBatchSize);
      }
      Require(answer == 1 || out.empty());
      CheckResults(table, out, mode, account, visibleOnly, withPhoneOnly);
      for (ISearchResult* result : out) delete result;
      mode = mode == 2 ? -1 : mode + 1;
      continue;
    }
    if ((kind == u'-' || kind == u'=') && item.size() >= 2) {
      const int32_t id = 1 + static_cast<int32_t>(item[1] % nextId);
      const bool stored = table.isContactRecordExist(id);
      if (kind == u'-') {
        Require(table.deleteContact(id) == (stored ? 1 : 0));
        Require(!table.isContactRecordExist(id));
      } else {
        const int changed = table.updateContact(id, item.substr(2), 1, 0, true, true);
        Require(stored || changed == 0);
        Require(!stored || table.getContactRecord(id)->getName() == item.substr(2));
      }
      continue;
    }
    const int32_t id = nextId++;
    const int contacted = static_cast<int>(item.size() % 3);
    const bool visible = item.size() % 2 == 0, hasPhone = item.size() % 5 != 0;
    const int accountId = static_cast<int>(item.size() % 4 == 0);
    const int added = storeOnly
                          ? table.addContact(id, item, contacted, accountId, visible, hasPhone)
                          : table.addContactandIndex(id, item, contacted, accountId, visible,
                                                     hasPhone);
    Require(added == 1);  // far below the document cap
  }
  return 0;
}
