/*
 * Checks the sizes, order and ranges of the pinyin, alternate-reading and Latin tables, then fixed
 * cases of each lookup. The order checks back what the lookups assume: getDuoyinIndex's binary
 * search needs offsets strictly ascending, and isDuoyinChar needs every stored index below
 * kSyllableCount.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tessera/contacts/asian_utils.h"
#include "tessera/contacts/latin_utils.h"

namespace tessera {
namespace {

// Builds 16-bit text from a UTF-8 literal so it compares with what the lookups return.
UString U(const char* text) { return UTF16_STRING(text); }

// Linear search by text; kNoReading when no syllable matches, so a missing name fails the
// comparison instead of matching index 0.
uint16_t IndexOf(const char* syllable) {
  for (uint16_t i = 0; i < AsianUtils::kSyllableCount; ++i) {
    if (AsianUtils::syllable(i) == U(syllable)) return i;
  }
  return AsianUtils::kNoReading;
}

TEST(CharTables, SizesAndOrder) {
  // sizeof of the whole array over sizeof of one row counts its rows.
  EXPECT_EQ(sizeof AsianUtils::pinyinTable / sizeof AsianUtils::pinyinTable[0], 471u);
  EXPECT_EQ(sizeof ChineseSimpleTable::table / sizeof ChineseSimpleTable::table[0], 20904u);
  EXPECT_EQ(LatinUtils::kLowerCaseCount, 715u);
  EXPECT_EQ(LatinUtils::phonePad.size(), 575u);
  EXPECT_EQ(LatinUtils::punc.size(), 32u);

  // Each syllable is 1 to 6 units of 'a'..'z', so it fits its 10-unit slot with filling left over.
  // Strictly ascending order also rules out duplicates.
  for (size_t i = 0; i < AsianUtils::kSyllableCount; ++i) {
    const UString s = AsianUtils::syllable(static_cast<uint16_t>(i));
    ASSERT_FALSE(s.empty());
    ASSERT_LE(s.size(), 6u);
    ASSERT_TRUE(std::all_of(s.begin(), s.end(), [](char16_t c) { return c >= 'a' && c <= 'z'; }));
    if (i > 0) {
      ASSERT_LT(AsianUtils::syllable(static_cast<uint16_t>(i - 1)), s) << i;
    }
  }
  EXPECT_EQ(AsianUtils::syllable(0), U("a"));
  EXPECT_EQ(AsianUtils::syllable(226), U("lv"));
  EXPECT_EQ(AsianUtils::syllable(278), U("nve"));
  EXPECT_EQ(AsianUtils::syllable(470), U("zuo"));
  // Index 471 is one past the last row, so syllable answers empty.
  EXPECT_TRUE(AsianUtils::syllable(471).empty());

  // Every main reading is a syllable index or kNoReading, and getPinyinByCHS passes it straight to
  // syllable.
  for (size_t i = 0; i < ChineseSimpleTable::kSize; ++i) {
    const uint16_t v = ChineseSimpleTable::table[i];
    ASSERT_TRUE(v < AsianUtils::kSyllableCount || v == AsianUtils::kNoReading) << i;
  }
  // Offset 20902 is 0x9FA6 - 0x4E00, the first unit past the last ideograph, so these are the two
  // trailing entries.
  EXPECT_EQ(ChineseSimpleTable::table[20902], AsianUtils::kNoReading);
  EXPECT_EQ(ChineseSimpleTable::table[20903], AsianUtils::kNoReading);

  // Strictly rising offsets are what std::lower_bound in getDuoyinIndex needs, and they mean no
  // offset appears twice. Every alternate reading also belongs to an ideograph that has a main
  // reading.
  for (size_t i = 0; i < AsianUtils::duoyinCount; ++i) {
    const DuoyinPair& pair = AsianUtils::duoyinTable[i];
    ASSERT_LT(pair.index, AsianUtils::kSyllableCount) << i;
    ASSERT_LE(pair.offset, kLastIdeograph - kFirstIdeograph) << i;
    ASSERT_NE(ChineseSimpleTable::table[pair.offset], AsianUtils::kNoReading) << i;
    if (i > 0) {
      ASSERT_LT(AsianUtils::duoyinTable[i - 1].offset, pair.offset) << i;
    }
  }
  // Strictly rising units: the lower-case table lists no unit twice.
  for (size_t i = 1; i < LatinUtils::kLowerCaseCount; ++i) {
    ASSERT_LT(LatinUtils::lowerCase[i - 1].unit, LatinUtils::lowerCase[i].unit) << i;
  }
  // Each phone pad entry names a keypad digit from 2 to 9, with letters strictly rising.
  for (size_t i = 0; i < LatinUtils::phonePad.size(); ++i) {
    ASSERT_GE(LatinUtils::phonePad[i].digit, 2);
    ASSERT_LE(LatinUtils::phonePad[i].digit, 9);
    if (i > 0) {
      ASSERT_LT(LatinUtils::phonePad[i - 1].letter, LatinUtils::phonePad[i].letter);
    }
  }
  // The punctuation table is sorted and spans '!' to '~'.
  EXPECT_TRUE(std::is_sorted(LatinUtils::punc.begin(), LatinUtils::punc.end()));
  EXPECT_EQ(LatinUtils::punc.front(), u'!');
  EXPECT_EQ(LatinUtils::punc.back(), u'~');
}

TEST(CharTables, FixedReadings) {
  struct Row {
    char16_t unit;
    const char* main;       // "" for none
    const char* alternate;  // "" for none
  } rows[] = {
      {0x4E00, "yi", ""},        {0x4E2D, "zhong", ""},    {0x4E50, "le", "yue"},
      {0x957F, "chang", "zhang"}, {0x884C, "hang", "xing"}, {0x9FA5, "yu", ""},
      {0x4E0D, "bu", "fou"},     {0x91CD, "chong", "zhong"}, {0x4E48, "yao", "me"},
      {0x5355, "shan", "dan"},   {0x6570, "shuo", "shu"},  {0x7627, "nve", "nve"},
      {0x4E64, "", ""},          {0x92B0, "", ""},         {0x738B, "wang", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(AsianUtils::getPinyinByCHS(row.unit), U(row.main)) << std::hex << int{row.unit};
    EXPECT_EQ(AsianUtils::getDuoyinChar(row.unit), U(row.alternate)) << std::hex << int{row.unit};
    // The expected answer is true exactly when the row lists an alternate reading.
    EXPECT_EQ(AsianUtils::isDuoyinChar(row.unit), *row.alternate != '\0')
        << std::hex << int{row.unit};
  }
  // Row 0x4E00 reads "yi", so 421 is the index of "yi". Likewise 427 is the index of "yu", the
  // reading of the last ideograph.
  EXPECT_EQ(ChineseSimpleTable::table[0], 421);
  EXPECT_EQ(ChineseSimpleTable::table[0x9FA5 - 0x4E00], 427);
  // Offset 0x50 (80), the offset of 0x4E50, whose alternate reading is "yue".
  EXPECT_EQ(AsianUtils::getDuoyinIndex(0x4E50 - 0x4E00), IndexOf("yue"));
}

TEST(AsianUtils, UnitsOutsideTheIdeographs) {
  // 0x4DFF and 0x9FA6 lie one unit outside either end of the range, and 0xD840 is a lone surrogate
  // unit, taken on its own.
  for (char16_t unit : {char16_t{0x4DFF}, char16_t{0x9FA6}, char16_t{'a'}, char16_t{0},
                        char16_t{0xFFFF}, char16_t{0xD840}}) {
    EXPECT_TRUE(AsianUtils::getPinyinByCHS(unit).empty()) << std::hex << int{unit};
    EXPECT_FALSE(AsianUtils::isDuoyinChar(unit)) << std::hex << int{unit};
    EXPECT_TRUE(AsianUtils::getDuoyinChar(unit).empty()) << std::hex << int{unit};
  }
  EXPECT_EQ(AsianUtils::getDuoyinIndex(0x738B - 0x4E00), AsianUtils::kNoReading);
  // Offset 0xFFFF lies above every stored offset, so lower_bound reaches the end and the answer is
  // kNoReading.
  EXPECT_EQ(AsianUtils::getDuoyinIndex(0xFFFF), AsianUtils::kNoReading);
}

TEST(LatinUtils, ToLowerCase) {
  struct Case {
    char16_t in, out;
  } cases[] = {
      {'a', 'a'},       {'Z', 'z'},       {'5', '5'},       {0x00C9, 0x00E9}, {0x00C0, 0x00E0},
      {0x00DE, 0x00FE}, {0x00D7, 0x00D7}, {0x00DF, 0x00DF}, {0x2126, 0x03C9}, {0x0130, 0x0069},
      {0x24B6, 0x24D0}, {0x0178, 0x00FF}, {0x0410, 0x0430}, {0x0391, 0x03B1}, {0xFF21, 0xFF41},
      {0x1E9E, 0x1E9E}, {0x0101, 0x0101}, {0x0531, 0x0561}, {0x01C5, 0x01C6}, {0x212A, 'k'},
  };
  // Among the cases, 0x00D7 and 0x00DF stay as they are, and 0x0130 and 0x212A both become ASCII
  // letters.
  for (const Case& c : cases) {
    EXPECT_EQ(LatinUtils::toLowerCase(c.in), c.out) << std::hex << int{c.in};
  }
  // Each table pair outside 0xC0..0xDE must map its unit to unit + difference, with the sum
  // wrapped to 16 bits by the cast.
  for (size_t i = 0; i < LatinUtils::kLowerCaseCount; ++i) {
    const LowerCasePair& pair = LatinUtils::lowerCase[i];
    if (pair.unit >= 0xC0 && pair.unit <= 0xDE) continue;  // answered by the range rule
    ASSERT_EQ(LatinUtils::toLowerCase(pair.unit),
              static_cast<char16_t>(pair.unit + pair.difference));
  }
}

TEST(LatinUtils, IsPunctuation) {
  // Expected true: the ASCII punctuation ranges, full-width units 0xFF01..0xFF3D (full-width
  // digits and capitals included) and 0x3000..0x303F.
  for (char16_t unit : {u'!', u'/', u':', u'@', u'[', u'`', u'{', u'~', char16_t{0xFF01},
                        char16_t{0xFF10}, char16_t{0xFF21}, char16_t{0xFF3D}, char16_t{0x3000},
                        char16_t{0x3007}, char16_t{0x303F}}) {
    EXPECT_TRUE(LatinUtils::isPunctuation(unit)) << std::hex << int{unit};
  }
  // Expected false: space, ASCII letters and digits, 0x7F, and units just outside each range, such
  // as 0xFF00, 0xFF3E, 0x2FFF and 0x3040.
  for (char16_t unit : {u' ', u'0', u'A', u'z', char16_t{0x7F}, char16_t{0xFF00},
                        char16_t{0xFF3E}, char16_t{0xFF41}, char16_t{0x2FFF}, char16_t{0x3040},
                        char16_t{0x2010}, char16_t{0x00A1}}) {
    EXPECT_FALSE(LatinUtils::isPunctuation(unit)) << std::hex << int{unit};
  }
}

TEST(LatinUtils, ToPhonePad) {
  struct Case {
    char16_t in, out;
  } cases[] = {
      {'a', '2'},       {'c', '2'},       {'s', '7'},       {'z', '9'},       {'Z', '9'},
      {'A', '2'},       {0x00E9, '3'},    {0x00D8, '6'},    {0x0410, '2'},    {0x05DD, '4'},
      {0x01EC, '7'},    {0x01ED, '7'},    {0x0113, '3'},    {0x00AA, '2'},    {0x03A9, '9'},
      {0x06CC, '7'},    {0x1EF9, '9'},    {0x0233, '9'},    {'5', '5'},       {' ', ' '},
      {0x0112, 0x0112}, {0x00D7, 0x00D7}, {0x4E00, 0x4E00}, {0x1EA0, 0x1EA0}, {0xFFFF, 0xFFFF},
  };
  // Mapped letters become keypad digits; digits, space, ideographs, 0xFFFF and letters without an
  // entry come back unchanged.
  for (const Case& c : cases) {
    EXPECT_EQ(LatinUtils::toPhonePad(c.in), c.out) << std::hex << int{c.in};
  }
  // Each ASCII lower-case letter and its capital (unit - 32) must give the same key.
  for (char16_t unit = u'a'; unit <= u'z'; ++unit) {
    EXPECT_EQ(LatinUtils::toPhonePad(unit), LatinUtils::toPhonePad(unit - 32));
  }
}

}  // namespace
}  // namespace tessera
