// Country detection: the catalogue's lookups by mobile country code, by the
// calling-code prefix of a normalised number and by ICCID.

#include <span>
#include <string_view>

#include "tessera/detection/detection_tables.h"
#include "tessera/numbers/phone_rule_manager.h"
#include "tessera/numbers/text_prefix.h"

namespace tessera {

namespace {

// The text up to its first NUL.
std::string_view beforeNul(const std::string& text) {
  return std::string_view(text).substr(0, text.find('\0'));
}

// ISO code of the first row whose key begins text; "" when none does.
std::string_view firstPrefixRow(std::span<const DetectionRow> table,
                                std::string_view text) {
  for (const DetectionRow& row : table) {
    if (beginsWith(text, row.key)) return row.iso;
  }
  return {};
}

}  // namespace

IPhoneRule* PhoneRuleManager::getPhoneRuleFromMNC(std::string operatorCode) {
  // The mobile country code is compared whole: a shorter code, or one with a
  // NUL among its first three characters, equals no key.
  const std::string_view mcc = std::string_view(operatorCode).substr(0, 3);
  for (const DetectionRow& row : mccTable()) {
    if (row.key == mcc) return getPhoneRule(std::string(row.iso));
  }
  return getPhoneRule(std::string());
}

IPhoneRule* PhoneRuleManager::getPhoneRuleFromNormailzedNumber(
    std::string number) {
  return getPhoneRule(
      std::string(firstPrefixRow(numberPrefixTable(), beforeNul(number))));
}

IPhoneRule* PhoneRuleManager::getPhoneRuleFromICCID(std::string iccid) {
  return getPhoneRule(
      std::string(firstPrefixRow(iccidTable(), beforeNul(iccid))));
}

}  // namespace tessera
