// TamarinEngine: the online caller lookup with the cloud service, the first
// step of the caller-information chain when the user has enabled it
// (ZINTRA_SETTING_USE_NETWORK_CLEAR_VIEW).
//
// The cloud client is not bound to the host layer yet: the lookup answers
// "not found" (false, the record unchanged) for every number that has no
// caller information, and the chain goes on to the caller cache and the
// offline databases. An answer it gives later is stored with cache level 2
// (kCacheLevelCloud).
//
// Class operations only; any thread may call.

#ifndef TWEAK_TAMARIN_ENGINE_H_
#define TWEAK_TAMARIN_ENGINE_H_

#include "tweak/number_info_model.h"

namespace tweak {

class TamarinEngine {
 public:
  TamarinEngine() = delete;

  // True at once when record.isCallerId is set; otherwise whether the
  // service knows record.normalizedNumber, with the answer filled in.
  static bool fillNumberInfo(NumberInfoModel& record);
};

}  // namespace tweak

#endif  // TWEAK_TAMARIN_ENGINE_H_
