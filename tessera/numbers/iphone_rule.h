// IPhoneRule: the numbering plan of one country, as every part of the
// engine reaches it.
//
// A rule knows its ISO code, calling code, international and trunk
// prefixes, main mobile country code and plan kind, and classifies and
// rewrites numbers with its patterns. Numbers are 8-bit strings passed and
// returned by value; "normalised" means "+", the calling code and the
// national number. No operation fails or throws: what a rule cannot answer
// is the empty string or the unchanged input.
//
// Rules are created and owned by PhoneRuleManager and never destroyed, so
// the interface has no public destructor; callers never delete a rule.
// A rule handed out is not changed again, and its const operations may run
// from any number of threads at once. The setters are for the catalogue
// while it builds a rule.

#ifndef TESSERA_NUMBERS_IPHONE_RULE_H_
#define TESSERA_NUMBERS_IPHONE_RULE_H_

#include <cstdint>
#include <string>

namespace tessera {

// Kind of a numbering plan. NANP_PLAN behaves as OPEN_PLAN wherever the
// plan is read; any value outside 1..4 does too.
enum DialingPlan : int32_t {
  OPEN_PLAN = 1,
  CLOSED_PLAN = 2,
  CLOSED_PLAN_WITH_TRUNK = 3,
  NANP_PLAN = 4,
};

class IPhoneRule {
 public:
  // The number without "(", ")", " ", "-" and ".".
  virtual std::string stripRawNumber(std::string number) const = 0;

  virtual std::string getCountryName() const = 0;
  virtual void setCountryName(std::string value) = 0;
  virtual std::string getCountryFullName() const = 0;
  virtual void setCountryFullName(std::string value) = 0;
  virtual std::string getInternationalPrefix() const = 0;
  virtual void setInternationalPrefix(std::string value) = 0;
  virtual std::string getTrunkPrefix() const = 0;
  virtual void setTrunkPrefix(std::string value) = 0;
  // Appends prefix to the extra (carrier) international prefixes; the
  // second string is not used.
  virtual void addInternationalPrefix(std::string prefix,
                                      std::string unused) = 0;
  virtual void clearInternationalPrefix() = 0;
  virtual bool hasMoreInternationalPrefix() const = 0;
  virtual std::string getCountryCode() const = 0;
  virtual void setCountryCode(std::string value) = 0;
  // The area code local numbers of this country are dialled in: the rule's
  // own, else the SIM operator's (the network operator's when roaming) if
  // that operator is in this country; empty for closed plans.
  virtual std::string getAreaCode(bool roaming) const = 0;
  virtual void setAreaCode(std::string value) = 0;
  virtual std::string getMainMCC() const = 0;
  virtual void setMainMCC(std::string value) = 0;
  virtual int32_t getMNCLength() const = 0;
  virtual void setMNCLength(int32_t value) = 0;
  virtual uint32_t getLocalMaxNumberLength() const = 0;
  virtual void setLocalMaxNumberLength(uint32_t value) = 0;
  virtual void setMixedLandMobile(bool value) = 0;
  virtual bool isMixedLandMobile() const = 0;
  virtual DialingPlan getDiallingPlan() const = 0;
  virtual void setDiallingPlan(DialingPlan value) = 0;
  // False for CLOSED_PLAN and CLOSED_PLAN_WITH_TRUNK, true otherwise.
  virtual bool isNoneClosedPlan() const = 0;

  virtual bool isStartWithPlus(std::string number) const = 0;
  virtual bool isStartWithInternationalPrefix(std::string number) const = 0;
  // Index of the first extra international prefix that begins number; -1.
  virtual int32_t IndexOfInternationalPrefix(std::string number) const = 0;
  // Written nationally: begins with the (non-empty) trunk prefix and not
  // with the international prefix.
  virtual bool isDomesticFormat(std::string number) const = 0;

  virtual bool matchSpecialNumber(std::string number) const = 0;   // pattern 5
  virtual bool matchNoneGeoCodes(std::string number) const = 0;    // pattern 4
  virtual bool matchGeoCodes(std::string number) const = 0;        // pattern 3
  virtual bool matchLocalService(std::string number) const = 0;    // pattern 7

  virtual std::string normalizedFromLocalIDDNumber(
      std::string number) const = 0;
  virtual std::string normalizedFromCarrierIDDNumber(std::string number,
                                                     int32_t index) const = 0;
  virtual std::string normalizedFromDomesticNumber(
      std::string number) const = 0;
  virtual std::string normalizedFromSpecialNumber(std::string number,
                                                  bool roaming) const = 0;
  virtual std::string normalizedFromNoneGeoCodesNumber(
      std::string number) const = 0;
  virtual std::string normalizedFromGeoCodesNumber(std::string number,
                                                   bool roaming) const = 0;
  virtual std::string normalizedFromDefaultRule(std::string number,
                                                bool roaming) const = 0;

  // Forms of a normalised number.
  virtual std::string getLocalDialNumber(std::string number) const = 0;
  virtual std::string getDomesticDialNumber(std::string number) const = 0;
  virtual std::string getInternationDialNumber(std::string number) const = 0;
  virtual std::string getDomesticNumberWithTrunk(std::string number) const = 0;
  virtual std::string getDomesticNumberWithoutTrunk(
      std::string number) const = 0;
  virtual std::string getInternationNumberWithPrefix(
      std::string number) const = 0;
  virtual std::string getInternationNumberWithoutPrefix(
      std::string number) const = 0;
  virtual std::string getInternationNumberWithPlus(
      std::string number) const = 0;
  virtual std::string getSpecificLocalNumber(std::string number) const = 0;
  virtual std::string getSpecificCountryCode(std::string number) const = 0;
  virtual std::string getSpecificAreaCode(std::string number) const = 0;

  virtual bool isMobile(std::string number) const = 0;    // pattern 16
  virtual bool isNoneGeo(std::string number) const = 0;   // pattern 17
  virtual bool isLandLine(std::string number) const = 0;  // pattern 15
  virtual bool isNested(std::string number) const = 0;    // pattern 18
  virtual std::string getSpecificVoIPServiceNumber(
      std::string number) const = 0;
  virtual std::string getSpecificVoIPMessageBody(
      std::string number) const = 0;

  // The operator code of the main network that operatorCode belongs to.
  virtual std::string getMainOperateCode(std::string operatorCode) const = 0;

 protected:
  IPhoneRule() = default;
  ~IPhoneRule() = default;
};

}  // namespace tessera

#endif  // TESSERA_NUMBERS_IPHONE_RULE_H_
