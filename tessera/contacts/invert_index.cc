/*
 * Keeps one index for the whole process behind a leaked Shared singleton, which holds the mutex,
 * the live-engine count, the index itself and an atomic counter. acquire builds the index when the
 * count goes from 0 to 1, and release frees it when the count returns to 0. A posting list is
 * reached either through the alphabet's dense table, which maps a bigram code to a slot in
 * denseEntries, or through the map keyed by sortedKey. findPostingList routes the same way but
 * never creates a list.
 */
#include "tessera/contacts/invert_index.h"

#include <atomic>
#include <memory>
#include <new>

namespace tessera {
namespace {

constexpr size_t kInitialDocs = 1000;
constexpr size_t kInitialTokens = 50;
constexpr size_t kInitialPostings = 8;

struct Shared {
  std::mutex mutex;
  int live = 0;
  std::unique_ptr<InvertIndex> index;
  // Atomic, so the query-count getter and setter work without taking the mutex.
  std::atomic<int> lastQueryBigramCount{0};
};

// Never destroyed, so an engine that outlives static destruction still
// finds its mutex.
Shared& shared() {
  static Shared* const instance = new Shared;
  return *instance;
}

}  // namespace

InvertIndex::InvertIndex() {
  docs.reserve(kInitialDocs);
  // Position 0 is taken by the dummy, so the first real document gets doc number 1.
  docs.push_back(DocRecord{0, 0, 0});
  denseEntries.reserve(kInitialTokens);
  for (int selector = 0; selector < 2; ++selector) {
    // Every code of the alphabet starts at kNoEntry, which means no list yet.
    denseTables[selector].assign(TokenAlphabet::get(selector).denseSize(), kNoEntry);
  }
}

bool InvertIndex::acquire() {
  Shared& s = shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.live == 0) {
    try {
      s.index = std::make_unique<InvertIndex>();
    } catch (const std::bad_alloc&) {
      // live is left untouched, so a later acquire tries again.
      return false;
    }
  }
  ++s.live;
  return true;
}

void InvertIndex::release() {
  Shared& s = shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The live > 0 test keeps a release without a matching acquire from driving the count below
  // zero.
  if (s.live > 0 && --s.live == 0) s.index.reset();
}

int InvertIndex::liveEngines() {
  Shared& s = shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.live;
}

int InvertIndex::lastQueryBigramCount() {
  return shared().lastQueryBigramCount.load(std::memory_order_relaxed);
}

void InvertIndex::setLastQueryBigramCount(int count) {
  shared().lastQueryBigramCount.store(count, std::memory_order_relaxed);
}

// lock_ is declared before index_, so the mutex is already held when the index pointer is read.
InvertIndex::Guard::Guard() : lock_(shared().mutex), index_(shared().index.get()) {}

int InvertIndex::newDocument(uint32_t owner, uint32_t recordIndex, uint32_t length) {
  if (docs.size() >= kMaxEntries) return -1;
  docs.push_back(DocRecord{recordIndex, length, owner});
  return static_cast<int>(docs.size() - 1);
}

void InvertIndex::addPosting(const TokenAlphabet& alphabet, Bigram token, uint16_t doc) {
  PostingList* list;
  const int code = alphabet.code(token);
  if (code >= 0) {
    uint16_t& slot = denseTables[alphabet.selector()][code];
    if (slot == kNoEntry) {
      // The new list's slot is its position in denseEntries. emplace_back can move every dense
      // list, so a pointer from findPostingList lasts only until the next addPosting.
      slot = static_cast<uint16_t>(denseEntries.size());
      denseEntries.emplace_back();
      denseEntries.back().reserve(kInitialPostings);
    }
    list = &denseEntries[slot];
  } else {
    // sortedKey packs the two units, so first 1 and second 2 give 0x10002; try_emplace creates an
    // empty list only for a key not yet present.
    auto [it, inserted] = sortedTable.try_emplace(sortedKey(token));
    if (inserted) it->second.reserve(kInitialPostings);
    list = &it->second;
  }
  // Docs arrive in ascending order: a token repeated in one string meets
  // its own doc at the end of the list.
  if (list->empty() || list->back() != doc) list->push_back(doc);
}

const PostingList* InvertIndex::findPostingList(const TokenAlphabet& alphabet,
                                                Bigram token) const {
  const int code = alphabet.code(token);
  if (code >= 0) {
    const uint16_t slot = denseTables[alphabet.selector()][code];
    return slot == kNoEntry ? nullptr : &denseEntries[slot];
  }
  const auto it = sortedTable.find(sortedKey(token));
  return it == sortedTable.end() ? nullptr : &it->second;
}

}  // namespace tessera
