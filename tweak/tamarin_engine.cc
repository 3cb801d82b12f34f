#include "tweak/tamarin_engine.h"

#include "platform/log.h"

namespace tweak {

bool TamarinEngine::fillNumberInfo(NumberInfoModel& record) {
  platform::log("%s", "+[TamarinEngine fillNumberInfo:]");
  if (record.isCallerId) return true;
  platform::log("the online lookup is not available: %@ not found", record.normalizedNumber);
  return false;
}

}  // namespace tweak
