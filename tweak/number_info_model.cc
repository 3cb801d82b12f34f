/*
 * Fills in the derived texts of a number record: the normalised number at construction, the
 * bracketed attribution, the localized tag and the composed call-screen text. textForNumber builds
 * its text from localizedTag and the record's name. It passes each through removeDupelicateStr,
 * which relies on containsSubString, so nothing is added that the host text or label already
 * shows. Localization uses the LMDialerZintra table with an empty comment, so a key without a
 * translation shows as itself.
 */
#include "tweak/number_info_model.h"

#include "platform/format.h"
#include "platform/localized.h"
#include "platform/log.h"
#include "tweak/number_util.h"

namespace tweak {

namespace {

platform::String localized(const platform::String& key) {
  return platform::localizedString(key, platform::String(""), kLocalizedTable);
}

}  // namespace

NumberInfoModel::NumberInfoModel() : normalizedNumber("") {}

NumberInfoModel::NumberInfoModel(const platform::String& number)
    : normalizedNumber(NumberUtil::getNormalizedNumberAccordingNetwork(number)) {}

const std::vector<std::string>& NumberInfoModel::classificationKeys() {
  static const auto* keys = new std::vector<std::string>{
      "house agent", "insurance",          "financial products", "headhunting",
      "promote sales", "repair",           "book hotel/airline", "public services",
      "express",     "fraud",              "crank"};
  return *keys;
}

void NumberInfoModel::loadLocation() {
  // A number already in "+86" form asks for type 1 (main information). Any other number asks for
  // type 3 (the call screen's text).
  const int32_t type = normalizedNumber.hasPrefix("+86") ? 1 : 3;
  const platform::String attr = NumberUtil::getNumberAttr(normalizedNumber, type);
  // An empty attribution leaves location empty, which gives textForNumber nothing to move. An
  // attribution "X" gives "(X)".
  location = attr.isEmpty() ? platform::String("") : platform::stringWithFormat("(%@)", attr);
}

platform::String NumberInfoModel::localizedTag() const {
  if (!isCallerId) return platform::String("");
  // A missing classification is looked up as "", so the tag comes out empty.
  const platform::String tag = localized(classify.isMissing() ? platform::String("") : classify);
  // The format itself is localized before formatting, so a translation can place text around %d.
  // With no translation, markCount 12 gives "(12 marks)".
  const platform::String marks =
      markCount >= 1 ? platform::stringWithFormat(localized("(%d marks)").utf8(), markCount)
                     : platform::String("");
  return platform::stringWithFormat("%@%@", tag, marks);
}

platform::String NumberInfoModel::removeDupelicateStr(const platform::String& s,
                                                      const platform::String& text,
                                                      const platform::String& label) {
  // Missing and empty inputs come back as they are, so an empty name or tag never counts as a
  // duplicate and never logs.
  if (s.isMissing() || s.isEmpty()) return s;
  // The text is checked before the label. A hit returns a missing string, which the isEmpty checks
  // in textForNumber then drop.
  if (text.isPresent() && containsSubString(text, s)) {
    platform::log("text %@ already contains %@", text, s);
    return platform::String();
  }
  if (label.isPresent() && containsSubString(label, s)) {
    platform::log("label %@ already contains %@", label, s);
    return platform::String();
  }
  return s;
}

platform::String NumberInfoModel::textForNumber(const platform::String&,
                                                const platform::String& originalText,
                                                const platform::String& label,
                                                bool hasLocation) const {
  // A missing host text becomes "", so the formats below never print a missing value.
  const platform::String text = originalText.isMissing() ? platform::String("") : originalText;
  const platform::String n = removeDupelicateStr(name, text, label);
  const platform::String g = removeDupelicateStr(localizedTag(), text, label);
  const platform::String namePart =
      n.isEmpty() ? platform::String("") : platform::stringWithFormat(" %@ ", n);
  const platform::String tagPart =
      g.isEmpty() ? platform::String("") : platform::stringWithFormat("%@:", g);
  // Without hasLocation the location is left out entirely. Tag "express", text "N" and name "Acme"
  // give "express:N Acme ".
  if (!hasLocation) return platform::stringWithFormat("%@%@%@", tagPart, text, namePart);
  platform::String body = text;
  // Every occurrence of the location is cut from the text, then the location is appended once at
  // the end. Text "(R)N(R)" with location "(R)" gives "N(R)".
  if (!location.isEmpty() && containsSubString(text, location)) {
    body = text.replacingOccurrences(location.utf8(), "");
  }
  return platform::stringWithFormat("%@%@%@%@", tagPart, body, namePart, location);
}

void NumberInfoModel::printInfo() const {
  platform::log("%@ %@ %@ %d", rawNumber, name, classify, markCount);
}

// An empty s never matches a non-empty receiver, so an empty location or name never counts as
// already shown.
bool containsSubString(const platform::String& receiver, const platform::String& s) {
  platform::log("%s", "-[NSString(lmutil) containsSubString:]");
  if (receiver.isMissing()) return false;
  if (receiver.isEmpty()) return s.isEmpty();
  return receiver.contains(s.utf8());
}

}  // namespace tweak
