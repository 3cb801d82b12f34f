// The process-wide posting structures of the bigram search index.
//
// Every indexed string is a document: an entry of the document list, whose
// position is its doc number (1 to kMaxDocNumber; entry 0 is a dummy), and
// one posting in the list of each of its tokens. Tokens that have a bigram
// code under the inserting engine's alphabet are found through a dense
// table of that alphabet; the others through a table ordered by token text
// (unit by unit, which for two-unit tokens is the order of
// first * 0x10000 + second). Posting lists hold doc numbers strictly
// ascending. Nothing is ever removed until the index is torn down.
//
// One index serves the whole process. The first SearchEngine sets it up
// (acquire) and the last one to go tears it down (release): a count of live
// engines, so no engine ever resets or frees the index another one uses.
// Each document carries its engine's owner number, so an engine finds only
// its own documents; the document cap is shared by all engines.
//
// Threads: every access goes through a Guard, which holds the index's
// mutex; acquire and release take the same mutex.

#ifndef TESSERA_CONTACTS_INVERT_INDEX_H_
#define TESSERA_CONTACTS_INVERT_INDEX_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "tessera/contacts/bigram_tokenizer.h"

namespace tessera {

// One indexed string.
struct DocRecord {
  uint32_t recordIndex;  // position of its EngineRecord in its engine
  uint32_t length;       // its indexed length in units
  uint32_t owner;        // number of the engine that indexed it
};

// Doc numbers, strictly ascending.
using PostingList = std::vector<uint16_t>;

class InvertIndex {
 public:
  // The document list holds at most this many entries, the dummy included,
  // so doc numbers stay below kEndOfList, which ends lists in a merge.
  static constexpr uint32_t kMaxEntries = 65535;
  static constexpr uint32_t kMaxDocNumber = kMaxEntries - 1;
  static constexpr uint16_t kEndOfList = 0xFFFF;

  // An empty index: the dummy document, empty dense tables of both
  // alphabets, no token. Throws std::bad_alloc.
  InvertIndex();
  InvertIndex(const InvertIndex&) = delete;
  InvertIndex& operator=(const InvertIndex&) = delete;

  // --- The process-wide index ---

  // Takes a reference on the process-wide index, setting it up when no
  // engine holds one. false (no reference taken) when setting up failed.
  static bool acquire();
  // Drops a reference; the last one tears the index down.
  // REQUIRES: a reference taken by acquire() and not yet dropped.
  static void release();
  // The number of references held.
  static int liveEngines();

  // The number of tokens the last ranking looked at (any engine's).
  static int lastQueryBigramCount();
  static void setLastQueryBigramCount(int count);

  // Holds the index's mutex for its life and lends the index.
  class Guard {
   public:
    Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    // The index, or null while no engine holds a reference.
    InvertIndex* get() const { return index_; }

   private:
    std::unique_lock<std::mutex> lock_;
    InvertIndex* index_;
  };

  // --- Documents and postings ---

  // Appends a document; answers its doc number, or -1 when the list holds
  // kMaxEntries entries.
  int newDocument(uint32_t owner, uint32_t recordIndex, uint32_t length);
  // Appends doc to token's list (creating the list); a doc equal to the
  // list's last one is not appended again.
  // REQUIRES: doc is not below the last doc number appended anywhere.
  void addPosting(const TokenAlphabet& alphabet, Bigram token, uint16_t doc);
  // The list of token, or null.
  const PostingList* findPostingList(const TokenAlphabet& alphabet, Bigram token) const;

  // REQUIRES: doc < documentCount().
  const DocRecord& document(uint32_t doc) const { return docs[doc]; }
  // Entries of the document list, the dummy included.
  uint32_t documentCount() const { return static_cast<uint32_t>(docs.size()); }
  size_t denseTokenCount() const { return denseEntries.size(); }
  size_t sortedTokenCount() const { return sortedTable.size(); }

 private:
  static constexpr uint16_t kNoEntry = 0xFFFF;

  static uint32_t sortedKey(Bigram token) {
    return static_cast<uint32_t>(token.first) << 16 | token.second;
  }

  std::vector<DocRecord> docs;
  std::map<uint32_t, PostingList> sortedTable;
  std::vector<PostingList> denseEntries;  // in creation order
  std::vector<uint16_t> denseTables[2];   // bigram code to denseEntries, per alphabet
};

}  // namespace tessera

#endif  // TESSERA_CONTACTS_INVERT_INDEX_H_
