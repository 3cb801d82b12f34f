/*
 * Tests RegExPattern, which holds an expression plus group numbers for country code, area code and
 * local number, and answers isMatch and getPartial. getPartial joins the text of the groups picked
 * by a mask into out. Most checks preset out to "stale" to show that it is cleared when nothing
 * matches. The cases cover unanchored search, empty and NUL-cut subjects, failed compiles, a
 * second init and matcher limits.
 */
#include "tessera/numbers/regex_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace tessera {
namespace {

// Groups 1, 2 and 3 give "31", the area alternative and the rest. On "+31201234567" that is "31",
// "20" (by 2[0346]) and "1234567".
constexpr char kNlLandLine[] =
    R"re(^\+(31)(1[035]|2[0346]|3[03568]|4[356]|5[0358]|7[0-9]|[1-57]\d\d)(\d+))re";
// There is no "^", and group 2 encloses group 3. On "+437801234" group 1 is "43" and group 2 is
// "7801234".
constexpr char kAtNested[] = R"re(\+(43)((780)\d+))re";

TEST(RegExPatternTest, PatternWithoutExpressionMatchesNothing) {
  RegExPattern fresh;
  RegExPattern emptied;
  // Initialising with the empty expression leaves the object like a fresh one, so the group
  // numbers passed here read back as -1.
  emptied.init("", 1, 2, 3);
  for (const RegExPattern* p : {&fresh, &emptied}) {
    EXPECT_FALSE(p->isCompiled());
    EXPECT_EQ(p->getCountryCodeGroup(), -1);
    EXPECT_EQ(p->getLocalNumberGroup(), -1);
    for (const char* text : {"", "1", "\n", "+8613800000000"}) {
      EXPECT_FALSE(p->isMatch(text)) << text;
      std::string out = "stale";
      // Mask 7 asks for every group, yet out must still end empty.
      EXPECT_FALSE(p->getPartial(text, 7, out)) << text;
      EXPECT_EQ(out, "");
    }
  }
}

TEST(RegExPatternTest, EmptyTextNeverMatches) {
  RegExPattern p;
  // "a*" accepts the empty string, so the false for "" comes from the empty text, not from the
  // expression.
  p.init("a*", -1, -1, 0);
  EXPECT_FALSE(p.isMatch(""));
  std::string out;
  EXPECT_FALSE(p.getPartial("", 1, out));
  EXPECT_TRUE(p.isMatch("b"));  // a* matches the empty string inside "b"
}

TEST(RegExPatternTest, SearchIsUnanchored) {
  RegExPattern p;
  p.init(kAtNested, 1, -1, 2);
  EXPECT_TRUE(p.isMatch("00+437801234"));
  RegExPattern alternatives;
  // "^" binds only the first alternative and "$" only the second, so "9991" neither begins with
  // 112 nor ends with 999.
  alternatives.init("^112|999$", -1, -1, -1);
  EXPECT_TRUE(alternatives.isMatch("11234"));
  EXPECT_TRUE(alternatives.isMatch("34999"));
  EXPECT_FALSE(alternatives.isMatch("9991"));
}

// One getPartial row: the expression, its three group numbers, the subject, the mask, the expected
// return and the expected out.
struct PartialCase {
  const char* pattern;
  int32_t cc, area, local;
  const char* text;
  int32_t mask;
  bool matched;
  const char* out;
};

// gtest uses this to print a failing row.
void PrintTo(const PartialCase& c, std::ostream* os) {
  *os << c.pattern << " (" << c.cc << "," << c.area << "," << c.local
      << ") mask " << c.mask << " on " << c.text << " -> " << c.out;
}

class PartialTest : public testing::TestWithParam<PartialCase> {};

TEST_P(PartialTest, JoinsSelectedGroups) {
  const PartialCase& c = GetParam();
  RegExPattern p;
  p.init(c.pattern, c.cc, c.area, c.local);
  std::string out = "stale";
  EXPECT_EQ(p.getPartial(c.text, c.mask, out), c.matched);
  EXPECT_EQ(out, c.out);
}

// Mask bit 4 picks the country code, 2 the area and 1 the local number, joined in that order.
// Group 0 is the whole match, and -1 picks nothing. With mask 3 on "+31201234567", "20" and
// "1234567" give "201234567".
INSTANTIATE_TEST_SUITE_P(
    Groups, PartialTest,
    testing::Values(
        PartialCase{kNlLandLine, 1, 2, 3, "+31201234567", 3, true, "201234567"},
        PartialCase{kNlLandLine, 1, 2, 3, "+31201234567", 4, true, "31"},
        PartialCase{kNlLandLine, 1, 2, 3, "+31201234567", 2, true, "20"},
        PartialCase{kNlLandLine, 1, 2, 3, "+31201234567", 7, true,
                    "31201234567"},
        PartialCase{kNlLandLine, 1, 2, 3, "+32201234567", 7, false, ""},
        // The parts follow the mask bits, not the group numbers.
        PartialCase{"^(a)(b)(c)$", 3, 2, 1, "abc", 7, true, "cba"},
        PartialCase{kAtNested, 1, -1, 2, "+437801234", 2, true, ""},
        PartialCase{kAtNested, 1, -1, 2, "+437801234", 0, true, ""},
        // Groups come from the match, wherever it lies in the text.
        PartialCase{kAtNested, 1, -1, 2, "00+437801234", 1, true, "7801234"},
        PartialCase{kAtNested, 1, -1, 0, "00+437801234", 1, true,
                    "+437801234"},
        // A group that took no part in the match adds nothing.
        PartialCase{"^(a)?(b)", 1, -1, 2, "b", 7, true, "b"},
        PartialCase{"^(x)|(y)", 1, 2, -1, "y", 7, true, "y"},
        // A group number beyond the expression's groups adds nothing.
        PartialCase{"^(a)(b)", 5, 9, 1, "ab", 7, true, "a"}));

TEST(RegExPatternTest, BackReferencesWork) {
  RegExPattern p;
  // "8001234" passes because \1 repeats the 0 after the 8. "8101234" fails on 1 then 0, and
  // "555..." is refused by the lookahead.
  p.init(R"re(^(?!555)[2-9](\d)\1\d*)re", -1, -1, -1);
  EXPECT_TRUE(p.isMatch("8001234"));
  EXPECT_FALSE(p.isMatch("8101234"));
  EXPECT_FALSE(p.isMatch("5551234"));
}

TEST(RegExPatternTest, SubjectEndsAtFirstNul) {
  RegExPattern whole;
  whole.init("^12$", -1, -1, -1);
  // The subject is five bytes with a NUL after "12", so "^12$" sees only "12".
  EXPECT_TRUE(whole.isMatch(std::string("12\0" "34", 5)));
  RegExPattern tail;
  tail.init("34", -1, -1, 0);
  std::string out;
  // "34" lies after the NUL and is never searched.
  EXPECT_FALSE(tail.getPartial(std::string("12\0" "34", 5), 1, out));
}

TEST(RegExPatternTest, FailedCompileNeverMatchesUntilReinitialised) {
  RegExPattern p;
  // The closing parenthesis is missing, so compiling fails, but the text is still kept for
  // getPatternText.
  p.init("^(12", 1, -1, -1);
  EXPECT_FALSE(p.isCompiled());
  EXPECT_EQ(p.getPatternText(), "^(12");
  std::string out = "stale";
  EXPECT_FALSE(p.isMatch("123"));
  EXPECT_FALSE(p.getPartial("123", 4, out));
  EXPECT_EQ(out, "");
  p.init("^(12)", 1, -1, -1);
  EXPECT_TRUE(p.isCompiled());
  EXPECT_TRUE(p.getPartial("123", 4, out));
  EXPECT_EQ(out, "12");
}

TEST(RegExPatternTest, SecondInitReplacesExpressionAndGroups) {
  RegExPattern p;
  p.init("^(1)(2)", 1, 2, -1);
  // After the second init, "12" no longer matches, and area 1 with local 2 gives "3" then "4" for
  // mask 7.
  p.init("^(3)(4)", -1, 1, 2);
  EXPECT_FALSE(p.isMatch("12"));
  std::string out;
  EXPECT_TRUE(p.getPartial("34", 7, out));
  EXPECT_EQ(out, "34");
  EXPECT_EQ(p.getCountryCodeGroup(), -1);
  EXPECT_EQ(p.getAreaCodeGroup(), 1);
}

// When the JIT runs out of its stack the match is finished by the
// interpreter; any other failure of the matcher (match or memory limit) is
// no match.
TEST(RegExPatternTest, MatcherLimitsAnswerAsPosixCallsWould) {
  RegExPattern deep;
  // Group 1 holds its last repetition, so on 10000 'a' characters out is "a".
  deep.init("^(a|b)*$", -1, -1, 1);
  const std::string longText(10000, 'a');
  EXPECT_TRUE(deep.isMatch(longText));
  std::string out;
  EXPECT_TRUE(deep.getPartial(longText, 1, out));
  EXPECT_EQ(out, "a");

  // Beyond the backtracking memory limit the answer is no match.
  EXPECT_FALSE(deep.isMatch(std::string(200000, 'a')));

  RegExPattern catastrophic;
  // Forty 'a' then 'b' can never match, and (a|aa)+ tries exponentially many splittings first. The
  // expected false holds whether the matcher gives up at its limit or finishes.
  catastrophic.init("(a|aa)+$", -1, -1, -1);
  EXPECT_FALSE(catastrophic.isMatch(std::string(40, 'a') + "b"));
}

}  // namespace
}  // namespace tessera
