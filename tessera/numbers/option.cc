/*
 * Holds the engine's operator options: a SIM and a network OperatorInfo for each of two slots, a
 * roaming flag for each slot, and the SIM mode, all guarded by one mutex. Every setter goes
 * through store. store first asks the catalogue for the country and strips the trunk prefix
 * without holding the lock. It then locks, picks the index and writes the entry. Getters lock and
 * return a copy of the indexed entry. The forms without a slot read simMode_ through currentIndex
 * inside that same lock.
 */
#include "tessera/numbers/option.h"

#include <utility>

#include "tessera/numbers/phone_attr.h"
#include "tessera/numbers/phone_rule_manager.h"
#include "tessera/numbers/text_prefix.h"

namespace tessera {

Option::Option() = default;
Option::~Option() = default;

// Only SIM_SLOT_2 gives index 1; simMode_ holds whatever setSIMMode stored, so 7 gives index 0.
size_t Option::currentIndex() const { return simMode_ == SIM_SLOT_2 ? 1 : 0; }

void Option::store(Kind kind, const OperatorInfo& info,
                   std::optional<SIM_SLOT> slot) {
  // The catalogue is asked before the lock is taken and whatever the slot.
  PhoneRuleManager* manager = PhoneRuleManager::getInst();
  const std::string country =
      manager->getPhoneRuleFromMNC(info.operatorCode)->getCountryName();
  std::string area = stripArea(country, info.areaCode);

  std::lock_guard<std::mutex> lock(mutex_);
  size_t index;
  // The current slot is read under the same lock as the write, so a concurrent setSIMMode cannot
  // come between choosing the slot and storing into it.
  if (!slot) {
    index = currentIndex();
  } else if (*slot == SIM_SLOT_1 || *slot == SIM_SLOT_2) {
    index = *slot == SIM_SLOT_2 ? 1 : 0;
  } else {
    return;
  }
  // All four fields are overwritten, so an empty extra clears an earlier one.
  OperatorInfo& target = (kind == Kind::kSim ? sim_ : network_)[index];
  target.operatorCode = info.operatorCode;
  target.countryName = country;
  target.areaCode = std::move(area);
  target.extra = info.extra;
}

void Option::setSIM(OperatorInfo info, SIM_SLOT slot) {
  store(Kind::kSim, info, slot);
}
void Option::setSIM(OperatorInfo info) {
  store(Kind::kSim, info, std::nullopt);
}
void Option::setNetwork(OperatorInfo info, SIM_SLOT slot) {
  store(Kind::kNetwork, info, slot);
}
void Option::setNetwork(OperatorInfo info) {
  store(Kind::kNetwork, info, std::nullopt);
}

OperatorInfo Option::getSIM(SIM_SLOT slot) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sim_[slot == SIM_SLOT_2 ? 1 : 0];
}
OperatorInfo Option::getSIM() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sim_[currentIndex()];
}
OperatorInfo Option::getNetwork(SIM_SLOT slot) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return network_[slot == SIM_SLOT_2 ? 1 : 0];
}
OperatorInfo Option::getNetwork() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return network_[currentIndex()];
}

std::string Option::stripArea(std::string country, std::string area) const {
  const std::string trunk =
      PhoneRuleManager::getInst()->getPhoneRule(std::move(country))
          ->getTrunkPrefix();
  // The whole trunk text must begin the area; "010" with trunk "0" becomes "10".
  if (beginsWith(area, trunk)) return dropFirst(area, trunk.size());
  return area;
}

void Option::setRoaming(bool roaming, SIM_SLOT slot) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Values other than 1 and 2 change nothing, as in store.
  if (slot == SIM_SLOT_1) roaming_[0] = roaming;
  if (slot == SIM_SLOT_2) roaming_[1] = roaming;
}
void Option::setRoaming(bool roaming) {
  std::lock_guard<std::mutex> lock(mutex_);
  roaming_[currentIndex()] = roaming;
}
bool Option::isRoaming(SIM_SLOT slot) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return roaming_[slot == SIM_SLOT_2 ? 1 : 0];
}
bool Option::isRoaming() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return roaming_[currentIndex()];
}

void Option::setSIMMode(SIM_SLOT mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  simMode_ = mode;
}
SIM_SLOT Option::getSIMMode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return simMode_;
}

void Option::setIPPrefixList(std::vector<std::string> /*prefixes*/) {}
void Option::setCurrentProfile(std::string /*profile*/) {}

// While an image is already open, PhoneAttr::init answers true without reading file.
bool Option::initAttrImage(void* file) { return PhoneAttr::init(file); }
void Option::deinitAttrImage() { PhoneAttr::deinit(); }
bool Option::isAttrInit() { return PhoneAttr::isInit(); }

OptionManager::OptionManager() : option_(std::make_unique<Option>()) {}
OptionManager::~OptionManager() = default;

// A function-local static is created once, even with concurrent first calls.
OptionManager* OptionManager::getInst() {
  // Never destroyed: call-screen threads may still read it at exit.
  static OptionManager* const instance = new OptionManager();
  return instance;
}

}  // namespace tessera
