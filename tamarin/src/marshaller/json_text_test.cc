/*
 * Checks append_json_string and append_json_number against fixed texts and, for numbers, against
 * reference_number, which applies the header's printf rule directly. A seeded random sweep
 * compares the two over 200000 values. The last test confirms that both functions append to out
 * rather than replacing it.
 */
#include "marshaller/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace tamarin {
namespace {

std::string number(double v) {
  std::string out;
  append_json_number(out, v);
  return out;
}

std::string json_string(std::string_view s) {
  std::string out;
  append_json_string(out, s);
  return out;
}

// The number rule as printf states it: "%#.16g", then without the zeros
// ending a fraction and a point left last, when there is no exponent.
std::string reference_number(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%#.16g", v);
  std::string s = buffer;
  // Zeros are trimmed only without an exponent, so 1e16 keeps 1.000000000000000e+16.
  if (s.find('.') != std::string::npos && s.find('e') == std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

TEST(JsonText, Numbers) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1234, "1234"},
      {12.5, "12.5"},
      {0, "0"},
      {-0.0, "-0"},
      {-5, "-5"},
      {0.1, "0.1"},
      {13800138000.0, "13800138000"},
      {1234567890123456.0, "1234567890123456"},
      {9999999999999998.0, "9999999999999998"},
      {1.0 / 3, "0.3333333333333333"},
      {1e16, "1.000000000000000e+16"},
      {1.5e-5, "1.500000000000000e-05"},
      {0.0001, "0.0001"},
      {1000000000000000.5, "1000000000000000"},
      {123456.789, "123456.789"},
      {-121.47, "-121.47"},
      {static_cast<double>(int64_t{9007199254740993}), "9007199254740992"},
      {1.7976931348623157e308, "1.797693134862316e+308"},
      {5e-324, "4.940656458412465e-324"},
      {static_cast<double>(INT64_MAX), "9.223372036854776e+18"},
  };
  // Each value must match both its literal text and the printf rule. For example,
  // 1000000000000000.5 is not whole, and at 16 significant digits its .5 is dropped.
  for (const auto& c : cases) {
    EXPECT_EQ(number(c.value), c.text) << c.text;
    EXPECT_EQ(number(c.value), reference_number(c.value)) << c.text;
  }
}

TEST(JsonText, NonFiniteNumbersAreNull) {
  EXPECT_EQ(number(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(number(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(number(-std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonText, NumbersMatchPrintfOverManyValues) {
  // A fixed seed makes any failing value reproducible.
  std::mt19937_64 random(17);
  for (int i = 0; i < 200000; ++i) {
    double v;
    switch (i % 4) {
      case 0: {  // any bit pattern
        const uint64_t bits = random();
        std::memcpy(&v, &bits, sizeof v);
        // Non-finite values are skipped because printf would print nan or inf while the writer
        // gives null.
        if (!std::isfinite(v)) continue;
        break;
      }
      case 1:  // whole numbers of every size, as int64 fields give them
        // Shifting by 0 to 63 bits yields whole numbers of every magnitude.
        v = static_cast<double>(static_cast<int64_t>(random()) >> (random() % 64));
        break;
      case 2:  // coordinates with a few decimals
        // Coordinates from -180.00000 up to 179.99999 in steps of 10^-5.
        v = static_cast<double>(static_cast<int64_t>(random() % 36000000) - 18000000) / 1e5;
        break;
      default:  // around the fixed/exponent boundaries
        // A 53-bit mantissa scaled by 2^-80 through 2^39 crosses both the 10^16 and the 10^-4
        // switches between plain and exponent form.
        v = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 120) - 80);
    }
    ASSERT_EQ(number(v), reference_number(v)) << v;
  }
}

TEST(JsonText, Strings) {
  using namespace std::string_literals;
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\tb\x01", R"("a\tb\u0001")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"\x1f\x0b\x7f", "\"\\u001F\\u000B\x7f\""},
      {"say \"hi\" \\ /path", R"("say \"hi\" \\ /path")"},
      {"A\xC0\x80" "B", R"("A")"},
      {"a\0b"s, R"("a")"},
      {"\0"s, R"("")"},
      {"x\xC0", "\"x\xC0\""},
      {"x\xC0\x81\xC0", "\"x\xC0\x81\xC0\""},
      {"\xC0\x80", R"("")"},
      {"ab\0\xC0\x80"s, R"("ab")"},
      {"中国移动", "\"中国移动\""},
      {"\xff\xfe bad", "\"\xff\xfe bad\""},
  };
  // 0x7F passes unchanged; only bytes below 0x20 are escaped. A C0 not followed by 80 is kept, and
  // invalid UTF-8 passes through as is.
  for (const auto& c : cases) EXPECT_EQ(json_string(c.in), c.out) << c.in;
}

TEST(JsonText, AppendsToWhatIsThere) {
  std::string out = "[";
  append_json_string(out, "a");
  out += ',';
  append_json_number(out, 2);
  EXPECT_EQ(out, R"(["a",2)");
}

}  // namespace
}  // namespace tamarin
