/*
 * Checks how ContactIndexRecord keeps contact data, cuts names into parts, and turns the parts
 * into search strings. Expected parts are Part values that give the letter form, start and length
 * of each part. Tokenizer cases go through Describe so that a failure prints both lists as text.
 * The cases cover run boundaries, skipped units, separator kinds, ideographs without readings,
 * appending versus rebuilding, and the length cap on search strings.
 */
#include "tessera/contacts/contact_index_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessera {
namespace {

struct Part {
  UString letters;
  int start;
  int length;
  // Defaulted memberwise equality lets whole part lists be compared with EXPECT_EQ.
  bool operator==(const Part&) const = default;
};

std::vector<Part> PartsOf(const ContactIndexRecord& record) {
  std::vector<Part> parts;
  for (const NameCharIndex* part : record.getNameIndexList()) {
    // Only the primary letter form is taken, so alternate readings never appear in these
    // expectations.
    parts.push_back({part->getIndex(false, false), part->start, part->length});
  }
  return parts;
}

std::string Describe(const std::vector<Part>& parts) {
  std::string text;
  for (const Part& p : parts) {
    text += "(" + UTF8_STRING(p.letters) + " " + std::to_string(p.start) + " " +
            std::to_string(p.length) + ")";
  }
  return text;
}

// Returning a braced list constructs the record in place, which is required because the copy
// constructor is deleted.
ContactIndexRecord Make(const UString& name) { return {7, name, 3, 1, true, false}; }

TEST(ContactIndexRecord, KeepsTheContactData) {
  ContactIndexRecord record(-5, u"Ann", 12, 4, false, true);
  EXPECT_EQ(record.record->getId(), -5);
  EXPECT_EQ(record.record->getName(), u"Ann");
  EXPECT_EQ(record.record->getContactedTimes(), 12);
  EXPECT_EQ(record.record->getAccountId(), 4);
  EXPECT_FALSE(record.record->isVisible());
  EXPECT_TRUE(record.record->hasPhoneNumber());
  // The ContactRecord itself can be copied even though ContactIndexRecord cannot.
  ContactRecord copy(*static_cast<ContactRecord*>(record.record));
  EXPECT_EQ(copy.getName(), u"Ann");
  EXPECT_EQ(copy.getId(), -5);
}

TEST(ContactIndexRecord, WorkedExample) {
  const ContactIndexRecord record = Make(u"长乐 Bob1");
  EXPECT_TRUE(record.hasChinese);
  EXPECT_EQ(PartsOf(record), (std::vector<Part>{{u"chang", 0, 1}, {u"le", 1, 1},
                                                 {u"bob", 3, 3}, {u"1", 6, 1}}));
  const auto& parts = record.getNameIndexList();
  // Keypad forms map each letter to its phone key, so "chang" becomes 24264.
  EXPECT_EQ(parts[0]->getIndex(true, false), u"24264");
  EXPECT_EQ(parts[0]->getIndex(false, true), u"zhang");
  EXPECT_EQ(parts[2]->getIndex(true, false), u"262");

  std::vector<IndexCombination> list;
  record.getIndexCombination(&list, 0);
  // The primary strings come first, then the alternate pass, in which 长 reads zhang and 乐 reads
  // yue.
  EXPECT_EQ(list, (std::vector<IndexCombination>{
                      {u"24264 53 262 1", 1}, {u"2521", 3}, {u"chang le bob 1", 0},
                      {u"clb1", 2}, {u"94264 983 262 1", 5}, {u"9921", 7},
                      {u"zhang yue bob 1", 4}, {u"zyb1", 6}}));
}

TEST(ContactIndexRecord, Tokenizer) {
  struct Case {
    const char16_t* name;
    std::vector<Part> parts;
    bool hasChinese;
  } cases[] = {
      {u"", {}, false},
      {u"abc123", {{u"abc", 0, 3}, {u"123", 3, 3}}, false},
      {u"a1b", {{u"a", 0, 1}, {u"1", 1, 1}, {u"b", 2, 1}}, false},
      {u"R2D2", {{u"r", 0, 1}, {u"2", 1, 1}, {u"d", 2, 1}, {u"2", 3, 1}}, false},
      // U+2010 is skipped inside the run: the start is counted back.
      {u"ab\u2010cd", {{u"abcd", 1, 4}}, false},
      {u"12\u200E34", {{u"1234", 1, 4}}, false},
      {u"a\U0001F600b", {{u"ab", 2, 2}}, false},
      {u"Li, Wei", {{u"li", 0, 2}, {u"wei", 4, 3}}, false},
      {u"Li Wei", {{u"li", 0, 2}, {u"wei", 3, 3}}, false},
      {u"  Li ,, Wei  ", {{u"li", 2, 2}, {u"wei", 8, 3}}, false},
      {u"O'Brien", {{u"o", 0, 1}, {u"brien", 2, 5}}, false},
      {u"Émile Zola", {{u"émile", 0, 5}, {u"zola", 6, 4}}, false},
      {u"Jean-Luc", {{u"jean", 0, 4}, {u"luc", 5, 3}}, false},
      // Other separators: no-break space, ideographic space, fullwidth forms,
      // CJK punctuation, the thin spaces.
      {u"a\u00A0b\u3000c\uFF21d\u3001e\u2009f",
       {{u"a", 0, 1}, {u"b", 2, 1}, {u"c", 4, 1}, {u"d", 6, 1}, {u"e", 8, 1}, {u"f", 10, 1}},
       false},
      // The letter range takes U+00D7 and combining marks.
      {u"x\u00D7y", {{u"x\u00D7y", 0, 3}}, false},
      {u"\u0410\u043D\u044F", {{u"\u0430\u043D\u044F", 0, 3}}, false},
      {u"张三", {{u"zhang", 0, 1}, {u"san", 1, 1}}, true},
      {u"王Bob", {{u"wang", 0, 1}, {u"bob", 1, 3}}, true},
      {u"Bob王7", {{u"bob", 0, 3}, {u"wang", 3, 1}, {u"7", 4, 1}}, true},
      {u"\u4E64王", {{u"wang", 1, 1}}, true},
      {u"\u4E64", {}, true},
      {u"\u9FA6\u4DFF", {}, false},
      {u"...", {}, false},
  };
  for (const Case& c : cases) {
    const ContactIndexRecord record = Make(c.name);
    // Parts are compared as text so that a mismatch shows every start and length.
    EXPECT_EQ(Describe(PartsOf(record)), Describe(c.parts)) << UTF8_STRING(c.name);
    EXPECT_EQ(record.hasChinese, c.hasChinese) << UTF8_STRING(c.name);
  }
}

TEST(ContactIndexRecord, IndexNameAppendsAndReIndexNameRebuilds) {
  ContactIndexRecord record = Make(u"张三");
  // indexName appends without clearing, so the "Bo" part follows the old parts, with its start
  // counted within "Bo".
  record.indexName(u"Bo");
  EXPECT_EQ(PartsOf(record),
            (std::vector<Part>{{u"zhang", 0, 1}, {u"san", 1, 1}, {u"bo", 0, 2}}));

  // The name is changed through the record directly; the parts follow only after reIndexName.
  static_cast<ContactRecord*>(record.record)->name = u"Bob";
  record.reIndexName();
  EXPECT_EQ(PartsOf(record), (std::vector<Part>{{u"bob", 0, 3}}));
  EXPECT_FALSE(record.hasChinese);

  record.clearIndexList();
  EXPECT_TRUE(record.getNameIndexList().empty());
}

std::vector<int> TypesOf(const ContactIndexRecord& record, int mode) {
  std::vector<IndexCombination> list;
  record.getIndexCombination(&list, mode);
  std::vector<int> types;
  for (const auto& [text, type] : list) types.push_back(type);
  return types;
}

TEST(ContactIndexRecord, CombinationModes) {
  const ContactIndexRecord poly = Make(u"长乐 Bob1");
  EXPECT_EQ(TypesOf(poly, 1), (std::vector<int>{1, 3, 5, 7}));
  EXPECT_EQ(TypesOf(poly, 2), (std::vector<int>{0, 2, 4, 6}));
  EXPECT_TRUE(TypesOf(poly, 3).empty());
  EXPECT_TRUE(TypesOf(poly, -1).empty());

  const ContactIndexRecord plain = Make(u"王 Li");
  // The existing entry stays, because getIndexCombination only appends.
  std::vector<IndexCombination> list = {{u"kept", 99}};
  plain.getIndexCombination(&list, 0);
  EXPECT_EQ(list, (std::vector<IndexCombination>{{u"kept", 99}, {u"9264 54", 1}, {u"95", 3},
                                                 {u"wang li", 0}, {u"wl", 2}}));

  const ContactIndexRecord empty = Make(u"");
  list.clear();
  empty.getIndexCombination(&list, 0);
  // An empty name still yields four empty strings, since the cap stops only full letter forms of
  // 64 or more units.
  EXPECT_EQ(list, (std::vector<IndexCombination>{{u"", 1}, {u"", 3}, {u"", 0}, {u"", 2}}));
}

TEST(ContactIndexRecord, LongNamesGiveNoSearchStrings) {
  // "le " plus 60 letters is 63 units; the alternate "yue " form is 64.
  const UString letters(60, u'a');
  EXPECT_EQ(TypesOf(Make(u"乐 " + letters), 0), (std::vector<int>{1, 3, 0, 2}));
  EXPECT_TRUE(TypesOf(Make(u"乐 a" + letters), 0).empty());
  EXPECT_EQ(TypesOf(Make(UString(63, u'b')), 0), (std::vector<int>{1, 3, 0, 2}));
  // 64 units reach the cap, so no strings are built at all.
  EXPECT_TRUE(TypesOf(Make(UString(64, u'b')), 0).empty());
  // A long name is still cut into parts.
  EXPECT_EQ(Make(UString(200, u'b')).getNameIndexList().size(), 1u);
}

}  // namespace
}  // namespace tessera
