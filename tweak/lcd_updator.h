// LCDUpdator: one rewrite of a call screen's caller text (and, on the
// alerts, its label), done on its own background thread in two passes:
//   1. after 1 s, the region of the number the screen shows;
//   2. 2 s later, when the screen showed the bare number before the first
//      pass (no contact name covers it), the caller information that the
//      caller-information chain finds (NumberInfoModel::loadCallerId).
// Every change of a host object runs on the main thread, and the
// background thread waits for it, so text and label always match what was
// last applied. Applying a result on the in-call view or the older alert
// runs a host method that is itself replaced, so one more updater starts;
// each such chain ends at the first updater that finds no valid number or
// has nothing to change. The one an in-call text starts carries the number
// that text was made for (numberOfAppliedText), not the current call's: a
// call that began meanwhile has a screen of its own.
//
// Updaters are made and started by LMDialerZintra (updateLCDView...,
// updateFullView..., updateOldFullView...); the background thread keeps
// its updater alive until its work has ended.

#ifndef TWEAK_LCD_UPDATOR_H_
#define TWEAK_LCD_UPDATOR_H_

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/platform_string.h"
#include "platform/runtime.h"
#include "tweak/number_info_model.h"

namespace tweak {

// The drawing method of both call alerts: the iOS 7 alert's controller and
// the older alert display answer it.
inline constexpr char kUpdateSelector[] = "updateLCDWithName:label:breakPoint:";

enum UpdatorType : int32_t {
  kUpdatorInCallView = 1,   // the phone application's InCallLCDView
  kUpdatorFullAlert = 2,    // the call alert reached through its alert controller
  kUpdatorOldAlert = 3,     // the older call alert, SBCallAlertDisplay
};

class LCDUpdator : public std::enable_shared_from_this<LCDUpdator> {
 public:
  // The seconds an updater waits before its first pass, and between the
  // first pass and the caller-information pass.
  static constexpr double kFirstPassDelay = 1.0;
  static constexpr double kCallerInfoDelay = 2.0;

  // number: the call's number when known (type 1 the current call's, type
  // 2 the controller's incoming number, type 3 none: missing).
  LCDUpdator(int32_t type, platform::Id hookee, platform::String text, platform::String label,
             platform::String number, uint32_t breakPoint);
  LCDUpdator(const LCDUpdator&) = delete;
  LCDUpdator& operator=(const LCDUpdator&) = delete;

  // Starts the background work on a new detached thread and returns.
  // REQUIRES: the updater is owned by a shared_ptr.
  void update();
  // The background work (both passes); update runs it.
  void retrieveDataInBackground();
  // The caller-information pass (caller_information.cc): waits 2 s; when
  // the screen showed the bare number, runs the chain and applies what it
  // found.
  void callerInformationPass(NumberInfoModel& record, bool showedBareNumber);

  // number when non-empty, else text, without format characters, when it
  // is made of "+0123456789" only; missing otherwise.
  platform::String validPhoneNumber() const;
  // Composes the texts from record; true when text or label changed.
  bool prepareUpdate(const NumberInfoModel& record);
  // Applies text and label to the host object. REQUIRES: main thread.
  void updateInMain();
  // While an updater sends view the in-call text text (on the calling
  // thread, from inside updateInMain): the number that text was made for,
  // the valid number of that updater's pass. Missing for any other view or
  // text, and outside an apply.
  static platform::String numberOfAppliedText(const platform::Id& view,
                                              const platform::String& text);
  void printInfo() const;

  int32_t updatorType() const { return updatorType_.load(); }
  const platform::String& text() const { return text_; }
  const platform::String& label() const { return label_; }

 private:
  void updateMobilePhone();
  void updateFull();
  void updateOldFull();
  // Runs updateInMain on the main thread and waits for it.
  void applyOnMain();

  std::atomic<int32_t> updatorType_;
  platform::String text_;
  platform::String label_;
  platform::String number_;
  // The valid number of the pass: the number the texts applied are made
  // for. Written before the first apply, on the background thread.
  platform::String shownNumber_;
  platform::Id hookee_;
  std::atomic<uint32_t> breakPoint_;
};

}  // namespace tweak

#endif  // TWEAK_LCD_UPDATOR_H_
