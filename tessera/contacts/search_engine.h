// SearchEngine: the fuzzy index behind the contact index. Every search
// string of a contact (its letter or keypad form, whole or as initials, in
// each reading: the combination types) becomes one document of the bigram
// index (invert_index.h), cut into two-unit tokens (bigram_tokenizer.h). A
// query is cut the same way, the documents sharing its tokens are ranked by
// similarity, and the best are handed out a batch at a time as
// SearchResult objects: contact id, combination type and score.
//
// Ranking: a query's first nine tokens (no wrap token) are looked up; q of
// them were looked at, and a document met in h of their lists with indexed
// length L scores
//   2h' / ((w + 2q) - 2h')   with h' = min(h, L) and
//   w = 0.2 L for L <= 10, else 0.15 (L - 10) + 3.0,
// in double precision, kept as score * 1000 truncated when it reaches the
// query's minimum (in thousandths).
//
// Each engine keeps its own records (document to contact) and last ranking;
// the posting structures are process-wide and shared by every live engine
// (the first sets them up, the last tears them down), each engine seeing
// only its own documents. Documents are only ever added: deleted and
// renamed contacts leave theirs behind for the contact index to filter.
//
// Threads: the calls on one engine must be serialised by its caller;
// engines on different threads may run at once (the shared index is
// locked inside).

#ifndef TESSERA_CONTACTS_SEARCH_ENGINE_H_
#define TESSERA_CONTACTS_SEARCH_ENGINE_H_

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tessera/contacts/bigram_tokenizer.h"
#include "tessera/contacts/contact_index_record.h"
#include "tessera/contacts/invert_index.h"
#include "tessera/numbers/text_conversion.h"
#include "tessera/yellowpage/search_result.h"

namespace tessera {

// A document's contact: what fetchResult hands out for it.
struct EngineRecord {
  int32_t contactId;
  int combinationType;  // 0..15
};

// A document met by a query's tokens.
struct DocScoreMember {
  uint32_t doc;
  uint32_t hits;  // lists of the query that hold the document
  double score;
};

// A ranked document of the last query.
struct SearchResultItem {
  uint32_t recordIndex;  // into the engine's records
  int score;             // similarity * 1000, truncated
};

class SearchEngine {
 public:
  // Longest string insertIndex_New indexes (longer ones are cut).
  static constexpr size_t kMaxDerivedUnits = 399;
  // Tokens of a query that ranking looks at.
  static constexpr int kMaxQueryTokens = 9;
  // Posting lists joinPostingList merges at most.
  static constexpr size_t kMaxJoinLists = 10;

  // alphabet 1 selects the 45-unit token alphabet, any other value the
  // 38-unit one. Takes a reference on the process-wide index; when setting
  // it up fails the engine is not initialised: it indexes and finds
  // nothing.
  explicit SearchEngine(int alphabet);
  // Drops the engine's reference on the index (the last one tears it down).
  ~SearchEngine();
  SearchEngine(const SearchEngine&) = delete;
  SearchEngine& operator=(const SearchEngine&) = delete;

  // --- Insertion ---

  // Indexes the strings of record.getIndexCombination(mode) (mode 2 letter
  // forms, 1 keypad forms, 0 both) in their order. false when any of them
  // was refused (the others stay indexed); true for no string.
  bool insertIndex(const ContactIndexRecord& record, int mode);
  // Builds and indexes the record's strings itself, types 0..15: letter (L)
  // and keypad (K) forms of the parts joined by single spaces, each cut to
  // kMaxDerivedUnits, whole and as initials; every polyphonic part in its
  // alternate reading (types 4..7) when one exists; with two or more, the
  // first alone alternate (12..15) and the second alone (8..11). Mode 0
  // both forms, 2 letters only, 1 keypad only. false when the engine is not
  // initialised or at the first refused string.
  bool insertIndex_New(const ContactIndexRecord& record, int mode);
  // Both answer 1 and change nothing: the contact index filters deleted
  // and changed contacts itself.
  int deleteIndex(int32_t contactId);
  int updateIndex(const ContactIndexRecord& record);

  // Adds one document: the tokens of text (with the wrap token, at most
  // kInsertTokenCapacity / 3 of them) for the record at recordIndex with
  // the given indexed length. Answers its doc number, or -1 when the engine
  // is not initialised or the index is full.
  int insertSpellCheckIndex(std::u16string_view text, uint32_t recordIndex, uint32_t length);

  // Indexes one string as a document of the contact: appends the
  // EngineRecord {contactId, type} and its length, then
  // insertSpellCheckIndex. false when the document was refused (the records
  // entry stays).
  bool addDocument(int32_t contactId, int type, std::u16string_view text, uint32_t length);

  // --- Queries ---

  // Ranks at most bufferSize documents for query, keeping those scoring at
  // least minScore thousandths, and rewinds the batches to the first. 1
  // when one was kept, else 0.
  int queryIndex(const UString& query, int bufferSize, int minScore);
  // The ranking itself: replaces *items with at most capacity items of
  // score >= threshold, best first (equal scores in no defined order);
  // answers their number. 0 for a null output.
  int querySpellCheckIndex(std::u16string_view query, std::vector<SearchResultItem>* items,
                           int capacity, double threshold);
  // Appends up to n new SearchResult (contact id, combination type, score)
  // to *out, next in rank order, passing over documents shorter than the
  // query (they are used up all the same). Answers how many; 0 once the
  // ranking is used up. The caller owns the results.
  // REQUIRES: out != nullptr.
  int fetchResult(std::vector<SearchResult*>* out, int n);

  // Merges posting lists (at most kMaxJoinLists) into *members, ascending
  // by doc, each doc once with the number of lists holding it; replaces
  // *members. Answers the number of members, 0 for no list, only empty
  // lists, or too many lists. A list given twice counts twice.
  // REQUIRES: members != nullptr; every list is strictly ascending.
  int joinPostingList(std::vector<DocScoreMember>* members,
                      std::span<const PostingList* const> lists);
  // -1 when a scores higher than b, 1 when lower, 0 when equal.
  static int compare(const DocScoreMember& a, const DocScoreMember& b);
  // Sorts members best first by compare.
  static void resultRank(std::span<DocScoreMember> members);
  // The number of tokens the last ranking looked at (process-wide).
  static int lastQueryBigramCount() { return InvertIndex::lastQueryBigramCount(); }

  // --- Inspection ---

  bool isInitialised() const { return initialised; }
  const TokenAlphabet& tokenAlphabet() const { return alphabet; }
  // One entry per document this engine added, in insertion order.
  const std::vector<EngineRecord>& engineRecords() const { return records; }
  const std::vector<uint32_t>& recordLengths() const { return lengths; }
  // The ranking of the last query and the position of the next batch.
  const std::vector<SearchResultItem>& rankedResults() const { return results; }
  size_t resultCursor() const { return cursor; }
  // This engine's documents in the list of token (empty when none).
  std::vector<uint16_t> postingsOf(Bigram token) const;

 private:
  // The full and initials documents of S under the mode's form.
  bool addDerived(int32_t contactId, const UString& letters, const UString& keypad, int mode,
                  int baseType);

  const TokenAlphabet& alphabet;
  const uint32_t owner;  // this engine's number in the shared documents
  size_t cursor = 0;
  bool initialised = false;
  std::vector<EngineRecord> records;
  std::vector<SearchResultItem> results;
  std::vector<uint32_t> lengths;  // per records entry
  size_t queryLength = 0;
  // Scratch of the ranking: the members, and the merge's hit count and
  // mark of every doc number up to the highest merged so far.
  std::vector<DocScoreMember> members;
  std::vector<DocScoreMember> ranked;
  std::vector<uint8_t> joinCounts;
  std::vector<uint64_t> joinMarks;
};

}  // namespace tessera

#endif  // TESSERA_CONTACTS_SEARCH_ENGINE_H_
