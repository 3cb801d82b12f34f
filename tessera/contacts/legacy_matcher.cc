// IndexTable: the legacy name matchers of query modes below 0. They work on
// the contact's part strings directly, taken cyclically: the query as
// initials (abbrevMatcher), as whole parts with a prefix of the last
// (fullMatcher), or as prefixes of consecutive parts (partialMatcher). A hit
// that none of them matches keeps its bigram score when that is above
// kLegacyBigramFloor. matchKind stays 0.

#include <optional>

#include "tessera/contacts/index_table.h"
#include "tessera/contacts/name_match_utils.h"

namespace tessera {
namespace {

// The highlight pairs of a part string (IndexTable::PartString).
template <typename Part>
void highlight(std::vector<int>* info, const Part& part, size_t units) {
  appendHighlight(info, part.start, part.span, units);
}

template <typename Part>
void highlightWhole(std::vector<int>* info, const Part& part) {
  appendWholeHighlight(info, part.start, part.span);
}

// Whether the contact counts as contacted (ties go its way).
bool isContacted(const IContactRecord& contact) { return contact.getContactedTimes() > 0; }

}  // namespace

int IndexTable::abbrevMatch(SearchResult* hit, const std::vector<PartString>& parts,
                            bool contacted) {
  const size_t k = parts.size(), q = query.size();
  if (k == 0 || q == 0 || k < q) return 0;
  UString initials;
  for (const PartString& part : parts) initials.push_back(part.text[0]);
  // The initials read cyclically.
  const UString cyclic = initials + initials.substr(0, k - 1);
  std::vector<int>* info = &hit->hitInfo;
  info->clear();

  if (q == 1 && k == 1) {
    if (initials[0] != query[0]) return 0;
    highlight(info, parts[0], 1);
    return 1900;
  }
  if (q < k) {
    if (initials.starts_with(query)) {
      for (size_t i = 0; i < q; ++i) highlight(info, parts[i], 1);
      return q == 1 && contacted ? 1900 : 1400;
    }
    const size_t j = cyclic.find(query);
    if (j == UString::npos) return 0;
    for (size_t i = 0; i < q; ++i) highlight(info, parts[(j + i) % k], 1);
    return 1200;
  }
  // As many query units as parts.
  if (initials == query) {
    bool ideographs = k == 2 || k == 3;
    for (const PartString& part : parts) {
      highlight(info, part, 1);
      ideographs = ideographs && part.span == 1;
    }
    return ideographs ? 2000 : 1900;
  }
  if (cyclic.find(query) == UString::npos) return 0;
  for (const PartString& part : parts) highlight(info, part, 1);
  return 1500;
}

int IndexTable::fullMatch(SearchResult* hit, const std::vector<PartString>& parts,
                          bool contacted) {
  const size_t n = parts.size(), q = query.size();
  std::vector<int>* info = &hit->hitInfo;
  for (size_t s = 0; s < n; ++s) {
    info->clear();
    const UString& first = parts[s].text;
    if (first.size() >= q) {
      if (!first.starts_with(query)) continue;
      highlight(info, parts[s], q);
      const bool exact = first.size() == q;
      if (s > 0) return exact ? 1350 : 1250;
      if (!exact) return 1600;
      if (n == 1) return 2000;
      return (q == 2 || q == 3) && contacted ? 1900 : 1700;
    }
    if (query.compare(0, first.size(), first) != 0) continue;
    highlightWhole(info, parts[s]);
    size_t x = first.size();
    size_t used = 1;
    for (size_t k = (s + 1) % n;; k = (k + 1) % n) {
      // A query longer than one turn of the name matches nothing.
      if (used == n) return 0;
      ++used;
      const UString& text = parts[k].text;
      const size_t rest = q - x;
      if (rest <= text.size()) {
        if (text.compare(0, rest, query, x, rest) != 0) return 0;
        highlight(info, parts[k], rest);
        const bool exact = rest == text.size();
        if (s > 0) return used == n ? 1800 : exact ? 1350 : 1250;
        if (used == n) return exact ? 2000 : 1900;
        if (!exact) return 1600;
        return (rest == 2 || rest == 3) && contacted ? 1900 : 1700;
      }
      if (query.compare(x, text.size(), text) != 0) return 0;
      highlightWhole(info, parts[k]);
      x += text.size();
    }
  }
  return 0;
}

int IndexTable::partialMatch(SearchResult* hit, const std::vector<PartString>& parts) {
  const size_t n = parts.size(), q = query.size();
  std::vector<int>* info = &hit->hitInfo;
  // One pass from part s; lookAhead lets a part whose second unit is the
  // next part's initial give only its first unit.
  auto pass = [&](size_t s, bool lookAhead) -> std::optional<int> {
    info->clear();
    const bool fromFirst = s == 0;
    size_t x = 0;
    bool everyPart = true;
    for (size_t r = 0; r < n; ++r) {
      const PartString& part = parts[(s + r) % n];
      const bool lastPart = r + 1 == n;
      if (lookAhead && part.text.size() >= 2 && !lastPart &&
          part.text[1] == parts[(s + r + 1) % n].text[0]) {
        if (part.text[0] != query[x]) return std::nullopt;
        if (++x == q) {
          highlight(info, part, 1);
          return fromFirst ? 1150 : 1050;
        }
        highlightWhole(info, part);
        continue;
      }
      const size_t u = commonPrefixLength(part.text, query, x);
      if (u == 0) {
        everyPart = false;  // passed over
        continue;
      }
      x += u;
      highlight(info, part, u);
      if (x == q) {
        const bool completed = u == part.text.size();
        if (lastPart && everyPart && completed) return fromFirst ? 1300 : 1100;
        return fromFirst ? 1150 : 1050;
      }
    }
    return std::nullopt;
  };
  for (size_t s = 0; s < n; ++s) {
    if (parts[s].text[0] != query[0]) continue;
    std::optional<int> score = pass(s, true);
    if (!score) score = pass(s, false);
    if (score) return *score;
  }
  return 0;
}

int IndexTable::abbrevMatcher(SearchResult* hit, bool keypad, int variant) {
  const ContactIndexRecord* record = hit == nullptr ? nullptr : findRecord(hit->id);
  if (record == nullptr) return 0;
  return abbrevMatch(hit, partStrings(*record, keypad, variant), isContacted(*record->record));
}

int IndexTable::fullMatcher(SearchResult* hit, bool keypad, int variant) {
  const ContactIndexRecord* record = hit == nullptr ? nullptr : findRecord(hit->id);
  if (record == nullptr || query.empty()) return 0;
  return fullMatch(hit, partStrings(*record, keypad, variant), isContacted(*record->record));
}

int IndexTable::partialMatcher(SearchResult* hit, bool keypad, int variant) {
  const ContactIndexRecord* record = hit == nullptr ? nullptr : findRecord(hit->id);
  if (record == nullptr || query.empty()) return 0;
  return partialMatch(hit, partStrings(*record, keypad, variant));
}

bool IndexTable::isReasonableResult(SearchResult* hit) {
  if (hit == nullptr || hit->combinationType < 0 || hit->combinationType > 15) return false;
  const ContactIndexRecord* record = findRecord(hit->id);
  if (record == nullptr || query.empty()) return false;
  const int type = hit->combinationType;
  // Types 8..15 are whole letter strings with one polyphonic part in its
  // alternate reading: 8..11 the second, 12..15 the first.
  const bool keypad = type < 8 && (type & 1) != 0;
  const bool initialsKind = type < 8 && (type & 2) != 0;
  const int variant = type < 8 ? type / 4 : type < 12 ? 2 : 3;
  const std::vector<PartString> parts = partStrings(*record, keypad, variant);
  const bool contacted = isContacted(*record->record);
  hit->matchKind = 0;

  int score = 0;
  if (query.size() == 1) {
    score = abbrevMatch(hit, parts, contacted);
    if (score == 0) return false;
  } else {
    if (initialsKind && query.size() <= parts.size()) score = abbrevMatch(hit, parts, contacted);
    if (score == 0) score = fullMatch(hit, parts, contacted);
    if (score == 0) score = partialMatch(hit, parts);
    if (score == 0) {
      // Kept on its bigram score alone: nothing of the name is matched.
      hit->hitInfo.clear();
      return hit->score > kLegacyBigramFloor;
    }
  }
  hit->score = score;
  return true;
}

}  // namespace tessera
