// NumberInfoModel: what the host layer knows about one telephone number
// during one call-screen update: its normalised form, its region, and the
// caller information that the caller-information chain found. It composes
// the text that replaces the host's caller text.
//
// The lookups (the caller cache, the offline city databases, the online
// service) write into the record's fields directly. Lookups only add
// information: once isCallerId is set, the online and offline lookups
// answer yes at once.
//
// A record belongs to one updater's background work; it is not shared
// between threads.

#ifndef TWEAK_NUMBER_INFO_MODEL_H_
#define TWEAK_NUMBER_INFO_MODEL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform_string.h"

namespace tweak {

// The source of cached caller information, which governs its lifetime in
// the caller cache (database_engine.h).
enum CallerCacheLevel : int32_t {
  kCacheLevelCloud = 2,    // answers of the cloud service
  kCacheLevelOffline = 3,  // answers of the offline city databases
};

class NumberInfoModel {
 public:
  // An empty record (normalizedNumber "").
  NumberInfoModel();
  // The record of number: normalised as met on the current network
  // (NumberUtil::getNormalizedNumberAccordingNetwork), everything else at
  // its initial value.
  explicit NumberInfoModel(const platform::String& number);

  // The classification keys a caller-information source may give, in their
  // order ("house agent" ... "crank"); offline business answers give
  // "others".
  static const std::vector<std::string>& classificationKeys();

  // Fills location: the attribution text (type 1 for "+86" numbers, else 3)
  // in parentheses, or "".
  void loadLocation();
  // The caller-information chain (caller_information.cc): the online
  // lookup when the setting ZINTRA_SETTING_USE_NETWORK_CLEAR_VIEW is on,
  // then the caller cache, then the offline city databases; an online or
  // offline answer is stored in the cache. True when caller information is
  // now in the record. A record without a normalised number looks nothing
  // up and answers false.
  bool loadCallerId();

  // The localized classification followed by the localized "(%d marks)"
  // when markCount is at least 1; "" while isCallerId is false.
  platform::String localizedTag() const;
  // The composed call-screen text from text and label (a missing text
  // counts as empty): tag + ":" unless text or label holds the tag, the
  // text, and the name between single spaces unless text or label holds
  // it; with hasLocation the location moves to the end (taken out of the
  // text where it stands). number is not read.
  platform::String textForNumber(const platform::String& number, const platform::String& text,
                                 const platform::String& label, bool hasLocation) const;
  // s, or missing when text or label (each when present) contains it;
  // missing for a missing s, s itself when empty.
  static platform::String removeDupelicateStr(const platform::String& s,
                                              const platform::String& text,
                                              const platform::String& label);

  bool isCallerIdUseful() const { return !name.isEmpty() || hasTag(); }
  bool hasTag() const { return !classify.isEmpty(); }
  // Logs rawNumber, name, classify and markCount.
  void printInfo() const;

  platform::String normalizedNumber;
  platform::String rawNumber;  // nothing fills it
  platform::String name{""};
  platform::String classify{""};
  int32_t markCount = 0;
  platform::String location{""};
  bool isCallerId = false;
  bool verified = false;
  platform::String versionTime;  // decimal time stamp of the information
  int32_t cacheLevel = 0;        // CallerCacheLevel of the source
  int32_t vipId = 0;
};

// Whether receiver contains s: a non-empty receiver when s occurs in it (an
// empty s never does); an empty receiver only when s is empty too; a
// missing receiver contains nothing.
bool containsSubString(const platform::String& receiver, const platform::String& s);

}  // namespace tweak

#endif  // TWEAK_NUMBER_INFO_MODEL_H_
