// Test support: runs one named rule operation on a text, so tests can list
// cases as rows of (country, operation, input, expected result).

#ifndef TESSERA_NUMBERS_RULE_TEST_SUPPORT_H_
#define TESSERA_NUMBERS_RULE_TEST_SUPPORT_H_

#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "tessera/numbers/iphone_rule.h"
#include "tessera/numbers/phone_rule_manager.h"

namespace tessera {
namespace testing_support {

// Asks the manager's shared instance (getInst) for the rule of iso and returns that pointer
// unchanged. apply dereferences it, so a row needs a country that has a rule.
inline IPhoneRule* rule(const std::string& iso) {
  return PhoneRuleManager::getInst()->getPhoneRule(iso);
}

// Turning booleans into text lets every operation return a string, so one expected column serves
// predicates and conversions alike.
inline std::string yesNo(bool value) { return value ? "true" : "false"; }

// The result of operation op of r on input; booleans as "true"/"false".
inline std::string apply(const IPhoneRule& r, const std::string& op,
                         const std::string& in) {
  using Op = std::function<std::string(const IPhoneRule&, const std::string&)>;
  // A function-local static table, built on the first call, that maps each row's operation name to
  // a call on the rule. A name ending in "Roaming" calls the same method as its plain form with
  // true instead of false. areaCode and areaCodeRoaming ignore the input entirely.
  static const std::map<std::string, Op> ops = {
      {"strip", [](auto& r, auto& n) { return r.stripRawNumber(n); }},
      {"isDomestic",
       [](auto& r, auto& n) { return yesNo(r.isDomesticFormat(n)); }},
      {"startsIntl",
       [](auto& r, auto& n) {
         return yesNo(r.isStartWithInternationalPrefix(n));
       }},
      {"fromLocalIDD",
       [](auto& r, auto& n) { return r.normalizedFromLocalIDDNumber(n); }},
      {"fromDomestic",
       [](auto& r, auto& n) { return r.normalizedFromDomesticNumber(n); }},
      {"fromNoneGeo",
       [](auto& r, auto& n) { return r.normalizedFromNoneGeoCodesNumber(n); }},
      {"fromGeo",
       [](auto& r, auto& n) { return r.normalizedFromGeoCodesNumber(n, false); }},
      {"fromGeoRoaming",
       [](auto& r, auto& n) { return r.normalizedFromGeoCodesNumber(n, true); }},
      {"fromDefault",
       [](auto& r, auto& n) { return r.normalizedFromDefaultRule(n, false); }},
      {"fromDefaultRoaming",
       [](auto& r, auto& n) { return r.normalizedFromDefaultRule(n, true); }},
      {"areaCode", [](auto& r, auto&) { return r.getAreaCode(false); }},
      {"areaCodeRoaming", [](auto& r, auto&) { return r.getAreaCode(true); }},
      {"special", [](auto& r, auto& n) { return yesNo(r.matchSpecialNumber(n)); }},
      {"geo", [](auto& r, auto& n) { return yesNo(r.matchGeoCodes(n)); }},
      {"noneGeo", [](auto& r, auto& n) { return yesNo(r.matchNoneGeoCodes(n)); }},
      {"localService",
       [](auto& r, auto& n) { return yesNo(r.matchLocalService(n)); }},
      {"isMobile", [](auto& r, auto& n) { return yesNo(r.isMobile(n)); }},
      {"isLandLine", [](auto& r, auto& n) { return yesNo(r.isLandLine(n)); }},
      {"isNoneGeo", [](auto& r, auto& n) { return yesNo(r.isNoneGeo(n)); }},
      {"isNested", [](auto& r, auto& n) { return yesNo(r.isNested(n)); }},
      {"areaOf", [](auto& r, auto& n) { return r.getSpecificAreaCode(n); }},
      {"codeOf", [](auto& r, auto& n) { return r.getSpecificCountryCode(n); }},
      {"localOf", [](auto& r, auto& n) { return r.getSpecificLocalNumber(n); }},
      {"withTrunk",
       [](auto& r, auto& n) { return r.getDomesticNumberWithTrunk(n); }},
      {"withoutTrunk",
       [](auto& r, auto& n) { return r.getDomesticNumberWithoutTrunk(n); }},
      {"domesticDial",
       [](auto& r, auto& n) { return r.getDomesticDialNumber(n); }},
      {"localDial", [](auto& r, auto& n) { return r.getLocalDialNumber(n); }},
      {"intlDial", [](auto& r, auto& n) { return r.getInternationDialNumber(n); }},
      {"withPrefix",
       [](auto& r, auto& n) { return r.getInternationNumberWithPrefix(n); }},
      {"withoutPrefix",
       [](auto& r, auto& n) { return r.getInternationNumberWithoutPrefix(n); }},
      {"withPlus",
       [](auto& r, auto& n) { return r.getInternationNumberWithPlus(n); }},
      {"voipService",
       [](auto& r, auto& n) { return r.getSpecificVoIPServiceNumber(n); }},
      {"voipBody",
       [](auto& r, auto& n) { return r.getSpecificVoIPMessageBody(n); }},
      {"mainOperator",
       [](auto& r, auto& n) { return r.getMainOperateCode(n); }},
  };
  // An unknown name returns a marker instead of throwing, so a misspelt row fails its comparison
  // and shows the name. For example, op "stirp" gives "<unknown operation stirp>".
  auto found = ops.find(op);
  return found == ops.end() ? "<unknown operation " + op + ">"
                            : found->second(r, in);
}

// One row: under the rule of iso, op(input) gives expected.
struct RuleCase {
  // Country key handed to rule().
  std::string iso;
  // Key into apply's table.
  std::string op;
  // Text handed to the operation.
  std::string input;
  // Exact string result, with "true"/"false" for predicates.
  std::string expected;
};

// Prints a row as a call with its result. For example, iso "CN", op "strip", input "010-1" and
// expected "x" print CN strip("010-1") = "x".
inline std::ostream& operator<<(std::ostream& os, const RuleCase& c) {
  return os << c.iso << " " << c.op << "(\"" << c.input << "\") = \""
            << c.expected << "\"";
}

}  // namespace testing_support
}  // namespace tessera

#endif  // TESSERA_NUMBERS_RULE_TEST_SUPPORT_H_
