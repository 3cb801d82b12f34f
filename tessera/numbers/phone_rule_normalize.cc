// PhoneRule: prefix tests and the normalisation of a number into "+" form.

#include <utility>

#include "tessera/numbers/option.h"
#include "tessera/numbers/phone_rule.h"
#include "tessera/numbers/text_prefix.h"

namespace tessera {

// Removes only the five separators ( ) blank - and . and keeps every other character, including
// "+", "*", "#" and "/". For example, "(021) 5555-1234" becomes "02155551234".
std::string PhoneRule::stripRawNumber(std::string number) const {
  std::string stripped;
  stripped.reserve(number.size());
  for (const char c : number) {
    if (c == '(' || c == ')' || c == ' ' || c == '-' || c == '.') continue;
    stripped.push_back(c);
  }
  return stripped;
}

bool PhoneRule::isStartWithPlus(std::string number) const {
  return beginsWith(number, sPlus);
}

// Compares only against the rule's single international prefix; the extra carrier prefixes are
// checked by IndexOfInternationalPrefix.
bool PhoneRule::isStartWithInternationalPrefix(std::string number) const {
  return beginsWith(number, getInternationalPrefix());
}

// Returns the first entry, in order of addition, that begins the number, even when a later entry
// is longer. It returns -1 when no entry matches or the list is empty.
int32_t PhoneRule::IndexOfInternationalPrefix(std::string number) const {
  for (size_t i = 0; i < extraInternationalPrefixes_.size(); ++i) {
    if (beginsWith(number, extraInternationalPrefixes_[i])) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// An empty trunk prefix rules out the domestic format. The international-prefix check is needed
// because, for example, CN's "0086…" begins with trunk "0" as well.
bool PhoneRule::isDomesticFormat(std::string number) const {
  const std::string trunk = getTrunkPrefix();
  return !trunk.empty() && beginsWith(number, trunk) &&
         !isStartWithInternationalPrefix(number);
}

// Swaps the rule's international prefix for "+": CN "008613800138000" gives "+8613800138000". A
// number that does not begin with the prefix is returned unchanged.
std::string PhoneRule::normalizedFromLocalIDDNumber(std::string number) const {
  const std::string prefix = getInternationalPrefix();
  if (!beginsWith(number, prefix)) return number;
  return sPlus + dropFirst(number, prefix.size());
}

std::string PhoneRule::normalizedFromCarrierIDDNumber(std::string number,
                                                      int32_t index) const {
  // An index that names no entry leaves the number as it is.
  if (index < 0 ||
      static_cast<size_t>(index) >= extraInternationalPrefixes_.size()) {
    return number;
  }
  // For example, with entry 1 = "17951", "1795100861" loses five characters and gives "+00861".
  const std::string& prefix = extraInternationalPrefixes_[index];
  if (!beginsWith(number, prefix)) return number;
  return sPlus + dropFirst(number, prefix.size());
}

std::string PhoneRule::normalizedFromDomesticNumber(std::string number) const {
  // Example: HK "21234567" gives "+85221234567", with nothing dropped.
  if (diallingPlan_ == CLOSED_PLAN) return sPlus + getCountryCode() + number;
  // The trunk prefix is dropped by its length; callers have tested that the
  // number begins with it. A shorter number leaves nothing behind the code.
  return sPlus + getCountryCode() + dropFirst(number, getTrunkPrefix().size());
}

// Returns the number unchanged; the roaming flag is not read.
std::string PhoneRule::normalizedFromSpecialNumber(std::string number,
                                                   bool /*roaming*/) const {
  return number;
}

// Prepends "+" and the calling code with no trunk handling: CN "13800138000" gives
// "+8613800138000".
std::string PhoneRule::normalizedFromNoneGeoCodesNumber(
    std::string number) const {
  return sPlus + getCountryCode() + number;
}

std::string PhoneRule::normalizedFromGeoCodesNumber(std::string number,
                                                    bool roaming) const {
  if (diallingPlan_ == CLOSED_PLAN) return sPlus + getCountryCode() + number;
  // A leading trunk prefix is dropped, and a number without it is kept whole, so FR "0123456789"
  // and "123456789" both give "+33123456789".
  if (diallingPlan_ == CLOSED_PLAN_WITH_TRUNK) {
    const std::string trunk = getTrunkPrefix();
    if (beginsWith(number, trunk)) {
      return sPlus + getCountryCode() + dropFirst(number, trunk.size());
    }
    return sPlus + getCountryCode() + number;
  }
  // Any other plan needs an area code; GB "71234567" stays unchanged when none is known.
  const std::string area = getAreaCode(roaming);
  if (area.empty()) return number;  // no "+" form without an area code
  return sPlus + getCountryCode() + area + number;
}

std::string PhoneRule::normalizedFromDefaultRule(std::string number,
                                                 bool roaming) const {
  // A rule without a calling code cannot form a "+" number. The fallback rule has "999", so XX
  // "1234" gives "+9991234".
  if (countryCode_.empty()) return number;
  return normalizedFromGeoCodesNumber(std::move(number), roaming);
}

// Returns empty for a rule without a country name or with a closed plan. Otherwise the rule's own
// area code wins, and failing that, the area code of the current operator (the network when
// roaming, else the SIM), but only if that operator's country name equals this rule's.
std::string PhoneRule::getAreaCode(bool roaming) const {
  const std::string country = getCountryName();
  if (country.empty() || !isNoneClosedPlan()) return std::string();
  if (!areaCode_.empty()) return areaCode_;
  const Option* option = OptionManager::getInst()->getOption();
  const OperatorInfo user = roaming ? option->getNetwork() : option->getSIM();
  if (user.countryName == country && !user.areaCode.empty()) {
    return user.areaCode;
  }
  return std::string();
}

}  // namespace tessera
