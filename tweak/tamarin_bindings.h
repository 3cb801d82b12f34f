// The host's side of the cloud client's two interfaces, handed to the
// feature runner by TamarinEngine's one-time initialisation:
//
// - TamarinSetting keeps the client's values in the dialer's settings file
//   (zintraSetting.plist), as text, under the add-on's own prefix followed
//   by "TAMARIN_SETTING_PREFIX_": the client key "preesoh_ia_gvafuv" is
//   stored as
//     ZINTRA_SETTING_PREFIX_TAMARIN_SETTING_PREFIX_preesoh_ia_gvafuv
//   so every process that loads the add-on sees the same service cookie
//   and telecom token. The file is read afresh on every query; without it
//   nothing is stored and every key reads as "".
// - TamarinEventHandler carries out what a feature needs first: activate
//   anew or renew (TamarinEngine::activateWithType, on the calling thread),
//   upload the call history (acknowledged, nothing sent), take note of a
//   telecom answer (acknowledged).
//
// Neither holds state; any thread may call.

#ifndef TWEAK_TAMARIN_BINDINGS_H_
#define TWEAK_TAMARIN_BINDINGS_H_

#include <string>

#include "feature/host_interfaces.h"

namespace tweak {

// The second prefix of the cloud client's keys in the settings file.
inline constexpr char kTamarinSettingPrefix[] = "TAMARIN_SETTING_PREFIX";

class TamarinSetting : public tamarin::ISetting {
 public:
  // Stores value as text under the prefixed key; nothing when the settings
  // file is missing or unreadable, or cannot hold the text
  // (ZintraSettingUtility::setSetting). A value that is not UTF-8 or holds
  // NUL is refused and logged (by its key, never its text): the value
  // stored before stays.
  void setString(const std::string& key, const std::string& value) override;
  // The text stored under the prefixed key (a number in decimal); "" when
  // there is none.
  std::string getString(const std::string& key) override;
};

class TamarinEventHandler : public tamarin::IEventHandler {
 public:
  // Logs the type, then: kActivate and kRenew answer
  // TamarinEngine::activateWithType with 0 and 1; kUploadCalllog answers
  // TamarinEngine::uploadCallHistory (true); kTelecomAdded answers true;
  // any other value answers false.
  bool execute_feature(tamarin::RequiredFeatureType type) override;
};

}  // namespace tweak

#endif  // TWEAK_TAMARIN_BINDINGS_H_
