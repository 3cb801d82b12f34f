#include "tessera/contacts/name_char_index.h"

#include <gtest/gtest.h>

#include <memory>

namespace tessera {
namespace {

struct Forms {
  UString letters, keypad, altLetters, altKeypad;
};

void ExpectForms(const NameCharIndex& part, const Forms& forms) {
  EXPECT_EQ(part.getIndex(false, false), forms.letters);
  EXPECT_EQ(part.getIndex(true, false), forms.keypad);
  EXPECT_EQ(part.getIndex(false, true), forms.altLetters);
  EXPECT_EQ(part.getIndex(true, true), forms.altKeypad);
}

TEST(NameCharIndex, LetterPartLowersAndMapsToTheKeypad) {
  std::unique_ptr<NameCharIndex> part(CharIndexFactory::newCharIndex(u"Émile", 2, 5, 1));
  EXPECT_NE(dynamic_cast<WestLetterNameCharIndex*>(part.get()), nullptr);
  ExpectForms(*part, {u"émile", u"36453", u"émile", u"36453"});
  EXPECT_EQ(part->index, u"émile");
  EXPECT_EQ(part->start, 2);
  EXPECT_EQ(part->length, 5);
  EXPECT_FALSE(part->getIsPoly());

  // A unit with neither a lower case nor a key keeps its value in both forms;
  // one with a lower case but no key keeps its lower case.
  std::unique_ptr<NameCharIndex> odd(CharIndexFactory::newCharIndex(u"\u0292X\u0531", 0, 3, 1));
  ExpectForms(*odd, {u"\u0292x\u0561", u"\u02929\u0561", u"\u0292x\u0561", u"\u02929\u0561"});
  // Any kind other than the digit kind makes a letter part.
  std::unique_ptr<NameCharIndex> other(CharIndexFactory::newCharIndex(u"AB", 0, 2, 7));
  ExpectForms(*other, {u"ab", u"22", u"ab", u"22"});
}

TEST(NameCharIndex, PinyinPartGivesItsAlternateReadingOnlyWhenPolyphonic) {
  std::unique_ptr<NameCharIndex> le(CharIndexFactory::newCharIndex(char16_t{0x4E50}, 4, 1, 99));
  EXPECT_NE(dynamic_cast<PinyinNameCharIndex*>(le.get()), nullptr);
  ExpectForms(*le, {u"le", u"53", u"yue", u"983"});
  EXPECT_TRUE(le->getIsPoly());
  EXPECT_EQ(le->start, 4);
  EXPECT_EQ(le->length, 1);

  std::unique_ptr<NameCharIndex> wang(CharIndexFactory::newCharIndex(char16_t{0x738B}, 0, 1, 0));
  ExpectForms(*wang, {u"wang", u"9264", u"wang", u"9264"});
  EXPECT_FALSE(wang->getIsPoly());

  std::unique_ptr<NameCharIndex> nve(CharIndexFactory::newCharIndex(char16_t{0x7627}, 0, 1, 0));
  ExpectForms(*nve, {u"nve", u"683", u"nve", u"683"});
  EXPECT_TRUE(nve->getIsPoly());

  // No reading: an empty part (the tokenizer drops it).
  std::unique_ptr<NameCharIndex> none(CharIndexFactory::newCharIndex(char16_t{0x4E64}, 0, 1, 0));
  ExpectForms(*none, {u"", u"", u"", u""});
  EXPECT_FALSE(none->getIsPoly());
}

TEST(NameCharIndex, DigitPartIgnoresBothFlags) {
  std::unique_ptr<NameCharIndex> part(CharIndexFactory::newCharIndex(u"0571", 3, 4, 2));
  EXPECT_NE(dynamic_cast<DigitNameCharIndex*>(part.get()), nullptr);
  ExpectForms(*part, {u"0571", u"0571", u"0571", u"0571"});
  EXPECT_FALSE(part->getIsPoly());
}

}  // namespace
}  // namespace tessera
