/*
 * Connects the host layer to the tessera phone-number engine through one process-wide Bridge
 * record. Every operation first goes through initializedBridge, which runs initialize once. Under
 * initLock, initialize stores the engine's option, hands it the SIM and network operator codes
 * from the settings, and opens the attribution image. Normalisation and attribution then check
 * gAttrInitialized and answer "" when no image was opened. A thread-local flag lets the steps of
 * initialize, which also go through initializedBridge, run without entering it again.
 * resetForTesting clears everything so the next operation starts over.
 */
#include "tweak/number_util.h"

#include <atomic>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/files.h"
#include "platform/localized.h"
#include "platform/log.h"
#include "tessera/numbers/iphone_number.h"
#include "tessera/numbers/operator_info.h"
#include "tessera/numbers/option.h"
#include "tessera/numbers/phone_number_factory.h"
#include "tweak/lm_dialer_zintra.h"
#include "tweak/zintra_setting_utility.h"

namespace tweak {

namespace {

constexpr char kNotInitialized[] = "Error: the number attr is not initialized.";

// The bridge's process-wide values. Never destroyed: detached threads may
// still ask while the process exits.
struct Bridge {
  std::mutex initLock;  // held by the one-time initialisation
  std::atomic<bool> initialized{false};
  // Stored during initialize. The operations below fetch the option from OptionManager each time.
  tessera::Option* gOption = nullptr;
  // Opened by initAttr and closed only by deinitAttr or resetForTesting. While it is non-null,
  // initAttr opens nothing more.
  std::FILE* gAttrImageFile = nullptr;
  // Set only after the engine was handed the image. Readers load it with acquire, pairing with the
  // release store in initAttr.
  std::atomic<bool> gAttrInitialized{false};
};

Bridge& bridge() {
  static Bridge* b = new Bridge;
  return *b;
}

// Set while this thread runs the one-time initialisation, whose own steps
// are operations of the class.
thread_local bool tInitializing = false;

// The platform's one-time class initialisation, run before every operation:
// the first caller runs it, the others wait for it (the initialising thread
// itself goes on, as it does inside the platform's class initialisation).
Bridge& initializedBridge() {
  Bridge& b = bridge();
  // The acquire load pairs with the release store at the end of initialize, so a thread that sees
  // true also sees the operators and image in place. A thread that sees false calls initialize and
  // blocks on initLock until the first thread is done. tInitializing keeps the steps of initialize
  // from locking the non-recursive mutex a second time.
  if (!tInitializing && !b.initialized.load(std::memory_order_acquire)) {
    NumberUtil::initialize();
  }
  return b;
}

// The operator code stored under key (a text or a number), or "".
std::string operatorCode(std::string_view key) {
  // decimalText lets a setting stored as the number 46000 give the same code as the text "46000",
  // as the tests show.
  return LMDialerZintra::querySetting(key).decimalText().utf8();
}

platform::String normalize(const platform::String& number, bool accordingToNetwork) {
  const Bridge& b = initializedBridge();
  // Empty and missing numbers answer "" before the image check, so they log no error.
  if (number.isEmpty()) return platform::String("");
  if (!b.gAttrInitialized.load(std::memory_order_acquire)) {
    platform::log(kNotInitialized);
    return platform::String("");
  }
  // Format characters are stripped before the engine sees the number: "138 0013-8000" becomes
  // "13800138000".
  const std::string stripped = NumberUtil::removeFormatChars(number).utf8();
  tessera::IPhoneNumber* phone = tessera::PhoneNumberFactory::Create(stripped, accordingToNetwork);
  const platform::String normalized(phone->getNormalizedNumber());
  platform::log("%@", normalized);
  return normalized;
}

}  // namespace

void NumberUtil::initialize() {
  Bridge& b = bridge();
  std::lock_guard<std::mutex> lock(b.initLock);
  // A thread that waited on the lock while another initialised returns here without repeating the
  // steps.
  if (b.initialized.load(std::memory_order_relaxed)) return;
  platform::log("%s", "+[NumberUtil initialize]");
  // Set before the steps, so their calls to initializedBridge skip straight through instead of
  // calling initialize on the held lock.
  tInitializing = true;
  b.gOption = tessera::OptionManager::getInst()->getOption();
  initNetworkAndSim();
  initAttr();
  tInitializing = false;
  // Published last with release, so no thread skips initialize before the operators and image are
  // in place.
  b.initialized.store(true, std::memory_order_release);
}

void NumberUtil::initNetworkAndSim() {
  platform::log("%s", "+[NumberUtil initNetworkAndSim]");
  initializedBridge();
  tessera::Option* option = tessera::OptionManager::getInst()->getOption();
  const std::string sim = operatorCode(kSimOperatorCodeKey);
  // An empty code leaves the engine's SIM operator as it is. The network code below is handled the
  // same way.
  if (!sim.empty()) {
    tessera::OperatorInfo info;
    info.operatorCode = sim;
    option->setSIM(info);
  }
  const std::string network = operatorCode(kNetworkOperatorCodeKey);
  if (!network.empty()) {
    tessera::OperatorInfo info;
    info.operatorCode = network;
    option->setNetwork(info);
  }
}

void NumberUtil::initAttr() {
  platform::log("%s", "+[NumberUtil initAttr]");
  Bridge& b = initializedBridge();
  const platform::String path = ZintraSettingUtility::numberAttributePath();
  // With no path, or with an image already open, nothing changes, so a repeated call opens no
  // second stream.
  if (path.isMissing() || b.gAttrImageFile != nullptr) return;
  // Only a regular file: a FIFO or device in the dialer's folder must not
  // hold the initialisation (and every caller waiting on it) for good.
  b.gAttrImageFile = platform::openRegularFileStream(path.utf8());
  if (b.gAttrImageFile == nullptr) {
    platform::log("there is no attr image available.");
    return;
  }
  tessera::OptionManager::getInst()->getOption()->initAttrImage(b.gAttrImageFile);
  // Set only after initAttrImage has returned, so a failed open leaves normalisation and
  // attribution answering "".
  b.gAttrInitialized.store(true, std::memory_order_release);
}

void NumberUtil::deinitAttr() {
  platform::log("%s", "+[NumberUtil deinitAttr]");
  Bridge& b = initializedBridge();
  // Needs both the flag and the open stream; otherwise it only logs.
  if (!b.gAttrInitialized.load() || b.gAttrImageFile == nullptr) {
    platform::log(kNotInitialized);
    return;
  }
  // The flag drops before the engine releases the image, so a reader that loads it afterwards
  // answers "".
  b.gAttrInitialized.store(false);
  tessera::OptionManager::getInst()->getOption()->deinitAttrImage();
  std::fclose(b.gAttrImageFile);
  b.gAttrImageFile = nullptr;
}

platform::String NumberUtil::getNormalizedNumberAccordingNetwork(const platform::String& number) {
  platform::log("%s", "+[NumberUtil getNormalizedNumberAccordingNetwork:]");
  return normalize(number, true);
}

platform::String NumberUtil::getNormalizedNumber(const platform::String& number) {
  platform::log("%s", "+[NumberUtil getNormalizedNumber:]");
  return normalize(number, false);
}

platform::String NumberUtil::getOriginalNumber(const platform::String& number) {
  platform::log("%s", "+[NumberUtil getOriginalNumber:]");
  const Bridge& b = initializedBridge();
  if (!b.gAttrInitialized.load(std::memory_order_acquire)) {
    platform::log(kNotInitialized);
    return platform::String("");
  }
  // The image check comes before this test, so a missing number still logs the error when there is
  // no image. An empty number goes on to the engine.
  if (number.isMissing()) return platform::String("");
  return platform::String(
      tessera::PhoneNumberFactory::Create(number.utf8(), false)->getLocaNumberWithoutAreaCode());
}

platform::String NumberUtil::getNumberAttr(const platform::String& number, int32_t type) {
  platform::log("%s", "+[NumberUtil getNumberAttr:withType:]");
  const Bridge& b = initializedBridge();
  if (number.isEmpty()) return platform::String("");
  if (!b.gAttrInitialized.load(std::memory_order_acquire)) {
    platform::log(kNotInitialized);
    return platform::String("");
  }
  const std::string attr = tessera::PhoneNumberFactory::Create(number.utf8(), true)->getAttr(type);
  const platform::String trimmed = platform::String(attr).trimmingCharacters(" \t");
  // Only these two fixed engine words are localized. Other attribution text passes through
  // trimmed, such as the country and areas of a foreign number.
  if (trimmed == platform::String("Local") || trimmed == platform::String("Local service")) {
    return platform::localizedString(trimmed, platform::String(""), kLocalizedTable);
  }
  return trimmed.isMissing() ? platform::String("") : trimmed;
}

platform::String NumberUtil::removeFormatChars(const platform::String& text) {
  initializedBridge();
  // Each replacement removes every occurrence. A missing text stays missing, as the tests show.
  return text.replacingOccurrences("-", "")
      .replacingOccurrences(" ", "")
      .replacingOccurrences("(", "")
      .replacingOccurrences(")", "");
}

bool NumberUtil::isPhoneNumber(const platform::String& text) {
  initializedBridge();
  // The test runs over bytes, so any non-ASCII character fails. An empty text passes because the
  // loop never runs.
  for (char c : text.utf8()) {
    if (c != '+' && (c < '0' || c > '9')) return false;
  }
  return true;
}

// Takes initLock so it cannot interleave with an initialisation in progress. initialized is
// cleared last, so the next operation runs initialize afresh.
void NumberUtil::resetForTesting() {
  Bridge& b = bridge();
  std::lock_guard<std::mutex> lock(b.initLock);
  if (b.gAttrImageFile != nullptr) {
    tessera::OptionManager::getInst()->getOption()->deinitAttrImage();
    std::fclose(b.gAttrImageFile);
    b.gAttrImageFile = nullptr;
  }
  b.gAttrInitialized.store(false);
  tessera::Option* option = tessera::OptionManager::getInst()->getOption();
  option->setSIM(tessera::OperatorInfo());
  option->setNetwork(tessera::OperatorInfo());
  tessera::PhoneNumberFactory::ClearCache();
  b.initialized.store(false, std::memory_order_release);
}

bool CommonUtil::isValidNormalizedPhoneNumber(const platform::String& text) {
  const std::string& s = text.utf8();
  // digits(from, least, most) holds when the part of s from position from to the end has between
  // least and most characters, all ASCII digits. The min keeps the subtraction from wrapping when
  // from passes the length.
  auto digits = [&](size_t from, size_t least, size_t most) {
    const size_t n = s.size() - std::min(from, s.size());
    if (from > s.size() || n < least || n > most) return false;
    for (size_t i = from; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
  };
  // A "+86" prefix decides on its own. "+8613800138000" has 11 digits after it and passes;
  // "+8612345678" has 8 and fails without trying the other rules.
  if (s.rfind("+86", 0) == 0) return digits(3, 9, 11);
  // A 400 or 800 number of another length still gets the plain test below. "4001234" has only 4
  // digits after its prefix and fails here, but passes as 7 digits.
  if ((s.rfind("400", 0) == 0 || s.rfind("800", 0) == 0) && digits(3, 7, 7)) return true;
  return digits(0, 7, 8);
}

}  // namespace tweak
