/*
 * Checks how a number is normalised under the SIM and network operators. Each RoadCase sets the
 * operators, and optionally the SIM's home area, through useOperators, then makes the number
 * through PhoneNumberFactory. It compares the normalised number, the transform token, the
 * destination and location countries, the local and roaming flags, and four dial forms joined with
 * "|". The remaining tests build PhoneNumber directly to reach what the factory hides: stripping,
 * forms without an area code, normalising again after a setter, a default-constructed number, and
 * IsTheNumberInChina.
 */
#include "tessera/numbers/phone_number.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tessera/numbers/iphone_rule.h"
#include "tessera/numbers/number_test_support.h"
#include "tessera/numbers/phone_number_factory.h"
#include "tessera/numbers/phone_rule_manager.h"

namespace tessera {
namespace {

using testing_support::NumberTest;

// Operator codes handed to useOperators as the SIM operator and the network operator.
constexpr char kChinaMobile[] = "46000";
constexpr char kUsCarrier[] = "310260";
constexpr char kUkCarrier[] = "23410";
constexpr char kFrenchCarrier[] = "20801";
constexpr char kHongKongCarrier[] = "45400";
// Belongs to no known country: the expectations below give its numbers the fallback rule "##".
constexpr char kUnknownCarrier[] = "99999";

// One number through the road of an incoming call: the operators it is read
// under, then what normalisation makes of it.
struct RoadCase {
  std::string sim;
  std::string network;
  // Passed to Create; when true, the location rule is the network operator's rather than the
  // SIM's, as the Roaming suite shows.
  bool roaming;
  std::string raw;
  std::string normalized;
  // The transform format that normalisation chose; the cases below use "{D}", "{L}", "{+}", "{I}",
  // "{S}" and "{O}".
  std::string token;
  std::string destination;  // ISO code of the destination rule
  std::string location;     // ISO code of the location rule
  // True in every "{L}" and "{S}" case, and also for "911" under a US SIM; false for "112" under a
  // Chinese SIM, though both keep the token "{O}".
  bool fromLocal;
  // domestic dial form | local number | area code | with the location
  // country's international prefix
  std::string forms;
  // The third argument of useOperators. When empty, the SIM has no home area, and a local number
  // such as "87654321" stays as written instead of gaining "+8610".
  std::string simArea = "";
};

// Lets gtest name a failing case by its raw number and operators instead of printing the struct's
// bytes.
void PrintTo(const RoadCase& c, std::ostream* os) {
  *os << "'" << c.raw << "' SIM " << c.sim << " network " << c.network
      << (c.roaming ? " roaming" : "");
}

class NumberRoadTest : public NumberTest,
                       public testing::WithParamInterface<RoadCase> {};

TEST_P(NumberRoadTest, NormalisesUnderTheOperators) {
  const RoadCase& c = GetParam();
  // Operators come first because the number is normalised under the options current when Create
  // makes it.
  useOperators(c.sim, c.network, c.simArea);
  IPhoneNumber* number = PhoneNumberFactory::Create(c.raw, c.roaming);
  EXPECT_EQ(number->getNormalizedNumber(), c.normalized);
  EXPECT_EQ(number->getTransformFormat(), c.token);
  EXPECT_EQ(number->getDestinationRule()->getCountryName(), c.destination);
  EXPECT_EQ(number->getLocationRule()->getCountryName(), c.location);
  EXPECT_EQ(number->isFromLocalNumber(), c.fromLocal);
  EXPECT_EQ(number->isRoaming(), c.roaming);
  // Joining the four forms into one string makes a failure show all of them side by side.
  EXPECT_EQ(number->getDomesticDialNumber() + "|" +
                number->getLocaNumberWithoutAreaCode() + "|" +
                number->getAreaCode() + "|" +
                number->getInternationNumberWithPrefix(),
            c.forms);
}

// For "010-8765 4321" the dashes and spaces go and the trunk "0" is dropped, leaving the area code
// "10". The domestic form puts the trunk back ("01087654321"), and the prefixed form is "00" +
// "86" + "1087654321". Mobile numbers have an empty area code, so their local form is the whole
// national number.
INSTANTIATE_TEST_SUITE_P(
    China, NumberRoadTest,
    testing::Values(
        // A mobile number is a national non-geographic number.
        RoadCase{kChinaMobile, kChinaMobile, false, "13800138000",
                 "+8613800138000", "{D}", "CN", "CN", false,
                 "13800138000|13800138000||008613800138000"},
        RoadCase{kChinaMobile, kChinaMobile, false, "+8613800138000",
                 "+8613800138000", "{+}", "CN", "CN", false,
                 "13800138000|13800138000||008613800138000"},
        RoadCase{kChinaMobile, kChinaMobile, false, "008613800138000",
                 "+8613800138000", "{I}", "CN", "CN", false,
                 "13800138000|13800138000||008613800138000"},
        // Formatting characters are stripped; the trunk prefix goes.
        RoadCase{kChinaMobile, kChinaMobile, false, "010-8765 4321",
                 "+861087654321", "{D}", "CN", "CN", false,
                 "01087654321|87654321|10|00861087654321"},
        // A local number takes the SIM's home area, or stays as written.
        RoadCase{kChinaMobile, kChinaMobile, false, "87654321",
                 "+861087654321", "{L}", "CN", "CN", true,
                 "01087654321|87654321|10|00861087654321", "010"},
        RoadCase{kChinaMobile, kChinaMobile, false, "87654321", "87654321",
                 "{L}", "CN", "CN", true, "87654321|87654321||87654321"},
        RoadCase{kChinaMobile, kChinaMobile, false, "95555", "95555", "{S}",
                 "CN", "CN", true, "95555|95555||95555"},
        RoadCase{kChinaMobile, kChinaMobile, false, "10086", "10086", "{L}",
                 "CN", "CN", true, "10086|10086||10086"},
        // Foreign numbers take their rule from the calling code.
        RoadCase{kChinaMobile, kChinaMobile, false, "+12125551234",
                 "+12125551234", "{+}", "US", "CN", false,
                 "2125551234|5551234|212|0012125551234"},
        RoadCase{kChinaMobile, kChinaMobile, false, "0012125551234",
                 "+12125551234", "{I}", "US", "CN", false,
                 "2125551234|5551234|212|0012125551234"},
        RoadCase{kChinaMobile, kChinaMobile, false, "+442079460000",
                 "+442079460000", "{+}", "GB", "CN", false,
                 "02079460000|79460000|20|00442079460000"},
        RoadCase{kChinaMobile, kChinaMobile, false, "+33142685300",
                 "+33142685300", "{+}", "FR", "CN", false,
                 "0142685300|142685300||0033142685300"},
        RoadCase{kChinaMobile, kChinaMobile, false, "+85221234567",
                 "+85221234567", "{+}", "HK", "CN", false,
                 "21234567|21234567||0085221234567"},
        // An IP-dial prefix in front of a mobile number is unwrapped.
        RoadCase{kChinaMobile, kChinaMobile, false, "1795113800138000",
                 "+8613800138000", "{D}", "CN", "CN", false,
                 "13800138000|13800138000||008613800138000"}));

// Numbers too short to be read keep their raw form with the token "{O}", and all four forms equal
// it; an empty raw number gives four empty forms, "|||".
INSTANTIATE_TEST_SUITE_P(
    ShortAndSpecial, NumberRoadTest,
    testing::Values(
        RoadCase{kChinaMobile, kChinaMobile, false, "112", "112", "{O}", "CN",
                 "CN", false, "112|112||112"},
        RoadCase{kChinaMobile, kChinaMobile, false, "000", "000", "{O}", "CN",
                 "CN", false, "000|000||000"},
        RoadCase{kChinaMobile, kChinaMobile, false, "12", "12", "{O}", "CN",
                 "CN", false, "12|12||12"},
        RoadCase{kChinaMobile, kChinaMobile, false, "1", "1", "{O}", "CN",
                 "CN", false, "1|1||1"},
        // "0001" is none of the short forms: an international prefix and a
        // calling code no country has.
        RoadCase{kChinaMobile, kChinaMobile, false, "0001", "+01", "{I}", "##",
                 "CN", false, "+01|01||0001"},
        RoadCase{kChinaMobile, kChinaMobile, false, "", "", "{O}", "CN", "CN",
                 false, "|||"}));

// The fourth form uses the location country's own international prefix: "011" under a US SIM,
// "001" under a Hong Kong SIM, and "00" under a Chinese SIM. The leading "1" of "12125551234" is
// dropped, so the number normalises exactly like "2125551234".
INSTANTIATE_TEST_SUITE_P(
    OtherCountries, NumberRoadTest,
    testing::Values(
        RoadCase{kUsCarrier, kUsCarrier, false, "2125551234", "+12125551234",
                 "{D}", "US", "US", false,
                 "2125551234|5551234|212|01112125551234"},
        RoadCase{kUsCarrier, kUsCarrier, false, "12125551234",
                 "+12125551234", "{D}", "US", "US", false,
                 "2125551234|5551234|212|01112125551234"},
        RoadCase{kUsCarrier, kUsCarrier, false, "+12125551234",
                 "+12125551234", "{+}", "US", "US", false,
                 "2125551234|5551234|212|01112125551234"},
        RoadCase{kUsCarrier, kUsCarrier, false, "0118613800138000",
                 "+8613800138000", "{I}", "CN", "US", false,
                 "13800138000|13800138000||0118613800138000"},
        RoadCase{kUsCarrier, kUsCarrier, false, "911", "911", "{O}", "US",
                 "US", true, "911|911||911"},
        // Only a Chinese SIM reads "0086" under the Chinese rule.
        RoadCase{kUsCarrier, kUsCarrier, false, "008613800138000",
                 "008613800138000", "{L}", "US", "US", true,
                 "008613800138000|00138000||008613800138000"},
        RoadCase{kUkCarrier, kUkCarrier, false, "07700900123",
                 "+447700900123", "{D}", "GB", "GB", false,
                 "07700900123|7700900123||00447700900123"},
        RoadCase{kUkCarrier, kUkCarrier, false, "00447700900123",
                 "+447700900123", "{I}", "GB", "GB", false,
                 "07700900123|7700900123||00447700900123"},
        RoadCase{kUkCarrier, kUkCarrier, false, "02079460000",
                 "+442079460000", "{D}", "GB", "GB", false,
                 "02079460000|79460000|20|00442079460000"},
        RoadCase{kFrenchCarrier, kFrenchCarrier, false, "0612345678",
                 "+33612345678", "{D}", "FR", "FR", false,
                 "0612345678|612345678||0033612345678"},
        RoadCase{kFrenchCarrier, kFrenchCarrier, false, "142685300",
                 "+33142685300", "{L}", "FR", "FR", true,
                 "0142685300|142685300||0033142685300"},
        RoadCase{kHongKongCarrier, kHongKongCarrier, false, "21234567",
                 "+85221234567", "{L}", "HK", "HK", true,
                 "21234567|21234567||00185221234567"},
        RoadCase{kHongKongCarrier, kHongKongCarrier, false, "91234567",
                 "+85291234567", "{D}", "HK", "HK", false,
                 "91234567|91234567||00185291234567"},
        RoadCase{kHongKongCarrier, kHongKongCarrier, false,
                 "0018613800138000", "+8613800138000", "{I}", "CN", "HK",
                 false, "13800138000|13800138000||0018613800138000"},
        // A SIM of no known country reads numbers under the fallback rule.
        RoadCase{kUnknownCarrier, kUnknownCarrier, false, "13800138000",
                 "+99913800138000", "{L}", "##", "##", true,
                 "+99913800138000|00138000||0099913800138000"},
        RoadCase{kUnknownCarrier, kUnknownCarrier, false, "+8613800138000",
                 "+8613800138000", "{+}", "CN", "##", false,
                 "13800138000|13800138000||008613800138000"}));

// A Chinese SIM on a US network. With roaming set, the location rule is the US rule and the
// prefixed form uses "011"; without it, the same raw number is a Chinese local number kept as
// written.
INSTANTIATE_TEST_SUITE_P(
    Roaming, NumberRoadTest,
    testing::Values(
        // A Chinese SIM abroad: numbers are read under the network's rule...
        RoadCase{kChinaMobile, kUsCarrier, true, "2125551234",
                 "+12125551234", "{D}", "US", "US", false,
                 "2125551234|5551234|212|01112125551234"},
        RoadCase{kChinaMobile, kUsCarrier, true, "+8613800138000",
                 "+8613800138000", "{+}", "CN", "US", false,
                 "13800138000|13800138000||0118613800138000"},
        // ... except "0086" numbers, which stay Chinese.
        RoadCase{kChinaMobile, kUsCarrier, true, "008613800138000",
                 "+8613800138000", "{I}", "CN", "CN", false,
                 "13800138000|13800138000||008613800138000"},
        // Read at home, the same SIM gives the SIM's country.
        RoadCase{kChinaMobile, kUsCarrier, false, "2125551234", "2125551234",
                 "{L}", "CN", "CN", true, "2125551234|25551234||2125551234"}));

// Built directly, outside the cache. The raw number keeps its formatting while the normalised one
// is stripped, and the destination rule is the catalogue's own CN rule object, compared by
// identity.
TEST_F(NumberTest, PlusFormIsKeptAsStripped) {
  useOperators(kChinaMobile, kChinaMobile);
  PhoneNumber number("+86 138-0013-8000", false);
  EXPECT_EQ(number.getNormalizedNumber(), "+8613800138000");
  EXPECT_EQ(number.getTransformFormat(), "{+}");
  EXPECT_EQ(number.getDestinationRule(), PhoneRuleManager::getInst()->getCN());
  EXPECT_EQ(number.getRawPhoneNumber(), "+86 138-0013-8000");
}

TEST_F(NumberTest, OnlyGeographicLocalNumbersKeepTheirLocalForm) {
  // With SIM area "021", the local number gains "+8621" in its normalised form, while the form
  // without area code keeps the digits as dialled. A mobile number has no area part, so both of
  // its forms are the full "+86" number.
  useOperators(kChinaMobile, kChinaMobile, "021");
  PhoneNumber local("6234 5678", false);
  EXPECT_EQ(local.getNormalizedNumber(), "+862162345678");
  EXPECT_EQ(local.getNormalizedNumberWithoutAreacode(), "62345678");
  PhoneNumber mobile("13800138000", false);
  EXPECT_EQ(mobile.getNormalizedNumberWithoutAreacode(), "+8613800138000");
}

TEST_F(NumberTest, AreaCodeIsEmptyWhereOtherFormsFallBack) {
  useOperators(kChinaMobile, kChinaMobile);
  // A service number with no area code: the forms that need one fall back to the number itself,
  // getSuggestedGeoCodeLength still gives 8, and getSuggestion gives nothing.
  PhoneNumber number("10086", false);
  EXPECT_EQ(number.getAreaCode(), "");
  EXPECT_EQ(number.getDomesticNumberWithoutTrunk(), "10086");
  EXPECT_EQ(number.getInternationNumberWithPlus(), "10086");
  EXPECT_EQ(number.getLocalDialNumber(), "10086");
  EXPECT_EQ(number.getInternationDialNumber(), "10086");
  EXPECT_EQ(number.getSuggestedGeoCodeLength(), 8);
  EXPECT_TRUE(number.getSuggestion("100", true).empty());
}

TEST_F(NumberTest, NormalisesAgainOnlyWhenAsked) {
  // SIM and network differ, so the roaming flag decides which rule reads "2125551234". Read at
  // home, it is a Chinese local number and stays as written.
  useOperators(kChinaMobile, kUsCarrier);
  PhoneNumber number("2125551234", false);
  EXPECT_EQ(number.getNormalizedNumber(), "2125551234");

  // The same flag does not normalise again: a rule set by hand survives.
  IPhoneRule* gb = PhoneRuleManager::getInst()->getPhoneRule("GB");
  number.setDestinationRule(gb);
  number.setRoaming(false);
  EXPECT_EQ(number.getDestinationRule(), gb);

  // A changed flag normalises again under the US network's rule, which gives "+1" in front and
  // replaces the GB rule set by hand.
  number.setRoaming(true);
  EXPECT_EQ(number.getNormalizedNumber(), "+12125551234");
  EXPECT_EQ(number.getLocationRule()->getCountryName(), "US");

  // A new raw number is normalised at once; the token of a short number is
  // left as the last normalisation set it, and the service number stays.
  number.setServiceNumber("17951");
  // getRawPhoneNumber puts the service number in front of the stored raw number, so "12" comes
  // back as "1795112".
  number.setRawPhoneNumber("12");
  EXPECT_EQ(number.getNormalizedNumber(), "12");
  EXPECT_EQ(number.getTransformFormat(), "{D}");
  EXPECT_EQ(number.getRawPhoneNumber(), "1795112");
  EXPECT_FALSE(number.isFromLocalNumber());
}

TEST_F(NumberTest, DefaultConstructedNumberHasNoRulesAndNoFlags) {
  // No normalisation runs, so both rules stay null and both flags stay false.
  PhoneNumber number;
  EXPECT_EQ(number.getLocationRule(), nullptr);
  EXPECT_EQ(number.getDestinationRule(), nullptr);
  EXPECT_FALSE(number.isRoaming());
  EXPECT_FALSE(number.isFromLocalNumber());
  EXPECT_EQ(number.getRawPhoneNumber(), "");
  EXPECT_EQ(number.getTransformFormat(), "");
  // Forms answer without a rule rather than failing.
  EXPECT_EQ(number.getDomesticDialNumber(), "");
  EXPECT_EQ(number.getInternationNumberWithPrefix(), "");
  EXPECT_EQ(number.getAreaCode(), "");
  EXPECT_FALSE(number.isNested());
}

TEST_F(NumberTest, ChinaTestReadsItsArgument) {
  useOperators(kChinaMobile, kChinaMobile);
  // Only the argument's leading "+86" counts: "8610" without the "+" fails, and so does this
  // number's own "+1" form.
  PhoneNumber number("+12125551234", false);
  EXPECT_TRUE(number.IsTheNumberInChina("+8610"));
  EXPECT_FALSE(number.IsTheNumberInChina("8610"));
  EXPECT_FALSE(number.IsTheNumberInChina(number.getNormalizedNumber()));
}

}  // namespace
}  // namespace tessera
