// The call screens: the four replacements that start call-screen updates
// (the call alerts of SpringBoard, the phone application's in-call view and
// its call creation) and the facade operations that create the updaters.

#include <memory>
#include <mutex>

#include "platform/log.h"
#include "platform/runtime.h"
#include "tweak/hooks.h"
#include "tweak/lcd_updator.h"
#include "tweak/lm_dialer_zintra.h"
#include "tweak/tweak_constants.h"
#include "tweak/tweak_constructor.h"

namespace tweak {

namespace {

// Logged by each replacement when checkVersion refuses kTweakVersion; the host's own work has
// already run and its result is returned unchanged.
constexpr char kVersionRefused[] = "the app version does not support callerid hook";

// The class lock of the call screens and the current call's number. Never
// destroyed: updaters may still run while the process exits.
struct CallScreens {
  // Held while the current call changes or is read, and while each facade operation builds and
  // starts its updater, so an updater never starts halfway through a call change.
  std::mutex classLock;
  platform::String gCurrentCallNumber;
};

// Allocated on first use and never deleted, so the lock and the number stay valid even after
// static destruction has begun.
CallScreens& callScreens() {
  static auto* c = new CallScreens;
  return *c;
}

// The shared_ptr made here is released when update() returns, so any later work depends on what
// update() itself keeps alive.
void startUpdator(int32_t type, const platform::Id& hookee, const platform::String& text,
                  const platform::String& label, const platform::String& number,
                  uint32_t breakPoint) {
  std::make_shared<LCDUpdator>(type, hookee, text, label, number, breakPoint)->update();
}

// The string that object answers to selector, or missing when it does not
// implement it (a host object is only asked what it answers).
platform::String answeredString(const platform::Id& object, const char* selector) {
  // Checking respondsTo first means no message is ever sent that the object does not answer; such
  // an object yields a missing String.
  if (!platform::respondsTo(object, selector)) return platform::String();
  return platform::send(object, selector).stringValue();
}

}  // namespace

void LMDialerZintra::setCurrentCall(const platform::Id& call) {
  platform::log("%s", "+[LMDialerZintra setCurrentCall:]");
  CallScreens& c = callScreens();
  std::lock_guard<std::mutex> lock(c.classLock);
  // A null call leaves the previous number in place; the check comes after the lock is taken.
  if (call == nullptr) return;
  // Cleared before asking, so a present object without "number" makes the facade forget the last
  // call instead of keeping a stale number.
  c.gCurrentCallNumber = platform::String();
  if (platform::respondsTo(call, "number")) {
    c.gCurrentCallNumber = platform::send(call, "number").stringValue();
    platform::log("set current call with number:%@", c.gCurrentCallNumber);
  }
}

platform::String LMDialerZintra::currentCallNumber() {
  CallScreens& c = callScreens();
  std::lock_guard<std::mutex> lock(c.classLock);
  // Returns a copy taken under the lock, so the caller's value does not change if another thread
  // sets a new call.
  return c.gCurrentCallNumber;
}

void LMDialerZintra::updateLCDView(const platform::Id& view, const platform::String& text,
                                   const platform::String& label) {
  platform::log("%s", "+[LMDialerZintra updateLCDView:withText:label:]");
  // A text that an updater is applying keeps the number it was made for:
  // by now the current call may be another (a waiting call).
  const platform::String applied = LCDUpdator::numberOfAppliedText(view, text);
  CallScreens& c = callScreens();
  std::lock_guard<std::mutex> lock(c.classLock);
  // The in-call view has no break point, so 0 is passed.
  startUpdator(kUpdatorInCallView, view, text, label,
               applied.isMissing() ? c.gCurrentCallNumber : applied, 0);
}

void LMDialerZintra::updateFullView(const platform::Id& controller, const platform::String& text,
                                    const platform::String& label,
                                    const platform::String& number) {
  platform::log("%s", "+[LMDialerZintra updateFullView:withText:label:number:]");
  std::lock_guard<std::mutex> lock(callScreens().classLock);
  // The number is the controller's incomingCallNumber, not the current call, so each alert is tied
  // to the number it shows.
  startUpdator(kUpdatorFullAlert, controller, text, label, number, 0);
}

void LMDialerZintra::updateOldFullView(const platform::Id& display, const platform::String& text,
                                       const platform::String& label, uint32_t breakPoint) {
  platform::log("%s", "+[LMDialerZintra updateOldFullView:withText:label:breakPoint:]");
  std::lock_guard<std::mutex> lock(callScreens().classLock);
  // The old alert passes no number; the break point is the host's third argument.
  startUpdator(kUpdatorOldAlert, display, text, label, platform::String(), breakPoint);
}

platform::Value hooked_SBUIFullscreenAlertAdapter_initWithAlertController(
    const platform::Id& self, platform::Sel cmd, platform::Args args) {
  // The original initializer runs first, and its adapter is returned on every path, so the
  // replacement can only add an updater.
  const platform::Value adapter = callSaved(Hook::kInitWithAlertController, self, cmd, args);
  if (!LMDialerZintra::checkVersion(kTweakVersion)) {
    platform::log(kVersionRefused);
    return adapter;
  }
  const platform::Id controller = args[0].object();
  platform::log("%@", controller);
  // A controller without the update selector is left entirely to the host.
  if (!platform::respondsTo(controller, kUpdateSelector)) {
    platform::log("no selector");
    return adapter;
  }
  // Each of these is missing when the controller lacks that property.
  const platform::String name = answeredString(controller, "callerName");
  const platform::String label = answeredString(controller, "incomingCallerLabel");
  const platform::String number = answeredString(controller, "incomingCallNumber");
  platform::log("%@", controller);
  LMDialerZintra::updateFullView(controller, name, label, number);
  return adapter;
}

platform::Value hooked_SBCallAlertDisplay_updateLCDWithName(const platform::Id& self,
                                                            platform::Sel cmd,
                                                            platform::Args args) {
  // The original result is discarded: the replacement returns an empty value on every path.
  callSaved(Hook::kUpdateLCDWithName, self, cmd, args);
  if (!LMDialerZintra::checkVersion(kTweakVersion)) {
    platform::log(kVersionRefused);
    return platform::Value();
  }
  const platform::String name = args[0].stringValue();
  const platform::String label = args[1].stringValue();
  platform::log("updateOldFullView with text: %@ label: %@", name, label);
  LMDialerZintra::updateOldFullView(self, name, label,
                                    static_cast<uint32_t>(args[2].longLongValue()));
  return platform::Value();
}

platform::Value hooked_InCallLCDView_setText(const platform::Id& self, platform::Sel cmd,
                                             platform::Args args) {
  callSaved(Hook::kSetText, self, cmd, args);
  if (!LMDialerZintra::checkVersion(kTweakVersion)) {
    platform::log(kVersionRefused);
    return platform::Value();
  }
  const platform::String text = args[0].stringValue();
  platform::log("updateLCDView with text: %@ ", text);
  // The in-call view has no label, so a missing String is passed.
  LMDialerZintra::updateLCDView(self, text, platform::String());
  return platform::Value();
}

platform::Value hooked_PhoneCall_initWithCall(const platform::Id& self, platform::Sel cmd,
                                              platform::Args args) {
  platform::log("phone call");
  const platform::Value call = callSaved(Hook::kInitWithCall, self, cmd, args);
  if (!LMDialerZintra::checkVersion(kTweakVersion)) {
    platform::log(kVersionRefused);
    return call;
  }
  platform::log("initWithCall is hooked");
  // The initializer's result, not self, becomes the current call; a refused version leaves the
  // previous number in place.
  LMDialerZintra::setCurrentCall(call.object());
  return call;
}

}  // namespace tweak
