/*
 * Tests a PhoneRule built directly, outside the catalogue: the defaults of a new rule, which
 * pattern slots it compiles, which plans count as closed, setters that store values unchecked, the
 * pass-through methods of a plain rule, and the list of extra international prefixes. The last
 * test traces addition order, index lookup, carrier normalisation and clearing through one rule.
 */
#include "tessera/numbers/phone_rule.h"

#include <gtest/gtest.h>

#include <string>

namespace tessera {
namespace {

// Numbers of varied shapes ("+" forms, domestic, short codes, a newline, a single digit), none of
// which a new rule may classify.
const char* const kSampleNumbers[] = {
    "+8613800138000", "+12125551234", "02112345678", "112", "999",
    "8001234567",     "+442071234567", "96123",      "\n",  "0"};

// getAreaCode(false) is empty because the country name is empty, which is the first check in
// getAreaCode; the closed default plan would also give empty.
TEST(PhoneRuleTest, NewRuleHoldsDefaults) {
  PhoneRule r;
  EXPECT_EQ(r.getCountryName(), "");
  EXPECT_EQ(r.getCountryFullName(), "");
  EXPECT_EQ(r.getCountryCode(), "");
  EXPECT_EQ(r.getMainMCC(), "");
  EXPECT_EQ(r.getInternationalPrefix(), "00");
  EXPECT_EQ(r.getTrunkPrefix(), "0");
  EXPECT_EQ(r.getMNCLength(), 2);
  EXPECT_EQ(r.getLocalMaxNumberLength(), 8u);
  EXPECT_FALSE(r.isMixedLandMobile());
  EXPECT_EQ(r.getDiallingPlan(), CLOSED_PLAN);
  EXPECT_FALSE(r.isNoneClosedPlan());
  EXPECT_FALSE(r.hasMoreInternationalPrefix());
  EXPECT_EQ(r.getAreaCode(false), "");
}

// Only base slots 0 to 2 are compiled. Slot 1 accepts a formatted "+" number and slot 2 a
// star-hash code. With the other slots uncompiled, no match or kind query accepts any sample.
TEST(PhoneRuleTest, NewRuleSetsOnlyBasePatterns) {
  PhoneRule r;
  for (int32_t slot = 0; slot < PhoneRule::kPatternCount; ++slot) {
    EXPECT_EQ(r.pattern(slot).isCompiled(), slot <= 2) << "slot " << slot;
  }
  EXPECT_TRUE(r.pattern(1).isMatch("+86 (21) 1234-5678"));
  EXPECT_TRUE(r.pattern(2).isMatch("*#06#"));
  for (const char* n : kSampleNumbers) {
    EXPECT_FALSE(r.matchSpecialNumber(n)) << n;
    EXPECT_FALSE(r.matchNoneGeoCodes(n)) << n;
    EXPECT_FALSE(r.matchGeoCodes(n)) << n;
    EXPECT_FALSE(r.matchLocalService(n)) << n;
    EXPECT_FALSE(r.isMobile(n)) << n;
    EXPECT_FALSE(r.isNoneGeo(n)) << n;
    EXPECT_FALSE(r.isLandLine(n)) << n;
    EXPECT_FALSE(r.isNested(n)) << n;
  }
}

// Only CLOSED_PLAN and CLOSED_PLAN_WITH_TRUNK count as closed; 0 and 9, which are outside the
// named plans, count as not closed.
TEST(PhoneRuleTest, OnlyClosedPlansAreClosed) {
  const struct {
    int32_t plan;
    bool open;
  } cases[] = {{0, true}, {OPEN_PLAN, true}, {CLOSED_PLAN, false},
               {CLOSED_PLAN_WITH_TRUNK, false}, {NANP_PLAN, true}, {9, true}};
  for (const auto& c : cases) {
    PhoneRule r;
    r.setDiallingPlan(static_cast<DialingPlan>(c.plan));
    EXPECT_EQ(r.isNoneClosedPlan(), c.open) << "plan " << c.plan;
  }
}

// The setters store values without range checks, so a negative MNC length is kept as given.
TEST(PhoneRuleTest, SettersStoreAnyValue) {
  PhoneRule r;
  r.setMNCLength(-3);
  r.setCountryFullName("Somewhere");
  r.setMixedLandMobile(true);
  EXPECT_EQ(r.getMNCLength(), -3);
  EXPECT_EQ(r.getCountryFullName(), "Somewhere");
  EXPECT_TRUE(r.isMixedLandMobile());
}

// A plain rule maps no operator codes and leaves special numbers unchanged, whether roaming or
// not.
TEST(PhoneRuleTest, PlainRuleKeepsNumbersAndOperatorCodes) {
  PhoneRule r;
  EXPECT_EQ(r.getMainOperateCode("46002"), "46002");
  EXPECT_EQ(r.normalizedFromSpecialNumber("112", true), "112");
  EXPECT_EQ(r.normalizedFromSpecialNumber("112", false), "112");
  EXPECT_EQ(PhoneRule::sPlus, "+");
}

// Entries are "179" (index 0) and "17951" (index 1); the second argument of addInternationalPrefix
// plays no part in these checks. Index 0 drops three characters, so "1795100861" gives "+5100861".
// Clearing empties the list, so lookups return -1 again.
TEST(PhoneRuleTest, ExtraInternationalPrefixesAreTriedInOrderOfAddition) {
  PhoneRule r;
  EXPECT_EQ(r.IndexOfInternationalPrefix("17951"), -1);
  r.addInternationalPrefix("179", "ignored");
  r.addInternationalPrefix("17951", "");
  EXPECT_TRUE(r.hasMoreInternationalPrefix());
  // The first entry that begins the number, not the longest.
  EXPECT_EQ(r.IndexOfInternationalPrefix("17951008613800138000"), 0);
  EXPECT_EQ(r.IndexOfInternationalPrefix("0017951"), -1);
  EXPECT_EQ(r.normalizedFromCarrierIDDNumber("1795100861", 1), "+00861");
  EXPECT_EQ(r.normalizedFromCarrierIDDNumber("1795100861", 0), "+5100861");
  // A number the entry does not begin, or an index naming no entry, leaves
  // the number as it is.
  EXPECT_EQ(r.normalizedFromCarrierIDDNumber("0086", 0), "0086");
  EXPECT_EQ(r.normalizedFromCarrierIDDNumber("1795100861", 2), "1795100861");
  EXPECT_EQ(r.normalizedFromCarrierIDDNumber("1795100861", -1), "1795100861");
  r.clearInternationalPrefix();
  EXPECT_FALSE(r.hasMoreInternationalPrefix());
  EXPECT_EQ(r.IndexOfInternationalPrefix("17951"), -1);
}

}  // namespace
}  // namespace tessera
