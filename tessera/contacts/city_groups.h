// City groups: contacts sorted by where their phone numbers belong.
//
// A number of the user's own country (the country of the current SIM) goes
// to the group of its region, as the attribution image names it (level 2,
// else level 1); a number of another country goes to "Foreigners"; every
// other number (shorter than 7 bytes, not placed by the attribution, not in
// "+" form, or with no region) goes to "Others". A contact with numbers in
// several groups is a member of each.
//
// CityGroupMgr records the numbers it is given and computes the groups
// lazily: the first getCityGroups computes them, later additions and
// removals keep them up to date, and clearCityGroups has the next
// getCityGroups compute them afresh. A removal finds the group of the
// removed number anew, so a contact with two numbers in one group leaves
// the group when one of them is removed, until the groups are computed
// afresh.
//
// Threads: no lock. The caller serialises every call on one manager; the
// number and attribution services it calls serialise themselves.

#ifndef TESSERA_CONTACTS_CITY_GROUPS_H_
#define TESSERA_CONTACTS_CITY_GROUPS_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tessera/numbers/text_conversion.h"

namespace tessera {

// One group handed to a caller, who deletes it through this interface.
class ICityGroup {
 public:
  virtual UString getCityName() = 0;
  // The members' contact ids, ascending.
  virtual std::vector<int32_t> getContactIDs() = 0;
  virtual ~ICityGroup() = default;
};

class CityGroup : public ICityGroup {
 public:
  CityGroup(UString name, std::vector<int32_t> ids)
      : cityName(std::move(name)), contactIDs(std::move(ids)) {}
  CityGroup(const CityGroup&) = delete;
  CityGroup& operator=(const CityGroup&) = delete;

  UString getCityName() override { return cityName; }
  std::vector<int32_t> getContactIDs() override { return contactIDs; }

 private:
  UString cityName;
  std::vector<int32_t> contactIDs;
};

// Orders (group name, members) pairs: larger groups first.
struct CapacityCmp {
  bool operator()(const std::pair<std::string, std::set<int32_t>>& a,
                  const std::pair<std::string, std::set<int32_t>>& b) const {
    return a.second.size() > b.second.size();
  }
};

class CityGroupMgr {
 public:
  static constexpr size_t kMinPlacedLength = 7;  // bytes; shorter: "Others"
  static const char kOthers[];                    // "Others"
  static const char kForeigners[];                // "Foreigners"

  // Nothing recorded, nothing computed.
  CityGroupMgr() = default;
  CityGroupMgr(const CityGroupMgr&) = delete;
  CityGroupMgr& operator=(const CityGroupMgr&) = delete;

  // Records number for the contact (once more if it is there already) and,
  // once the groups are computed, adds the contact to the number's group.
  // Answers 1.
  int addPhoneNumberWithID(int32_t contactId, const UString& number);
  // Forgets the first record of number for the contact and, once the groups
  // are computed, takes the contact out of the number's group (dropping a
  // group left empty). Nothing changes when the pair is not recorded.
  // Answers 1.
  int deletePhoneNumber(int32_t contactId, const UString& number);
  // Forgets every number of the contact and takes it out of every group.
  // Answers 1.
  int deleteContact(int32_t contactId);
  // The first record of the contact takes text as its number; the groups
  // stay as they are. 1, or 0 when the contact has no number recorded.
  int updateContact(int32_t contactId, const UString& text);
  // Has the next getCityGroups compute the groups afresh.
  void clearCityGroups();

  // Appends one new group per group name to groups (the caller deletes
  // them): larger groups first (equal sizes in byte order of name), then
  // "Foreigners", then "Others". Answers 1, or -1 with nothing appended when
  // no number is recorded. The int is not used.
  int getCityGroups(std::vector<ICityGroup*>& groups, int unused);

  // The group name of an 8-bit number, from the number services and the
  // attribution image; reads nothing of the manager.
  static std::string getCityNameForPhoneNumber(const std::string& number);
  // The calling code ("86") of the dialing rule of an ISO country name;
  // "999" for a name without a rule.
  static std::string getCountryCodeFromCountryName(const std::string& isoName);

  // --- Inspection ---
  bool isBuilt() const { return built; }
  bool isStale() const { return stale; }
  const std::vector<std::pair<int32_t, std::string>>& recordedNumbers() const {
    return numbers;
  }
  const std::map<int32_t, std::set<std::string>>& groupsOfContacts() const {
    return citiesByContact;
  }
  const std::map<std::string, std::set<int32_t>>& membersOfGroups() const {
    return contactsByCity;
  }

 private:
  // Adds contactId to the group named name, both ways.
  void join(int32_t contactId, const std::string& name);
  // Takes contactId out of the group named name, both ways, dropping
  // entries left empty. A pair not joined changes nothing.
  void leave(int32_t contactId, const std::string& name);

  bool built = false;
  // Every recorded number, in the order of recording.
  std::vector<std::pair<int32_t, std::string>> numbers;
  // While built: the groups of each contact, and the members of each group.
  std::map<int32_t, std::set<std::string>> citiesByContact;
  std::map<std::string, std::set<int32_t>> contactsByCity;
  bool stale = false;
};

}  // namespace tessera

#endif  // TESSERA_CONTACTS_CITY_GROUPS_H_
