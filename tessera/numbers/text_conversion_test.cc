#include "tessera/numbers/text_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace tessera {
namespace {

std::string hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out.empty() ? "empty" : out;
}

std::string hex(const UString& units) {
  std::string out;
  for (const char16_t u : units) {
    for (int shift = 8; shift >= 0; shift -= 8) {
      out += static_cast<char>(u >> shift);
    }
  }
  return hex(out);
}

struct DecodeCase {
  std::string bytes;
  UString units;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << hex(c.bytes) << " -> " << hex(c.units);
}

class DecodeTextTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTextTest, GivesUnits) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(UTF16_STRING(c.bytes.c_str()), c.units);
  EXPECT_EQ(decodeUtf8Text(c.bytes), c.units);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, DecodeTextTest,
    testing::Values(
        DecodeCase{"", u""}, DecodeCase{"A", u"A"},
        DecodeCase{"\xC3\xA9", u"\u00E9"},
        DecodeCase{"\xE4\xB8\xAD", u"\u4E2D"},
        // Above U+FFFF only the low 16 bits of the code point remain.
        DecodeCase{"\xF0\x9F\x98\x80", u"\uF600"},
        // 0xF8..0xFF begin four-byte sequences.
        DecodeCase{"\xF8\x81\x80\x81" "A", u"\u1001A"},
        // Following bytes are not checked for the 10xxxxxx form.
        DecodeCase{"\xC3\x41", u"\u00C1"},
        DecodeCase{"a\xE4\xB8\xAD" "b", u"a\u4E2Db"}));

// A sequence that cannot be decoded gives one U+FFFD and decoding goes on
// at the next byte; nothing past the end of the text is read (ASan checks
// the truncated cases, whose bytes end the buffer).
INSTANTIATE_TEST_SUITE_P(
    InvalidSequences, DecodeTextTest,
    testing::Values(
        DecodeCase{"\x80", u"\uFFFD"},
        DecodeCase{"\xBF" "A", u"\uFFFDA"},
        DecodeCase{"\xE4\xB8", u"\uFFFD\uFFFD"},
        DecodeCase{"A\xC3", u"A\uFFFD"},
        DecodeCase{"\xF0\x9F\x98", u"\uFFFD\uFFFD\uFFFD"},
        // A sequence whose unit would be 0xFFFF.
        DecodeCase{"\xEF\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"}));

TEST(TextConversionTest, OverlongNulStaysInsideTheResult) {
  const UString units = UTF16_STRING("a\xC0\x80" "b");
  EXPECT_EQ(units, UString(u"a\0b", 3));
}

TEST(TextConversionTest, TextEndsAtItsFirstNul) {
  EXPECT_EQ(decodeUtf8Text(std::string("AB\0CD", 5)), u"AB");
  EXPECT_EQ(decodeUtf8Text(std::string("\0CD", 3)), u"");
}

TEST(TextConversionTest, NullPointerIsTheEmptyText) {
  EXPECT_EQ(UTF16_STRING(nullptr), u"");
}

struct UnitCase {
  std::string bytes;
  int32_t used;
  char16_t unit;  // expected when used > 0
};

void PrintTo(const UnitCase& c, std::ostream* os) {
  *os << hex(c.bytes) << " -> " << c.used;
}

class DecodeUnitTest : public testing::TestWithParam<UnitCase> {};

TEST_P(DecodeUnitTest, UsesBytesAndStoresUnit) {
  const UnitCase& c = GetParam();
  // The view ends exactly at the bytes, so a read past them is caught.
  char16_t unit = 0x1234;
  EXPECT_EQ(decodeUtf8Unit(c.bytes, &unit), c.used);
  EXPECT_EQ(unit, c.used > 0 ? c.unit : char16_t{0x1234});
}

INSTANTIATE_TEST_SUITE_P(
    Units, DecodeUnitTest,
    testing::Values(UnitCase{"A", 1, 0x41}, UnitCase{"\xC3\xA9", 2, 0xE9},
                    UnitCase{"\xE4\xB8\xAD", 3, 0x4E2D},
                    UnitCase{"\xF0\x9F\x98\x80", 4, 0xF600},
                    UnitCase{"\xC3\x41", 2, 0xC1},
                    UnitCase{"\xEF\xBF\xBF", -1, 0},
                    UnitCase{"\x80", -1, 0}, UnitCase{"", -1, 0},
                    UnitCase{"\xE4\xB8", -1, 0},
                    UnitCase{"\xF0\x9F\x98", -1, 0}));

struct EncodeCase {
  UString units;
  std::string bytes;
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
  *os << hex(c.units) << " -> " << hex(c.bytes);
}

class EncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, GivesBytes) {
  EXPECT_EQ(UTF8_STRING(GetParam().units), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Units, EncodeTest,
    testing::Values(EncodeCase{u"", ""}, EncodeCase{u"\u4E2D", "\xE4\xB8\xAD"},
                    EncodeCase{u"\u00E9", "\xC3\xA9"},
                    EncodeCase{u"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80"},
                    EncodeCase{UString(u"A\0B", 3), std::string("A\0B", 3)}));

TEST(TextConversionTest, EveryUnitSurvivesTheRoundTrip) {
  UString all;
  for (uint32_t u = 1; u <= 0xFFFE; ++u) all.push_back(static_cast<char16_t>(u));
  const std::string bytes = UTF8_STRING(all);
  EXPECT_EQ(UTF16_STRING(bytes.c_str()), all);
}

}  // namespace
}  // namespace tessera
