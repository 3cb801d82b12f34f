#include "tweak/lcd_updator.h"

#include <utility>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/run_loop.h"
#include "platform/threads.h"
#include "tweak/number_util.h"

namespace tweak {

namespace {

constexpr char kNotSupported[] = "the hooked function is not supported";

// The in-call updater whose text the calling thread is sending to its view
// (the main thread, inside updateMobilePhone); null otherwise.
thread_local const LCDUpdator* tApplying = nullptr;

}  // namespace

LCDUpdator::LCDUpdator(int32_t type, platform::Id hookee, platform::String text,
                       platform::String label, platform::String number, uint32_t breakPoint)
    : updatorType_(type),
      text_(std::move(text)),
      label_(std::move(label)),
      number_(std::move(number)),
      hookee_(std::move(hookee)),
      breakPoint_(breakPoint) {}

void LCDUpdator::update() {
  platform::log("%s", "-[LCDUpdator update]");
  platform::detachThread([self = shared_from_this()] { self->retrieveDataInBackground(); });
}

void LCDUpdator::printInfo() const {
  platform::log("type: %d", updatorType());
  platform::log("text: %@", text_);
  platform::log("label: %@", label_);
  platform::log("number: %@", number_);
}

void LCDUpdator::retrieveDataInBackground() {
  platform::log("%s", "-[LCDUpdator retrieveDataInBackground]");
  printInfo();
  platform::sleepFor(kFirstPassDelay);
  const platform::String number = validPhoneNumber();
  if (number.isMissing()) return;
  shownNumber_ = number;
  // Decided on the text as the screen showed it, before any change.
  const bool showedBareNumber =
      text_.isPresent() && number == NumberUtil::removeFormatChars(text_);
  NumberInfoModel record(number);
  record.loadLocation();
  if (prepareUpdate(record)) applyOnMain();
  callerInformationPass(record, showedBareNumber);
}

platform::String LCDUpdator::validPhoneNumber() const {
  platform::log("%s", "-[LCDUpdator validPhoneNumber]");
  const platform::String& candidate = number_.isEmpty() ? text_ : number_;
  if (candidate.isMissing()) {
    platform::log("No valid phone number");
    return platform::String();
  }
  const platform::String stripped = NumberUtil::removeFormatChars(candidate);
  if (!NumberUtil::isPhoneNumber(stripped)) {
    platform::log("No valid phone number");
    return platform::String();
  }
  platform::log("The valid phone number is %@", stripped);
  return stripped;
}

bool LCDUpdator::prepareUpdate(const NumberInfoModel& record) {
  bool changed = false;
  switch (updatorType()) {
    case kUpdatorFullAlert:
    case kUpdatorOldAlert: {
      const platform::String composed =
          record.textForNumber(record.normalizedNumber, text_, label_, false);
      if (!record.location.isEmpty() && !containsSubString(label_, record.location)) {
        label_ = record.location;
        changed = true;
      }
      if (!composed.isEmpty() && !(composed == text_)) {
        text_ = composed;
        changed = true;
      }
      break;
    }
    case kUpdatorInCallView: {
      const platform::String composed =
          record.textForNumber(record.normalizedNumber, text_, label_, true);
      if (!composed.isEmpty() && !(composed == text_)) {
        text_ = composed;
        changed = true;
      }
      break;
    }
    default:
      break;
  }
  return changed;
}

void LCDUpdator::applyOnMain() {
  platform::runOnMainAndWait([this] { updateInMain(); });
}

void LCDUpdator::updateInMain() {
  platform::log("%s", "-[LCDUpdator updateInMain:]");
  switch (updatorType()) {
    case kUpdatorInCallView: updateMobilePhone(); break;
    case kUpdatorFullAlert: updateFull(); break;
    case kUpdatorOldAlert: updateOldFull(); break;
    default: break;
  }
}

void LCDUpdator::updateMobilePhone() {
  if (!platform::respondsTo(hookee_, "setText:") || !platform::respondsTo(hookee_, "label")) {
    platform::log(kNotSupported);
    return;
  }
  platform::log("updateMobilePhone text=%@ label=%@", text_, label_);
  if (text_.isPresent()) {
    const LCDUpdator* const outer = tApplying;
    tApplying = this;
    platform::send(hookee_, "setText:", text_);
    tApplying = outer;
  }
}

platform::String LCDUpdator::numberOfAppliedText(const platform::Id& view,
                                                 const platform::String& text) {
  const LCDUpdator* const applying = tApplying;
  if (applying == nullptr || applying->hookee_ != view || !(applying->text_ == text)) {
    return platform::String();
  }
  return applying->shownNumber_;
}

void LCDUpdator::updateFull() {
  if (!platform::respondsTo(hookee_, kUpdateSelector) ||
      !platform::respondsTo(hookee_, "callerNameBreakPoint")) {
    platform::log(kNotSupported);
    return;
  }
  platform::log("updateFull text=%@ label=%@", text_, label_);
  const platform::Value breakPoint = platform::send(hookee_, "callerNameBreakPoint");
  platform::send(hookee_, kUpdateSelector, text_, label_, breakPoint);
}

void LCDUpdator::updateOldFull() {
  if (!platform::respondsTo(hookee_, kUpdateSelector)) {
    platform::log(kNotSupported);
    return;
  }
  platform::log("updateOlfFull text=%@ label=%@", text_, label_);
  platform::send(hookee_, kUpdateSelector, text_, label_, breakPoint_.load());
}

}  // namespace tweak
