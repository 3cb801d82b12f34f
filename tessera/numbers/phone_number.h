// PhoneNumber: the engine's one implementation of IPhoneNumber.
//
// The constructor normalises the raw number under the engine's options
// (option.h): the location rule is the rule of the SIM operator's country,
// or of the network operator's when the number is read as roaming; a number
// written with an international prefix or "+" takes its destination rule
// from its calling code, every other number is read under the location
// country's rule (a "0086" number under a Chinese SIM under the Chinese rule
// whatever the reading). The rules belong to the rule catalogue.
//
// Made only by PhoneNumberFactory (tests may make their own). Not copyable:
// the cache hands out numbers by identity. Destroyed as a PhoneNumber, since
// the interface has no virtual destructor. After the factory publishes a
// number nothing changes it, so its operations may run from any thread.

#ifndef TESSERA_NUMBERS_PHONE_NUMBER_H_
#define TESSERA_NUMBERS_PHONE_NUMBER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tessera/numbers/dial_rule.h"
#include "tessera/numbers/iphone_number.h"

namespace tessera {

class PhoneNumber final : public IPhoneNumber {
 public:
  // Stores raw and roaming, token "{O}", no service number, and normalises.
  PhoneNumber(std::string raw, bool roaming);
  // Empty strings and dial method, both rules null, both flags false.
  PhoneNumber();
  ~PhoneNumber();

  PhoneNumber(const PhoneNumber&) = delete;
  PhoneNumber& operator=(const PhoneNumber&) = delete;

  std::string getRawPhoneNumber() override;
  void setRawPhoneNumber(std::string raw) override;
  std::string getNormalizedNumber() override;
  std::string getNormalizedNumberWithoutAreacode() override;
  void setRoaming(bool roaming) override;
  bool isRoaming() override;
  bool isFromLocalNumber() override;
  IPhoneRule* getLocationRule() override;
  IPhoneRule* getDestinationRule() override;
  bool isNested() override;
  void setServiceNumber(std::string serviceNumber) override;
  std::string getServiceNumber() override;
  void setTransformFormat(std::string format) override;
  std::string getTransformFormat() override;
  std::string getDialStringFromMethod(IDialRule* rule,
                                      bool withPrefix) override;
  void normalize() override;
  int getSuggestedGeoCodeLength() override;  // always 8
  std::string getLocalDialNumber() override;
  std::string getDomesticDialNumber() override;
  std::string getInternationDialNumber() override;
  std::string getLocaNumberWithoutAreaCode() override;
  std::string getDomesticNumberWithTrunk() override;
  std::string getDomesticNumberWithoutTrunk() override;
  std::string getInternationNumberWithoutPrefix() override;
  std::string getInternationNumberWithPlus() override;
  std::string getInternationNumberWithPrefix() override;
  std::string getAreaCode() override;
  std::string getAttr(int32_t type) override;
  std::string getAttrMainInfo() override;
  std::string getAttrMappedAreaCode() override;

  // Plain stores; the next normalize overwrites them.
  void setDestinationRule(IPhoneRule* rule);
  void setLocationRule(IPhoneRule* rule);

  // True when number (not this object's own) begins with "+86".
  bool IsTheNumberInChina(std::string number);

  // Always empty.
  std::vector<std::string> getSuggestion(std::string text, bool flag);

 private:
  // Runs normalize without the virtual call (the constructor's use).
  void normalizeNumber();
  // The destination rule's form of the normalised number, or the
  // normalised number when the rule gives the empty string.
  template <typename Form>
  std::string destinationForm(Form form);

  std::string rawPhoneNumber_;
  std::string normalizedNumber_;
  std::string normalizedNumberWithoutAreacode_;
  bool roaming_ = false;
  bool fromLocalNumber_ = false;
  IPhoneRule* destinationRule_ = nullptr;  // not owned
  IPhoneRule* locationRule_ = nullptr;     // not owned
  IDialMethod dialMethod_;
};

}  // namespace tessera

#endif  // TESSERA_NUMBERS_PHONE_NUMBER_H_
