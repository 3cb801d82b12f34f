// PhoneNumber: construction, stored fields, number forms and normalisation.

#include "tessera/numbers/phone_number.h"

#include <utility>

#include "tessera/numbers/iphone_rule.h"
#include "tessera/numbers/option.h"
#include "tessera/numbers/phone_rule_manager.h"
#include "tessera/numbers/text_prefix.h"

namespace tessera {

namespace {

// Tokens of the form the raw number was written in.
constexpr char kTokenOther[] = "{O}";
// These tokens go into dialMethod_.transformFormat and record how the raw number was written:
// international prefix, plus, domestic, service or local. {O} covers carrier prefixes, special
// numbers and numbers that were never classified.
constexpr char kTokenIdd[] = "{I}";
constexpr char kTokenPlus[] = "{+}";
constexpr char kTokenDomestic[] = "{D}";
constexpr char kTokenService[] = "{S}";
constexpr char kTokenLocal[] = "{L}";

}  // namespace

// The constructor normalises at once. The early returns in normalizeNumber (empty, "112", "000",
// under three characters) leave transformFormat at {O}.
PhoneNumber::PhoneNumber(std::string raw, bool roaming)
    : rawPhoneNumber_(std::move(raw)), roaming_(roaming) {
  dialMethod_.transformFormat = kTokenOther;
  normalizeNumber();
}

PhoneNumber::PhoneNumber() = default;
PhoneNumber::~PhoneNumber() = default;

std::string PhoneNumber::getRawPhoneNumber() {
  // Gives the number as dialled, with the service number in front: service "17951" and raw
  // "13800138000" give "1795113800138000".
  return dialMethod_.serviceNumber + rawPhoneNumber_;
}

void PhoneNumber::setRawPhoneNumber(std::string raw) {
  rawPhoneNumber_ = std::move(raw);
  // Renormalising recomputes both rules and the format token; the service number is not reset.
  normalize();
}

std::string PhoneNumber::getNormalizedNumber() { return normalizedNumber_; }

std::string PhoneNumber::getNormalizedNumberWithoutAreacode() {
  // Only the geo-code branch of normalizeNumber fills the version without area code; every other
  // branch falls back to the full normalised number.
  return normalizedNumberWithoutAreacode_.empty()
             ? normalizedNumber_
             : normalizedNumberWithoutAreacode_;
}

void PhoneNumber::setRoaming(bool roaming) {
  // Renormalises only on a change, because normalizeNumber reads roaming_ to choose the default
  // rule and to pass to the normalising calls.
  const bool changed = roaming != roaming_;
  roaming_ = roaming;
  if (changed) normalize();
}

bool PhoneNumber::isRoaming() { return roaming_; }
bool PhoneNumber::isFromLocalNumber() { return fromLocalNumber_; }
IPhoneRule* PhoneNumber::getLocationRule() { return locationRule_; }
IPhoneRule* PhoneNumber::getDestinationRule() { return destinationRule_; }

bool PhoneNumber::isNested() {
  return locationRule_ != nullptr &&
         locationRule_->isNested(getNormalizedNumber());
}

void PhoneNumber::setServiceNumber(std::string serviceNumber) {
  dialMethod_.serviceNumber = std::move(serviceNumber);
}
std::string PhoneNumber::getServiceNumber() {
  return dialMethod_.serviceNumber;
}
void PhoneNumber::setTransformFormat(std::string format) {
  dialMethod_.transformFormat = std::move(format);
}
std::string PhoneNumber::getTransformFormat() {
  return dialMethod_.transformFormat;
}

int PhoneNumber::getSuggestedGeoCodeLength() { return 8; }

// ---- number forms

template <typename Form>
std::string PhoneNumber::destinationForm(Form form) {
  // form is a pointer to member of IPhoneRule, so every destination form shares this null check
  // and this fallback.
  const std::string normalized = getNormalizedNumber();
  // Only a default-constructed number has no rule.
  if (destinationRule_ == nullptr) return normalized;
  std::string answer = (destinationRule_->*form)(normalized);
  // An empty answer means the rule gives no such form, so the normalised number is returned
  // instead.
  return answer.empty() ? normalized : answer;
}

std::string PhoneNumber::getLocalDialNumber() {
  return getLocaNumberWithoutAreaCode();
}
std::string PhoneNumber::getDomesticDialNumber() {
  return destinationForm(&IPhoneRule::getDomesticDialNumber);
}
std::string PhoneNumber::getInternationDialNumber() {
  return getInternationNumberWithPlus();
}
std::string PhoneNumber::getLocaNumberWithoutAreaCode() {
  return destinationForm(&IPhoneRule::getSpecificLocalNumber);
}
std::string PhoneNumber::getDomesticNumberWithTrunk() {
  return destinationForm(&IPhoneRule::getDomesticNumberWithTrunk);
}
std::string PhoneNumber::getDomesticNumberWithoutTrunk() {
  return destinationForm(&IPhoneRule::getDomesticNumberWithoutTrunk);
}
std::string PhoneNumber::getInternationNumberWithoutPrefix() {
  return destinationForm(&IPhoneRule::getInternationNumberWithoutPrefix);
}
std::string PhoneNumber::getInternationNumberWithPlus() {
  return destinationForm(&IPhoneRule::getInternationNumberWithPlus);
}

std::string PhoneNumber::getInternationNumberWithPrefix() {
  // The one form written the way the user's own country dials abroad.
  const std::string normalized = getNormalizedNumber();
  // As with the destination forms, a missing rule or an empty answer falls back to the normalised
  // number.
  if (locationRule_ == nullptr) return normalized;
  std::string answer = locationRule_->getInternationNumberWithPrefix(normalized);
  return answer.empty() ? normalized : answer;
}

std::string PhoneNumber::getAreaCode() {
  // Unlike the forms, no rule gives an empty area code, not the normalised number.
  if (destinationRule_ == nullptr) return std::string();
  return destinationRule_->getSpecificAreaCode(getNormalizedNumber());
}

std::string PhoneNumber::getAttrMainInfo() { return getAttr(1); }
std::string PhoneNumber::getAttrMappedAreaCode() { return getAttr(2); }

void PhoneNumber::setDestinationRule(IPhoneRule* rule) {
  destinationRule_ = rule;
}
void PhoneNumber::setLocationRule(IPhoneRule* rule) { locationRule_ = rule; }

bool PhoneNumber::IsTheNumberInChina(std::string number) {
  // Only the "+86" form counts; "0086…" or a domestic form answers false.
  return beginsWith(number, "+86");
}

std::vector<std::string> PhoneNumber::getSuggestion(std::string /*text*/,
                                                    bool /*flag*/) {
  // Both arguments are ignored and the list is always empty.
  return {};
}

// ---- normalisation

void PhoneNumber::normalize() { normalizeNumber(); }

void PhoneNumber::normalizeNumber() {
  // Clearing first keeps values from an earlier raw number from surviving any branch or early
  // return below.
  normalizedNumber_.clear();
  normalizedNumberWithoutAreacode_.clear();
  fromLocalNumber_ = false;

  PhoneRuleManager* catalogue = PhoneRuleManager::getInst();
  const bool roaming = roaming_;
  locationRule_ = catalogue->getDefaultRule(roaming);
  destinationRule_ = locationRule_;  // the same call gives the same rule

  const std::string& raw = rawPhoneNumber_;
  // An empty raw number leaves both rules at the default and no normalised number.
  if (raw.empty()) return;
  // Emergency and very short numbers have no "+" form.
  if (raw == "112" || raw.size() < 3 || raw == "000") {
    // Kept as written: "112", "000" and any one- or two-character number.
    normalizedNumber_ = raw;
    return;
  }
  // A Chinese SIM dialling China with the international prefix is read
  // under the Chinese rule wherever the phone is.
  if (beginsWith(raw, "0086") &&
      OptionManager::getInst()->getOption()->getSIM().countryName == "CN") {
    // Both rules switch to the Chinese rule, so the stripping and tests below use it.
    locationRule_ = catalogue->getCN();
    destinationRule_ = locationRule_;
  }

  // All later tests and normalisations work on the stripped form, not on raw.
  const std::string stripped = locationRule_->stripRawNumber(raw);

  // Location tests: each is made; a later one that holds wins.
  if (locationRule_->isStartWithInternationalPrefix(stripped)) {
    normalizedNumber_ = locationRule_->normalizedFromLocalIDDNumber(stripped);
    dialMethod_.transformFormat = kTokenIdd;
  }
  // Runs even when the prefix test above matched, so a carrier prefix found here replaces that
  // result and its {I} token.
  if (locationRule_->hasMoreInternationalPrefix()) {
    const int32_t index = locationRule_->IndexOfInternationalPrefix(stripped);
    if (index >= 0) {
      normalizedNumber_ =
          locationRule_->normalizedFromCarrierIDDNumber(stripped, index);
      dialMethod_.transformFormat = kTokenOther;
    }
  }
  // Tested last, so a plus form overrides both prefix results.
  if (locationRule_->isStartWithPlus(stripped)) {
    normalizedNumber_ = stripped;
    dialMethod_.transformFormat = kTokenPlus;
  }
  // A location test that matched decides the destination rule from the normalised number and skips
  // the chain below; fromLocalNumber_ stays false.
  if (!normalizedNumber_.empty()) {
    destinationRule_ =
        catalogue->getPhoneRuleFromNormailzedNumber(normalizedNumber_);
    return;
  }

  // Destination chain: the first class that holds decides.
  IPhoneRule* rule = destinationRule_;
  // The rule here is still the default rule, or the Chinese one after the "0086" switch.
  if (rule->isDomesticFormat(stripped)) {
    normalizedNumber_ = rule->normalizedFromDomesticNumber(stripped);
    dialMethod_.transformFormat = kTokenDomestic;
  } else if (rule->matchSpecialNumber(stripped)) {
    normalizedNumber_ = rule->normalizedFromSpecialNumber(stripped, roaming);
    dialMethod_.transformFormat = kTokenOther;
    fromLocalNumber_ = true;
  } else if (rule->matchLocalService(stripped)) {
    normalizedNumber_ = stripped;
    dialMethod_.transformFormat = kTokenService;
    fromLocalNumber_ = true;
  } else if (rule->matchNoneGeoCodes(stripped)) {
    normalizedNumber_ = rule->normalizedFromNoneGeoCodesNumber(stripped);
    dialMethod_.transformFormat = kTokenDomestic;
  } else if (rule->matchGeoCodes(stripped)) {
    normalizedNumber_ = rule->normalizedFromGeoCodesNumber(stripped, roaming);
    // The only branch that records a number without area code: the stripped input itself.
    normalizedNumberWithoutAreacode_ = stripped;
    dialMethod_.transformFormat = kTokenLocal;
    fromLocalNumber_ = true;
  } else {
    // Nothing above matched, so the rule's default normalisation applies and the number counts as
    // local.
    normalizedNumber_ = rule->normalizedFromDefaultRule(stripped, roaming);
    dialMethod_.transformFormat = kTokenLocal;
    fromLocalNumber_ = true;
  }
}

}  // namespace tessera
