// Option: destination and roaming tests against the stored operators.

#include <utility>

#include "tessera/numbers/iphone_number.h"
#include "tessera/numbers/iphone_rule.h"
#include "tessera/numbers/option.h"
#include "tessera/numbers/phone_rule_manager.h"
#include "tessera/numbers/text_prefix.h"

namespace tessera {

namespace {

// Maps every mode but 2 to slot 1, so the forms without a slot read one fixed slot for the whole
// test.
SIM_SLOT currentSlot(const Option& option) {
  return option.getSIMMode() == SIM_SLOT_2 ? SIM_SLOT_2 : SIM_SLOT_1;
}

}  // namespace

bool Option::matchHomeAreaByAttr(IPhoneRule* rule, IPhoneNumber* number,
                                 SIM_SLOT slot) {
  if (rule == nullptr || number == nullptr) return false;
  if (rule->isMixedLandMobile()) return false;
  // With calling code "86" and SIM area "10" the key is "8610". On a slot with no area code the
  // key is only "86".
  const std::string key = rule->getCountryCode() + getSIM(slot).areaCode;
  // An empty key would otherwise equal the empty text of a number that has no attributed area
  // code.
  return !key.empty() && key == number->getAttrMappedAreaCode();
}

bool Option::matchHomeAreaByAttr(IPhoneRule* rule, IPhoneNumber* number) {
  return matchHomeAreaByAttr(rule, number, currentSlot(*this));
}

bool Option::matchDestination(Destination d, IPhoneNumber* number,
                              SIM_SLOT slot, std::string prefix) {
  if (number == nullptr) return false;
  // DESTINATION_ANY is answered before the "+" check, so every non-null number matches it, even an
  // empty one.
  if (d == DESTINATION_ANY) return true;
  const std::string normalized = number->getNormalizedNumber();
  if (normalized.empty() || normalized[0] != '+') return false;
  // The prefix is compared with the "+" text: "+1212" matches "+12125551234" but "1212" never
  // does.
  if (d == DESTINATION_PREFIX) return beginsWith(normalized, prefix);

  IPhoneRule* rule =
      PhoneRuleManager::getInst()->getPhoneRuleFromNormailzedNumber(
          normalized);
  const OperatorInfo sim = getSIM(slot);
  // Another country's number belongs only to classes 4 and 6.
  if (rule->getCountryName() != sim.countryName) {
    return d == DESTINATION_FOREIGN || d == DESTINATION_FOREIGN_OR_ABROAD;
  }
  // A number of the SIM's country: the home-area test runs only for the
  // classes that read it, and its second half only when the first fails.
  auto inHomeArea = [&]() {
    const std::string area = rule->getSpecificAreaCode(normalized);
    if (!area.empty() && area == sim.areaCode) return true;
    return matchHomeAreaByAttr(rule, number, slot);
  };
  switch (d) {
    case DESTINATION_HOME_AREA:
      return inHomeArea();
    case DESTINATION_DOMESTIC:
      return true;
    case DESTINATION_FOREIGN_OR_ABROAD:
      // A number of the SIM's own country is in class 6 only while the network's country differs
      // from the SIM's.
      return getNetwork(slot).countryName != sim.countryName;
    case DESTINATION_AWAY_FROM_HOME:
      // A set roaming flag skips the home-area test entirely.
      return isRoaming(slot) || !inHomeArea();
    default:
      return false;
  }
}

bool Option::matchDestination(Destination d, IPhoneNumber* number,
                              std::string prefix) {
  return matchDestination(d, number, currentSlot(*this), std::move(prefix));
}

Roaming Option::getRoamingType(SIM_SLOT slot) {
  const OperatorInfo sim = getSIM(slot);
  const OperatorInfo network = getNetwork(slot);
  const bool sameCountry = sim.countryName == network.countryName;
  // The main operators are asked of the current slot's countries' rules.
  PhoneRuleManager* catalogue = PhoneRuleManager::getInst();
  const std::string simOperator =
      catalogue->getDefaultRule(false)->getMainOperateCode(sim.operatorCode);
  const std::string networkOperator =
      catalogue->getDefaultRule(true)->getMainOperateCode(
          network.operatorCode);
  // Main operator codes are compared, so in the tests "46000" and "46002" count as one operator.
  const bool sameOperator = simOperator == networkOperator;
  // The order decides the type: both differ gives 0, only the operator 1, only the country 2,
  // neither 3 or 4 by the flag.
  if (!sameCountry && !sameOperator) return ROAMING_FOREIGN_NETWORK;
  if (!sameOperator) return ROAMING_NATIONAL;
  if (!sameCountry) return ROAMING_ABROAD_OWN;
  return isRoaming(slot) ? ROAMING_FLAGGED : ROAMING_HOME;
}

bool Option::matchRoaming(Roaming r, SIM_SLOT slot) {
  if (r == ROAMING_ANY) return true;
  const Roaming t = getRoamingType(slot);
  if (r >= ROAMING_FOREIGN_NETWORK && r <= ROAMING_FLAGGED) return t == r;
  if (r >= ROAMING_NATIONAL_OR_HOME && r <= ROAMING_FLAGGED_OR_HOME) {
    // r - 4 maps 5, 6 and 7 to types 1, 2 and 3, so r = 6 holds for type 2 or 4.
    return t == r - 4 || t == ROAMING_HOME;
  }
  return t == ROAMING_HOME;  // 4, above 8, and any negative value
}

bool Option::matchRoaming(Roaming r) {
  return matchRoaming(r, currentSlot(*this));
}

}  // namespace tessera
