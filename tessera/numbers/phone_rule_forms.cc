// PhoneRule: class tests and the forms of a normalised number.

#include <utility>

#include "tessera/numbers/phone_rule.h"
#include "tessera/numbers/text_prefix.h"

namespace tessera {

namespace {

// Patterns tried, in order, by the extracting forms.
constexpr int32_t kExtractSequence[] = {
    PhoneRule::kTollFreeSlot, PhoneRule::kNoneGeoSlot,
    PhoneRule::kLandLineSlot, PhoneRule::kSevenHundredSlot};

// Asks one extraction for both the area-code part and the local-number part, for the domestic
// forms.
constexpr int32_t kAreaAndLocal =
    RegExPattern::kAreaCodePart | RegExPattern::kLocalNumberPart;

}  // namespace

bool PhoneRule::matchSpecialNumber(std::string number) const {
  return patterns_[kSpecialNumberSlot].isMatch(number);
}
bool PhoneRule::matchNoneGeoCodes(std::string number) const {
  return patterns_[kNoneGeoCodesSlot].isMatch(number);
}
bool PhoneRule::matchGeoCodes(std::string number) const {
  return patterns_[kGeoCodesSlot].isMatch(number);
}
bool PhoneRule::matchLocalService(std::string number) const {
  return patterns_[kLocalServiceSlot].isMatch(number);
}
bool PhoneRule::isMobile(std::string number) const {
  return patterns_[kMobileSlot].isMatch(number);
}
bool PhoneRule::isNoneGeo(std::string number) const {
  return patterns_[kNoneGeoSlot].isMatch(number);
}
bool PhoneRule::isLandLine(std::string number) const {
  return patterns_[kLandLineSlot].isMatch(number);
}
bool PhoneRule::isNested(std::string number) const {
  return patterns_[kNestedSlot].isMatch(number);
}

// The first pattern in the order 10, 17, 15, 12 that yields the masked parts wins. out is cleared
// when none does, so callers that ignore the result get the empty string.
bool PhoneRule::extractFromSequence(const std::string& number, int32_t mask,
                                    std::string& out) const {
  for (const int32_t slot : kExtractSequence) {
    if (patterns_[slot].getPartial(number, mask, out)) return true;
  }
  out.clear();
  return false;
}

// Returns false without touching out when the number is not mobile or the rule is mixed
// land/mobile. In those cases the callers fall through to the general sequence.
bool PhoneRule::extractMobile(const std::string& number, int32_t mask,
                              std::string& out) const {
  if (!isMobile(number) || isMixedLandMobile()) return false;
  return patterns_[kMobileSlot].getPartial(number, mask, out);
}

// ---- international forms

std::string PhoneRule::getInternationNumberWithPlus(std::string number) const {
  // A number with "+" comes back unchanged. Without "+", only a rule with no calling code passes
  // it through. Example: "0123" on a rule with code "44" gives "".
  if (isStartWithPlus(number)) return number;
  return countryCode_.empty() ? number : std::string();
}

std::string PhoneRule::getInternationNumberWithoutPrefix(
    std::string number) const {
  // Example: "+4412" gives "4412".
  if (isStartWithPlus(number)) return dropFirst(number, sPlus.size());
  return countryCode_.empty() ? number : std::string();
}

std::string PhoneRule::getInternationNumberWithPrefix(
    std::string number) const {
  if (isStartWithPlus(number)) {
    // Example: with international prefix "00", "+4412" gives "004412". The field is read directly,
    // so an overridden getInternationalPrefix is not consulted.
    return internationalPrefix_ + dropFirst(number, sPlus.size());
  }
  return countryCode_.empty() ? number : std::string();
}

// ---- extracting forms

std::string PhoneRule::getSpecificAreaCode(std::string number) const {
  std::string out;
  extractFromSequence(number, RegExPattern::kAreaCodePart, out);
  return out;
}

std::string PhoneRule::getSpecificCountryCode(std::string number) const {
  std::string out;
  extractFromSequence(number, RegExPattern::kCountryCodePart, out);
  return out;
}

std::string PhoneRule::getSpecificLocalNumber(std::string number) const {
  std::string out;
  if (extractMobile(number, RegExPattern::kLocalNumberPart, out)) return out;
  if (extractFromSequence(number, RegExPattern::kLocalNumberPart, out)) {
    return out;
  }
  // No pattern knows the number: its last eight characters, or the number
  // without its "+".
  if (number.size() >= 10) return number.substr(number.size() - 8);
  if (isStartWithPlus(number)) return dropFirst(number, sPlus.size());
  return number;
}

std::string PhoneRule::getDomesticNumberWithoutTrunk(
    std::string number) const {
  std::string out;
  if (extractMobile(number, kAreaAndLocal, out)) return out;
  if (extractFromSequence(number, kAreaAndLocal, out)) return out;
  // With no pattern match, a rule without a calling code returns the number as given; any other
  // rule returns "".
  return countryCode_.empty() ? number : std::string();
}

std::string PhoneRule::getDomesticNumberWithTrunk(std::string number) const {
  // Read through the overridable accessor, unlike the calling code, so a country class's trunk
  // prefix override applies to every branch below.
  const std::string trunk = getTrunkPrefix();
  std::string out;
  if (extractMobile(number, kAreaAndLocal, out)) return trunk + out;
  if (extractFromSequence(number, kAreaAndLocal, out)) return trunk + out;
  // Example: trunk "0", no calling code, "12345" gives "012345". A number with "+", or any number
  // on a rule with a calling code, comes back unchanged.
  if (countryCode_.empty() && !isStartWithPlus(number)) return trunk + number;
  return number;
}

std::string PhoneRule::getSpecificVoIPServiceNumber(std::string number) const {
  std::string out;
  // The area-code part of the nested pattern is the service number. The result is what getPartial
  // leaves in out, which starts empty.
  patterns_[kNestedSlot].getPartial(number, RegExPattern::kAreaCodePart, out);
  return out;
}

std::string PhoneRule::getSpecificVoIPMessageBody(std::string number) const {
  std::string out;
  patterns_[kNestedSlot].getPartial(number, RegExPattern::kLocalNumberPart,
                                    out);
  return out;
}

// ---- dial forms

std::string PhoneRule::getLocalDialNumber(std::string number) const {
  // Each dial form is exactly one normalised form: local maps to the specific local number,
  // domestic to the form with trunk, and international to the form with the prefix.
  return getSpecificLocalNumber(std::move(number));
}

std::string PhoneRule::getDomesticDialNumber(std::string number) const {
  return getDomesticNumberWithTrunk(std::move(number));
}

std::string PhoneRule::getInternationDialNumber(std::string number) const {
  return getInternationNumberWithPrefix(std::move(number));
}

}  // namespace tessera
