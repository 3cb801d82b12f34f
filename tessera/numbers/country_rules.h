// The thirteen countries whose dialing rules are classes of their own. Each
// constructor runs the PhoneRule constructor and then sets the country's
// fields and patterns (country_rule_table.h); only the rule catalogue
// creates them.
//
// PhoneRuleUS (and PhoneRuleCA through it) holds a pattern 19, a national
// number written without trunk prefix, and reads domestic numbers and
// domestic dial forms its own way; PhoneRuleCN reads unrecognised numbers,
// domestic dial forms and merged network codes its own way.

#ifndef TESSERA_NUMBERS_COUNTRY_RULES_H_
#define TESSERA_NUMBERS_COUNTRY_RULES_H_

#include <string>

#include "tessera/numbers/phone_rule.h"
#include "tessera/numbers/regex_pattern.h"

namespace tessera {

class PhoneRuleNL : public PhoneRule {
 public:
  PhoneRuleNL();
};

class PhoneRuleAT : public PhoneRule {
 public:
  PhoneRuleAT();
};

class PhoneRuleDK : public PhoneRule {
 public:
  PhoneRuleDK();
};

class PhoneRulePT : public PhoneRule {
 public:
  PhoneRulePT();
};

class PhoneRuleES : public PhoneRule {
 public:
  PhoneRuleES();
};

class PhoneRuleIT : public PhoneRule {
 public:
  PhoneRuleIT();
};

class PhoneRuleGB : public PhoneRule {
 public:
  PhoneRuleGB();
};

// Sets pattern 8 only: every class test is false and every number form
// takes its fallback.
class PhoneRuleSE : public PhoneRule {
 public:
  PhoneRuleSE();
};

class PhoneRuleFR : public PhoneRule {
 public:
  PhoneRuleFR();
};

class PhoneRuleHK : public PhoneRule {
 public:
  PhoneRuleHK();
};

class PhoneRuleUS : public PhoneRule {
 public:
  PhoneRuleUS();
  ~PhoneRuleUS() override;

  // The PhoneRule test, or else isAltDomesticFormat.
  bool isDomesticFormat(std::string number) const override;
  // A number isAltDomesticFormat accepts becomes "+", the calling code and
  // the whole number; any other the PhoneRule way.
  std::string normalizedFromDomesticNumber(std::string number) const override;
  // getDomesticNumberWithoutTrunk.
  std::string getDomesticDialNumber(std::string number) const override;

  // Pattern 19 matches: a national number without trunk prefix.
  virtual bool isAltDomesticFormat(std::string number) const;

  const RegExPattern& pattern19() const { return pattern19_; }

 private:
  RegExPattern pattern19_;
};

// The United States rule with country name "CA" and main MCC "302".
class PhoneRuleCA : public PhoneRuleUS {
 public:
  PhoneRuleCA();
};

class PhoneRuleCN : public PhoneRule {
 public:
  PhoneRuleCN();

  // Only a number beginning with "96" gets the PhoneRule reading; any
  // other comes back unchanged.
  std::string normalizedFromDefaultRule(std::string number,
                                        bool roaming) const override;
  // With trunk prefix when pattern 15 (land line) matches, else without.
  std::string getDomesticDialNumber(std::string number) const override;
  // "46002", "46007", "46020" give "46000"; "46099" gives "46003".
  std::string getMainOperateCode(std::string operatorCode) const override;
};

}  // namespace tessera

#endif  // TESSERA_NUMBERS_COUNTRY_RULES_H_
