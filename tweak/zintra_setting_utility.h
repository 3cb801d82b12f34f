// ZintraSettingUtility: the dialer application's container, the paths the
// host layer derives from it, and its settings file zintraSetting.plist.
//
// The add-on keeps no files of its own. From whichever process it runs in,
// it finds the dialer's container as the first entry (in listing order) of
// the applications folder that holds "LumoraDialer.app", and caches that
// folder while it still exists; after a re-install into a new container the
// next query scans again. Every derived path is missing while no container
// is found.
//
// Settings are read afresh on every query: a missing or unreadable file, or
// one that is not a property-list dictionary, has no keys. A write changes
// one key and keeps every other, replaces the file atomically in its own
// form, and holds the lock of the file's folder that every process loading
// the add-on takes (platform/plist.h updatePlistDictionary), so no write
// answered true is lost to another process's; it never creates the file,
// never replaces a file it cannot parse, never rewrites a binary file
// holding a string libplist reads changed, never stores a key or text that
// is not UTF-8 or holds NUL, and never writes an XML file holding a
// character XML 1.0 cannot carry: such a write fails and the file stays as
// it was.
//
// Class operations only; any thread may call.

#ifndef TWEAK_ZINTRA_SETTING_UTILITY_H_
#define TWEAK_ZINTRA_SETTING_UTILITY_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform_string.h"
#include "platform/plist.h"
#include "platform/value.h"

namespace tweak {

// Keys of the dialer's settings file that the host layer reads.
inline constexpr char kLatestTweakVersionKey[] = "ZINTRA_SETTING_LATEST_TWEAK_VERSION";
inline constexpr char kSimOperatorCodeKey[] = "ZINTRA_SETTING_SIM_OPERATOR_CODE";
inline constexpr char kNetworkOperatorCodeKey[] = "ZINTRA_SETTING_NETWORK_OPERATOR_CODE";
inline constexpr char kUseNetworkClearViewKey[] = "ZINTRA_SETTING_USE_NETWORK_CLEAR_VIEW";
inline constexpr char kActivateIdentifierKey[] = "ACTIVATE_IDENTIFIER";
// The prefix of the keys the add-on itself owns (queryZintraSetting:).
inline constexpr char kZintraSettingPrefix[] = "ZINTRA_SETTING_PREFIX";

class ZintraSettingUtility {
 public:
  ZintraSettingUtility() = delete;

  // Fixed folder names.
  static constexpr char kApplicationsRoot[] = "/private/var/mobile/Applications";
  static constexpr char kDialerAppFolder[] = "LumoraDialer.app";
  static constexpr char kDocumentsFolder[] = "Documents";

  // The dialer's container folder (a real path); missing when no container
  // holds the dialer application.
  static platform::String dialerAppPath();
  // container/Documents
  static platform::String dialerDocumentPath();
  // container/LumoraDialer.app
  static platform::String dialerApplicationPath();
  // container/LumoraDialer.app/numberAttr.img
  static platform::String numberAttributePath();
  // container/Documents/data.sqlite
  static platform::String mainDatabasePath();
  // container/Documents/tamarin.sqlite
  static platform::String tamarinDatabasePath();
  // container/Documents/cityData
  static platform::String cityDataFolderPath();
  // container/Documents/zintraSetting.plist
  static platform::String zintraSettingPath();

  // The value stored under key; nil when the file or the key is absent.
  static platform::Value querySetting(std::string_view key);
  // querySetting of "ZINTRA_SETTING_PREFIX" "_" name.
  static platform::Value queryZintraSetting(std::string_view name);

  // Stores value under key (nil removes it). False, with nothing written,
  // when the settings file is missing, unreadable or not a dictionary, holds
  // a string libplist reads changed, or its folder's lock is not had in
  // time, or the key or the value cannot be stored (a key or text that is
  // not UTF-8 or holds NUL; in an XML file, a text XML cannot carry).
  static bool setSetting(std::string_view key, const platform::Value& value);
  // Stores text (bytes, as taken from outside) as a string under key. A
  // text that is not UTF-8 or holds NUL, or a null pointer, is refused:
  // false, the value stored before stays, and the refusal is logged with
  // the key, never the text (it may be a token). A text never removes a
  // key.
  template <platform::TextBytes T>
  static bool setSetting(std::string_view key, const T& text) {
    return setSettingText(key, platform::plistTextValue(text));
  }
  // setSetting with the key formed as for queryZintraSetting.
  static bool setZintraSetting(std::string_view name, const platform::Value& value);
  template <platform::TextBytes T>
  static bool setZintraSetting(std::string_view name, const T& text) {
    return setSetting(zintraKey(name), text);
  }

 private:
  // "ZINTRA_SETTING_PREFIX" "_" name.
  static std::string zintraKey(std::string_view name);
  // setSetting of the text's string value; nullopt is a refused text.
  static bool setSettingText(std::string_view key, const std::optional<platform::Value>& text);
};

}  // namespace tweak

#endif  // TWEAK_ZINTRA_SETTING_UTILITY_H_
