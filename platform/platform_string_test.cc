/*
 * Checks String and the CStringUtils converters against the rules in platform_string.h: the split
 * between missing and empty, the refusal of invalid UTF-8, UTF-16 length and conversion, the
 * saturating number readings, boolValue, the text operations and compareNumeric. The table-driven
 * tests stream each input into their expectations, so a failure names the case that broke.
 */
#include "platform/platform_string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "platform/cstring_utils.h"

namespace platform {
namespace {

TEST(String, MissingIsDistinctFromEmpty) {
  const String missing;
  const String empty("");
  EXPECT_TRUE(missing.isMissing());
  EXPECT_TRUE(empty.isPresent());
  EXPECT_TRUE(missing.isEmpty());
  EXPECT_TRUE(empty.isEmpty());
  // Both report isEmpty and have empty text, yet they compare unequal, because operator== also
  // compares presence.
  EXPECT_NE(missing, empty);
  // The cast makes the null-pointer path of the const char* constructor the one under test.
  EXPECT_EQ(missing, String(static_cast<const char*>(nullptr)));
  EXPECT_EQ(missing.utf8(), "");
  EXPECT_EQ(missing.length(), 0u);
  std::ostringstream out;
  out << missing << "|" << empty << "|" << String("x");
  EXPECT_EQ(out.str(), "(null)||x");
}

TEST(String, InvalidUtf8MakesMissing) {
  const char* invalid[] = {"\xFF", "a\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                           "\xF4\x90\x80\x80", "\xE4\xB8", "\xF0\x9F\x98"};
  for (const char* bytes : invalid) {
    EXPECT_TRUE(String(bytes).isMissing()) << bytes;
  }
  EXPECT_TRUE(String("\xF0\x9F\x98\x80").isPresent());
  // The explicit length keeps the embedded NUL; passing a plain char pointer would stop at it and
  // test something else.
  EXPECT_TRUE(String(std::string_view("a\0b", 3)).isPresent());
  EXPECT_EQ(String(std::string_view("a\0b", 3)).utf8().size(), 3u);
}

TEST(String, LengthCountsUtf16Units) {
  EXPECT_EQ(String("abc").length(), 3u);
  EXPECT_EQ(String("\xE4\xB8\xAD").length(), 1u);        // U+4E2D
  // The single four-byte character counts as two units, matching the surrogate pair that utf16()
  // returns.
  EXPECT_EQ(String("\xF0\x9F\x98\x80").length(), 2u);    // U+1F600, a pair
  EXPECT_EQ(String("\xF0\x9F\x98\x80").utf16(), std::u16string(u"\xD83D\xDE00"));
}

TEST(String, FromUtf16ReplacesUnpairedSurrogates) {
  // Each literal is split where the next character is a hex digit, such as b, so the \x escape
  // does not swallow it.
  EXPECT_EQ(String::fromUtf16(u"a\xD83D\xDE00" u"b").utf8(), "a\xF0\x9F\x98\x80" "b");
  // Builds a one-unit text holding a lone high surrogate, which a literal could not hold on its
  // own.
  EXPECT_EQ(String::fromUtf16(std::u16string(1, u'\xD83D')).utf8(), "\xEF\xBF\xBD");
  EXPECT_EQ(String::fromUtf16(u"\xDE00" u"x").utf8(), "\xEF\xBF\xBD" "x");
  EXPECT_TRUE(String::fromUtf16(u"").isPresent());
}

TEST(String, IntValueReadsLeadingDecimal) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Cases cover leading white space, a sign, trailing text, no digits, "0x1F" stopping at x, and
  // each int32 limit together with the value one past it.
  const Case cases[] = {
      {"4580", 4580},          {"  4580", 4580},   {"\t\n-12", -12},  {"+7", 7},
      {"4580abc", 4580},       {"45.80", 45},      {"abc", 0},        {"", 0},
      {"-", 0},                {"- 3", 0},         {"0x1F", 0},       {"007", 7},
      {"2147483647", 2147483647}, {"2147483648", std::numeric_limits<int32_t>::max()},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"-99999999999", std::numeric_limits<int32_t>::min()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(String(c.text).intValue(), c.value) << c.text;
  }
  EXPECT_EQ(String().intValue(), 0);
  EXPECT_EQ(String("9223372036854775807").longLongValue(), std::numeric_limits<int64_t>::max());
  // One past the int64 maximum saturates; the next line shows that the minimum itself fits,
  // because readDecimal accumulates negatively.
  EXPECT_EQ(String("9223372036854775808").longLongValue(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(String("-9223372036854775808").longLongValue(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(String("-9223372036854775809").longLongValue(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(String("123456789012").longLongValue(), 123456789012);
}

TEST(String, BoolValue) {
  const char* yes[] = {"YES", "yes", "true", "T", "1", "9", " 1", "+1", "-1", "0001", "  007x", "y"};
  // "-0", "000" and "+" are false because the sign and zeros are skipped to the end; ".5" is false
  // because only the first significant character counts.
  const char* no[] = {"NO", "no", "false", "0", "000", "", " ", "abc", "0x1", "-0", "+", ".5"};
  for (const char* text : yes) EXPECT_TRUE(String(text).boolValue()) << text;
  for (const char* text : no) EXPECT_FALSE(String(text).boolValue()) << text;
  EXPECT_FALSE(String().boolValue());
}

TEST(String, TextOperations) {
  const String text("(Beijing)13800138000(Beijing)");
  EXPECT_TRUE(text.contains("Beijing"));
  EXPECT_FALSE(text.contains(""));
  EXPECT_FALSE(String().contains("a"));
  EXPECT_TRUE(text.hasPrefix("(Bei"));
  EXPECT_FALSE(text.hasPrefix(""));
  EXPECT_EQ(text.replacingOccurrences("(Beijing)", "").utf8(), "13800138000");
  EXPECT_EQ(String("aaa").replacingOccurrences("aa", "b").utf8(), "ba");
  EXPECT_EQ(text.replacingOccurrences("", "x"), text);
  EXPECT_TRUE(String().replacingOccurrences("a", "b").isMissing());
  EXPECT_EQ(String(" \tLocal \t").trimmingCharacters(" \t").utf8(), "Local");
  // Only the listed bytes are trimmed, so the leading newline stays.
  EXPECT_EQ(String("\nLocal ").trimmingCharacters(" \t").utf8(), "\nLocal");
  // Trimming every byte gives a present empty String, which compares unequal to a missing one.
  EXPECT_EQ(String("   ").trimmingCharacters(" "), String(""));
}

TEST(String, NumericComparison) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"6.1.3", "7.0", -1}, {"7.0", "7.0", 0},   {"7.0", "7.0.4", -1}, {"10.0", "7.0", 1},
      {"7", "7.0", -1},     {"5.1", "5.01", 0},  {"", "1", -1},        {"7.1", "7.0.9", 1},
      {"4.3", "5.1", -1},   {"abc", "abd", -1},  {"99999999999999999999", "1", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareNumeric(c.a, c.b), c.order) << c.a << " vs " << c.b;
    // Every pair is also checked reversed, so the result must be antisymmetric; the twenty-digit
    // run would overflow any integer type, yet it wins by length alone.
    EXPECT_EQ(compareNumeric(c.b, c.a), -c.order) << c.b << " vs " << c.a;
  }
}

TEST(CStringUtils, MissingBecomesEmptyBothWays) {
  EXPECT_EQ(CStringUtils::nsstr2cstr(String()), "");
  EXPECT_EQ(CStringUtils::nsstr2u16str(String()), u"");
  EXPECT_EQ(CStringUtils::nsstr2cstr(String("")), "");
  // A null pointer is expected to give a present empty String here, whereas the String constructor
  // gives a missing one.
  EXPECT_EQ(CStringUtils::cstr2nsstr(static_cast<const char*>(nullptr)), String(""));
  EXPECT_EQ(CStringUtils::cstr2nsstr(""), String(""));
  EXPECT_EQ(CStringUtils::cstr2nsstr(std::string()), String(""));
  EXPECT_EQ(CStringUtils::u16str2nsstr(u""), String(""));
}

TEST(CStringUtils, OutsideTheBasicPlaneRoundTrips) {
  const std::string bytes = "x\xF0\x9F\x98\x80y";  // x U+1F600 y
  const String s = CStringUtils::cstr2nsstr(bytes);
  ASSERT_TRUE(s.isPresent());
  const std::u16string units = CStringUtils::nsstr2u16str(s);
  EXPECT_EQ(units, std::u16string(u"x\xD83D\xDE00y"));
  // Six bytes: x, the four bytes of U+1F600, and y.
  EXPECT_EQ(CStringUtils::nsstr2cstr(s).size(), 6u);
  EXPECT_EQ(CStringUtils::u16str2nsstr(units), s);
  EXPECT_EQ(CStringUtils::cstr2nsstr(CStringUtils::nsstr2cstr(s)), s);
}

TEST(CStringUtils, EmbeddedNulEndsTheText) {
  // The std::string holds six bytes including the NUL, and the expectation is that cstr2nsstr
  // keeps only the text before it.
  EXPECT_EQ(CStringUtils::cstr2nsstr(std::string("138\0" "00", 6)), String("138"));
}

TEST(CStringUtils, InvalidUtf8GivesMissing) {
  const String s = CStringUtils::cstr2nsstr("ab\xFE");
  EXPECT_TRUE(s.isMissing());
  EXPECT_EQ(CStringUtils::nsstr2cstr(s), "");
}

}  // namespace
}  // namespace platform
