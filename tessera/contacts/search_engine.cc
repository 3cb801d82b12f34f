// SearchEngine: construction and insertion. The query side is in
// search_engine_query.cc.

#include "tessera/contacts/search_engine.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace tessera {
namespace {

constexpr size_t kInitialRecords = 100;

// Engines take distinct owner numbers from 1 upward. Relaxed ordering is enough because only the
// uniqueness of each fetch_add result matters.
uint32_t nextOwner() {
  static std::atomic<uint32_t> counter{1};  // 0 owns the dummy document
  return counter.fetch_add(1, std::memory_order_relaxed);
}

// Type offsets of the reading variants of insertIndex_New.
constexpr int kAllAlternateTypes = 4;
// Each offset starts a block of four types: the letter and keypad forms, each whole and as
// initials, built by addDerived.
constexpr int kSecondAlternateTypes = 8;
constexpr int kFirstAlternateTypes = 12;

// The parts' forms joined by single spaces; alternatePart is the position
// of the one part read in its alternate reading (-1: none; with
// allAlternate every polyphonic part is).
UString joinParts(const std::vector<NameCharIndex*>& parts, bool keypad, bool allAlternate,
                  int alternatePart) {
  UString joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    // A part that is not polyphonic always keeps its main reading, even with allAlternate.
    const bool alternate =
        parts[i]->getIsPoly() && (allAlternate || static_cast<int>(i) == alternatePart);
    if (i > 0) joined.push_back(u' ');
    joined += parts[i]->getIndex(keypad, alternate);
  }
  return joined;
}

// The first unit of text and every unit after a space that is no space.
UString initialsOf(std::u16string_view text) {
  UString initials;
  for (size_t i = 0; i < text.size(); ++i) {
    // Leading and repeated spaces yield nothing. For example, "  li  wei" gives "lw".
    if (text[i] != u' ' && (i == 0 || text[i - 1] == u' ')) initials.push_back(text[i]);
  }
  return initials;
}

}  // namespace

SearchEngine::SearchEngine(int alphabetSelector)
    : alphabet(TokenAlphabet::get(alphabetSelector)), owner(nextOwner()) {
  records.reserve(kInitialRecords);
  lengths.reserve(kInitialRecords);
  results.reserve(kInitialRecords);
  // Only an engine that acquired the index releases it in the destructor, which keeps the shared
  // reference count balanced.
  initialised = InvertIndex::acquire();
}

SearchEngine::~SearchEngine() {
  if (initialised) InvertIndex::release();
}

int SearchEngine::insertSpellCheckIndex(std::u16string_view text, uint32_t recordIndex,
                                        uint32_t length) {
  if (!initialised) return -1;
  // The guard is held across newDocument and every addPosting, so one document's postings are
  // added under a single hold of the shared index.
  InvertIndex::Guard guard;
  InvertIndex* index = guard.get();
  const int doc = index->newDocument(owner, recordIndex, length);
  if (doc < 0) return -1;
  try {
    // The true flag adds the wrap token. The capacity caps the token count, and the callback
    // returns true to go on.
    forEachBigram(text, true, kInsertTokenCapacity / kUnitsPerToken, [&](Bigram token) {
      // Posting lists store 16-bit doc numbers.
      index->addPosting(alphabet, token, static_cast<uint16_t>(doc));
      return true;
    });
  } catch (const std::bad_alloc&) {
    return -1;  // the tokens already added stay
  }
  return doc;
}

bool SearchEngine::addDocument(int32_t contactId, int type, std::u16string_view text,
                               uint32_t length) {
  // The record is appended first so that its position, size() - 1, is the recordIndex stored in
  // the document. It stays on failure, so records and lengths remain parallel.
  records.push_back(EngineRecord{contactId, type});
  lengths.push_back(length);
  return insertSpellCheckIndex(text, static_cast<uint32_t>(records.size() - 1), length) != -1;
}

bool SearchEngine::insertIndex(const ContactIndexRecord& record, int mode) {
  try {
    std::vector<IndexCombination> strings;
    record.getIndexCombination(&strings, mode);
    const int32_t id = record.record->getId();
    bool allIndexed = true;
    for (const auto& [text, type] : strings) {
      // A refused string does not stop the loop; the later strings are still tried.
      if (!addDocument(id, type, text, static_cast<uint32_t>(text.size()))) allIndexed = false;
    }
    return allIndexed;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool SearchEngine::addDerived(int32_t contactId, const UString& letters, const UString& keypad,
                              int mode, int baseType) {
  auto both = [&](const UString& s, int formType) {
    // The text is cut before taking initials, so the initials come from the cut text.
    const std::u16string_view full =
        std::u16string_view(s).substr(0, std::min(s.size(), kMaxDerivedUnits));
    const UString initials = initialsOf(full);
    // && short-circuits: when the whole form is refused, its initials document is not added.
    return addDocument(contactId, baseType + formType, full,
                       static_cast<uint32_t>(full.size())) &&
           addDocument(contactId, baseType + formType + kInitialLetters, initials,
                       static_cast<uint32_t>(initials.size()));
  };
  // Mode 2 adds letters only, 1 keypad only and 0 both. Any other mode adds nothing and answers
  // true.
  if ((mode == 0 || mode == 2) && !both(letters, kFullLetters)) return false;
  if ((mode == 0 || mode == 1) && !both(keypad, kFullKeypad)) return false;
  return true;
}

bool SearchEngine::insertIndex_New(const ContactIndexRecord& record, int mode) {
  if (!initialised) return false;
  try {
    const std::vector<NameCharIndex*>& parts = record.getNameIndexList();
    const int32_t id = record.record->getId();
    std::vector<int> polyphonic;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (parts[i]->getIsPoly()) polyphonic.push_back(static_cast<int>(i));
    }
    auto variant = [&](bool allAlternate, int alternatePart, int baseType) {
      return addDerived(id, joinParts(parts, false, allAlternate, alternatePart),
                        joinParts(parts, true, allAlternate, alternatePart), mode, baseType);
    };
    // For example, with parts [A(poly), B, C(poly)], polyphonic is {0, 2}. This adds the main
    // reading, both A and C alternate, only A alternate (12) and only C alternate (8). A third
    // polyphonic part never gets a variant of its own.
    if (!variant(false, -1, kFullLetters)) return false;
    if (!polyphonic.empty() && !variant(true, -1, kAllAlternateTypes)) return false;
    if (polyphonic.size() >= 2) {
      if (!variant(false, polyphonic[0], kFirstAlternateTypes)) return false;
      if (!variant(false, polyphonic[1], kSecondAlternateTypes)) return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

int SearchEngine::deleteIndex(int32_t) { return 1; }

int SearchEngine::updateIndex(const ContactIndexRecord&) { return 1; }

std::vector<uint16_t> SearchEngine::postingsOf(Bigram token) const {
  std::vector<uint16_t> mine;
  InvertIndex::Guard guard;
  const InvertIndex* index = guard.get();
  // The index is null when it is not set up.
  if (index == nullptr) return mine;
  if (const PostingList* list = index->findPostingList(alphabet, token)) {
    for (const uint16_t doc : *list) {
      // Posting lists are shared by every engine, so only documents with this engine's owner
      // number are kept.
      if (index->document(doc).owner == owner) mine.push_back(doc);
    }
  }
  return mine;
}

}  // namespace tessera
