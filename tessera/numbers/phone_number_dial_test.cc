/*
 * Tests how getDialStringFromMethod expands a template, using one US number read under a Chinese
 * SIM. It covers each token in both spellings, literal text around tokens, broken braces, the
 * service-number prefix, and the number's own method when no rule is passed.
 */
#include <gtest/gtest.h>

#include <string>

#include "tessera/numbers/dial_rule.h"
#include "tessera/numbers/number_test_support.h"
#include "tessera/numbers/phone_number.h"
#include "tessera/numbers/phone_number_factory.h"

namespace tessera {
namespace {

using testing_support::NumberTest;

class DialStringTest : public NumberTest {
 protected:
  void SetUp() override {
    NumberTest::SetUp();
    // The operators are set before Create because the number is normalised when it is made, under
    // the options of that moment.
    useOperators("46000", "46000");
    number_ = PhoneNumberFactory::Create("+1 212 555 1234", false);
  }
  // The template expanded for number_ through a dial rule.
  std::string expand(const std::string& pattern, bool withPrefix = false) {
    // The method and the rule live only for this call, and the rule points at the method; "17951"
    // appears in the result only when withPrefix is true.
    IDialMethod method;
    method.serviceNumber = "17951";
    method.transformFormat = pattern;
    IDialRule rule;
    rule.dialMethod = &method;
    return number_->getDialStringFromMethod(&rule, withPrefix);
  }
  IPhoneNumber* number_ = nullptr;
};

TEST_F(DialStringTest, TokensExpandToTheirForms) {
  struct {
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"{LOCAL}", "5551234"},
      {"{L}", "5551234"},
      {"{NATIONAL}", "2125551234"},
      {"{D}", "2125551234"},
      {"{INTERNATIONAL}", "+12125551234"},
      {"{+}", "+12125551234"},
      {"{INTERNATIONALWITHOUTPREFIX}", "12125551234"},
      {"{G}", "12125551234"},
      {"{INTERNATIONALWITHPREFIX}", "0012125551234"},
      {"{I}", "0012125551234"},
      {"{ORIGINMAINPART}", "+1 212 555 1234"},
      {"{O}", "+1 212 555 1234"},
      // Literal text stays around tokens; unknown tokens stay as written.
      {"tel:{+};ext=9", "tel:+12125551234;ext=9"},
      {"{L}{L}", "55512345551234"},
      {"{S}", "{S}"},
      {"{national}", "{national}"},
      {"{}", "{}"},
      // Broken braces are copied.
      {"ab{L", "ab{L"},
      {"ab{", "ab{"},
      {"{", "{"},
      {"x}{L}", "x}5551234"},
      {"}", "}"},
      {"{a{L}", "{a5551234"},
      {"{a{b{L}c", "{a{b5551234c"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expand(c.pattern), c.expected) << c.pattern;
  }
}

TEST_F(DialStringTest, PrefixLeadsWhenAskedFor) {
  // The prefix "17951" leads the expansion "5551234"; with an empty template the prefix alone is
  // left.
  EXPECT_EQ(expand("{L}", true), "179515551234");
  EXPECT_EQ(expand("", true), "17951");
  IDialRule empty;  // a rule without a method prescribes nothing
  EXPECT_EQ(number_->getDialStringFromMethod(&empty, true), "");
}

TEST_F(DialStringTest, OwnMethodIsTheTransformToken) {
  // With nullptr the number's own method is used: a raw number written with "+" gets the token
  // "{+}", which expands to the international dial form.
  EXPECT_EQ(number_->getDialStringFromMethod(nullptr, false), "+12125551234");
  // "{S}" has no entry in the token table, so it stays as written, and this number's empty service
  // number adds nothing in front of it.
  EXPECT_EQ(PhoneNumberFactory::Create("95555", false)
                ->getDialStringFromMethod(nullptr, true),
            "{S}");
  useOperators("46000", "46000", "010");
  EXPECT_EQ(PhoneNumberFactory::Create("8765 4321", false)
                ->getDialStringFromMethod(nullptr, false),
            "87654321");
}

TEST_F(DialStringTest, NestedNumberCarriesItsServiceNumber) {
  // The factory unwraps the IP-dial prefix: the inner number keeps "17951" as its service number
  // and is read with "{D}", so the prefix comes back only when asked for.
  IPhoneNumber* inner = PhoneNumberFactory::Create("1795113800138000", false);
  ASSERT_EQ(inner->getTransformFormat(), "{D}");
  EXPECT_EQ(inner->getDialStringFromMethod(nullptr, false), "13800138000");
  EXPECT_EQ(inner->getDialStringFromMethod(nullptr, true),
            "1795113800138000");
  // With "{O}" the service number stands twice: as prefix and in the raw
  // number.
  PhoneNumber own("13800138000", false);
  own.setServiceNumber("17951");
  own.setTransformFormat("{O}");
  EXPECT_EQ(own.getDialStringFromMethod(nullptr, true),
            "179511795113800138000");
}

}  // namespace
}  // namespace tessera
