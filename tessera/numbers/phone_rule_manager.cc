// The rule catalogue: rules by ISO code, built on first request.

#include "tessera/numbers/phone_rule_manager.h"

#include <utility>

#include "tessera/numbers/country_rules.h"
#include "tessera/numbers/country_table.h"
#include "tessera/numbers/option.h"
#include "tessera/numbers/phone_rule.h"

namespace tessera {

namespace {

using RuleFactory = std::unique_ptr<PhoneRule> (*)();

// Lets the class table hold plain function pointers, one per concrete country class.
template <typename Rule>
std::unique_ptr<PhoneRule> makeRule() {
  return std::make_unique<Rule>();
}

struct ClassEntry {
  std::string_view iso;
  RuleFactory create;
};

// These codes are looked up before the country table, so a table row for one of them is never used
// to build a rule.
constexpr ClassEntry kClassCodes[] = {
    {"CN", makeRule<PhoneRuleCN>}, {"US", makeRule<PhoneRuleUS>},
    {"CA", makeRule<PhoneRuleCA>}, {"SE", makeRule<PhoneRuleSE>},
    {"GB", makeRule<PhoneRuleGB>}, {"HK", makeRule<PhoneRuleHK>},
    {"FR", makeRule<PhoneRuleFR>}, {"IT", makeRule<PhoneRuleIT>},
    {"ES", makeRule<PhoneRuleES>}, {"PT", makeRule<PhoneRulePT>},
    {"DK", makeRule<PhoneRuleDK>}, {"AT", makeRule<PhoneRuleAT>},
    {"NL", makeRule<PhoneRuleNL>},
};

// Tries a country class first, then the first table row with this ISO code, then the fallback
// values. The result is always a new object owned by the caller.
std::unique_ptr<PhoneRule> createRule(const std::string& iso) {
  for (const ClassEntry& entry : kClassCodes) {
    if (entry.iso == iso) return entry.create();
  }
  auto rule = std::make_unique<PhoneRule>();
  for (const CountryRow& row : countryTable()) {
    if (row.iso != iso) continue;
    rule->setCountryCode(std::string(row.callingCode));
    rule->setCountryName(std::string(row.iso));
    rule->setMainMCC(std::string(row.mainMCC));
    rule->setInternationalPrefix(std::string(row.internationalPrefix));
    rule->setTrunkPrefix(std::string(row.trunkPrefix));
    // A row with MNCLength 0 keeps the constructor default of 2.
    if (row.MNCLength != 0) rule->setMNCLength(row.MNCLength);
    rule->setDiallingPlan(row.diallingPlan);
    return rule;
  }
  // A fresh fallback rule for every code without a row.
  rule->setCountryCode(FALLBACK_COUNTRY_CODE);
  rule->setCountryName(FALLBACK_COUNTRY_NAME);
  return rule;
}

}  // namespace

PhoneRuleManager::PhoneRuleManager() = default;
PhoneRuleManager::~PhoneRuleManager() = default;

PhoneRuleManager* PhoneRuleManager::getInst() {
  // Never destroyed: rules handed out stay valid until the process ends.
  static PhoneRuleManager* const instance = new PhoneRuleManager();
  return instance;
}

// The returned pointer is owned by rules_. Entries are never removed and the manager is never
// destroyed, so the pointer stays valid.
IPhoneRule* PhoneRuleManager::getPhoneRule(std::string iso) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = rules_.find(iso);
  if (found != rules_.end()) return found->second.get();
  // Built under the lock, so concurrent first requests share one rule.
  std::unique_ptr<PhoneRule> rule = createRule(iso);
  PhoneRule* result = rule.get();
  // The find miss and this insert happen under the same lock, so a key is never built twice. iso
  // is moved only after its last use as a lookup key.
  rules_.emplace(std::move(iso), std::move(rule));
  return result;
}

IPhoneRule* PhoneRuleManager::getCN() { return getPhoneRule("CN"); }

IPhoneRule* PhoneRuleManager::getUS() { return getPhoneRule("US"); }

// A roaming lookup takes the network operator's country; otherwise the SIM's country is used. That
// country name becomes the catalogue key, so a value with no class or row gets a fallback rule.
IPhoneRule* PhoneRuleManager::getDefaultRule(bool roaming) {
  const Option* option = OptionManager::getInst()->getOption();
  const OperatorInfo user = roaming ? option->getNetwork() : option->getSIM();
  return getPhoneRule(user.countryName);
}

IPhoneRule* PhoneRuleManager::getDefaultRule() {
  // The option is fetched again inside getDefaultRule(bool), so the roaming flag and the operator
  // data come from two separate reads.
  return getDefaultRule(OptionManager::getInst()->getOption()->isRoaming());
}

size_t PhoneRuleManager::cachedRuleCount() const {
  // Locked because getPhoneRule may be inserting at the same time; the count covers fallback rules
  // cached for unknown codes.
  std::lock_guard<std::mutex> lock(mutex_);
  return rules_.size();
}

}  // namespace tessera
