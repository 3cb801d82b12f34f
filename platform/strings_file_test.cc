/*
 * Checks parseStringsTable on the text form with comments, escapes, unquoted and lone keys and a
 * repeated key; on UTF-16 in both byte orders, a UTF-8 mark and braces; on XML and binary property
 * lists; and on damaged input that must give no table.
 */
#include "platform/strings_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/plist.h"

namespace platform {
namespace {

// Builds test bytes: the mark for the chosen order, then each unit's two bytes, so u"A"
// little-endian gives FF FE 41 00.
std::string utf16(const std::u16string& text, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t u : text) {
    const char lo = static_cast<char>(u & 0xFF);
    const char hi = static_cast<char>(u >> 8);
    out += little ? lo : hi;
    out += little ? hi : lo;
  }
  return out;
}

TEST(StringsTable, TextForm) {
  const std::optional<StringsTable> table = parseStringsTable(R"TABLE(
/* Classifications */
"fraud" = "Fraud";    // a trailing comment
"crank"="Crank call";
"(%d marks)" = "(%d marks)";
Local = "Local call";
"house agent";
"escapes" = "tab\tquote\"backslash\\newline\nnul-less\101\U4E2D\u00e9";
"pair" = "\UD83D\UDE00";
"fraud" = "Fraud again";
)TABLE");
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->at("fraud"), "Fraud again");  // the later entry wins
  EXPECT_EQ(table->at("crank"), "Crank call");
  EXPECT_EQ(table->at("(%d marks)"), "(%d marks)");
  EXPECT_EQ(table->at("Local"), "Local call");
  EXPECT_EQ(table->at("house agent"), "house agent");
  EXPECT_EQ(table->at("escapes"), "tab\tquote\"backslash\\newline\nnul-lessA\xE4\xB8\xAD\xC3\xA9");
  // The two \U units form one surrogate pair and come out as one four-byte character.
  EXPECT_EQ(table->at("pair"), "\xF0\x9F\x98\x80");
  // Seven keys, not eight: the second "fraud" replaces the first.
  EXPECT_EQ(table->size(), 7u);
}

TEST(StringsTable, EncodingsAndBraces) {
  const std::u16string text = u"\"Local\" = \"\x672C\x5730\";\n";
  for (bool little : {true, false}) {
    const std::optional<StringsTable> table = parseStringsTable(utf16(text, little));
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->at("Local"), "\xE6\x9C\xAC\xE5\x9C\xB0");
  }
  const std::optional<StringsTable> bom = parseStringsTable("\xEF\xBB\xBF{ \"a\" = \"b\"; }\n");
  ASSERT_TRUE(bom.has_value());
  EXPECT_EQ(bom->at("a"), "b");
  // Text holding only a comment and white space is a valid, empty table rather than a failure.
  const std::optional<StringsTable> empty = parseStringsTable("  /* nothing */ \n");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(StringsTable, PropertyListForm) {
  PlistDocument document;
  document.setValue("fraud", Value("Fraud"));
  document.setValue("count", Value(3));  // not a string: skipped
  for (auto format : {PlistDocument::Format::kXml, PlistDocument::Format::kBinary}) {
    document.setFormat(format);
    const std::optional<StringsTable> table = parseStringsTable(document.serialize());
    ASSERT_TRUE(table.has_value());
    // Comparing the whole table shows the non-string entry was dropped, not just that "fraud" is
    // present.
    EXPECT_EQ(*table, (StringsTable{{"fraud", "Fraud"}}));
  }
}

TEST(StringsTable, DamagedTablesGiveNothing) {
  const char* damaged[] = {
      "\"a\" = \"b\"",        // no semicolon
      "\"a\" = \"b;",         // no closing quote
      "\"a\" = ;",            // no value
      "= \"b\";",             // no key
      "\"a\" \"b\";",         // no equals sign
      "/* open comment",      //
      "{ \"a\" = \"b\";",     // no closing brace
      "\"a\" = \"b\"; }",     // a stray brace
      "\"a\" = \"\\U12\";",   // short escape
      "\"a\" = \"\\",         // escape at the end
      "\"a\" = \"\xFF\";",    // not UTF-8
      "key with spaces = \"b\";",
  };
  for (const char* text : damaged) EXPECT_FALSE(parseStringsTable(text).has_value()) << text;
  // The mark followed by one byte leaves an odd length.
  EXPECT_FALSE(parseStringsTable("\xFF\xFE\x41").has_value());                // odd UTF-16
  EXPECT_FALSE(parseStringsTable(utf16(u"\"a\"=\"\xD800\";", true)).has_value());  // lone surrogate
  // A property list whose root is an array holds no table.
  EXPECT_FALSE(parseStringsTable("<plist><array/></plist>").has_value());
  // One byte over the limit fails, though the spaces alone would be a valid empty table.
  EXPECT_FALSE(parseStringsTable(std::string(kMaxTableBytes + 1, ' ')).has_value());
}

}  // namespace
}  // namespace platform
