// IndexTable: the contact index. It keeps one ContactIndexRecord per contact
// (the table owns them), feeds their search strings to the bigram search
// index (search_engine.h) and answers a fuzzy name query in two steps:
// requestQuery ranks index strings by shared character pairs, then each
// getResultList call turns the next ranked hits into contact results. A hit
// is kept when its contact still exists, passes the query's filters, has no
// result in the output yet and matches the contact's name (name matchers
// below), which also give its final score and its highlight pairs.
//
// Query modes of getResultList: below 0 the legacy matchers
// (isReasonableResult); 0 sequential matching only, 1 also cyclic (the
// query may wrap from the last name part to the first), 2 also skipping
// one part.
//
// Results are new SearchResult objects owned by the caller (delete through
// ISearchResult). Elements of the output vector that are not SearchResult
// objects are never read as contact hits: they take no part in the
// duplicate test and keep their positions, and only the contact hits are
// reordered among themselves.
//
// Deleted and renamed contacts leave their index strings behind; their hits
// are dropped when no record answers for them or the new name does not
// match.
//
// Threads: no lock. Every call on one table, including a whole
// requestQuery / getResultList sequence, must come from one thread at a
// time. The posting lists behind the table are process-wide (shared by all
// live tables, each finding only its own strings).

#ifndef TESSERA_CONTACTS_INDEX_TABLE_H_
#define TESSERA_CONTACTS_INDEX_TABLE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "tessera/contacts/contact_index_record.h"
#include "tessera/contacts/contact_record.h"
#include "tessera/contacts/search_engine.h"
#include "tessera/numbers/text_conversion.h"
#include "tessera/yellowpage/search_result.h"

namespace tessera {

// A contact's name as one string to match a query against: the index
// strings of its non-empty name parts in one reading, concatenated.
struct nameToMatch {
  UString text;
  // Offset in text of each part, then the length of text.
  std::vector<uint32_t> partStarts;
  // Per part: its start and its span in the contact's name.
  std::vector<int> hitPairs;

  void clear();
  // At least one part, the last offset equal to the text's length, and two
  // highlight values per part.
  bool isConsistent() const;
  // The number of parts (0 for an empty form).
  size_t partCount() const { return partStarts.empty() ? 0 : partStarts.size() - 1; }
};

class IndexTable {
 public:
  // Query modes of getResultList.
  static constexpr int kSequentialMode = 0;
  static constexpr int kCyclicMode = 1;
  static constexpr int kSkippingMode = 2;
  // Hits fetched from the bigram index per batch; getResultList fetches
  // batches while it has accepted at most this many.
  static constexpr int kBatchSize = 50;
  // The bigram score (in thousandths) a hit must reach to be ranked.
  static constexpr int kMinBigramScore = 50;
  // Without a name match the legacy test keeps a hit scoring above this.
  static constexpr int kLegacyBigramFloor = 1001;

  // alphabet selects the bigram index's token alphabet (1 the 45-unit one,
  // any other value the 38-unit one). Throws std::bad_alloc.
  explicit IndexTable(int alphabet);
  virtual ~IndexTable();
  IndexTable(const IndexTable&) = delete;
  IndexTable& operator=(const IndexTable&) = delete;

  // --- Contacts ---

  // mode 2 indexes the letter strings (types 0, 2, 4, 6) of every stored
  // contact, mode 1 the keypad strings (1, 3, 5, 7), each only at its first
  // call: 1 then, else 0 (also for any other mode). Contacts added later are
  // not indexed by it.
  virtual int index(int mode);
  // Stores a contact (its name cut into parts) without indexing it: 1, or 0
  // when the id is already stored (the stored contact is left as it is).
  virtual int addContact(int32_t id, const UString& name, int contactedTimes, int accountId,
                         bool visible, bool hasPhoneNumber);
  // As addContact, then indexes every search string of the contact (types
  // 0..15). 1 stored and indexed; 0 for a stored id or a refused string (the
  // contact is then not stored).
  virtual int addContactandIndex(int32_t id, const UString& name, int contactedTimes,
                                 int accountId, bool visible, bool hasPhoneNumber);
  // 1 removed, 0 not stored. The contact's index strings stay.
  virtual int deleteContact(int32_t id);
  // Brings a stored contact up to date: a new name is cut into parts again
  // and indexed (0 when a string is refused; the name stays changed and the
  // other fields are not updated), then the contacted times, account,
  // visible and has-phone values. 1 when any field changed, 0 when none did
  // or the id is not stored.
  virtual int updateContact(int32_t id, const UString& name, int contactedTimes, int accountId,
                            bool visible, bool hasPhoneNumber);

  // --- Queries ---

  // Starts a query: ranks the index strings sharing character pairs with
  // query (its case as given) and rewinds the results to the first. With a
  // non-zero accountFilter only contacts of account 0 pass; visibleOnly and
  // withPhoneOnly keep only contacts that are visible and have a number.
  // 1 when anything was ranked, else 0.
  virtual int requestQuery(const UString& query, int accountFilter, bool visibleOnly,
                           bool withPhoneOnly);
  // Appends the next accepted results of the current query to out (at most
  // one per contact, counting the results already in out), continuing where
  // the last call stopped, then sorts out's contact hits by score plus
  // contacted times, highest first (equal sums in no defined order).
  // Batches of kBatchSize hits are examined while at most kBatchSize have
  // been accepted, so one call appends up to 2 * kBatchSize. Answers the
  // number appended; 0 once the ranking is used up.
  virtual int getResultList(std::vector<ISearchResult*>& out, int queryMode);

  // The stored contact, lent (the table keeps owning it), or null.
  virtual IContactRecord* getContactRecord(int32_t id);
  virtual bool isContactRecordExist(int32_t id);

  // How many ranked hits a query keeps: n * 0.5 + 50 for n stored
  // contacts (single precision, truncated), 500 above 450 contacts.
  int getBufferSize() const;

  // Whether hit may join out: its contact has no result in out (when the
  // contact was met before in this query), is stored and passes the
  // query's filters. Records the contact as met.
  bool isLegalResult(const SearchResult& hit, const std::vector<ISearchResult*>& out);

  // --- Name matchers (query modes 0..2) ---
  //
  // Each replaces or sets nothing but the hit's hitInfo (start, length
  // pairs of the matched name parts) and answers a score, 0 for no match.
  // The form of the name follows the hit's combination type: keypad digits
  // when odd, initials when bit 1 is set, reading variant type / 4 (0 main
  // readings, 1 every polyphonic part alternate, 2 the second alone, 3 the
  // first alone).

  // The acceptance test of query modes 0..2: on a match the hit's score
  // and matchKind (0 sequential, 1 cyclic, 2 skipping) are set. false for a
  // null hit or a combination type outside 0..15.
  bool isReasonableResult_New(SearchResult* hit, int queryMode);
  // Builds the name form of the hit's contact (and, for query modes 1 and
  // up, its doubled form); false when the contact is not stored, the
  // current query is empty, variant is outside 0..3 or the form is empty.
  bool toNameString(const SearchResult& hit, bool keypad, int variant, int queryMode);
  // A one-unit query against the first name part: 1800 or 0.
  int MatchForAChar(SearchResult* hit, const UString& query, bool keypad, bool alternate);
  // On the name form built last (toNameString): runs of initials,
  // substrings starting at a part and runs of part prefixes, up to 2000.
  int Seq_NoSkip_Match(SearchResult* hit, const UString& query, bool initials);
  // On the doubled form: matches that wrap past the last part, up to 1300.
  int Cyc_NoSkip_Match(SearchResult* hit, const UString& query, bool initials);
  // On the doubled form: part prefixes with one part skipped: 1050 or 0.
  int Skip_Match(SearchResult* hit, const UString& query);

  // --- Legacy matchers (query modes below 0) ---
  //
  // They read the name parts in one reading: variant 0 the main readings, 1
  // every polyphonic part alternate, 2 only the second polyphonic part
  // alternate, 3 only the first. Types 0..7 give variant (type / 4) and
  // their own form; types 8..15 are read as whole letter strings in the
  // reading of the string that made the hit (8..11 variant 2, 12..15
  // variant 3).

  // The legacy acceptance test: the hit's score is replaced by the first
  // matcher's non-zero score; without one, a query of two units or more
  // keeps a hit whose bigram score is above kLegacyBigramFloor.
  bool isReasonableResult(SearchResult* hit);
  // The query as initials of the parts, read cyclically: up to 2000.
  int abbrevMatcher(SearchResult* hit, bool keypad, int variant);
  // The query as whole parts taken cyclically, the last possibly a
  // prefix: up to 2000.
  int fullMatcher(SearchResult* hit, bool keypad, int variant);
  // The query as prefixes of consecutive parts taken cyclically: up to 1300.
  int partialMatcher(SearchResult* hit, bool keypad, int variant);

  // --- Inspection ---

  const UString& currentQuery() const { return query; }
  const nameToMatch& currentNameForm() const { return nameForm; }
  const nameToMatch& currentCyclicNameForm() const { return cyclicNameForm; }
  bool currentNameHasChinese() const { return currentHasChinese; }
  size_t contactCount() const { return records.size(); }
  const SearchEngine& bigramIndex() const { return *searchEngine; }

 private:
  // One non-empty name part in one reading.
  struct PartString {
    UString text;
    int start;  // in the contact's name
    int span;   // name units the part covers
  };

  // The stored record of id, or null.
  ContactIndexRecord* findRecord(int32_t id) const;
  // The non-empty part strings of record in the reading of variant
  // (0..3), in part order.
  static std::vector<PartString> partStrings(const ContactIndexRecord& record, bool keypad,
                                             int variant);
  // The legacy matchers on the parts of the hit's contact.
  int abbrevMatch(SearchResult* hit, const std::vector<PartString>& parts, bool contacted);
  int fullMatch(SearchResult* hit, const std::vector<PartString>& parts, bool contacted);
  int partialMatch(SearchResult* hit, const std::vector<PartString>& parts);
  // Sorts the contact hits of out among themselves.
  static void sortContactHits(std::vector<ISearchResult*>& out);

  std::unique_ptr<SearchEngine> searchEngine;
  std::map<int32_t, std::unique_ptr<ContactIndexRecord>> records;
  bool lettersIndexed = false;
  bool keypadIndexed = false;
  UString query;
  int accountFilter = 0;
  bool visibleOnly = false;
  bool withPhoneOnly = false;
  std::set<int32_t> seenIds;
  nameToMatch nameForm;
  nameToMatch cyclicNameForm;
  bool currentHasChinese = false;
};

}  // namespace tessera

#endif  // TESSERA_CONTACTS_INDEX_TABLE_H_
