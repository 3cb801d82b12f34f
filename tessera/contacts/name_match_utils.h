// Steps shared by the contact name matchers (name_matcher.cc for query
// modes 0..2, legacy_matcher.cc for modes below 0): the highlight pair of a
// name part and the common prefix of a part's string and the query.
//
// A part is known by its start in the contact's name and its span (the name
// units it covers, 1 for an ideograph). No state, no allocation beyond the
// appended pair; any thread.

#ifndef TESSERA_CONTACTS_NAME_MATCH_UTILS_H_
#define TESSERA_CONTACTS_NAME_MATCH_UTILS_H_

#include <cstddef>
#include <string_view>
#include <vector>

namespace tessera {

// Appends the part's start and the units matched, at most its span: a part
// matched to its end (or an ideograph matched at all) gives its whole span.
inline void appendHighlight(std::vector<int>* info, int start, int span, size_t units) {
  info->push_back(start);
  info->push_back(units >= static_cast<size_t>(span) ? span : static_cast<int>(units));
}

// Appends the part's start and its whole span.
inline void appendWholeHighlight(std::vector<int>* info, int start, int span) {
  appendHighlight(info, start, span, static_cast<size_t>(span));
}

// How many leading units of part agree with query from position x on.
inline size_t commonPrefixLength(std::u16string_view part, std::u16string_view query, size_t x) {
  size_t t = 0;
  while (t < part.size() && x + t < query.size() && part[t] == query[x + t]) ++t;
  return t;
}

}  // namespace tessera

#endif  // TESSERA_CONTACTS_NAME_MATCH_UTILS_H_
