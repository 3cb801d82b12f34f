/*
 * Checks the country class table and the rules built from it. Every pattern must compile, each
 * country's slots must be distinct and lie in 3 to 18 or be 19, and the row and entry counts are
 * pinned. Each rule's getters and held patterns must match its row. Behaviour probes then cover
 * Canada, Sweden, the United States and single cases per country.
 */
#include "tessera/numbers/country_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tessera/numbers/country_rule_table.h"
#include "tessera/numbers/rule_test_support.h"

namespace tessera {
namespace {

using testing_support::apply;
using testing_support::rule;
using testing_support::RuleCase;

TEST(CountryClassTableTest, EveryPatternCompiles) {
  size_t count = 0;
  // The base entries are only compiled. They are neither counted nor slot-checked, because they
  // fill slots 0 to 2 for every rule.
  for (const PatternEntry& p : basePatternEntrys()) {
    RegExPattern compiled;
    compiled.init(p.text, p.countryCodeGroup, p.areaCodeGroup,
                  p.localNumberGroup);
    EXPECT_TRUE(compiled.isCompiled()) << p.text;
  }
  for (const CountryClassData& data : countryClassTable()) {
    std::set<int32_t> slots;
    for (const PatternEntry& p : data.patterns) {
      ++count;
      RegExPattern compiled;
      compiled.init(p.text, p.countryCodeGroup, p.areaCodeGroup,
                    p.localNumberGroup);
      EXPECT_TRUE(compiled.isCompiled()) << data.countryName << " " << p.text;
      // set::insert gives false in second for a slot already seen, so a country that lists one
      // slot twice fails here.
      EXPECT_TRUE(slots.insert(p.slot).second) << data.countryName;
      EXPECT_GE(p.slot, 3) << data.countryName;
      // Allowed slots are 3 to 18, plus 19, which PhoneRuleUS holds outside the PhoneRule slots.
      EXPECT_LE(p.slot, p.slot == 19 ? 19 : 18) << data.countryName;
    }
  }
  EXPECT_EQ(countryClassTable().size(), 13u);
  // 116 counts only the country entries; the base entries are excluded.
  EXPECT_EQ(count, 116u);
}

// Each class rule carries its table row and its patterns in their slots.
TEST(CountryClassTest, RulesCarryTheirData) {
  for (const CountryClassData& data : countryClassTable()) {
    const std::string iso(data.countryName);
    auto* r = dynamic_cast<PhoneRule*>(rule(iso));
    ASSERT_NE(r, nullptr) << iso;
    EXPECT_EQ(r->getCountryName(), iso);
    EXPECT_EQ(r->getCountryCode(), data.countryCode) << iso;
    EXPECT_EQ(r->getInternationalPrefix(), data.internationalPrefix) << iso;
    EXPECT_EQ(r->getTrunkPrefix(), data.trunkPrefix) << iso;
    EXPECT_EQ(r->getMainMCC(), data.mainMCC) << iso;
    EXPECT_EQ(r->getDiallingPlan(), data.diallingPlan) << iso;
    EXPECT_EQ(r->getMNCLength(), data.MNCLength) << iso;
    EXPECT_EQ(r->getLocalMaxNumberLength(), data.localMaxNumberLength) << iso;
    EXPECT_EQ(r->isMixedLandMobile(), data.mixedLandMobile) << iso;
    // No class row carries a full name, so every class rule keeps it empty.
    EXPECT_EQ(r->getCountryFullName(), "") << iso;
    for (const PatternEntry& p : data.patterns) {
      // A slot-19 entry is read from pattern19() of the US class; every other slot is read from
      // pattern().
      const RegExPattern& held =
          p.slot == 19 ? dynamic_cast<PhoneRuleUS*>(r)->pattern19()
                       : r->pattern(p.slot);
      EXPECT_EQ(held.getPatternText(), p.text) << iso << " " << p.slot;
      EXPECT_EQ(held.getCountryCodeGroup(), p.countryCodeGroup);
      EXPECT_EQ(held.getAreaCodeGroup(), p.areaCodeGroup);
      EXPECT_EQ(held.getLocalNumberGroup(), p.localNumberGroup);
    }
  }
}

TEST(CountryClassTest, CanadaIsTheUnitedStatesRuleUnderItsOwnName) {
  auto* ca = dynamic_cast<PhoneRuleCA*>(rule("CA"));
  auto* us = dynamic_cast<PhoneRuleUS*>(rule("US"));
  ASSERT_NE(ca, nullptr);
  ASSERT_NE(us, nullptr);
  EXPECT_EQ(ca->getCountryName(), "CA");
  EXPECT_EQ(ca->getMainMCC(), "302");
  EXPECT_EQ(ca->getCountryCode(), "1");
  EXPECT_EQ(ca->getInternationalPrefix(), "011");
  EXPECT_EQ(ca->getTrunkPrefix(), "1");
  EXPECT_EQ(ca->getDiallingPlan(), NANP_PLAN);
  EXPECT_EQ(ca->getMNCLength(), 3);
  EXPECT_EQ(ca->getLocalMaxNumberLength(), 7u);
  EXPECT_TRUE(ca->isMixedLandMobile());
  // Canada's pattern 19 comes from the US constructor, so its text must equal the United States
  // one.
  EXPECT_EQ(ca->pattern19().getPatternText(), us->pattern19().getPatternText());
  // A ten-digit national number without trunk prefix is accepted. A seven-digit one that begins
  // with the trunk prefix is not.
  EXPECT_TRUE(ca->isAltDomesticFormat("4165551234"));
  EXPECT_FALSE(ca->isAltDomesticFormat("1416555"));
  // Every slot is compared, because the Canadian row sets no pattern of its own.
  for (int32_t slot = 0; slot < PhoneRule::kPatternCount; ++slot) {
    EXPECT_EQ(ca->pattern(slot).getPatternText(),
              us->pattern(slot).getPatternText());
  }
}

// Probe inputs mixing emergency and service numbers with Swedish, North American and Chinese
// numbers in "+", national and short forms.
const char* const kProbeNumbers[] = {
    "112",           "999",           "911",          "+46812345678",
    "0812345678",    "812345678",     "+46701234567", "701234567",
    "+4617951123",   "11811",         "+12125551234", "+15335551234",
    "+18005551234",  "+8613800138000", "2125551234",  "5551234"};

TEST(CountryClassTest, SwedenMatchesNothing) {
  for (const char* n : kProbeNumbers) {
    for (const char* op : {"special", "geo", "noneGeo", "localService",
                           "isMobile", "isLandLine", "isNoneGeo", "isNested"}) {
      // Pattern 8 is its only set slot, so each class test must come back "false" for every probe.
      EXPECT_EQ(apply(*rule("SE"), op, n), "false") << op << " " << n;
    }
  }
}

TEST(CountryClassTest, UnitedStatesLandLineAndMobileAgree) {
  for (const char* n : kProbeNumbers) {
    EXPECT_EQ(rule("US")->isLandLine(n), rule("US")->isMobile(n)) << n;
  }
}

class CountryClassCaseTest : public testing::TestWithParam<RuleCase> {};

TEST_P(CountryClassCaseTest, GivesExpectedResult) {
  const RuleCase& c = GetParam();
  // The result is compared as text, so boolean operations are expected as "true" or "false".
  EXPECT_EQ(apply(*rule(c.iso), c.op, c.input), c.expected);
}

// Danish short codes such as "112", "1812" and "16123" are special, while eight-digit numbers are
// not. An Italian "347" prefix is mobile where "321" is not, and a Spanish mobile with one digit
// too many fails.
INSTANTIATE_TEST_SUITE_P(
    Classes, CountryClassCaseTest,
    testing::Values(
        RuleCase{"DK", "special", "112", "true"},
        RuleCase{"DK", "special", "1812", "true"},
        RuleCase{"DK", "special", "16123", "true"},
        RuleCase{"DK", "special", "32123456", "false"},
        RuleCase{"DK", "special", "91234567", "false"},
        RuleCase{"FR", "isMobile", "+33712345678", "true"},
        RuleCase{"FR", "isLandLine", "+33512345678", "true"},
        // The bracket in France's free-phone pattern is a character class.
        RuleCase{"FR", "areaOf", "+33801234567", ""},
        RuleCase{"FR", "withoutTrunk", "+338|1234567", "8|1234567"},
        RuleCase{"IT", "isMobile", "+393471234567", "true"},
        RuleCase{"IT", "isMobile", "+393211234567", "false"},
        RuleCase{"NL", "areaOf", "+31201234567", "20"},
        RuleCase{"NL", "localOf", "+31612345678", "612345678"},
        RuleCase{"AT", "isNested", "00+437801234", "true"},
        RuleCase{"AT", "voipBody", "+437801234", "7801234"},
        RuleCase{"PT", "special", "1012", "true"},
        RuleCase{"PT", "isMobile", "+351912345678", "true"},
        RuleCase{"ES", "isMobile", "+34612345678", "true"},
        RuleCase{"ES", "isMobile", "+346123456789", "false"},
        RuleCase{"HK", "isMobile", "+85260012345", "false"},
        RuleCase{"CN", "fromDefault", "12345", "12345"}));

TEST(CountryClassTest, HongKongPrefixes) {
  EXPECT_EQ(rule("HK")->getInternationalPrefix(), "001");
  EXPECT_EQ(rule("HK")->getTrunkPrefix(), "");
}

}  // namespace
}  // namespace tessera
