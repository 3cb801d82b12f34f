// PhoneRule construction, fields and accessors.

#include "tessera/numbers/phone_rule.h"

#include <cassert>
#include <utility>

namespace tessera {

const std::string PhoneRule::sPlus = "+";

// Each base entry initialises the slot it names, after the member defaults are set; a slot that no
// base entry names keeps a default-constructed pattern.
PhoneRule::PhoneRule()
    : internationalPrefix_("00"),
      trunkPrefix_("0"),
      MNCLength_(2),
      localMaxNumberLength_(8),
      mixedLandMobile_(false),
      diallingPlan_(CLOSED_PLAN) {
  for (const PatternEntry& data : basePatternEntrys()) {
    patterns_[data.slot].init(data.text, data.countryCodeGroup,
                              data.areaCodeGroup, data.localNumberGroup);
  }
}

PhoneRule::~PhoneRule() = default;

// The range is checked only by the assert, so a build without asserts indexes the array unchecked.
const RegExPattern& PhoneRule::pattern(int32_t slot) const {
  assert(slot >= 0 && slot < kPatternCount);
  return patterns_[slot];
}

// Copies the scalar fields, then each pattern entry into its slot. countryFullName_, areaCode_ and
// the extra international prefixes are left as they were. Entries are applied in order, so a later
// entry for the same slot replaces an earlier one.
void PhoneRule::applyClassData(const CountryClassData& data,
                               RegExPattern* slot19) {
  countryName_.assign(data.countryName);
  countryCode_.assign(data.countryCode);
  internationalPrefix_.assign(data.internationalPrefix);
  trunkPrefix_.assign(data.trunkPrefix);
  mainMCC_.assign(data.mainMCC);
  diallingPlan_ = data.diallingPlan;
  MNCLength_ = data.MNCLength;
  localMaxNumberLength_ = data.localMaxNumberLength;
  mixedLandMobile_ = data.mixedLandMobile;
  for (const PatternEntry& p : data.patterns) {
    RegExPattern* target = nullptr;
    // Slots 0..18 live in patterns_. Slot 19 is one past the array, so it can only go to the
    // caller's slot19 pattern.
    if (p.slot >= 0 && p.slot < kPatternCount) {
      target = &patterns_[p.slot];
    } else if (p.slot == 19) {
      target = slot19;
    }
    // Example: an entry for slot 19 with no slot19 given fails here. When asserts are compiled
    // out, the check below skips that entry silently instead.
    assert(target != nullptr);
    if (target != nullptr) {
      target->init(p.text, p.countryCodeGroup, p.areaCodeGroup,
                   p.localNumberGroup);
    }
  }
}

std::string PhoneRule::getCountryName() const { return countryName_; }
void PhoneRule::setCountryName(std::string value) {
  countryName_ = std::move(value);
}
std::string PhoneRule::getCountryFullName() const { return countryFullName_; }
void PhoneRule::setCountryFullName(std::string value) {
  countryFullName_ = std::move(value);
}
std::string PhoneRule::getInternationalPrefix() const {
  return internationalPrefix_;
}
void PhoneRule::setInternationalPrefix(std::string value) {
  internationalPrefix_ = std::move(value);
}
std::string PhoneRule::getTrunkPrefix() const { return trunkPrefix_; }
void PhoneRule::setTrunkPrefix(std::string value) {
  trunkPrefix_ = std::move(value);
}
// The second argument is ignored. Prefixes are appended in call order, and duplicates are kept.
void PhoneRule::addInternationalPrefix(std::string prefix,
                                       std::string /*unused*/) {
  extraInternationalPrefixes_.push_back(std::move(prefix));
}
void PhoneRule::clearInternationalPrefix() {
  extraInternationalPrefixes_.clear();
}
// True after any addInternationalPrefix call since the last clearInternationalPrefix, whatever the
// prefix was.
bool PhoneRule::hasMoreInternationalPrefix() const {
  return !extraInternationalPrefixes_.empty();
}
std::string PhoneRule::getCountryCode() const { return countryCode_; }
void PhoneRule::setCountryCode(std::string value) {
  countryCode_ = std::move(value);
}
void PhoneRule::setAreaCode(std::string value) { areaCode_ = std::move(value); }
std::string PhoneRule::getMainMCC() const { return mainMCC_; }
void PhoneRule::setMainMCC(std::string value) { mainMCC_ = std::move(value); }
int32_t PhoneRule::getMNCLength() const { return MNCLength_; }
void PhoneRule::setMNCLength(int32_t value) { MNCLength_ = value; }
uint32_t PhoneRule::getLocalMaxNumberLength() const {
  return localMaxNumberLength_;
}
void PhoneRule::setLocalMaxNumberLength(uint32_t value) {
  localMaxNumberLength_ = value;
}
void PhoneRule::setMixedLandMobile(bool value) { mixedLandMobile_ = value; }
bool PhoneRule::isMixedLandMobile() const { return mixedLandMobile_; }
DialingPlan PhoneRule::getDiallingPlan() const { return diallingPlan_; }
void PhoneRule::setDiallingPlan(DialingPlan value) { diallingPlan_ = value; }
// True for every plan other than CLOSED_PLAN and CLOSED_PLAN_WITH_TRUNK, so the default rule
// answers false.
bool PhoneRule::isNoneClosedPlan() const {
  return diallingPlan_ != CLOSED_PLAN &&
         diallingPlan_ != CLOSED_PLAN_WITH_TRUNK;
}

// Returns the operator code unchanged.
std::string PhoneRule::getMainOperateCode(std::string operatorCode) const {
  return operatorCode;
}

}  // namespace tessera
