// PhoneNumber::getAttr: the attribution text of a number.

#include "tessera/numbers/iphone_rule.h"
#include "tessera/numbers/option.h"
#include "tessera/numbers/phone_attr.h"
#include "tessera/numbers/phone_number.h"
#include "tessera/numbers/text_prefix.h"

namespace tessera {

namespace {

constexpr int32_t kAttrMainInfo = 1;
constexpr int32_t kAttrAreaCode = 2;
constexpr int32_t kAttrScreenText = 3;

}  // namespace

std::string PhoneNumber::getAttr(int32_t type) {
  std::string text;
  PhoneAttrTool* tool = PhoneAttrTool::getInst();
  if (!PhoneAttr::isInit()) return text;

  const std::string net =
      OptionManager::getInst()->getOption()->getNetwork().countryName;
  // Fixed phrases of the Chinese networks, read from the number as dialled.
  if (net == "CN") {
    if (dialMethod_.transformFormat == "{S}") return "Local service";
    if (beginsWith(rawPhoneNumber_, "00019") ||
        beginsWith(rawPhoneNumber_, "+019") ||
        beginsWith(rawPhoneNumber_, "019")) {
      return "VoIP call";
    }
    if (beginsWith(rawPhoneNumber_, "000886")) {
      return "Taiwan long-distance call";
    }
  }

  // A local number of an open plan is kept as written: the image knows it
  // by its digits, not by an area code guessed for it.
  std::string key = normalizedNumber_;
  if (dialMethod_.transformFormat == "{L}" && locationRule_ != nullptr &&
      locationRule_->isNoneClosedPlan()) {
    key = rawPhoneNumber_;
  }
  AttrResult found;
  if (!tool->search(key, found)) return text;

  if (type == kAttrAreaCode) return found.getAreaCode();
  if (type != kAttrMainInfo && type != kAttrScreenText) return text;

  const std::string business = found.getYellowPage();
  const std::string destination =
      destinationRule_ != nullptr ? destinationRule_->getCountryName() : "";
  if (destination != net ||
      (business.empty() && found.getFullArea(false).empty())) {
    text = found.getCountry() + " ";
  }
  const bool chinese = IsTheNumberInChina(getNormalizedNumber());

  if (type == kAttrMainInfo) {
    if (!business.empty()) {
      text += business;
    } else if (chinese) {
      text += found.getFullArea(true);
      text += found.getTelecome();
    } else {
      text += found.getFullArea(false);
    }
    return text;
  }

  // The call screen's text.
  if (!business.empty()) {
    text += business;
  } else if (chinese) {
    if (found.getArea(1).empty()) {
      text += found.getTelecome();
    } else {
      text += found.getArea(1) + found.getArea(2) + found.getArea(3);
    }
  } else {
    const std::string area2 = found.getArea(2);
    const std::string area3 = found.getArea(3);
    if (!area2.empty() || !area3.empty()) {
      text += area2;
      if (!area2.empty() && !area3.empty()) text += "/";
      text += area3;
    } else {
      text += found.getArea(1);
    }
  }
  return text;
}

}  // namespace tessera
