/*
 * Checks the field splitter on empty, trailing and missing fields and on k = 0. Checks the number
 * readers on ordinary, empty, non-digit and overflowing input, including values one past each
 * saturation limit.
 */
#include "tessera/yellowpage/entry_text.h"

#include <gtest/gtest.h>

namespace tessera {
namespace {

TEST(EntryText, Fields) {
  const std::string_view text = "key#a#b##d";
  EXPECT_EQ(EntryField(text, 1), "a");
  EXPECT_EQ(EntryField(text, 2), "b");
  // "##" gives an empty field between two marks, distinct from the missing field 5.
  EXPECT_EQ(EntryField(text, 3), "");
  EXPECT_EQ(EntryField(text, 4), "d");
  EXPECT_EQ(EntryField(text, 5), "");
  EXPECT_EQ(EntryField("key", 1), "");
  // A trailing '#' makes field 1 exist but empty.
  EXPECT_EQ(EntryField("key#", 1), "");
  EXPECT_EQ(EntryField("key#x", 0), "");
}

TEST(EntryText, NumbersSaturate) {
  EXPECT_EQ(LeadingDecimal("12ab"), 12u);
  EXPECT_EQ(LeadingDecimal("ab"), 0u);
  EXPECT_EQ(LeadingDecimal(""), 0u);
  EXPECT_EQ(LeadingDecimal("18446744073709551615"), UINT64_MAX);
  // One past UINT64_MAX saturates instead of wrapping to 0.
  EXPECT_EQ(LeadingDecimal("18446744073709551616"), UINT64_MAX);
  EXPECT_EQ(LeadingDecimal(std::string(400, '9')), UINT64_MAX);

  uint64_t v = 7;
  EXPECT_FALSE(AllDecimal("", &v));
  EXPECT_FALSE(AllDecimal("12a", &v));
  // Both failed calls left v at its earlier 7.
  EXPECT_EQ(v, 7u);
  EXPECT_TRUE(AllDecimal("0042", &v));
  EXPECT_EQ(v, 42u);
  EXPECT_TRUE(AllDecimal(std::string(40, '9'), &v));
  EXPECT_EQ(v, UINT64_MAX);

  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"1", 1},          {"01", 1},           {"1abc", 1},
      {"  \t-12x", -12}, {"+7", 7},           {"abc", 0},
      {"", 0},           {"-", 0},            {"2147483647", 2147483647},
      {"2147483648", INT32_MAX},              {"-2147483648", INT32_MIN},
      {"-99999999999999999999", INT32_MIN},   {"99999999999999999999999", INT32_MAX},
  };
  // The case text labels any failing expectation.
  for (const Case& k : cases) EXPECT_EQ(AtoiSaturating(k.text), k.value) << k.text;
}

}  // namespace
}  // namespace tessera
