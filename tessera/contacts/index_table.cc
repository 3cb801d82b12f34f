// IndexTable: the stored contacts, their indexing and the result list. The
// name matchers are in name_matcher.cc and legacy_matcher.cc.

#include "tessera/contacts/index_table.h"

#include <algorithm>
#include <new>
#include <utility>

namespace tessera {
namespace {

// Score plus contacted times, in 64 bits so that no sum overflows.
int64_t rankOf(const SearchResult& result) {
  // Widened before adding: INT_MAX contacted times plus a score of 1702 give 2147485349, beyond
  // the int range.
  return int64_t{result.score} + int64_t{result.contactedTimes};
}

// Owns the hits of one batch until they are handed out or dropped.
class Batch {
 public:
  Batch() { raw.reserve(IndexTable::kBatchSize); }
  // Hits not yet released are deleted here too when getResultList leaves through its bad_alloc
  // handler.
  ~Batch() { clear(); }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // getResultList ignores the count fetchResult returns and goes by size() instead.
  int fetch(SearchEngine& engine) { return engine.fetchResult(&raw, IndexTable::kBatchSize); }
  size_t size() const { return raw.size(); }
  SearchResult* at(size_t i) const { return raw[i]; }
  // The hit at i leaves the batch: the caller owns it now.
  SearchResult* release(size_t i) { return std::exchange(raw[i], nullptr); }
  void clear() {
    // Released slots hold null, and deleting null does nothing, so only hits still owned by the
    // batch are freed.
    for (SearchResult* hit : raw) delete hit;
    raw.clear();
  }

 private:
  std::vector<SearchResult*> raw;
};

}  // namespace

void nameToMatch::clear() {
  text.clear();
  partStarts.clear();
  hitPairs.clear();
}

bool nameToMatch::isConsistent() const {
  // Parts li and wei give text liwei, partStarts {0, 2, 5} and 2 * (3 - 1) = 4 hitPairs values; an
  // empty form fails the first test.
  return partStarts.size() >= 2 && partStarts.back() == text.size() &&
         hitPairs.size() == 2 * (partStarts.size() - 1);
}

IndexTable::IndexTable(int alphabet) : searchEngine(std::make_unique<SearchEngine>(alphabet)) {}

IndexTable::~IndexTable() = default;

ContactIndexRecord* IndexTable::findRecord(int32_t id) const {
  const auto it = records.find(id);
  return it == records.end() ? nullptr : it->second.get();
}

std::vector<IndexTable::PartString> IndexTable::partStrings(const ContactIndexRecord& record,
                                                            bool keypad, int variant) {
  std::vector<PartString> strings;
  // With parts [poly, plain, poly], variant 2 reads only the third part alternate and variant 3
  // only the first; variant 0 or any value above 3 reads none alternate.
  int polyphonicSeen = 0;
  for (const NameCharIndex* part : record.getNameIndexList()) {
    const bool poly = part->getIsPoly();
    if (poly) ++polyphonicSeen;
    bool alternate = false;
    if (variant == 1) {
      alternate = true;
    } else if (variant == 2) {
      alternate = poly && polyphonicSeen == 2;
    } else if (variant == 3) {
      alternate = poly && polyphonicSeen == 1;
    }
    UString text = part->getIndex(keypad, alternate);
    // Each kept part carries its own start and span in the name, so dropping empty readings does
    // not shift highlights.
    if (!text.empty()) strings.push_back(PartString{std::move(text), part->start, part->length});
  }
  return strings;
}

int IndexTable::index(int mode) {
  bool* done;
  if (mode == 2) {
    done = &lettersIndexed;
  } else if (mode == 1) {
    done = &keypadIndexed;
  } else {
    return 0;
  }
  // The flag is set before the loop, so a repeat call returns 0 even when contacts stored since
  // then were never indexed by this mode.
  if (*done) return 0;
  *done = true;
  for (const auto& [id, record] : records) searchEngine->insertIndex(*record, mode);
  return 1;
}

int IndexTable::addContact(int32_t id, const UString& name, int contactedTimes, int accountId,
                           bool visible, bool hasPhoneNumber) {
  auto record = std::make_unique<ContactIndexRecord>(id, name, contactedTimes, accountId,
                                                     visible, hasPhoneNumber);
  // On an existing id the record made above is destroyed and the stored one is kept.
  return records.try_emplace(id, std::move(record)).second ? 1 : 0;
}

int IndexTable::addContactandIndex(int32_t id, const UString& name, int contactedTimes,
                                   int accountId, bool visible, bool hasPhoneNumber) {
  if (addContact(id, name, contactedTimes, accountId, visible, hasPhoneNumber) == 0) return 0;
  // A refused record is erased, so a failed call leaves nothing stored under id.
  if (!searchEngine->insertIndex_New(*records.at(id), 0)) {
    records.erase(id);
    return 0;
  }
  return 1;
}

int IndexTable::deleteContact(int32_t id) {
  // The record goes first, so the contact is gone even when deleteIndex returns 0 and the call
  // answers 0.
  if (records.erase(id) == 0) return 0;
  return searchEngine->deleteIndex(id) != 0 ? 1 : 0;
}

int IndexTable::updateContact(int32_t id, const UString& name, int contactedTimes, int accountId,
                              bool visible, bool hasPhoneNumber) {
  ContactIndexRecord* stored = findRecord(id);
  if (stored == nullptr) return 0;
  // Stored records are always made by ContactIndexRecord's constructor.
  auto* contact = static_cast<ContactRecord*>(stored->record);
  bool changed = false;
  if (contact->name != name) {
    contact->name = name;
    // reIndexName precedes the insert so the engine reads the new name's strings; a failed insert
    // leaves the name changed and the fields below untouched.
    stored->reIndexName();
    searchEngine->deleteIndex(id);
    if (!searchEngine->insertIndex_New(*stored, 0)) return 0;
    changed = true;
  }
  // Assigns and flags a change only on a differing value, so repeating the stored values answers
  // 0.
  auto update = [&changed](auto& field, const auto& value) {
    if (field != value) {
      field = value;
      changed = true;
    }
  };
  update(contact->contactedTimes, contactedTimes);
  update(contact->accountId, accountId);
  update(contact->visible, visible);
  update(contact->hasPhone, hasPhoneNumber);
  return changed ? 1 : 0;
}

IContactRecord* IndexTable::getContactRecord(int32_t id) {
  ContactIndexRecord* record = findRecord(id);
  return record == nullptr ? nullptr : record->record;
}

bool IndexTable::isContactRecordExist(int32_t id) { return records.contains(id); }

int IndexTable::getBufferSize() const {
  const size_t n = records.size();
  // 100 contacts give 100 * 0.5 + 50 = 100, 450 give 275, none give 50; 451 jump to the cap.
  if (n > 450) return 500;
  return static_cast<int>(static_cast<float>(n) * 0.5f + 50.0f);
}

int IndexTable::requestQuery(const UString& newQuery, int newAccountFilter, bool newVisibleOnly,
                             bool newWithPhoneOnly) {
  query = newQuery;
  accountFilter = newAccountFilter;
  visibleOnly = newVisibleOnly;
  withPhoneOnly = newWithPhoneOnly;
  seenIds.clear();
  return searchEngine->queryIndex(query, getBufferSize(), kMinBigramScore);
}

bool IndexTable::isLegalResult(const SearchResult& hit, const std::vector<ISearchResult*>& out) {
  const int32_t id = hit.id;
  // out is scanned only for contacts already met in this query; elements that are not SearchResult
  // are skipped, so a shop sharing the id blocks nothing.
  if (seenIds.contains(id)) {
    const uint64_t wanted = hit.getId();
    for (auto it = out.rbegin(); it != out.rend(); ++it) {
      const auto* result = dynamic_cast<const SearchResult*>(*it);
      if (result != nullptr && result->getId() == wanted) return false;
    }
  }
  // Recorded as met even when rejected below.
  seenIds.insert(id);
  const ContactIndexRecord* record = findRecord(id);
  if (record == nullptr) return false;
  const IContactRecord& contact = *record->record;
  if (withPhoneOnly && !contact.hasPhoneNumber()) return false;
  if (visibleOnly && !contact.isVisible()) return false;
  return accountFilter == 0 || contact.getAccountId() == 0;
}

void IndexTable::sortContactHits(std::vector<ISearchResult*>& out) {
  // Only contact-hit slots are rewritten: [shop, A of rank 10, B of rank 30] becomes [shop, B, A];
  // stable_sort keeps equal ranks in their existing order.
  std::vector<size_t> slots;
  std::vector<SearchResult*> hits;
  slots.reserve(out.size());
  hits.reserve(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    if (auto* hit = dynamic_cast<SearchResult*>(out[i])) {
      slots.push_back(i);
      hits.push_back(hit);
    }
  }
  std::stable_sort(hits.begin(), hits.end(), [](const SearchResult* a, const SearchResult* b) {
    return rankOf(*a) > rankOf(*b);
  });
  for (size_t k = 0; k < slots.size(); ++k) out[slots[k]] = hits[k];
}

int IndexTable::getResultList(std::vector<ISearchResult*>& out, int queryMode) {
  int accepted = 0;
  try {
    Batch batch;
    batch.fetch(*searchEngine);
    // Tested only between batches: 50 accepted from the first batch still allow a second, so one
    // call may append 100.
    while (batch.size() > 0 && accepted <= kBatchSize) {
      for (size_t i = 0; i < batch.size(); ++i) {
        SearchResult* hit = batch.at(i);
        if (!isLegalResult(*hit, out)) continue;
        const bool reasonable =
            queryMode < 0 ? isReasonableResult(hit) : isReasonableResult_New(hit, queryMode);
        if (!reasonable) continue;
        // isLegalResult has just confirmed that the record exists.
        const IContactRecord& contact = *findRecord(hit->id)->record;
        hit->contactedTimes = contact.getContactedTimes();
        hit->name = contact.getName();
        // Appended before release, so if push_back throws, the batch still owns the hit and frees
        // it.
        out.push_back(hit);
        batch.release(i);
        ++accepted;
      }
      batch.clear();
      // No fetch once accepted passes kBatchSize, leaving the engine at the next unread hit for
      // the following call.
      if (accepted <= kBatchSize) batch.fetch(*searchEngine);
    }
    sortContactHits(out);
  } catch (const std::bad_alloc&) {
    // What was appended stays, in the order it came.
  }
  return accepted;
}

}  // namespace tessera
