/*
 * Cuts a contact's display name into name parts and builds its search strings from them. indexName
 * walks the name one UTF-16 unit at a time: each ideograph becomes a one-unit part, consecutive
 * letters or consecutive ASCII digits gather into a run, separators close the run, and other units
 * are passed over. getIndexCombination joins the parts' letter and keypad forms into full and
 * initial strings. It does this once for primary readings, and once more for alternate readings
 * when some part is polyphonic. The record and the parts are heap objects owned here and freed in
 * the destructor or clearIndexList.
 */
#include "tessera/contacts/contact_index_record.h"

#include "tessera/contacts/asian_utils.h"
#include "tessera/contacts/latin_utils.h"

namespace tessera {
namespace {

bool isAsciiDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// Besides ASCII letters, this accepts U+00AA, U+00BA, U+1EA0..U+1EF9 and the whole span
// U+00C0..U+06CC. That span also takes signs such as U+00D7 and combining marks.
bool isNameLetter(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') || unit == 0x00AA ||
         unit == 0x00BA || (unit >= 0x00C0 && unit <= 0x06CC) ||
         (unit >= 0x1EA0 && unit <= 0x1EF9);
}

bool isSeparator(char16_t unit) {
  switch (unit) {
    case 0x0020: case 0x00A0: case 0x1680: case 0x180E: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return (unit >= 0x2000 && unit <= 0x200B) || LatinUtils::isPunctuation(unit);
  }
}

// Kind of an empty run; flush resets to it so that the next unit sets a fresh kind.
constexpr int kNoRun = 0;

}  // namespace

ContactIndexRecord::ContactIndexRecord(int32_t id, const UString& name, int contactedTimes,
                                       int accountId, bool visible, bool hasPhoneNumber)
    : record(new ContactRecord(id, name, contactedTimes, accountId, visible, hasPhoneNumber)) {
  // The record is built before the body runs, and the name is indexed from the argument, so
  // nameParts and hasChinese are ready when construction ends.
  indexName(name);
}

ContactIndexRecord::~ContactIndexRecord() {
  delete record;
  for (NameCharIndex* part : nameParts) delete part;
}

void ContactIndexRecord::clearIndexList() {
  for (NameCharIndex* part : nameParts) delete part;
  nameParts.clear();
}

void ContactIndexRecord::reIndexName() {
  clearIndexList();
  // clearIndexList leaves hasChinese alone, so it is reset here before the name is walked again.
  hasChinese = false;
  indexName(record->getName());
}

void ContactIndexRecord::indexName(const UString& name) {
  UString run;
  int kind = kNoRun;
  // The run ends before the unit at position end; units skipped inside it
  // are not counted, so its start is counted back from its end.
  auto flush = [&](size_t end) {
    const int length = static_cast<int>(run.size());
    nameParts.push_back(
        CharIndexFactory::newCharIndex(run, static_cast<int>(end) - length, length, kind));
    run.clear();
    kind = kNoRun;
  };
  for (size_t pos = 0; pos < name.size(); ++pos) {
    const char16_t unit = name[pos];
    if (isIdeograph(unit)) {
      // hasChinese is set for every ideograph, even one whose part is dropped below for having no
      // reading.
      hasChinese = true;
      if (!run.empty()) flush(pos);
      NameCharIndex* part = CharIndexFactory::newCharIndex(unit, static_cast<int>(pos), 1, 0);
      // An empty index means no reading is known. Such an ideograph leaves no part, but it has
      // still closed the run before it.
      if (part->index.empty()) {
        delete part;
      } else {
        nameParts.push_back(part);
      }
    } else if (isAsciiDigit(unit) || isNameLetter(unit)) {
      const int unitKind =
          isAsciiDigit(unit) ? CharIndexFactory::kDigitPart : CharIndexFactory::kLetterPart;
      // Switching between letters and digits closes the run, so "a1b" gives three parts.
      if (!run.empty() && kind != unitKind) flush(pos);
      kind = unitKind;
      run.push_back(unit);
    } else if (isSeparator(unit)) {
      if (!run.empty()) flush(pos);
    }
    // Any other unit is skipped: the run neither ends nor takes it.
  }
  // A run that reaches the end of the name is flushed with end equal to the name length.
  if (!run.empty()) flush(name.size());
}

void ContactIndexRecord::appendCombinations(std::vector<IndexCombination>* out, int mode,
                                            bool alternates) const {
  UString fullLetters, fullKeypad, initialLetters, initialKeypad;
  for (const NameCharIndex* part : nameParts) {
    // Only polyphonic parts switch to their alternate reading; other parts give the same forms in
    // both passes.
    const bool alternate = alternates && part->getIsPoly();
    if (!fullLetters.empty()) {
      fullKeypad.push_back(u' ');
      fullLetters.push_back(u' ');
    }
    const UString keypad = part->getIndex(true, alternate);
    const UString letters = part->getIndex(false, alternate);
    fullKeypad += keypad;
    fullLetters += letters;
    // Whether a part gives an initial follows its primary forms; the initial
    // itself comes from the forms of this pass.
    const bool hasKeypad = alternate ? !part->getIndex(true, false).empty() : !keypad.empty();
    const bool hasLetters = alternate ? !part->getIndex(false, false).empty() : !letters.empty();
    if (hasKeypad && !keypad.empty()) initialKeypad.push_back(keypad[0]);
    if (hasLetters && !letters.empty()) initialLetters.push_back(letters[0]);
  }
  // Only the letter form's length is checked, and it is checked per pass. For example, "乐 " plus
  // 60 letters is 63 units and keeps its primary strings, while the alternate "yue " form reaches
  // 64 and is dropped.
  if (fullLetters.size() >= kMaxIndexedNameUnits) return;
  const int offset = alternates ? kAlternateFullLetters : kFullLetters;
  if (mode == 0 || mode == 1) {
    // Each type is the offset plus the base type, so the alternate pass yields 5, 7, 4 and 6.
    // Within a pass, keypad strings come before letter strings.
    out->emplace_back(std::move(fullKeypad), offset + kFullKeypad);
    out->emplace_back(std::move(initialKeypad), offset + kInitialKeypad);
  }
  if (mode == 0 || mode == 2) {
    out->emplace_back(std::move(fullLetters), offset + kFullLetters);
    out->emplace_back(std::move(initialLetters), offset + kInitialLetters);
  }
}

void ContactIndexRecord::getIndexCombination(std::vector<IndexCombination>* out,
                                             int mode) const {
  appendCombinations(out, mode, false);
  // The alternate pass runs at most once, as soon as any part is found to be polyphonic.
  for (const NameCharIndex* part : nameParts) {
    if (part->getIsPoly()) {
      appendCombinations(out, mode, true);
      break;
    }
  }
}

}  // namespace tessera
