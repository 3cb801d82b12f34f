/*
 * Tests the rule catalogue: the country table's 177 distinct ISO codes, none shared with the 13
 * country classes, the copying of each table row into a plain rule, the per-code cache, the class
 * chosen for each class code, and the separate fallback rule built for every unknown code. Every
 * test except the getInst checks builds its own PhoneRuleManager, so cachedRuleCount starts at
 * zero and counts only the codes that test requests. The death test runs getInst in a child
 * process, so the default rule is read before any operator has been stored.
 */
#include "tessera/numbers/phone_rule_manager.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tessera/numbers/country_rules.h"
#include "tessera/numbers/country_table.h"
#include "tessera/numbers/option.h"

namespace tessera {
namespace {

// Checks every field a fallback rule exposes: the defaults of a new PhoneRule ("00", "0", no main
// MCC, MNC length 2, closed plan), plus calling code "999" and country name "##". The label names
// the failing code.
void expectFallback(IPhoneRule* r, const std::string& what) {
  ASSERT_NE(r, nullptr) << what;
  EXPECT_EQ(r->getCountryCode(), "999") << what;
  EXPECT_EQ(r->getCountryName(), "##") << what;
  EXPECT_EQ(r->getInternationalPrefix(), "00") << what;
  EXPECT_EQ(r->getTrunkPrefix(), "0") << what;
  EXPECT_EQ(r->getMainMCC(), "") << what;
  EXPECT_EQ(r->getMNCLength(), 2) << what;
  EXPECT_EQ(r->getDiallingPlan(), CLOSED_PLAN) << what;
}

// The 177 table codes go into one set, and each insert must be new. The 13 class codes are then
// inserted into the same set and must also be new, so neither a table duplicate nor a class code
// in the table can pass.
TEST(CountryTableTest, HasItsRowsOnceEach) {
  EXPECT_EQ(countryTable().size(), 177u);
  std::set<std::string_view> codes;
  for (const CountryRow& row : countryTable()) {
    EXPECT_TRUE(codes.insert(row.iso).second) << row.iso;
  }
  // No table row shadows a country class.
  for (const char* iso : {"CN", "US", "CA", "SE", "GB", "HK", "FR", "IT", "ES",
                          "PT", "DK", "AT", "NL"}) {
    EXPECT_TRUE(codes.insert(iso).second) << iso;
  }
  // 177 table codes plus 13 class codes gives 190.
  EXPECT_EQ(codes.size(), 190u);
}

// Each row must come back as a plain rule whose fields equal the row verbatim. Because every code
// is distinct and none is a class code, the loop fills exactly 177 cache entries.
TEST(PhoneRuleManagerTest, TableRowsBecomePlainRules) {
  PhoneRuleManager catalogue;
  for (const CountryRow& row : countryTable()) {
    IPhoneRule* r = catalogue.getPhoneRule(std::string(row.iso));
    EXPECT_EQ(r->getCountryName(), row.iso);
    EXPECT_EQ(r->getCountryCode(), row.callingCode) << row.iso;
    EXPECT_EQ(r->getMainMCC(), row.mainMCC) << row.iso;
    EXPECT_EQ(r->getInternationalPrefix(), row.internationalPrefix) << row.iso;
    EXPECT_EQ(r->getTrunkPrefix(), row.trunkPrefix) << row.iso;
    EXPECT_EQ(r->getDiallingPlan(), row.diallingPlan) << row.iso;
    // AR is the only table code whose rule has an MNC length of 3; every other row keeps the
    // default 2.
    EXPECT_EQ(r->getMNCLength(), row.iso == "AR" ? 3 : 2) << row.iso;
    EXPECT_EQ(r->getLocalMaxNumberLength(), 8u) << row.iso;
    EXPECT_FALSE(r->isMixedLandMobile()) << row.iso;
    // Slot 3 stays uncompiled, so a table rule adds no patterns beyond the base slots that a new
    // PhoneRule compiles.
    EXPECT_EQ(dynamic_cast<PhoneRule*>(r)->pattern(3).isCompiled(), false);
  }
  EXPECT_EQ(catalogue.cachedRuleCount(), 177u);
}

// Odd row values reach the rule unchanged: RU and KZ share one calling code but differ in their
// prefixes, RU's international prefix holds commas, KR's trunk prefix holds a blank, and AS's
// calling code and main MCC are kept as the row gives them.
TEST(PhoneRuleManagerTest, UnusualValuesCarryOver) {
  PhoneRuleManager catalogue;
  IPhoneRule* ru = catalogue.getPhoneRule("RU");
  IPhoneRule* kz = catalogue.getPhoneRule("KZ");
  EXPECT_EQ(ru->getCountryCode(), "7");
  EXPECT_EQ(ru->getInternationalPrefix(), "8,,10");
  EXPECT_EQ(ru->getTrunkPrefix(), "");
  EXPECT_EQ(kz->getCountryCode(), "7");
  EXPECT_EQ(kz->getInternationalPrefix(), "810");
  EXPECT_EQ(kz->getTrunkPrefix(), "8");
  EXPECT_EQ(catalogue.getPhoneRule("BN")->getCountryCode(), "6731");
  IPhoneRule* as = catalogue.getPhoneRule("AS");
  EXPECT_EQ(as->getCountryCode(), "685");
  EXPECT_EQ(as->getMainMCC(), "549");
  EXPECT_EQ(as->getInternationalPrefix(), "0");
  EXPECT_EQ(catalogue.getPhoneRule("KR")->getTrunkPrefix(), "0 082");
  IPhoneRule* za = catalogue.getPhoneRule("ZA");
  EXPECT_EQ(za->getDiallingPlan(), CLOSED_PLAN);
  EXPECT_EQ(za->getTrunkPrefix(), "0");
  // Closed plan: the trunk prefix stays in the normalised number.
  EXPECT_EQ(za->normalizedFromDomesticNumber("0211234567"), "+270211234567");
  // True because trunk "0" is non-empty and begins the number, and the expected result shows that
  // ZA's international prefix does not begin it.
  EXPECT_TRUE(za->isDomesticFormat("0211234567"));
}

// A repeated request returns the cached pointer and adds no entry. getCN and getUS add CN and US,
// which makes 3 entries. getInst hands out one instance.
TEST(PhoneRuleManagerTest, SameCodeGivesSameRule) {
  PhoneRuleManager catalogue;
  IPhoneRule* first = catalogue.getPhoneRule("DE");
  EXPECT_EQ(catalogue.getPhoneRule("DE"), first);
  EXPECT_EQ(catalogue.cachedRuleCount(), 1u);
  EXPECT_EQ(catalogue.getCN(), catalogue.getPhoneRule("CN"));
  EXPECT_EQ(catalogue.getUS(), catalogue.getPhoneRule("US"));
  EXPECT_EQ(catalogue.cachedRuleCount(), 3u);
  EXPECT_EQ(PhoneRuleManager::getInst(), PhoneRuleManager::getInst());
}

// A class code is served by its own class, and US is not a PhoneRuleCA even though CA is.
TEST(PhoneRuleManagerTest, ClassCodesGetTheirClasses) {
  PhoneRuleManager catalogue;
  EXPECT_NE(dynamic_cast<PhoneRuleES*>(catalogue.getPhoneRule("ES")), nullptr);
  EXPECT_NE(dynamic_cast<PhoneRuleIT*>(catalogue.getPhoneRule("IT")), nullptr);
  EXPECT_NE(dynamic_cast<PhoneRuleCN*>(catalogue.getCN()), nullptr);
  EXPECT_NE(dynamic_cast<PhoneRuleCA*>(catalogue.getPhoneRule("CA")), nullptr);
  EXPECT_EQ(dynamic_cast<PhoneRuleCA*>(catalogue.getUS()), nullptr);
}

// Codes are compared whole and case-sensitively: a lowercase code, a trailing blank, a
// three-letter code, "##" and an embedded NUL all miss. Each gets a distinct fallback object,
// cached under its own key, so the count equals the number of codes, 8.
TEST(PhoneRuleManagerTest, CodesWithoutRowGetFallbackRulesOfTheirOwn) {
  PhoneRuleManager catalogue;
  const std::string codes[] = {"", "cn", "CN ", "CHN", "XX", "YY", "##",
                               std::string("CN\0", 3)};
  std::set<IPhoneRule*> seen;
  for (const std::string& code : codes) {
    IPhoneRule* r = catalogue.getPhoneRule(code);
    expectFallback(r, "code '" + code + "'");
    // Fallback rules are not shared: a second code with the same fallback object would fail this
    // insert.
    EXPECT_TRUE(seen.insert(r).second) << code;
    EXPECT_EQ(catalogue.getPhoneRule(code), r) << code;
  }
  EXPECT_EQ(catalogue.cachedRuleCount(), std::size(codes));
}

// Runs in a fresh process, where no operator has been stored yet.
TEST(PhoneRuleManagerDeathTest, DefaultRuleBeforeAnyOperatorIsFallback) {
  // The threadsafe style re-executes the test binary for the child, so the child's getInst and
  // option state have not been touched by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 0 only if the default rule, without roaming, is the fallback rule cached
  // under "", carries the name "##", and equals the result of the no-argument overload.
  EXPECT_EXIT(
      {
        PhoneRuleManager* catalogue = PhoneRuleManager::getInst();
        IPhoneRule* r = catalogue->getDefaultRule(false);
        const bool ok = r == catalogue->getPhoneRule("") &&
                        r->getCountryName() == "##" &&
                        catalogue->getDefaultRule() == r;
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tessera
