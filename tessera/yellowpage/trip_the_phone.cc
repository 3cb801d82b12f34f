/*
 * Rewrites a stored number by picking one of three outcomes. Rewrite tests ordered
 * prefix-and-length rules, and TripThePhone applies the result by dropping the first three
 * characters or replacing them with "0". Prefix tests look at the whole string, but the length n
 * counts only the characters before the first comma. The first rule that matches wins, so the
 * order of the tests settles the overlapping cases.
 */
#include "tessera/yellowpage/trip_the_phone.h"

#include <string_view>
#include <utility>

#include "tessera/yellowpage/area_code_prefixes.h"

namespace tessera {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr clamps at the end, so a text shorter than the prefix fails: "+8" against "+86" is
  // false.
  return text.substr(0, prefix.size()) == prefix;
}

enum class Outcome { kKeep, kDrop, kTrunk };

Outcome Rewrite(std::string_view number, const AreaCodePrefixSet& prefixes) {
  const size_t comma = number.find(',');
  // Example: "+8612,12345678" gives n = 5.
  const size_t n = comma == std::string_view::npos ? number.size() : comma;
  if (StartsWith(number, "+861") && n < 9) return Outcome::kDrop;
  if (n >= 7 && (StartsWith(number, "+86400") || StartsWith(number, "+86800") ||
                 StartsWith(number, "+861010"))) {
    return Outcome::kDrop;
  }
  if ((StartsWith(number, "+8695") || StartsWith(number, "+8696")) && n < 12) {
    return Outcome::kDrop;
  }
  // Example: "+8613812345678" (n = 14) is dropped here, before the trunk rules see it.
  if (StartsWith(number, "+861") && n > 13) return Outcome::kDrop;
  if (StartsWith(number, "+8621") && n >= 9 && n <= 13) return Outcome::kTrunk;
  if (StartsWith(number, "+8610") && n >= 9 && n <= 13) return Outcome::kTrunk;
  if (StartsWith(number, "+86") && n >= 9 && n <= 14) {
    // Five-character entries need n >= 11 and six-character ones n >= 12. Example: "+867551234567"
    // (n = 13) matches "+86755" and becomes "07551234567".
    if (n >= 11 && prefixes.count(std::string(number.substr(0, 5))) != 0) {
      return Outcome::kTrunk;
    }
    if (n >= 12 && prefixes.count(std::string(number.substr(0, 6))) != 0) {
      return Outcome::kTrunk;
    }
  }
  return Outcome::kKeep;
}

}  // namespace

void TripThePhone(std::string& number) {
  const AreaCodePrefixSet& prefixes = SharedAreaCodePrefixes();
  switch (Rewrite(number, prefixes)) {
    case Outcome::kKeep:
      return;
    case Outcome::kDrop:
      // kDrop comes only from rules whose prefix begins with "+86", so the string has at least
      // three characters.
      number = number.substr(3);
      return;
    case Outcome::kTrunk: {
      // Example: "+86211234" becomes "0" + "211234" = "0211234".
      std::string rewritten(1, '0');
      rewritten.append(number, 3, std::string::npos);
      number = std::move(rewritten);
      return;
    }
  }
}

}  // namespace tessera
