// PhoneRule: the dialing rule of one country, implementing IPhoneRule.
//
// A new rule holds the defaults (international prefix "00", trunk prefix
// "0", MNC length 2, local maximum length 8, not mixed, CLOSED_PLAN, the
// other strings empty) and patterns 0 to 2; slots 3 to 18 match nothing
// until set. The country classes (country_rules.h) set their data in their
// constructors; the catalogue fills plain rules through the setters.
//
// Pattern slots read by the operations: 3 matchGeoCodes, 4
// matchNoneGeoCodes, 5 matchSpecialNumber, 7 matchLocalService, 15
// isLandLine, 16 isMobile, 17 isNoneGeo, 18 isNested and the two nested
// parts; the extracting forms try 10, 17, 15, 12 in that order (16 first for
// a mobile number unless the rule is mixed land/mobile).
//
// Prefix tests are literal comparisons at position 0; an empty prefix
// begins every text. Operations never throw: a number shorter than a prefix
// to be dropped gives the empty remainder.
//
// Not copyable. After the catalogue hands a rule out it is only read, from
// any number of threads.

#ifndef TESSERA_NUMBERS_PHONE_RULE_H_
#define TESSERA_NUMBERS_PHONE_RULE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tessera/numbers/country_rule_table.h"
#include "tessera/numbers/iphone_rule.h"
#include "tessera/numbers/regex_pattern.h"

namespace tessera {

class PhoneRule : public IPhoneRule {
 public:
  // Slots that operations read.
  enum PatternSlot : int32_t {
    kGeoCodesSlot = 3,
    kNoneGeoCodesSlot = 4,
    kSpecialNumberSlot = 5,
    kLocalServiceSlot = 7,
    kTollFreeSlot = 10,
    kSevenHundredSlot = 12,
    kLandLineSlot = 15,
    kMobileSlot = 16,
    kNoneGeoSlot = 17,
    kNestedSlot = 18,
  };
  static constexpr int32_t kPatternCount = 19;  // slots 0..18

  // "+", the sign every operation tests for and writes.
  static const std::string sPlus;

  PhoneRule();
  virtual ~PhoneRule();

  PhoneRule(const PhoneRule&) = delete;
  PhoneRule& operator=(const PhoneRule&) = delete;

  // The pattern of slot 0..18. REQUIRES: 0 <= slot < kPatternCount.
  const RegExPattern& pattern(int32_t slot) const;

  std::string stripRawNumber(std::string number) const override;

  std::string getCountryName() const override;
  void setCountryName(std::string value) override;
  std::string getCountryFullName() const override;
  void setCountryFullName(std::string value) override;
  std::string getInternationalPrefix() const override;
  void setInternationalPrefix(std::string value) override;
  std::string getTrunkPrefix() const override;
  void setTrunkPrefix(std::string value) override;
  void addInternationalPrefix(std::string prefix,
                              std::string unused) override;
  void clearInternationalPrefix() override;
  bool hasMoreInternationalPrefix() const override;
  std::string getCountryCode() const override;
  void setCountryCode(std::string value) override;
  std::string getAreaCode(bool roaming) const override;
  void setAreaCode(std::string value) override;
  std::string getMainMCC() const override;
  void setMainMCC(std::string value) override;
  int32_t getMNCLength() const override;
  void setMNCLength(int32_t value) override;
  uint32_t getLocalMaxNumberLength() const override;
  void setLocalMaxNumberLength(uint32_t value) override;
  void setMixedLandMobile(bool value) override;
  bool isMixedLandMobile() const override;
  DialingPlan getDiallingPlan() const override;
  void setDiallingPlan(DialingPlan value) override;
  bool isNoneClosedPlan() const override;

  bool isStartWithPlus(std::string number) const override;
  bool isStartWithInternationalPrefix(std::string number) const override;
  int32_t IndexOfInternationalPrefix(std::string number) const override;
  bool isDomesticFormat(std::string number) const override;

  bool matchSpecialNumber(std::string number) const override;
  bool matchNoneGeoCodes(std::string number) const override;
  bool matchGeoCodes(std::string number) const override;
  bool matchLocalService(std::string number) const override;

  std::string normalizedFromLocalIDDNumber(std::string number) const override;
  std::string normalizedFromCarrierIDDNumber(std::string number,
                                             int32_t index) const override;
  std::string normalizedFromDomesticNumber(std::string number) const override;
  std::string normalizedFromSpecialNumber(std::string number,
                                          bool roaming) const override;
  std::string normalizedFromNoneGeoCodesNumber(
      std::string number) const override;
  std::string normalizedFromGeoCodesNumber(std::string number,
                                           bool roaming) const override;
  std::string normalizedFromDefaultRule(std::string number,
                                        bool roaming) const override;

  std::string getLocalDialNumber(std::string number) const override;
  std::string getDomesticDialNumber(std::string number) const override;
  std::string getInternationDialNumber(std::string number) const override;
  std::string getDomesticNumberWithTrunk(std::string number) const override;
  std::string getDomesticNumberWithoutTrunk(std::string number) const override;
  std::string getInternationNumberWithPrefix(
      std::string number) const override;
  std::string getInternationNumberWithoutPrefix(
      std::string number) const override;
  std::string getInternationNumberWithPlus(std::string number) const override;
  std::string getSpecificLocalNumber(std::string number) const override;
  std::string getSpecificCountryCode(std::string number) const override;
  std::string getSpecificAreaCode(std::string number) const override;

  bool isMobile(std::string number) const override;
  bool isNoneGeo(std::string number) const override;
  bool isLandLine(std::string number) const override;
  bool isNested(std::string number) const override;
  std::string getSpecificVoIPServiceNumber(std::string number) const override;
  std::string getSpecificVoIPMessageBody(std::string number) const override;

  std::string getMainOperateCode(std::string operatorCode) const override;

 protected:
  // Sets the fields and patterns of a country class. A pattern of slot 19
  // goes to slot19, which must then be given.
  void applyClassData(const CountryClassData& data,
                      RegExPattern* slot19 = nullptr);

  // The first success of the extracting sequence (patterns 10, 17, 15, 12)
  // with mask; false when none matches.
  bool extractFromSequence(const std::string& number, int32_t mask,
                           std::string& out) const;
  // Pattern 16 with mask when the number is mobile and the rule not mixed.
  bool extractMobile(const std::string& number, int32_t mask,
                     std::string& out) const;

  // The calling code field itself, for the operations that read the field
  // rather than the (overridable) accessor.
  const std::string& countryCodeField() const { return countryCode_; }

 private:
  std::string countryName_;
  std::string countryFullName_;
  std::string internationalPrefix_;
  std::string trunkPrefix_;
  std::vector<std::string> extraInternationalPrefixes_;
  std::string countryCode_;
  std::string areaCode_;
  std::string mainMCC_;
  int32_t MNCLength_;
  uint32_t localMaxNumberLength_;
  bool mixedLandMobile_;
  DialingPlan diallingPlan_;
  RegExPattern patterns_[kPatternCount];
};

}  // namespace tessera

#endif  // TESSERA_NUMBERS_PHONE_RULE_H_
