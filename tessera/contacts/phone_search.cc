/*
 * Keeps the trailing-digit phone search: PhoneInsert turns a number into digit values, records one
 * entry and threads it into the trie through Insert, last digit first, so each node on the path
 * lists it; PhoneQuery turns the query into digits the same way, reading backwards, walks the same
 * path through Query and reads the reached node's entry lists. The node and entry vectors are the
 * only state and only grow; node 0 is the root the constructor makes, so it exists before any
 * insert or query.
 */
#include "tessera/contacts/phone_search.h"

#include <limits>

namespace tessera {
namespace {

// Keypad digit of each letter, 'a' at index 0: 'f' gives 3 and 's' gives 7, so "FLOWERS" becomes
// 3569377.
constexpr int16_t kKeypadDigit[26] = {2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6,
                                      6, 6, 7, 7, 7, 7, 8, 8, 8, 9, 9, 9, 9};

// The digit value of a unit, or -1 for a unit that is skipped.
int16_t DigitValue(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return static_cast<int16_t>(unit - u'0');
  // Upper and lower case letters give the same digit.
  if (unit >= u'a' && unit <= u'z') return kKeypadDigit[unit - u'a'];
  if (unit >= u'A' && unit <= u'Z') return kKeypadDigit[unit - u'A'];
  return -1;
}

bool IsDigitValue(int16_t value) { return value >= 0 && value <= 9; }

// The largest size that still fits an int32_t index; checking against it keeps the casts to
// int32_t and int exact.
constexpr size_t kMaxIndex = std::numeric_limits<int32_t>::max();

}  // namespace

// No node is ever handed index 0 as a child, which is why a 0 in child can mean no child.
PhoneSearch::PhoneSearch() { NewItem(); }

int PhoneSearch::NewItem() {
  items.emplace_back();
  return static_cast<int>(items.size() - 1);
}

int PhoneSearch::Insert(const int16_t* digits, int length, int32_t entry) {
  // Every value is checked before any node is made, so a bad value leaves the trie unchanged.
  for (int i = 0; i < length; ++i) {
    if (!IsDigitValue(digits[i])) return 0;
  }
  int32_t node = 0;
  for (int i = length - 1; i >= 0; --i) {
    int32_t child = items[node].child[digits[i]];
    if (child == 0) {
      child = NewItem();
      items[node].child[digits[i]] = child;
    }
    node = child;
    // Each node on the path records the entry, so the node reached by any suffix lists it; only
    // the last node gets wholeEntries, and length 0 adds nothing.
    items[node].entryIndexes.push_back(entry);
  }
  if (length > 0) items[node].wholeEntries.push_back(entry);
  return 1;
}

int PhoneSearch::Query(const int16_t* digits, int length) const {
  int32_t node = 0;
  // Digits must come last digit first, the order Insert threads them in.
  for (int i = 0; i < length; ++i) {
    if (!IsDigitValue(digits[i])) return -1;
    node = items[node].child[digits[i]];
    if (node == 0) return -1;
  }
  return node;
}

int PhoneSearch::PhoneInsert(int32_t phoneId, int32_t contactId, const UString& number) {
  int16_t digits[kMaxNumberDigits];
  int count = 0;
  for (char16_t unit : number) {
    const int16_t value = DigitValue(unit);
    if (value < 0) continue;
    // A 55th digit ends the call before any entry is recorded.
    if (count == kMaxNumberDigits) return 0;
    digits[count++] = value;
  }
  // Entry and node indexes must stay 32-bit.
  if (count == 0 || entries.size() >= kMaxIndex || items.size() + count > kMaxIndex) return 0;
  // Insert adds at most count nodes, which is what the items check above bounds.
  const int32_t entry = static_cast<int32_t>(entries.size());
  entries.push_back(ListItem{static_cast<int16_t>(count), false, phoneId, contactId});
  return Insert(digits, count, entry);
}

int PhoneSearch::PhoneDelete(int32_t phoneId, const UString&) {
  for (ListItem& entry : entries) {
    // Repeats of one phone id from storing again are all marked; nodes and entries stay, so a
    // later query still reaches the node and answers 1 with nothing appended.
    if (entry.phoneId == phoneId && !entry.deleted) entry.deleted = true;
  }
  return 1;
}

int PhoneSearch::PhoneQuery(const UString& query, int maxDigits,
                            std::vector<int32_t>* contactIds) const {
  // Collected from the query's last unit backwards: the last digit first.
  int16_t digits[kMaxQueryDigits];
  int count = 0;
  // For "12-10086" with maxDigits 10 this collects 6, 8, 0, 0, 1, 2, 1: count 7.
  for (size_t pos = query.size(); pos > 0 && count < kMaxQueryDigits;) {
    const int16_t value = DigitValue(query[--pos]);
    if (value >= 0) digits[count++] = value;
    // With maxDigits 7, "8613812345678" keeps its last seven digits; with maxDigits 0 or less the
    // first digit already breaks out at count 1, which the next check refuses.
    if (count >= maxDigits) break;
  }
  if (count == 0 || count > maxDigits) return 0;
  const int node = Query(digits, count);
  if (node < 0) return 0;
  const Item& item = items[node];
  // Below seven digits, "10086" finds only five-digit numbers, not "12-10086", whose entry sits on
  // the same node.
  const bool wholeOnly = count < kMinSuffixDigits;
  for (int32_t index : wholeOnly ? item.wholeEntries : item.entryIndexes) {
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) continue;
    const ListItem& entry = entries[index];
    // A contact is appended once per live entry, so two live numbers of one contact give it twice.
    if (entry.deleted) continue;
    if (wholeOnly && entry.digitCount != count) continue;
    contactIds->push_back(entry.contactId);
  }
  return 1;
}

}  // namespace tessera
