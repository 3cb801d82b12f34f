/*
 * Checks the tokenizer against hand-traced token lists, how capacity cuts the list, how an early
 * stop differs from a cut, token measuring, and the positions and codes of both alphabets.
 */
#include "tessera/contacts/bigram_tokenizer.h"

#include <gtest/gtest.h>

#include <string>

namespace tessera {
namespace {

// Converts to UTF-8 so that failures print readable text.
std::string Text(const UString& units) { return UTF8_STRING(units); }

// Trace of "a b c": "$a" first; at b the pending separator gives the initials pair (a,b) and then
// the plain pair (a,b); c does the same with (b,c). With wrap, more than one word closes with
// (last word's first unit c, source's first unit a), giving "ca".
TEST(BigramTokenizer, TokensOfWordsInitialsAndWrap) {
  struct Case {
    std::u16string_view source;
    const char* withWrap;
    const char* withoutWrap;
  } cases[] = {
      {u"ab cd", "$a ab ac bc cd ca", "$a ab ac bc cd"},
      {u"abc", "$a ab bc ca", "$a ab bc"},
      {u"a", "$a", "$a"},
      {u"aa", "$a aa aa", "$a aa"},
      {u"a b c", "$a ab ab bc bc ca", "$a ab ab bc bc"},
      // Runs of spaces are one separator; outer spaces separate nothing.
      {u"ab   cd", "$a ab ac bc cd ca", "$a ab ac bc cd"},
      {u"  ab cd  ", "$a ab ac bc cd ca", "$a ab ac bc cd"},
      {u" a ", "$a", "$a"},
      // The source ends at its first unit 0.
      {std::u16string_view(u"ab\0cd", 5), "$a ab ba", "$a ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(UString(c.source)));
    UString out;
    // Each case runs twice, with wrap at the insert capacity and without wrap at the query
    // capacity; both have room for every token, so both answer true.
    EXPECT_TRUE(bigramWordBreak_u16char(c.source, &out, kInsertTokenCapacity, true));
    EXPECT_EQ(Text(out), c.withWrap);
    EXPECT_TRUE(bigramWordBreak_u16char(c.source, &out, kQueryTokenCapacity, false));
    EXPECT_EQ(Text(out), c.withoutWrap);
  }
}

TEST(BigramTokenizer, NoTokenAnswersFalse) {
  // The source "\0ab" ends at its first unit, so it has no token, just like an empty source or one
  // of spaces only.
  for (std::u16string_view source : {std::u16string_view(u""), std::u16string_view(u"   "),
                                     std::u16string_view(u"\0ab", 3)}) {
    UString out = u"stale";
    EXPECT_FALSE(bigramWordBreak_u16char(source, &out, kInsertTokenCapacity, true));
    // The output is cleared before anything else, so stale text never survives a false answer.
    EXPECT_TRUE(out.empty());
  }
}

// "abcd" has four tokens, or five with wrap. A capacity c holds c / 3 tokens: 9 holds three, 12
// holds four, so wrap's fifth token needs 15.
TEST(BigramTokenizer, OutputAndTerminatorStayWithinCapacity) {
  struct Case {
    size_t capacity;
    bool wrap;
    const char* tokens;
    bool answer;
  } cases[] = {
      {2, false, "", false},               // no room for one token and its terminator
      {3, false, "$a", false},
      {9, false, "$a ab bc", false},       // "abcd" has four tokens without wrap
      {12, false, "$a ab bc cd", true},
      {12, true, "$a ab bc cd", false},    // the wrap token does not fit
      {15, true, "$a ab bc cd da", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    UString out;
    EXPECT_EQ(bigramWordBreak_u16char(u"abcd", &out, c.capacity, c.wrap), c.answer);
    EXPECT_EQ(Text(out), c.tokens);
    // Strictly less leaves one unit for the terminating 0.
    EXPECT_LT(out.size(), c.capacity);
  }
}

// The emit answers true on its first call and false on its second, so exactly two tokens go out
// and the loop stops. cut starts true to show that a stop by emit clears it.
TEST(BigramTokenizer, EarlyStopIsNotACut) {
  bool cut = true;
  int seen = 0;
  const size_t count = forEachBigram(
      u"abcdef", true, 100, [&](Bigram) { return ++seen < 2; }, &cut);
  EXPECT_EQ(count, 2u);
  EXPECT_FALSE(cut);
}

TEST(BigramTokenizer, NextTokenRunsToTheNextSpace) {
  const std::u16string_view text = u"$a ab";
  EXPECT_EQ(getNextToken_u16char(text, 0), 2u);
  // Position 2 is the space between tokens; position 5 is the end of the text and 9 lies past it,
  // and all three give 0.
  EXPECT_EQ(getNextToken_u16char(text, 2), 0u);
  EXPECT_EQ(getNextToken_u16char(text, 3), 2u);
  EXPECT_EQ(getNextToken_u16char(text, 5), 0u);
  EXPECT_EQ(getNextToken_u16char(text, 9), 0u);
}

// denseSize is size * size + 1: 38 * 38 + 1 = 1445 for alphabet 0 and 45 * 45 + 1 = 2026 for
// alphabet 1.
TEST(TokenAlphabet, SizesPositionsAndCodes) {
  const TokenAlphabet& zero = TokenAlphabet::get(0);
  const TokenAlphabet& one = TokenAlphabet::get(1);
  EXPECT_EQ(zero.size(), 38);
  EXPECT_EQ(zero.denseSize(), 1445);
  EXPECT_EQ(one.size(), 45);
  EXPECT_EQ(one.denseSize(), 2026);
  EXPECT_EQ(zero.maxAlphabetChar(), 'z');
  // Any selector but 1 is alphabet 0.
  EXPECT_EQ(&TokenAlphabet::get(7), &zero);
  EXPECT_EQ(&TokenAlphabet::get(-1), &zero);

  // Units above 'z' (0x00E9, 0x4E00, 0xD800) get -1 without touching the index array. Units at or
  // below 'z' that are not in the text, such as 'A', '{' and 0, also get -1.
  struct Case {
    char16_t unit;
    int inZero;
    int inOne;
  } cases[] = {
      {u'a', 0, 0},   {u'z', 25, 25}, {u'1', 26, 26}, {u'0', 35, 35},  {u'$', 36, 43},
      {u' ', 37, 44}, {u'-', -1, 36}, {u'.', -1, 39}, {u'#', -1, 42},  {u'A', -1, -1},
      {u'{', -1, -1}, {0x00E9, -1, -1}, {0x4E00, -1, -1}, {0xD800, -1, -1}, {0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.unit));
    EXPECT_EQ(zero.position(c.unit), c.inZero);
    EXPECT_EQ(one.position(c.unit), c.inOne);
  }
  EXPECT_EQ(zero.code({u'a', u'b'}), 1);
  // Code of (b,a) is position 1 * size 38 + position 0 = 38; in alphabet 1 the same pair gives 1 *
  // 45 = 45.
  EXPECT_EQ(zero.code({u'b', u'a'}), 38);
  EXPECT_EQ(zero.code({u' ', u' '}), 1443);  // 37 * 38 + 37, the highest code
  EXPECT_EQ(one.code({u'b', u'a'}), 45);
  EXPECT_EQ(zero.code({u'a', u'-'}), -1);
  // '-' exists only in alphabet 1, at position 36, so (a,-) codes to 0 * 45 + 36 there and to -1
  // in alphabet 0.
  EXPECT_EQ(one.code({u'a', u'-'}), 36);
}

}  // namespace
}  // namespace tessera
