/*
 * CityGroupMgr keeps a list of (contact, number) records and two maps that mirror each other:
 * contact to group names and group name to contacts. getCityGroups fills both maps from the
 * records when they are not built or are marked stale. After that, the add and delete calls keep
 * the maps current through join and leave. Group names come from getCityNameForPhoneNumber, which
 * asks the number factory, the attribution tool and the SIM options singleton.
 */
#include "tessera/contacts/city_groups.h"

#include <algorithm>
#include <memory>

#include "tessera/numbers/iphone_number.h"
#include "tessera/numbers/iphone_rule.h"
#include "tessera/numbers/option.h"
#include "tessera/numbers/phone_attr.h"
#include "tessera/numbers/phone_number_factory.h"
#include "tessera/numbers/phone_rule_manager.h"
#include "tessera/numbers/text_prefix.h"

namespace tessera {

const char CityGroupMgr::kOthers[] = "Others";
const char CityGroupMgr::kForeigners[] = "Foreigners";

std::string CityGroupMgr::getCountryCodeFromCountryName(const std::string& isoName) {
  return PhoneRuleManager::getInst()->getPhoneRule(isoName)->getCountryCode();
}

std::string CityGroupMgr::getCityNameForPhoneNumber(const std::string& number) {
  // The fallback is returned by each early exit and whenever no region is found.
  std::string name = kOthers;
  if (number.size() < kMinPlacedLength) return name;

  IPhoneNumber* phone = PhoneNumberFactory::Create(number, false);
  const std::string normalized = phone->getNormalizedNumber();
  // A local number written without its area code is looked up as written.
  const std::string key = phone->getTransformFormat() == "{L}" ? number : normalized;

  AttrResult attr;
  if (!PhoneAttrTool::getInst()->search(key, attr)) return name;
  // Only keys in "+" form are placed; the check comes after search has filled attr.
  if (!beginsWith(key, "+")) return name;

  const std::string simCountry = OptionManager::getInst()->getOption()->getSIM().countryName;
  // A calling code of "86" gives the prefix "+86", so a normalized "+86..." number counts as home.
  const std::string home = "+" + getCountryCodeFromCountryName(simCountry);
  if (beginsWith(normalized, home)) {
    // The level 2 area comes first, then level 1; when both are empty, the line below turns the
    // name into "Others".
    name = attr.getArea(2);
    if (name.empty()) name = attr.getArea(1);
  } else {
    name = kForeigners;
  }
  if (name.empty()) name = kOthers;
  return name;
}

void CityGroupMgr::join(int32_t contactId, const std::string& name) {
  // Both containers are sets, so joining a pair twice changes nothing.
  contactsByCity[name].insert(contactId);
  citiesByContact[contactId].insert(name);
}

void CityGroupMgr::leave(int32_t contactId, const std::string& name) {
  // Entries left empty are erased, so an empty group is never reported.
  auto contact = citiesByContact.find(contactId);
  if (contact != citiesByContact.end()) {
    contact->second.erase(name);
    if (contact->second.empty()) citiesByContact.erase(contact);
  }
  auto city = contactsByCity.find(name);
  if (city != contactsByCity.end()) {
    city->second.erase(contactId);
    if (city->second.empty()) contactsByCity.erase(city);
  }
}

int CityGroupMgr::addPhoneNumberWithID(int32_t contactId, const UString& number) {
  // The number is always recorded; before the first build the maps stay untouched, and the rebuild
  // will place it.
  numbers.emplace_back(contactId, UTF8_STRING(number));
  if (built) join(contactId, getCityNameForPhoneNumber(numbers.back().second));
  return 1;
}

int CityGroupMgr::deletePhoneNumber(int32_t contactId, const UString& number) {
  const std::string text = UTF8_STRING(number);
  auto it = std::find_if(numbers.begin(), numbers.end(), [&](const auto& pair) {
    return pair.first == contactId && pair.second == text;
  });
  if (it == numbers.end()) return 1;
  numbers.erase(it);
  // The name is computed again from text. If the attribution now gives a different name than at
  // join time, leave finds no such pair and changes nothing.
  if (built) leave(contactId, getCityNameForPhoneNumber(text));
  return 1;
}

int CityGroupMgr::deleteContact(int32_t contactId) {
  // Removes every record of the contact, not just the first.
  std::erase_if(numbers, [&](const auto& pair) { return pair.first == contactId; });
  if (built) {
    auto contact = citiesByContact.find(contactId);
    if (contact != citiesByContact.end()) {
      // The contact's own set lists every group it joined, so each group entry is reached without
      // scanning the whole map.
      for (const std::string& name : contact->second) {
        auto city = contactsByCity.find(name);
        if (city == contactsByCity.end()) continue;
        city->second.erase(contactId);
        if (city->second.empty()) contactsByCity.erase(city);
      }
      citiesByContact.erase(contact);
    }
  }
  return 1;
}

int CityGroupMgr::updateContact(int32_t contactId, const UString& text) {
  auto it = std::find_if(numbers.begin(), numbers.end(),
                         [&](const auto& pair) { return pair.first == contactId; });
  // Only the first record changes. No leave or join runs, so the maps keep the old number's group
  // until they are rebuilt.
  if (it == numbers.end()) return 0;
  it->second = UTF8_STRING(text);
  return 1;
}

// Only marks the groups; the maps are cleared by the next getCityGroups.
void CityGroupMgr::clearCityGroups() { stale = true; }

int CityGroupMgr::getCityGroups(std::vector<ICityGroup*>& groups, int /*unused*/) {
  // A rebuild clears both maps and recomputes each record's name, so numbers recorded before the
  // first call are joined here.
  if (!built || stale) {
    stale = false;
    citiesByContact.clear();
    contactsByCity.clear();
    for (const auto& [contactId, number] : numbers) {
      const std::string name = getCityNameForPhoneNumber(number);
      if (!name.empty()) join(contactId, name);
    }
  }
  built = true;
  // No group exists, so -1 is returned and the caller's vector is left untouched.
  if (contactsByCity.empty()) return -1;

  // Name order first (the map's), then larger groups first; the stable sort
  // keeps equal sizes in name order.
  std::vector<std::pair<std::string, std::set<int32_t>>> sorted(contactsByCity.begin(),
                                                                contactsByCity.end());
  // Example: A with 3 members, B with 5 and C with 3 sort to B, A, C.
  std::stable_sort(sorted.begin(), sorted.end(), CapacityCmp());

  // Every group is made before any is handed over, so that a failure to
  // allocate leaves the caller's vector as it was and leaks nothing.
  std::vector<std::unique_ptr<ICityGroup>> made;
  std::unique_ptr<ICityGroup> foreigners;
  std::unique_ptr<ICityGroup> others;
  for (const auto& [name, members] : sorted) {
    // Members are copied from the set, so the ids arrive ascending.
    auto group = std::make_unique<CityGroup>(UTF16_STRING(name.c_str()),
                                             std::vector<int32_t>(members.begin(), members.end()));
    // "Others" and "Foreigners" are held aside and appended last whatever their size.
    if (name == kOthers) {
      others = std::move(group);
    } else if (name == kForeigners) {
      foreigners = std::move(group);
    } else {
      made.push_back(std::move(group));
    }
  }
  if (foreigners) made.push_back(std::move(foreigners));
  if (others) made.push_back(std::move(others));
  // After reserve, push_back cannot reallocate or throw, so no released pointer can be lost
  // between release and the vector.
  groups.reserve(groups.size() + made.size());
  for (auto& group : made) groups.push_back(group.release());
  return 1;
}

}  // namespace tessera
