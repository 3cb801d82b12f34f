// Phone-digit search: contacts found by the trailing digits of their phone
// numbers as typed on a keypad.
//
// Every stored number is threaded into a digit trie from its last digit
// backwards, so the node reached by a query's trailing digits lists every
// number ending with them. A query of fewer than kMinSuffixDigits digits
// matches only whole numbers of that length (service numbers); a longer one
// matches every number that ends with it. '0'..'9' are digits, ASCII letters
// count as their keypad digits, every other unit is skipped.
//
// Nodes and entries only grow: deleting marks entries, storing a number again
// adds another entry. Entry indexes are 32-bit, so every stored number can be
// found. Not thread-safe: the engine's caller serialises every call.

#ifndef TESSERA_CONTACTS_PHONE_SEARCH_H_
#define TESSERA_CONTACTS_PHONE_SEARCH_H_

#include <cstdint>
#include <vector>

#include "tessera/numbers/text_conversion.h"

namespace tessera {

class PhoneSearch {
 public:
  static constexpr int kMaxNumberDigits = 54;
  static constexpr int kMaxQueryDigits = 40;
  static constexpr int kMinSuffixDigits = 7;

  PhoneSearch();
  PhoneSearch(const PhoneSearch&) = delete;
  PhoneSearch& operator=(const PhoneSearch&) = delete;

  // Stores number for the phone and contact ids. Answers 1, or 0 (nothing
  // stored) for a number without digits or with more than kMaxNumberDigits.
  int PhoneInsert(int32_t phoneId, int32_t contactId, const UString& number);
  // Marks every entry of phoneId deleted; number is not used. Answers 1.
  int PhoneDelete(int32_t phoneId, const UString& number);
  // Appends to *contactIds the contact of every live entry matching the
  // query's trailing digits (at most maxDigits of them, at most
  // kMaxQueryDigits), once per matching entry. Answers 1 when those digits
  // lead to a trie node (even with nothing appended), 0 when the query has
  // no digit, more digits than maxDigits are collected (so always for
  // maxDigits <= 0), or no number ends with them.
  // REQUIRES: contactIds != nullptr.
  int PhoneQuery(const UString& query, int maxDigits, std::vector<int32_t>* contactIds) const;

  // The node reached from the root by digits (values 0..9), the root for
  // length 0, or -1 for a value that is not a digit or a missing step.
  int Query(const int16_t* digits, int length) const;
  // Threads entry into the trie along digits, last digit first. Answers 1,
  // or 0 (nothing changed) for a value that is not a digit.
  int Insert(const int16_t* digits, int length, int32_t entry);
  // Appends an empty node; answers its index.
  int NewItem();

  // A trie node.
  struct Item {
    int32_t child[10] = {};             // 0: none (the root is no child)
    std::vector<int32_t> entryIndexes;  // entries whose trailing digits spell the path
    // The entries of entryIndexes whose whole number the path spells, in
    // the same order: what a query of fewer than kMinSuffixDigits digits
    // can match, without a look at the longer numbers.
    std::vector<int32_t> wholeEntries;
  };
  // A stored number.
  struct ListItem {
    int16_t digitCount;
    bool deleted;
    int32_t phoneId;
    int32_t contactId;
  };

  const std::vector<Item>& nodes() const { return items; }
  const std::vector<ListItem>& storedEntries() const { return entries; }

 private:
  std::vector<Item> items;
  std::vector<ListItem> entries;
};

}  // namespace tessera

#endif  // TESSERA_CONTACTS_PHONE_SEARCH_H_
