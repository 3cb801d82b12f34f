// PhoneRuleManager: the rule catalogue, and the country detection lookups.
//
// getPhoneRule hands out the dialing rule of a two-letter ISO code: the
// country class for CN, US, CA, SE, GB, HK, FR, IT, ES, PT, DK, AT and NL,
// a plain rule filled from the country table for the 177 table codes, and
// for any other code (compared whole and case-sensitively, the empty code
// included) a fallback rule of its own with calling code "999" and country
// name "##". A rule is built on the first request for its code and the same
// object is returned for that code ever after. Results are never null;
// rules belong to the catalogue and are never deleted by callers.
//
// The detection lookups (by mobile country code, by the calling-code prefix
// of a normalised number, by ICCID) each try a constant table and end in
// getPhoneRule of the matching row's ISO code, or of "" (the fallback rule)
// when no row matches.
//
// Threads: getInst is thread-safe and the instance lives until the process
// ends; every member may be called from any thread. Look-up and insertion
// of the rule map run under one mutex, so concurrent first requests for a
// code all receive the same rule.

#ifndef TESSERA_NUMBERS_PHONE_RULE_MANAGER_H_
#define TESSERA_NUMBERS_PHONE_RULE_MANAGER_H_

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tessera/numbers/iphone_rule.h"

namespace tessera {

class PhoneRule;

inline constexpr char FALLBACK_COUNTRY_CODE[] = "999";
inline constexpr char FALLBACK_COUNTRY_NAME[] = "##";

class PhoneRuleManager {
 public:
  // The process-wide catalogue, created on the first call.
  static PhoneRuleManager* getInst();

  // An empty catalogue. The system uses only getInst(); tests build their
  // own to watch the cache.
  PhoneRuleManager();
  ~PhoneRuleManager();
  PhoneRuleManager(const PhoneRuleManager&) = delete;
  PhoneRuleManager& operator=(const PhoneRuleManager&) = delete;

  IPhoneRule* getPhoneRule(std::string iso);
  IPhoneRule* getCN();  // getPhoneRule("CN")
  IPhoneRule* getUS();  // getPhoneRule("US")
  // The rule of the network operator's country when roaming, else of the
  // SIM operator's (OptionManager's option set, current slot).
  IPhoneRule* getDefaultRule(bool roaming);
  IPhoneRule* getDefaultRule();  // with Option::isRoaming()

  // Country detection (tessera/detection).
  // By the first three characters of operatorCode (the mobile country
  // code), compared whole with the table's codes.
  IPhoneRule* getPhoneRuleFromMNC(std::string operatorCode);
  // By the "+" and calling-code prefix of number (up to its first NUL).
  IPhoneRule* getPhoneRuleFromNormailzedNumber(std::string number);
  // By the "89" and country-code prefix of iccid (up to its first NUL).
  IPhoneRule* getPhoneRuleFromICCID(std::string iccid);

  // Number of codes the catalogue has built a rule for.
  size_t cachedRuleCount() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::unique_ptr<PhoneRule>> rules_;
};

}  // namespace tessera

#endif  // TESSERA_NUMBERS_PHONE_RULE_MANAGER_H_
