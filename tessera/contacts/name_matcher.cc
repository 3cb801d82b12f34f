// IndexTable: the name matchers of query modes 0..2. A hit is matched
// against its contact's name form (the part strings concatenated) as a run
// of part initials, a substring starting at a part, or a run of part
// prefixes; mode 1 also lets the match wrap from the last part to the
// first, mode 2 also lets it skip one part.
//
// Scores (m is the number of parts, q the query's length, bonus the sum
// over the covered parts of 15 for a completed part spanning two name
// units or more, 10 for a completed part of one unit, 3 for a part matched
// partly, and penalty 100 for q = 3, 50 for q = 4, else 0):
//   2000 the whole form; 1900 all initials; 1800 a one-unit query on the
//   first part; 1800..1400 (- m + bonus) sequential substrings and prefix
//   runs; 1800 - m + 6q and 1600 - m + 6q leading and inner initials;
//   1300 the whole form rotated, 1250 all initials rotated, 1200..1100
//   wrapped matches; 1050 a match skipping a part.

#include <optional>

#include "tessera/contacts/index_table.h"
#include "tessera/contacts/name_match_utils.h"

namespace tessera {
namespace {

constexpr int kWholeForm = 2000;
constexpr int kAllInitials = 1900;
constexpr int kFirstPartUnit = 1800;
constexpr int kRotatedForm = 1300;
constexpr int kRotatedInitials = 1250;
constexpr int kSkipping = 1050;
constexpr int kPartlyMatched = 3;
constexpr int kLookAheadCyclic = 6;

int penaltyOf(size_t queryLength) {
  return queryLength == 3 ? 100 : queryLength == 4 ? 50 : 0;
}

// The highlight pairs and bonuses of one name form.
class FormView {
 public:
  explicit FormView(const nameToMatch& form) : form(form) {}

  size_t parts() const { return form.partCount(); }
  const UString& text() const { return form.text; }
  size_t begin(size_t part) const { return form.partStarts[part]; }
  size_t end(size_t part) const { return form.partStarts[part + 1]; }
  size_t length(size_t part) const { return end(part) - begin(part); }
  char16_t initial(size_t part) const { return form.text[begin(part)]; }
  std::u16string_view partText(size_t part) const {
    return std::u16string_view(form.text).substr(begin(part), length(part));
  }
  int start(size_t part) const { return form.hitPairs[2 * part]; }
  int span(size_t part) const { return form.hitPairs[2 * part + 1]; }
  int completedBonus(size_t part) const { return span(part) >= 2 ? 15 : 10; }

  // Appends the part's start and the units matched, at most its span.
  void highlight(std::vector<int>* info, size_t part, size_t units) const {
    appendHighlight(info, start(part), span(part), units);
  }
  void highlightWhole(std::vector<int>* info, size_t part) const {
    appendWholeHighlight(info, start(part), span(part));
  }
  // How many units of the part agree with query from x on.
  size_t commonPrefix(size_t part, const UString& query, size_t x) const {
    return commonPrefixLength(partText(part), query, x);
  }
  // Whether the look-ahead step takes one unit of the part: the part has one
  // unit, or its second unit is the initial of the next part.
  bool takesOneUnit(size_t part) const {
    return length(part) == 1 || form.text[begin(part) + 1] == initial(part + 1);
  }

 private:
  const nameToMatch& form;
};

// What a substring match starting at part p covers.
struct Covered {
  int bonus = 0;
  size_t lastPart = 0;
  bool endsOnBoundary = false;
};

// Highlights the parts covered by the q units from the start of part p;
// partial parts spanning one unit add nothing unless partlyAlways.
Covered coverSubstring(const FormView& form, size_t p, size_t q, bool partlyAlways,
                       std::vector<int>* info) {
  Covered covered;
  const size_t matchEnd = form.begin(p) + q;
  for (size_t k = p;; ++k) {
    if (matchEnd >= form.end(k)) {
      form.highlightWhole(info, k);
      covered.bonus += form.completedBonus(k);
      if (matchEnd == form.end(k)) {
        covered.lastPart = k;
        covered.endsOnBoundary = true;
        return covered;
      }
    } else {
      form.highlight(info, k, matchEnd - form.begin(k));
      if (partlyAlways || form.span(k) > 1) covered.bonus += kPartlyMatched;
      covered.lastPart = k;
      return covered;
    }
  }
}

// One attempt of the sequential part-prefix run from part i: with the
// look-ahead step (attempt A) or greedy throughout (attempt B).
std::optional<int> sequentialRun(const FormView& form, const UString& query, size_t i,
                                 bool lookAhead, bool chinese, std::vector<int>* info) {
  info->clear();
  const size_t m = form.parts(), q = query.size();
  const int mi = static_cast<int>(m);
  const int penalty = penaltyOf(q);
  int acc = 0;
  bool longPartial = false;
  size_t x = 0;
  for (size_t k = i; k < m; ++k) {
    if (form.initial(k) != query[x]) return std::nullopt;
    if (lookAhead && k + 1 < m && form.takesOneUnit(k)) {
      form.highlightWhole(info, k);
      if (++x == q) {
        if (i > 0) return 1456 - mi + acc - penalty;
        if (chinese && longPartial) return 1456 - mi + acc;
        return 1606 - mi + acc - penalty;
      }
      continue;
    }
    const size_t t = form.commonPrefix(k, query, x);
    const bool completed = t == form.length(k);
    x += t;
    if (x == q) {
      form.highlight(info, k, t);
      acc += completed ? form.completedBonus(k) : kPartlyMatched;
      if (i == 0) {
        if (chinese && longPartial) return (k + 1 == m ? 1500 : 1450) - mi + acc;
        if (k + 1 < m) return 1600 - mi + acc - penalty;
        return lookAhead ? 1800 - mi + acc - penalty : 1800 - penalty;
      }
      if (form.span(k) > 1 || k > i) return 1450 - mi + acc - penalty;
      return std::nullopt;
    }
    if (completed) {
      form.highlightWhole(info, k);
      acc += form.completedBonus(k);
    } else {
      form.highlight(info, k, t);
      acc += kPartlyMatched;
      if (t >= 2) longPartial = true;
    }
  }
  return std::nullopt;  // query left when the parts ran out
}

// The wrapped part-prefix run over the m parts from part s of the doubled
// form.
std::optional<int> cyclicRun(const FormView& doubled, size_t m, const UString& query, size_t s,
                             std::vector<int>* info) {
  info->clear();
  const size_t q = query.size();
  const int mi = static_cast<int>(m);
  const int penalty = penaltyOf(q);
  int acc = 0;
  size_t x = 0;
  const size_t last = s + m - 1;
  for (size_t k = s; k <= last; ++k) {
    if (doubled.initial(k) != query[x]) return std::nullopt;
    if (k < last && doubled.takesOneUnit(k)) {
      doubled.highlightWhole(info, k);
      if (++x == q) return 1106 - mi + acc - penalty;
      acc += kLookAheadCyclic;
      continue;
    }
    const size_t t = doubled.commonPrefix(k, query, x);
    const bool completed = t == doubled.length(k);
    x += t;
    if (completed) {
      doubled.highlightWhole(info, k);
      acc += doubled.completedBonus(k);
    } else {
      doubled.highlight(info, k, t);
      acc += kPartlyMatched;
    }
    if (x == q) return (k == last ? 1200 : 1100) - mi + acc - penalty;
  }
  return std::nullopt;
}

}  // namespace

bool IndexTable::toNameString(const SearchResult& hit, bool keypad, int variant, int queryMode) {
  nameForm.clear();
  cyclicNameForm.clear();
  const ContactIndexRecord* record = findRecord(hit.id);
  if (record == nullptr) return false;
  currentHasChinese = record->hasChinese;
  if (query.empty() || variant < 0 || variant > 3) return false;
  std::vector<PartString> parts = partStrings(*record, keypad, variant);
  for (PartString& part : parts) {
    if (nameForm.text.size() + part.text.size() > UINT32_MAX / 2) return false;
    nameForm.partStarts.push_back(static_cast<uint32_t>(nameForm.text.size()));
    nameForm.text += part.text;
    nameForm.hitPairs.push_back(part.start);
    nameForm.hitPairs.push_back(part.span);
  }
  nameForm.partStarts.push_back(static_cast<uint32_t>(nameForm.text.size()));
  if (!nameForm.isConsistent()) return false;
  if (queryMode < kCyclicMode) return true;

  const size_t m = nameForm.partCount();
  const auto length = static_cast<uint32_t>(nameForm.text.size());
  cyclicNameForm.text = nameForm.text + nameForm.text;
  cyclicNameForm.partStarts.assign(nameForm.partStarts.begin(), nameForm.partStarts.begin() + m);
  for (size_t k = 0; k < m; ++k) cyclicNameForm.partStarts.push_back(nameForm.partStarts[k] + length);
  cyclicNameForm.partStarts.push_back(2 * length);
  cyclicNameForm.hitPairs = nameForm.hitPairs;
  cyclicNameForm.hitPairs.insert(cyclicNameForm.hitPairs.end(), nameForm.hitPairs.begin(),
                                 nameForm.hitPairs.end());
  return cyclicNameForm.isConsistent();
}

int IndexTable::MatchForAChar(SearchResult* hit, const UString& q, bool keypad, bool alternate) {
  if (hit == nullptr || q.size() != 1) return 0;
  const ContactIndexRecord* record = findRecord(hit->id);
  if (record == nullptr || record->getNameIndexList().empty()) return 0;
  const NameCharIndex& first = *record->getNameIndexList().front();
  const UString text = first.getIndex(keypad, alternate);
  if (text.empty() || text[0] != q[0]) return 0;
  hit->hitInfo.clear();
  hit->hitInfo.push_back(first.start);
  hit->hitInfo.push_back(first.length);
  return kFirstPartUnit;
}

int IndexTable::Seq_NoSkip_Match(SearchResult* hit, const UString& q, bool initials) {
  if (hit == nullptr || !nameForm.isConsistent() || q.empty()) return 0;
  const FormView form(nameForm);
  const UString& text = form.text();
  const size_t m = form.parts(), n = text.size(), qn = q.size();
  const int mi = static_cast<int>(m), qi = static_cast<int>(qn);
  std::vector<int>* info = &hit->hitInfo;

  // Initials: the query as the first units of consecutive parts.
  if (initials && qn <= m) {
    for (size_t i = 0; i + qn <= m; ++i) {
      size_t j = 0;
      while (j < qn && form.initial(i + j) == q[j]) ++j;
      if (j < qn) continue;
      info->clear();
      for (j = 0; j < qn; ++j) form.highlight(info, i + j, 1);
      if (i == 0 && qn == m) return kAllInitials;
      return (i == 0 ? 1800 : 1600) - mi + 6 * qi;
    }
  }

  // A substring starting at a part.
  if (qn <= n) {
    info->clear();
    for (size_t p = 0; p < m && form.begin(p) + qn <= n; ++p) {
      if (text.compare(form.begin(p), qn, q) != 0) continue;
      const Covered covered = coverSubstring(form, p, qn, false, info);
      if (p == 0) {
        if (qn == n) return kWholeForm;
        if (covered.endsOnBoundary) return 1800 - mi + covered.bonus;
        if (covered.lastPart == 0 && currentHasChinese) return 1600 - mi + covered.bonus;
        return 1700 - mi + covered.bonus;
      }
      if (covered.endsOnBoundary) return 1600 - mi + covered.bonus;
      if (qn <= 3 && covered.lastPart == p && form.span(p) <= 1) {
        return 1400 - mi + covered.bonus;
      }
      return 1500 - mi + covered.bonus;
    }
  }

  // A run of part prefixes.
  if (m >= 2 && qn >= 3) {
    for (size_t i = 0; i < m; ++i) {
      if (form.initial(i) != q[0]) continue;
      std::optional<int> score = sequentialRun(form, q, i, true, currentHasChinese, info);
      if (!score) score = sequentialRun(form, q, i, false, currentHasChinese, info);
      if (score) return *score;
    }
  }
  return 0;
}

int IndexTable::Cyc_NoSkip_Match(SearchResult* hit, const UString& q, bool initials) {
  if (hit == nullptr || !nameForm.isConsistent() || !cyclicNameForm.isConsistent() ||
      cyclicNameForm.text.size() != 2 * nameForm.text.size() ||
      cyclicNameForm.partCount() != 2 * nameForm.partCount()) {
    return 0;
  }
  const FormView doubled(cyclicNameForm);
  const size_t m = nameForm.partCount(), n = nameForm.text.size(), qn = q.size();
  if (m < 2 || qn == 0 || qn > n) return 0;
  const int mi = static_cast<int>(m), qi = static_cast<int>(qn);
  std::vector<int>* info = &hit->hitInfo;

  // Initials running past the last part.
  if (initials && qn <= m) {
    for (size_t i = 1; i < m; ++i) {
      if (i + qn <= m) continue;
      size_t j = 0;
      while (j < qn && doubled.initial(i + j) == q[j]) ++j;
      if (j < qn) continue;
      info->clear();
      for (j = 0; j < qn; ++j) doubled.highlight(info, i + j, 1);
      return qn == m ? kRotatedInitials : 1200 - mi + 6 * qi;
    }
  }

  // A substring from a part start running past the end of the name.
  info->clear();
  for (size_t p = 1; p < m; ++p) {
    const size_t from = doubled.begin(p);
    if (from + qn <= n || from + qn > 2 * n) continue;
    if (doubled.text().compare(from, qn, q) != 0) continue;
    if (qn == n) {
      for (size_t k = p; k < p + m; ++k) doubled.highlightWhole(info, k);
      return kRotatedForm;
    }
    const Covered covered = coverSubstring(doubled, p, qn, true, info);
    return (covered.endsOnBoundary ? 1200 : 1150) - mi + covered.bonus;
  }

  // A run of part prefixes wrapping past the last part.
  if (qn >= 3) {
    for (size_t s = 1; s < m; ++s) {
      if (qn + s <= m || doubled.initial(s) != q[0]) continue;
      if (const std::optional<int> score = cyclicRun(doubled, m, q, s, info)) return *score;
    }
  }
  return 0;
}

int IndexTable::Skip_Match(SearchResult* hit, const UString& q) {
  if (hit == nullptr || !nameForm.isConsistent() || !cyclicNameForm.isConsistent() ||
      cyclicNameForm.partCount() != 2 * nameForm.partCount()) {
    return 0;
  }
  const FormView doubled(cyclicNameForm);
  const size_t m = nameForm.partCount(), qn = q.size();
  if (m < 3 || qn == 0 || qn > nameForm.text.size()) return 0;
  std::vector<int>* info = &hit->hitInfo;
  for (size_t s = 0; s < m; ++s) {
    info->clear();
    size_t x = 0;
    int skipped = 0;
    for (size_t k = s; k < s + m; ++k) {
      const size_t t = doubled.commonPrefix(k, q, x);
      if (t == 0) {
        if (++skipped == 2) break;
        continue;
      }
      x += t;
      doubled.highlight(info, k, t);
      if (x == qn) return kSkipping;
    }
  }
  return 0;
}

bool IndexTable::isReasonableResult_New(SearchResult* hit, int queryMode) {
  if (hit == nullptr || hit->combinationType < 0 || hit->combinationType > 15) return false;
  const int type = hit->combinationType;
  const bool keypad = (type & 1) != 0;
  const bool initials = (type & 2) != 0;
  const int variant = type / 4;

  if (query.size() == 1) {
    const int score = MatchForAChar(hit, query, keypad, variant != 0);
    if (score == 0) return false;
    hit->score = score;
    hit->matchKind = 0;
    return true;
  }
  if (!toNameString(*hit, keypad, variant, queryMode)) return false;
  int score = Seq_NoSkip_Match(hit, query, initials);
  int kind = 0;
  if (score <= 0 && queryMode >= kCyclicMode) {
    hit->hitInfo.clear();
    score = Cyc_NoSkip_Match(hit, query, initials);
    kind = 1;
  }
  if (score <= 0 && queryMode == kSkippingMode) {
    hit->hitInfo.clear();
    score = Skip_Match(hit, query);
    kind = 2;
  }
  if (score <= 0) return false;
  hit->score = score;
  hit->matchKind = kind;
  return true;
}

}  // namespace tessera
