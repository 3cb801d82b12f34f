// A contact of the contact index: its record plus its name cut into name
// parts, from which the search strings of the contact are built.
//
// The tokenizer makes every ideograph U+4E00..U+9FA5 with a reading a part
// of its own, every run of letters and every run of ASCII digits a part;
// spaces and punctuation separate runs, and any other unit is skipped
// without ending the run it falls in (such a run's start is then counted
// back from its end). Parts keep name order and never overlap; each has a
// non-empty letter form.
//
// Not thread-safe: the contact index reaches records on its caller's thread.

#ifndef TESSERA_CONTACTS_CONTACT_INDEX_RECORD_H_
#define TESSERA_CONTACTS_CONTACT_INDEX_RECORD_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "tessera/contacts/contact_record.h"
#include "tessera/contacts/name_char_index.h"
#include "tessera/numbers/text_conversion.h"

namespace tessera {

// Combination types of the search strings (bit 0: keypad form, bit 1:
// initials, 4 and up: alternate readings of polyphonic ideographs).
enum CombinationType {
  kFullLetters = 0,
  kFullKeypad = 1,
  kInitialLetters = 2,
  kInitialKeypad = 3,
  kAlternateFullLetters = 4,
  kAlternateFullKeypad = 5,
  kAlternateInitialLetters = 6,
  kAlternateInitialKeypad = 7,
};

// Search strings of full names this long (letter form with spaces) or
// longer are not built.
inline constexpr size_t kMaxIndexedNameUnits = 64;

using IndexCombination = std::pair<UString, int>;

class ContactIndexRecord {
 public:
  ContactIndexRecord(int32_t id, const UString& name, int contactedTimes, int accountId,
                     bool visible, bool hasPhoneNumber);
  ContactIndexRecord(const ContactIndexRecord&) = delete;
  ContactIndexRecord& operator=(const ContactIndexRecord&) = delete;
  virtual ~ContactIndexRecord();

  const std::vector<NameCharIndex*>& getNameIndexList() const { return nameParts; }
  // Deletes every part.
  void clearIndexList();
  // Appends the parts of name (the list is not cleared first) and sets
  // hasChinese when name holds an ideograph.
  void indexName(const UString& name);
  // Rebuilds the parts from the record's current name.
  void reIndexName();

  // Appends the search strings with their combination types: mode 0 all,
  // mode 1 the keypad forms (types 1, 3, 5, 7), mode 2 the letter forms
  // (types 0, 2, 4, 6), any other mode none. Types 4 to 7 come only for a
  // name with a polyphonic ideograph.
  // REQUIRES: out != nullptr.
  void getIndexCombination(std::vector<IndexCombination>* out, int mode) const;

  IContactRecord* record;              // owned; a ContactRecord
  std::vector<NameCharIndex*> nameParts;  // owned, in name order
  bool hasChinese = false;

 private:
  // One pass of getIndexCombination; alternates selects each polyphonic
  // part's alternate reading.
  void appendCombinations(std::vector<IndexCombination>* out, int mode, bool alternates) const;
};

}  // namespace tessera

#endif  // TESSERA_CONTACTS_CONTACT_INDEX_RECORD_H_
