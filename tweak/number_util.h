// NumberUtil: the host layer's only road into the phone-number engine.
//
// On first use in a process (any operation below) the bridge hands the
// engine the SIM and network operator codes from the dialer's settings and
// opens the attribution image shipped inside the dialer application; both
// stay fixed for the life of the process. Other threads that use the class
// meanwhile wait for that to finish. Later it normalises numbers and asks
// for their attribution on behalf of the number-information record, and
// offers the two text tests the call-screen updater uses.
//
// Without an attribution image every normalisation and attribution answers
// the empty string (and logs "Error: the number attr is not initialized.").
//
// Class operations only; any thread may call.

#ifndef TWEAK_NUMBER_UTIL_H_
#define TWEAK_NUMBER_UTIL_H_

#include <cstdint>

#include "platform/platform_string.h"

namespace tweak {

// The localized-strings table of the call-screen texts (the host's main
// bundle); a key without a translation shows as itself.
inline constexpr char kLocalizedTable[] = "LMDialerZintra";

class NumberUtil {
 public:
  NumberUtil() = delete;

  // The one-time initialisation: initNetworkAndSim, then initAttr. Runs by
  // itself on the first use of any operation below; a second call does
  // nothing.
  static void initialize();
  // The operator codes of the settings ZINTRA_SETTING_SIM_OPERATOR_CODE and
  // ZINTRA_SETTING_NETWORK_OPERATOR_CODE (text or number) into the engine.
  static void initNetworkAndSim();
  // Opens the attribution image and hands it to the engine.
  static void initAttr();
  // Closes it again (nothing in the system calls it).
  static void deinitAttr();

  // The normalised "+" form of number read as met on the current network
  // (the network operator's country is the user's); "" when it cannot be
  // normalised or number is missing or empty.
  static platform::String getNormalizedNumberAccordingNetwork(const platform::String& number);
  // The same, read as met at home (the SIM operator's country).
  static platform::String getNormalizedNumber(const platform::String& number);
  // The local number without area code, read at home; "" as above.
  static platform::String getOriginalNumber(const platform::String& number);
  // The attribution text of number (format characters kept) for type (1
  // main information, 2 area code, 3 the call screen's text), trimmed of
  // spaces and tabs; "Local" and "Local service" come localized. "" when
  // nothing is known.
  static platform::String getNumberAttr(const platform::String& number, int32_t type);

  // text without "-", " ", "(" and ")"; missing stays missing.
  static platform::String removeFormatChars(const platform::String& text);
  // Whether every character of text is one of "+0123456789" (the empty and
  // the missing text pass).
  static bool isPhoneNumber(const platform::String& text);

  // Test control: forgets the one-time initialisation (the attribution
  // image is closed, the engine's operators and number cache emptied), so
  // that the next use initialises again from the current device.
  // REQUIRES: no other thread uses the class meanwhile.
  static void resetForTesting();
};

class CommonUtil {
 public:
  CommonUtil() = delete;
  // Whether text is "+86" and 9 to 11 digits, "400" or "800" and 7 digits,
  // or 7 or 8 digits (nothing in the system calls it).
  static bool isValidNormalizedPhoneNumber(const platform::String& text);
};

}  // namespace tweak

#endif  // TWEAK_NUMBER_UTIL_H_
