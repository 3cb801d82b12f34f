// Normalisation operations and number forms of the catalogue's rules,
// as rows of (country, operation, input, expected).

#include <gtest/gtest.h>

#include "tessera/numbers/rule_test_support.h"

namespace tessera {
namespace {

using testing_support::apply;
using testing_support::rule;
using testing_support::RuleCase;

// Each RuleCase row gives an ISO code, an operation name, an input and the expected text. The
// support helper rule(iso) supplies the rule, and apply runs the named operation and renders its
// result as text, with predicates as "true" or "false".
class RuleOperationTest : public testing::TestWithParam<RuleCase> {};

// One expectation per row, so a failure reports the row's country, operation and input through the
// parameter.
TEST_P(RuleOperationTest, GivesExpectedResult) {
  const RuleCase& c = GetParam();
  EXPECT_EQ(apply(*rule(c.iso), c.op, c.input), c.expected);
}

// Normalisation rows, traced through the rules. CN "fromDomestic" on "21234" drops one character
// by trunk length, giving "+86" + "1234". HU "0" and GB "" leave nothing behind the calling code.
// RU's comma-holding international prefix begins no number, so "fromLocalIDD" returns the input.
// CN "fromDefault" on "12345" stays unchanged because CN's open plan has no area code here. The
// fallback XX rule, which is closed, gives "+9991234".
INSTANTIATE_TEST_SUITE_P(
    Normalisation, RuleOperationTest,
    testing::Values(
        RuleCase{"CN", "strip", "(021) 5555-1234", "02155551234"},
        RuleCase{"US", "strip", "+1.212.555.1234", "+12125551234"},
        RuleCase{"CN", "strip", "*#06#", "*#06#"},
        RuleCase{"CN", "strip", "12/34", "12/34"},
        // Prefixes holding blanks or commas begin no stripped number.
        RuleCase{"CO", "isDomestic", "0907051234567", "false"},
        RuleCase{"CO", "isDomestic", "09 07 051234", "true"},
        RuleCase{"KR", "isDomestic", "01012345678", "false"},
        RuleCase{"KR", "isDomestic", "00821012345678", "false"},
        RuleCase{"MN", "isDomestic", "0112345678", "false"},
        RuleCase{"RU", "startsIntl", "81086123", "false"},
        RuleCase{"RU", "fromLocalIDD", "81086123", "81086123"},
        // No trunk prefix, no domestic format.
        RuleCase{"HK", "isDomestic", "021234567", "false"},
        RuleCase{"NO", "isDomestic", "012345678", "false"},
        // China: trunk "0", international prefix "00", open plan.
        RuleCase{"CN", "isDomestic", "02112345678", "true"},
        RuleCase{"CN", "fromDomestic", "02112345678", "+862112345678"},
        RuleCase{"CN", "isDomestic", "008613800138000", "false"},
        RuleCase{"CN", "fromLocalIDD", "008613800138000", "+8613800138000"},
        RuleCase{"CN", "fromLocalIDD", "13800138000", "13800138000"},
        // The trunk prefix is dropped by length, whatever it holds.
        RuleCase{"CN", "fromDomestic", "21234", "+861234"},
        // A number shorter than the trunk prefix leaves nothing behind.
        RuleCase{"HU", "fromDomestic", "0", "+36"},
        RuleCase{"GB", "fromDomestic", "", "+44"},
        RuleCase{"HK", "fromDomestic", "21234567", "+85221234567"},
        RuleCase{"GB", "isDomestic", "02071234567", "true"},
        RuleCase{"GB", "fromDomestic", "02071234567", "+442071234567"},
        RuleCase{"CN", "fromNoneGeo", "13800138000", "+8613800138000"},
        RuleCase{"FR", "fromNoneGeo", "612345678", "+33612345678"},
        // Closed plan: the calling code goes in front, whatever the area.
        RuleCase{"HK", "fromGeo", "21234567", "+85221234567"},
        RuleCase{"HK", "fromGeoRoaming", "21234567", "+85221234567"},
        // Closed plan with trunk: a leading trunk prefix is dropped.
        RuleCase{"FR", "fromGeo", "0123456789", "+33123456789"},
        RuleCase{"FR", "fromGeo", "123456789", "+33123456789"},
        RuleCase{"FR", "areaCode", "", ""},
        RuleCase{"FR", "areaCodeRoaming", "", ""},
        // Open plan without a known area code: unchanged.
        RuleCase{"GB", "fromGeo", "71234567", "71234567"},
        RuleCase{"CN", "fromDefault", "12345", "12345"},
        RuleCase{"CN", "fromDefaultRoaming", "12345", "12345"},
        RuleCase{"HK", "fromDefault", "21234567", "+85221234567"},
        RuleCase{"XX", "fromDefault", "1234", "+9991234"},
        // United States: trunk "1", international prefix "011".
        RuleCase{"US", "isDomestic", "2125551234", "true"},
        RuleCase{"US", "fromDomestic", "2125551234", "+12125551234"},
        RuleCase{"US", "isDomestic", "12125551234", "true"},
        RuleCase{"US", "fromDomestic", "12125551234", "+12125551234"},
        RuleCase{"US", "isDomestic", "01112125551234", "false"},
        RuleCase{"US", "fromLocalIDD", "01186123", "+86123"},
        RuleCase{"CA", "fromDomestic", "4165551234", "+14165551234"}));

// Number forms derived from "+" numbers, using each rule's patterns and group numbers: area,
// calling code, local part, trunk and prefix forms, and the dial forms. The XX rows show the
// fallbacks of a rule whose patterns match nothing: "localOf" keeps the last 8 characters of a
// long "+" number ("67890123"), drops only the "+" of a short one, and returns a number without
// "+" as it is. "mainOperator" maps merged network codes only under CN and only for whole
// five-character codes.
INSTANTIATE_TEST_SUITE_P(
    NumberForms, RuleOperationTest,
    testing::Values(
        // China: land line in Shanghai.
        RuleCase{"CN", "areaOf", "+862112345678", "21"},
        RuleCase{"CN", "codeOf", "+862112345678", "86"},
        RuleCase{"CN", "localOf", "+862112345678", "12345678"},
        RuleCase{"CN", "localDial", "+862112345678", "12345678"},
        RuleCase{"CN", "withoutTrunk", "+862112345678", "2112345678"},
        RuleCase{"CN", "withTrunk", "+862112345678", "02112345678"},
        RuleCase{"CN", "domesticDial", "+862112345678", "02112345678"},
        RuleCase{"CN", "withPrefix", "+862112345678", "00862112345678"},
        RuleCase{"CN", "intlDial", "+862112345678", "00862112345678"},
        RuleCase{"CN", "withoutPrefix", "+862112345678", "862112345678"},
        RuleCase{"CN", "withPlus", "+862112345678", "+862112345678"},
        // China: mobile.
        RuleCase{"CN", "isMobile", "+8613800138000", "true"},
        RuleCase{"CN", "localOf", "+8613800138000", "13800138000"},
        RuleCase{"CN", "withoutTrunk", "+8613800138000", "13800138000"},
        RuleCase{"CN", "withTrunk", "+8613800138000", "013800138000"},
        RuleCase{"CN", "domesticDial", "+8613800138000", "13800138000"},
        RuleCase{"CN", "areaOf", "+8613800138000", ""},
        // China: a number dialled through a service prefix.
        RuleCase{"CN", "isNested", "+8617951008613800138000", "true"},
        RuleCase{"CN", "voipService", "+8617951008613800138000", "17951"},
        RuleCase{"CN", "voipBody", "+8617951008613800138000",
                 "008613800138000"},
        RuleCase{"CN", "voipService", "+862112345678", ""},
        RuleCase{"CN", "localService", "95588", "true"},
        RuleCase{"CN", "noneGeo", "13800138000", "true"},
        RuleCase{"CN", "geo", "61234567", "true"},
        // United States: mixed land/mobile, so pattern 16 is never used.
        RuleCase{"US", "areaOf", "+12125551234", "212"},
        RuleCase{"US", "localOf", "+12125551234", "5551234"},
        RuleCase{"US", "domesticDial", "+12125551234", "2125551234"},
        RuleCase{"US", "withTrunk", "+12125551234", "12125551234"},
        RuleCase{"US", "withPrefix", "+12125551234", "01112125551234"},
        // A free-phone match (no area group) ends the sequence.
        RuleCase{"US", "areaOf", "+18005551234", ""},
        RuleCase{"US", "withoutTrunk", "+18005551234", "8005551234"},
        // Non-geographic: area group 2, local group 4.
        RuleCase{"US", "isNoneGeo", "+15335551234", "true"},
        RuleCase{"US", "areaOf", "+15335551234", "533"},
        RuleCase{"US", "localOf", "+15335551234", "5551234"},
        // United Kingdom.
        RuleCase{"GB", "areaOf", "+442071234567", "20"},
        RuleCase{"GB", "localOf", "+442071234567", "71234567"},
        RuleCase{"GB", "withTrunk", "+442071234567", "02071234567"},
        RuleCase{"GB", "isMobile", "+447911123456", "true"},
        RuleCase{"GB", "localOf", "+447911123456", "7911123456"},
        RuleCase{"GB", "withTrunk", "+447911123456", "07911123456"},
        RuleCase{"GB", "withPrefix", "+447911123456", "00447911123456"},
        // France.
        RuleCase{"FR", "isMobile", "+33612345678", "true"},
        RuleCase{"FR", "isLandLine", "+33612345678", "false"},
        RuleCase{"FR", "isLandLine", "+33123456789", "true"},
        RuleCase{"FR", "withTrunk", "+33612345678", "0612345678"},
        RuleCase{"FR", "withTrunk", "+33123456789", "0123456789"},
        RuleCase{"FR", "geo", "0123456789", "true"},
        RuleCase{"FR", "noneGeo", "0612345678", "true"},
        RuleCase{"FR", "isLandLine", "+44123456789", "false"},
        RuleCase{"FR", "isMobile", "+44712345678", "false"},
        RuleCase{"FR", "isNoneGeo", "+44812345678", "false"},
        // Hong Kong: no trunk prefix, international prefix "001".
        RuleCase{"HK", "isLandLine", "+85221234567", "true"},
        RuleCase{"HK", "withTrunk", "+85221234567", "21234567"},
        RuleCase{"HK", "withPrefix", "+85221234567", "00185221234567"},
        RuleCase{"HK", "isMobile", "+85291234567", "true"},
        RuleCase{"HK", "localOf", "+85291234567", "91234567"},
        RuleCase{"HK", "special", "999", "true"},
        RuleCase{"HK", "geo", "21234567", "true"},
        RuleCase{"HK", "noneGeo", "81234567", "true"},
        // A rule whose patterns match nothing takes the fallbacks.
        RuleCase{"XX", "localOf", "+1234567890123", "67890123"},
        RuleCase{"XX", "localOf", "+123456", "123456"},
        RuleCase{"XX", "localOf", "12345", "12345"},
        RuleCase{"XX", "withoutTrunk", "+1234567890123", ""},
        RuleCase{"XX", "withTrunk", "+1234567890123", "+1234567890123"},
        RuleCase{"XX", "areaOf", "+1234567890123", ""},
        RuleCase{"SE", "withTrunk", "+46812345678", "+46812345678"},
        // Every catalogue rule has a calling code.
        RuleCase{"DE", "withPlus", "4930123456", ""},
        RuleCase{"DE", "withoutPrefix", "4930123456", ""},
        RuleCase{"DE", "withPrefix", "4930123456", ""},
        // Merged network codes, China only, whole codes only.
        RuleCase{"CN", "mainOperator", "46002", "46000"},
        RuleCase{"CN", "mainOperator", "46007", "46000"},
        RuleCase{"CN", "mainOperator", "46020", "46000"},
        RuleCase{"CN", "mainOperator", "46099", "46003"},
        RuleCase{"CN", "mainOperator", "46000", "46000"},
        RuleCase{"CN", "mainOperator", "460021", "460021"},
        RuleCase{"US", "mainOperator", "46007", "46007"}));

// Runs all eight classification operations on the empty text under each of the 13 class codes, a
// plain table rule (DE) and the fallback rule (""), and expects "false" from every one.
TEST(RuleOperationTest, EmptyTextIsOfNoClassUnderAnyRule) {
  for (const char* iso : {"NL", "AT", "DK", "PT", "ES", "IT", "GB", "SE", "FR",
                          "HK", "US", "CA", "CN", "DE", ""}) {
    for (const char* op : {"special", "geo", "noneGeo", "localService",
                           "isMobile", "isLandLine", "isNoneGeo", "isNested"}) {
      EXPECT_EQ(apply(*rule(iso), op, ""), "false") << iso << " " << op;
    }
  }
}

}  // namespace
}  // namespace tessera
