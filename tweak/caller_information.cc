// The caller-information pass of a call-screen update and the chain behind
// it: the online lookup (when enabled), the caller cache, the offline city
// databases.

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/value.h"
#include "tweak/database_engine.h"
#include "tweak/lcd_updator.h"
#include "tweak/lm_dialer_zintra.h"
#include "tweak/number_info_model.h"
#include "tweak/tamarin_engine.h"
#include "tweak/tessera_engine.h"
#include "tweak/zintra_setting_utility.h"

namespace tweak {

bool NumberInfoModel::loadCallerId() {
  platform::log("%s", "-[NumberInfoModel loadCallerId]");
  // A number that could not be normalised matches nothing; asking for it
  // would only find, or store, a row for the empty number.
  if (normalizedNumber.isEmpty()) {
    platform::log("no normalized number: nothing to look up");
    return false;
  }
  const platform::Value online = LMDialerZintra::querySetting(kUseNetworkClearViewKey);
  platform::log("%@", online);
  // An answer found is shown whether or not the caller cache takes it:
  // a store that fails only means the next call asks again.
  if (online.boolValue() && TamarinEngine::fillNumberInfo(*this)) {
    DatabaseEngine::addData(*this);
    return isCallerId;
  }
  if (DatabaseEngine::fillNumberInfo(*this)) {
    platform::log("found item in database.");
    return true;
  }
  const bool found = TesseraEngine::fillNumberInfo(*this);
  if (found) {
    platform::log("found item in tessera.");
    DatabaseEngine::addData(*this);
  }
  return found;
}

void LCDUpdator::callerInformationPass(NumberInfoModel& record, bool showedBareNumber) {
  platform::sleepFor(kCallerInfoDelay);
  if (!showedBareNumber) return;
  if (record.loadCallerId() && prepareUpdate(record)) applyOnMain();
}

}  // namespace tweak
