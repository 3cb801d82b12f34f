// IPhoneNumber: one telephone number as the engine hands it out.
//
// A number keeps the text the caller gave (the raw number) and its
// normalised form, "+" followed by the calling code and the national
// number; the few inputs without such a form ("112", inputs under three
// characters, "000", numbers no rule can place) keep their written form.
// Every other form (local, national, international) is asked of the rule of
// the number's own country (destination rule) or of the user's country
// (location rule). Strings are passed and returned by value; nothing throws;
// what cannot be answered is the empty string or the normalised number.
//
// Numbers come only from PhoneNumberFactory::Create, which keeps them for
// the life of the process. Callers never delete a number (the interface has
// no public destructor) and never change one they were handed.

#ifndef TESSERA_NUMBERS_IPHONE_NUMBER_H_
#define TESSERA_NUMBERS_IPHONE_NUMBER_H_

#include <cstdint>
#include <string>

namespace tessera {

class IDialRule;
class IPhoneRule;

// Number of area levels ("a1".."a4") an attribution entry can carry.
inline constexpr int32_t KEY_MAX_AREA = 4;

class IPhoneNumber {
 public:
  // The service number (if any) followed by the raw number.
  virtual std::string getRawPhoneNumber() = 0;
  // Replaces the raw number and normalises again.
  virtual void setRawPhoneNumber(std::string raw) = 0;
  virtual std::string getNormalizedNumber() = 0;
  // The stripped raw number of a number read as a local number without area
  // code; the normalised number for every other number.
  virtual std::string getNormalizedNumberWithoutAreacode() = 0;
  // Normalises again when the flag changes.
  virtual void setRoaming(bool roaming) = 0;
  virtual bool isRoaming() = 0;
  virtual bool isFromLocalNumber() = 0;
  virtual IPhoneRule* getLocationRule() = 0;
  virtual IPhoneRule* getDestinationRule() = 0;
  // The normalised number is an IP-dial or VoIP prefix and another number.
  virtual bool isNested() = 0;
  virtual void setServiceNumber(std::string serviceNumber) = 0;
  virtual std::string getServiceNumber() = 0;
  virtual void setTransformFormat(std::string format) = 0;
  // The token of the form the raw number was written in: "{O}", "{I}",
  // "{+}", "{D}", "{S}" or "{L}".
  virtual std::string getTransformFormat() = 0;
  // The dial template of rule (null: the number's own) expanded for this
  // number; with withPrefix the method's service number leads.
  virtual std::string getDialStringFromMethod(IDialRule* rule,
                                              bool withPrefix) = 0;
  virtual void normalize() = 0;
  virtual int getSuggestedGeoCodeLength() = 0;
  virtual std::string getLocalDialNumber() = 0;
  virtual std::string getDomesticDialNumber() = 0;
  virtual std::string getInternationDialNumber() = 0;
  virtual std::string getLocaNumberWithoutAreaCode() = 0;
  virtual std::string getDomesticNumberWithTrunk() = 0;
  virtual std::string getDomesticNumberWithoutTrunk() = 0;
  virtual std::string getInternationNumberWithoutPrefix() = 0;
  virtual std::string getInternationNumberWithPlus() = 0;
  virtual std::string getInternationNumberWithPrefix() = 0;
  // Empty when the destination rule finds no area code.
  virtual std::string getAreaCode() = 0;
  // Attribution text: 1 main information, 2 the area code, 3 the call
  // screen's text; any other type gives the empty string.
  virtual std::string getAttr(int32_t type) = 0;
  virtual std::string getAttrMainInfo() = 0;       // getAttr(1)
  virtual std::string getAttrMappedAreaCode() = 0;  // getAttr(2)

 protected:
  IPhoneNumber() = default;
  ~IPhoneNumber() = default;
};

}  // namespace tessera

#endif  // TESSERA_NUMBERS_IPHONE_NUMBER_H_
