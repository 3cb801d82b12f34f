#include "tweak/tamarin_bindings.h"

#include "platform/cstring_utils.h"
#include "platform/format.h"
#include "platform/log.h"
#include "platform/value.h"
#include "tweak/tamarin_engine.h"
#include "tweak/zintra_setting_utility.h"

namespace tweak {

namespace {

std::string prefixedName(const std::string& key) {
  return platform::format("%@_%@", kTamarinSettingPrefix, key);
}

}  // namespace

void TamarinSetting::setString(const std::string& key, const std::string& value) {
  // The value as the bytes it is, not through a C string: one holding NUL
  // or bytes that are not UTF-8 (a text from a service answer) is refused
  // whole and the value stored before stays, never stored cut nor removed.
  ZintraSettingUtility::setZintraSetting(prefixedName(key), value);
}

std::string TamarinSetting::getString(const std::string& key) {
  const platform::Value value = ZintraSettingUtility::queryZintraSetting(prefixedName(key));
  return platform::CStringUtils::nsstr2cstr(value.decimalText());
}

bool TamarinEventHandler::execute_feature(tamarin::RequiredFeatureType type) {
  platform::log("handle error requried feature type = %d", static_cast<int32_t>(type));
  switch (type) {
    case tamarin::RequiredFeatureType::kActivate:
      return TamarinEngine::activateWithType(TamarinEngine::kActivateNew);
    case tamarin::RequiredFeatureType::kRenew:
      return TamarinEngine::activateWithType(TamarinEngine::kActivateRenew);
    case tamarin::RequiredFeatureType::kUploadCalllog:
      return TamarinEngine::uploadCallHistory();
    case tamarin::RequiredFeatureType::kTelecomAdded:
      return true;
  }
  return false;
}

}  // namespace tweak
