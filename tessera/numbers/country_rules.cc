/*
 * Builds the thirteen class rules from their rows in the country class table, and holds the
 * overrides for the US, CA and CN rules. Each constructor looks up its row by ISO name and passes
 * it to applyClassData; the US one also passes its own pattern19_. CA runs after the US
 * constructor and then resets only the name and the main MCC.
 */
#include "tessera/numbers/country_rules.h"

#include <cassert>
#include <utility>

#include "tessera/numbers/country_rule_table.h"
#include "tessera/numbers/text_prefix.h"

namespace tessera {

namespace {

// Linear search by ISO name. A name with no row fails the assert; with assertions off, it yields
// the first row instead.
const CountryClassData& classData(std::string_view name) {
  for (const CountryClassData& data : countryClassTable()) {
    if (data.countryName == name) return data;
  }
  assert(false && "country class without data");
  return countryClassTable().front();
}

}  // namespace

PhoneRuleNL::PhoneRuleNL() { applyClassData(classData("NL")); }
PhoneRuleAT::PhoneRuleAT() { applyClassData(classData("AT")); }
PhoneRuleDK::PhoneRuleDK() { applyClassData(classData("DK")); }
PhoneRulePT::PhoneRulePT() { applyClassData(classData("PT")); }
PhoneRuleES::PhoneRuleES() { applyClassData(classData("ES")); }
PhoneRuleIT::PhoneRuleIT() { applyClassData(classData("IT")); }
PhoneRuleGB::PhoneRuleGB() { applyClassData(classData("GB")); }
PhoneRuleSE::PhoneRuleSE() { applyClassData(classData("SE")); }
PhoneRuleFR::PhoneRuleFR() { applyClassData(classData("FR")); }
PhoneRuleHK::PhoneRuleHK() { applyClassData(classData("HK")); }

// ---- United States and Canada

PhoneRuleUS::PhoneRuleUS() { applyClassData(classData("US"), &pattern19_); }
PhoneRuleUS::~PhoneRuleUS() = default;

bool PhoneRuleUS::isDomesticFormat(std::string number) const {
  return PhoneRule::isDomesticFormat(number) || isAltDomesticFormat(number);
}

std::string PhoneRuleUS::normalizedFromDomesticNumber(
    std::string number) const {
  // Checked before the PhoneRule reading, so a number without trunk prefix never reaches it. For
  // example, "2125551234" with calling code "1" becomes "+12125551234".
  if (isAltDomesticFormat(number)) return sPlus + countryCodeField() + number;
  return PhoneRule::normalizedFromDomesticNumber(std::move(number));
}

std::string PhoneRuleUS::getDomesticDialNumber(std::string number) const {
  return getDomesticNumberWithoutTrunk(std::move(number));
}

bool PhoneRuleUS::isAltDomesticFormat(std::string number) const {
  return pattern19_.isMatch(number);
}

PhoneRuleCA::PhoneRuleCA() {
  // The US constructor has already applied the US row and pattern 19. Only the name and the main
  // MCC come from the CA row, so its other fields and its empty pattern list are never read.
  const CountryClassData& data = classData("CA");
  setCountryName(std::string(data.countryName));
  setMainMCC(std::string(data.mainMCC));
}

// ---- China

PhoneRuleCN::PhoneRuleCN() { applyClassData(classData("CN")); }

std::string PhoneRuleCN::normalizedFromDefaultRule(std::string number,
                                                   bool roaming) const {
  if (beginsWith(number, "96")) {
    return PhoneRule::normalizedFromDefaultRule(std::move(number), roaming);
  }
  return number;
}

std::string PhoneRuleCN::getDomesticDialNumber(std::string number) const {
  if (pattern(kLandLineSlot).isMatch(number)) {
    return getDomesticNumberWithTrunk(std::move(number));
  }
  return getDomesticNumberWithoutTrunk(std::move(number));
}

std::string PhoneRuleCN::getMainOperateCode(std::string operatorCode) const {
  if (operatorCode == "46002" || operatorCode == "46007" ||
      operatorCode == "46020") {
    return "46000";
  }
  if (operatorCode == "46099") return "46003";
  return operatorCode;
}

}  // namespace tessera
