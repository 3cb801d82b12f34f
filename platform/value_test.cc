/*
 * Checks Value's kinds, its readings of settings stored as numbers or text, its descriptions,
 * equality and lookups, assignment from a part of itself, and object identity, then the
 * conversions of format. The table tests build an array of cases and check them in one loop, and
 * print the failing value through operator<<. The object test resets the runtime before and after,
 * so the class it defines does not reach other tests.
 */
#include "platform/value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/format.h"
#include "platform/runtime.h"

namespace platform {
namespace {

TEST(Value, KindsAndNil) {
  EXPECT_TRUE(Value().isNil());
  EXPECT_TRUE(Value(nullptr).isNil());
  // A missing String makes nil, while an empty present one below is still a string.
  EXPECT_TRUE(Value(String()).isNil());
  EXPECT_TRUE(Value(Id()).isNil());
  EXPECT_EQ(Value(String("")).kind(), Value::Kind::kString);
  EXPECT_EQ(Value(true).kind(), Value::Kind::kBool);
  EXPECT_EQ(Value(7u).kind(), Value::Kind::kInt);
  EXPECT_EQ(Value(int64_t{-7}).kind(), Value::Kind::kInt);
  EXPECT_EQ(Value(1.5).kind(), Value::Kind::kReal);
  EXPECT_EQ(Value("x").kind(), Value::Kind::kString);
  EXPECT_EQ(Value::data("\x01").kind(), Value::Kind::kData);
  EXPECT_EQ(Value::date(0).kind(), Value::Kind::kDate);
}

// A setting may be stored as a number or as text; both read alike.
TEST(Value, SettingReadings) {
  struct Case {
    Value value;
    int32_t intValue;
    bool boolValue;
    const char* decimal;  // nullptr: missing
  };
  // Each case traces one reading. "4579abc" reads 4579 yet keeps its whole text as decimal text.
  // "YES" reads 0 yet true through String::boolValue. 2.75 and -2.75 truncate toward zero. 1e300
  // clamps to the int32 maximum and prints "1e+300". Nil, data and dates have no decimal text.
  const Case cases[] = {
      {Value(4580), 4580, true, "4580"},
      {Value("4580"), 4580, true, "4580"},
      {Value("4579abc"), 4579, true, "4579abc"},
      {Value("abc"), 0, false, "abc"},
      {Value(true), 1, true, "1"},
      {Value(false), 0, false, "0"},
      {Value(0), 0, false, "0"},
      {Value(-3), -3, true, "-3"},
      {Value(2.75), 2, true, "2.75"},
      {Value(-2.75), -2, true, "-2.75"},
      {Value(1e300), std::numeric_limits<int32_t>::max(), true, "1e+300"},
      {Value("YES"), 0, true, "YES"},
      {Value("0"), 0, false, "0"},
      {Value(), 0, false, nullptr},
      {Value::data("12"), 0, false, nullptr},
      {Value::date(5), 0, false, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.intValue(), c.intValue) << c.value;
    EXPECT_EQ(c.value.boolValue(), c.boolValue) << c.value;
    if (c.decimal == nullptr) {
      EXPECT_TRUE(c.value.decimalText().isMissing()) << c.value;
    } else {
      EXPECT_EQ(c.value.decimalText(), String(c.decimal));
    }
  }
  EXPECT_EQ(Value(int64_t{1} << 40).longLongValue(), int64_t{1} << 40);
  EXPECT_EQ(Value(int64_t{1} << 40 | 5).intValue(), 5);  // the low 32 bits
  EXPECT_EQ(Value("12.5").doubleValue(), 12.5);
  // A real has no string value, even though it has decimal text.
  EXPECT_EQ(Value(12.5).stringValue(), String());
  EXPECT_EQ(Value("12.5").stringValue(), String("12.5"));
}

TEST(Value, Descriptions) {
  EXPECT_EQ(Value().description(), "(null)");
  EXPECT_EQ(Value("text").description(), "text");
  EXPECT_EQ(Value(0.1).description(), "0.1");
  EXPECT_EQ(Value::data(std::string("\x00\x01\xfe\xff\x10", 5)).description(), "<0001feff 10>");
  EXPECT_EQ(Value::date(0).description(), "1970-01-01 00:00:00 +0000");
  // The half second is dropped, not rounded.
  EXPECT_EQ(Value::date(978307200.5).description(), "2001-01-01 00:00:00 +0000");
  EXPECT_EQ(Value::array({Value(1), Value("a")}).description(), "(1, a)");
  // The keys were given as b then a; the sorted map prints a first.
  EXPECT_EQ(Value::dict({{"b", Value(2)}, {"a", Value(true)}}).description(), "{a = 1; b = 2}");
}

TEST(Value, EqualityAndContainers) {
  const Value dict = Value::dict({{"list", Value::array({Value(1), Value::data("x")})},
                                  {"when", Value::date(10.25)}});
  EXPECT_EQ(dict, Value::dict({{"list", Value::array({Value(1), Value::data("x")})},
                               {"when", Value::date(10.25)}}));
  EXPECT_NE(dict, Value::dict({{"list", Value::array({Value(1)})}, {"when", Value::date(10.25)}}));
  EXPECT_NE(Value(1), Value(true));
  // Equal as numbers, but of different kinds, so the values differ.
  EXPECT_NE(Value(1), Value(1.0));
  EXPECT_NE(Value("1"), Value::data("1"));
  EXPECT_EQ(dict["when"].dateValue(), 10.25);
  EXPECT_TRUE(dict["absent"].isNil());
  EXPECT_TRUE(Value(3)["x"].isNil());
  ASSERT_NE(dict["list"].arrayItems(), nullptr);
  EXPECT_EQ(dict["list"].arrayItems()->size(), 2u);
  EXPECT_EQ(Value(1).arrayItems(), nullptr);
}

TEST(Value, AssignmentFromInsideItself) {
  // Each assignment below takes a value held only inside v's own array or dictionary. operator=
  // copies it first, so releasing v's old contents cannot free the source while it is being read.
  Value v = Value::array({Value::dict({{"k", Value("leaf")}})});
  v = (*v.arrayItems())[0];
  EXPECT_EQ(v, Value::dict({{"k", Value("leaf")}}));
  v = v.dictItems()->begin()->second;
  EXPECT_EQ(v, Value("leaf"));
}

TEST(Value, ObjectsCompareByIdentity) {
  // The runtime is reset first so the class can be defined afresh.
  resetRuntimeForTesting();
  const ClassPtr cls = defineClass("ValueTestObject");
  const Id a = cls->createInstance();
  const Id b = cls->createInstance();
  EXPECT_EQ(Value(a), Value(a));
  EXPECT_NE(Value(a), Value(b));
  EXPECT_EQ(Value(a).object(), a);
  // Only the prefix is checked, since the address differs between runs.
  EXPECT_EQ(Value(a).description().rfind("<ValueTestObject: 0x", 0), 0u);
  EXPECT_EQ(Value(cls).description(), "ValueTestObject");
  resetRuntimeForTesting();
}

TEST(Format, PlatformConversions) {
  const String missing;
  struct Case {
    std::string got;
    const char* want;
  };
  // %@ prints a description, and a missing String as "(null)". Integer conversions reinterpret as
  // printf does: -1 under %u gives 4294967295, and 4294967295u under %d gives -1. A conversion
  // with no argument left stays as written, extra arguments are ignored, and a String under %d
  // prints as text.
  const Case cases[] = {
      {format("%@:%d", Value("4580"), 4580), "4580:4580"},
      {format("start to search: %@", String("+8613800138000")), "start to search: +8613800138000"},
      {format("(%@)", String("Beijing")), "(Beijing)"},
      {format("%@%@%@", String("a"), missing, String("c")), "a(null)c"},
      {format("%s", "+[TamarinEngine fillNumberInfo:]"), "+[TamarinEngine fillNumberInfo:]"},
      {format("%llu", uint64_t{18446744073709551615u}), "18446744073709551615"},
      {format("%d", -1), "-1"},
      {format("%u", -1), "4294967295"},
      {format("%llu", -1), "18446744073709551615"},
      {format("%d", 4294967295u), "-1"},
      {format("%lld", int64_t{1} << 40), "1099511627776"},
      {format("%x %X %o", 255, 255, 8), "ff FF 10"},
      {format("%05d|%-4d|%+d", 42, 7, 3), "00042|7   |+3"},
      {format("%.2f %g", 1.005, 0.5), "1.00 0.5"},
      {format("%d", true), "1"},
      {format("%d%%", 50), "50%"},
      {format("Signal %d was raised.", 13), "Signal 13 was raised."},
      {format("%d", String("text")), "text"},  // a text prints as text
      {format("%@", 12.5), "12.5"},
      {format("%c", 65), "A"},
      {format("%5s|%-5s|", "ab", "cd"), "   ab|cd   |"},
      {format("%.3s", "\xE4\xB8\xAD\xE6\x96\x87"), "\xE4\xB8\xAD"},  // whole characters only
      {format("%.4s", "\xE4\xB8\xAD\xE6\x96\x87"), "\xE4\xB8\xAD"},
      {format("%d %d", 1), "1 %d"},           // no argument left
      {format("%d", 1, 2), "1"},              // arguments left over
      {format("%k %", 1), "%k %"},            // not conversions
      {format("%s", static_cast<const char*>(nullptr)), "(null)"},
      {format("%@", Value()), "(null)"},
      {format("%@ %@", Sel("setText:"), std::string("s")), "setText: s"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, ArgumentsAreNeverFormats) {
  // Conversion signs inside an argument are copied as text and never read as a format.
  EXPECT_EQ(format("%@", String("%s%n%d")), "%s%n%d");
  EXPECT_EQ(format("%s|%@", "%x", Value("%p")), "%x|%p");
  EXPECT_EQ(stringWithFormat("%@/%@", String("/a"), "Documents"), String("/a/Documents"));
}

}  // namespace
}  // namespace platform
