// Option and OptionManager: the engine's one set of operator options.
//
// For each of two SIM slots the option set keeps the SIM operator, the
// network operator and a roaming flag, and it keeps the SIM mode that picks
// the current slot (2 selects the second slot, every other value the first).
// Storing an operator derives its country from the mobile country code of
// its operator code (the fallback name "##" when the code is not known) and
// strips that country's trunk prefix from the given area code.
//
// The option set also forwards the opening and closing of the attribution
// image (phone_attr.h), and offers tests that classify a number or the
// current registration against the stored operators.
//
// OptionManager::getInst() creates the manager and its Option on first use
// (thread-safe) and keeps them for the life of the process. Option guards
// its fields with a mutex, so setters and getters may be called from any
// thread; getters hand out copies.

#ifndef TESSERA_NUMBERS_OPTION_H_
#define TESSERA_NUMBERS_OPTION_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tessera/numbers/operator_info.h"

namespace tessera {

class IPhoneNumber;
class IPhoneRule;

// A SIM slot. Getters treat every value but 2 as slot 1; setters ignore
// values other than 1 and 2.
enum SIM_SLOT : int32_t {
  SIM_SLOT_1 = 1,
  SIM_SLOT_2 = 2,
};

// Classes of numbers that matchDestination tests, seen from the SIM's home
// country and home area. Classes 1 and 3 hold no number; other values are
// accepted and hold no number of the SIM's country and no foreign number.
enum Destination : int32_t {
  DESTINATION_HOME_AREA = 0,        // a number of the SIM's home area
  DESTINATION_DOMESTIC = 2,         // a number of the SIM's country
  DESTINATION_FOREIGN = 4,          // a number of another country
  DESTINATION_ANY = 5,              // any number
  DESTINATION_FOREIGN_OR_ABROAD = 6,  // foreign, or any while abroad
  DESTINATION_AWAY_FROM_HOME = 7,   // domestic outside the home area, or
                                    // any domestic number while roaming
  DESTINATION_PREFIX = 8,           // a number beginning with the prefix
};

// Roaming types that getRoamingType returns (0..4) and the classes that
// matchRoaming tests (0..8).
enum Roaming : int32_t {
  ROAMING_FOREIGN_NETWORK = 0,  // another country and another operator
  ROAMING_NATIONAL = 1,         // the home country, another operator
  ROAMING_ABROAD_OWN = 2,       // another country, the SIM's own operator
  ROAMING_FLAGGED = 3,          // home country and operator, flag set
  ROAMING_HOME = 4,             // home country and operator
  // Classes: 5, 6 and 7 are types 1, 2 and 3 or home; 8 any registration;
  // values above 8 home only.
  ROAMING_NATIONAL_OR_HOME = 5,
  ROAMING_ABROAD_OWN_OR_HOME = 6,
  ROAMING_FLAGGED_OR_HOME = 7,
  ROAMING_ANY = 8,
};

class Option {
 public:
  // Empty operators, roaming flags false, SIM mode 1.
  Option();
  virtual ~Option();

  Option(const Option&) = delete;
  Option& operator=(const Option&) = delete;

  // Stores info as the SIM operator of slot (of the current slot): its
  // operator code and extra unchanged, the country name of the rule that
  // the mobile country code gives, and the area code less that country's
  // trunk prefix. A slot other than 1 or 2 stores nothing.
  void setSIM(OperatorInfo info, SIM_SLOT slot);
  void setSIM(OperatorInfo info);
  // The same for the network operator.
  void setNetwork(OperatorInfo info, SIM_SLOT slot);
  void setNetwork(OperatorInfo info);

  OperatorInfo getSIM(SIM_SLOT slot) const;
  OperatorInfo getSIM() const;
  OperatorInfo getNetwork(SIM_SLOT slot) const;
  OperatorInfo getNetwork() const;

  // area without the trunk prefix of country's catalogue rule when it
  // begins with that whole prefix text; otherwise area unchanged.
  std::string stripArea(std::string country, std::string area) const;

  void setRoaming(bool roaming, SIM_SLOT slot);
  void setRoaming(bool roaming);
  bool isRoaming(SIM_SLOT slot) const;
  bool isRoaming() const;

  // Any value is stored; only 2 selects the second slot.
  void setSIMMode(SIM_SLOT mode);
  SIM_SLOT getSIMMode() const;

  // Accepted and ignored.
  void setIPPrefixList(std::vector<std::string> prefixes);
  void setCurrentProfile(std::string profile);

  // The attribution image, forwarded to PhoneAttr: initAttrImage opens it
  // from file (a FILE* open for reading, which stays the caller's) and
  // answers whether it is open afterwards.
  bool initAttrImage(void* file);
  void deinitAttrImage();
  bool isAttrInit();

  // Whether number belongs to class d (above), seen from the SIM of slot
  // (of the current slot). Numbers not in "+" form belong to no class but
  // DESTINATION_ANY; a null number to none. prefix is read by
  // DESTINATION_PREFIX only.
  bool matchDestination(Destination d, IPhoneNumber* number, SIM_SLOT slot,
                        std::string prefix);
  bool matchDestination(Destination d, IPhoneNumber* number,
                        std::string prefix);
  // Whether number's attributed area code ("ac") is rule's calling code
  // followed by the SIM operator's area code; false for a rule whose land
  // and mobile numbers share ranges.
  bool matchHomeAreaByAttr(IPhoneRule* rule, IPhoneNumber* number,
                           SIM_SLOT slot);
  bool matchHomeAreaByAttr(IPhoneRule* rule, IPhoneNumber* number);
  // The roaming type 0..4 of slot, from the SIM's and the network's
  // countries and main operators and the roaming flag.
  Roaming getRoamingType(SIM_SLOT slot);
  // Whether the roaming type of slot belongs to class r.
  bool matchRoaming(Roaming r, SIM_SLOT slot);
  bool matchRoaming(Roaming r);

 private:
  enum class Kind { kSim, kNetwork };
  // Stores into slot, or into the current slot when slot is empty.
  void store(Kind kind, const OperatorInfo& info,
             std::optional<SIM_SLOT> slot);
  // 0 or 1, the array index of the current slot. REQUIRES: mutex_ held.
  size_t currentIndex() const;

  mutable std::mutex mutex_;
  OperatorInfo network_[2];
  OperatorInfo sim_[2];
  bool roaming_[2] = {false, false};
  SIM_SLOT simMode_ = SIM_SLOT_1;
};

class OptionManager {
 public:
  // The one manager, created with its Option on the first call.
  static OptionManager* getInst();

  // Never null; owned by the manager.
  Option* getOption() const { return option_.get(); }

  ~OptionManager();
  OptionManager(const OptionManager&) = delete;
  OptionManager& operator=(const OptionManager&) = delete;

 private:
  OptionManager();

  std::unique_ptr<Option> option_;
};

}  // namespace tessera

#endif  // TESSERA_NUMBERS_OPTION_H_
