/*
 * Reads the dialer's stored settings and checks the latest tweak version stored there against a
 * requested version.
 */
#include "platform/log.h"
#include "tweak/lm_dialer_zintra.h"
#include "tweak/zintra_setting_utility.h"

namespace tweak {

platform::Value LMDialerZintra::querySetting(std::string_view key) {
  return ZintraSettingUtility::querySetting(key);
}

bool LMDialerZintra::checkVersion(int64_t version) {
  const platform::Value stored = querySetting(kLatestTweakVersionKey);
  if (stored.isNil()) return false;
  platform::log("%@:%d", stored, version);
  // An equal stored version passes. A nil setting fails before this point.
  return stored.longLongValue() >= version;
}

}  // namespace tweak
