/*
 * Builds the keypad and punctuation tables at compile time and answers the three per-unit
 * conversions. kPadRanges lists inclusive letter ranges per digit. expandPhonePad flattens them
 * into one pair per letter, sorts the pairs by letter and rejects a wrong count or a letter on two
 * keys. toPhonePad and isPunctuation binary-search these tables, and toLowerCase searches the
 * lowerCase table, so each table must stay ascending. ASCII fast paths answer common units before
 * any search.
 */
#include "tessera/contacts/latin_utils.h"

#include <algorithm>

namespace tessera {
namespace {

// An inclusive run of units from first to last that all map to digit; a single letter has first
// equal to last.
struct PadRange {
  uint16_t first;
  uint16_t last;
  uint16_t digit;
};

// The keypad of each script, as ranges of letters per digit.
constexpr PadRange kPadRanges[] = {
    // Latin 2
    {0x0041, 0x0043, 2}, {0x0061, 0x0063, 2}, {0x00AA, 0x00AA, 2},
    {0x00C0, 0x00C5, 2}, {0x00C7, 0x00C7, 2}, {0x00E0, 0x00E7, 2},
    {0x0100, 0x010D, 2}, {0x01CD, 0x01CE, 2}, {0x01DE, 0x01E1, 2},
    {0x01FA, 0x01FB, 2}, {0x0200, 0x0203, 2}, {0x0226, 0x0227, 2},
    // Latin 3
    {0x0044, 0x0046, 3}, {0x0064, 0x0066, 3}, {0x00C8, 0x00CB, 3},
    {0x00D0, 0x00D0, 3}, {0x00E8, 0x00EB, 3}, {0x00F0, 0x00F0, 3},
    {0x010E, 0x0111, 3}, {0x0113, 0x011B, 3}, {0x0204, 0x0207, 3},
    {0x0228, 0x0229, 3},
    // Latin 4
    {0x0047, 0x0049, 4}, {0x0067, 0x0069, 4}, {0x00CC, 0x00CF, 4},
    {0x00EC, 0x00EF, 4}, {0x011C, 0x0131, 4}, {0x01CF, 0x01D0, 4},
    {0x01E4, 0x01E7, 4}, {0x01F4, 0x01F5, 4}, {0x0208, 0x020B, 4},
    {0x021E, 0x021F, 4},
    // Latin 5
    {0x004A, 0x004C, 5}, {0x006A, 0x006C, 5}, {0x0134, 0x0142, 5},
    {0x019A, 0x019A, 5}, {0x01E8, 0x01E9, 5}, {0x01F0, 0x01F0, 5},
    // Latin 6
    {0x004D, 0x004F, 6}, {0x006D, 0x006F, 6}, {0x00BA, 0x00BA, 6},
    {0x00D1, 0x00D6, 6}, {0x00D8, 0x00D8, 6}, {0x00F1, 0x00F6, 6},
    {0x00F8, 0x00F8, 6}, {0x0143, 0x0149, 6}, {0x014C, 0x0151, 6},
    {0x0153, 0x0153, 6}, {0x01A0, 0x01A1, 6}, {0x01D1, 0x01D2, 6},
    {0x01EA, 0x01EB, 6}, {0x01F8, 0x01F9, 6}, {0x01FE, 0x01FF, 6},
    {0x020C, 0x020F, 6}, {0x022A, 0x0231, 6},
    // Latin 7
    {0x0050, 0x0053, 7}, {0x0070, 0x0073, 7}, {0x00DF, 0x00DF, 7},
    {0x0154, 0x0161, 7}, {0x017F, 0x017F, 7}, {0x01EC, 0x01ED, 7},
    {0x0210, 0x0213, 7}, {0x0218, 0x0219, 7},
    // Latin 8
    {0x0054, 0x0056, 8}, {0x0074, 0x0076, 8}, {0x00D9, 0x00DC, 8},
    {0x00F9, 0x00FC, 8}, {0x00FE, 0x00FE, 8}, {0x0162, 0x0173, 8},
    {0x01AF, 0x01B0, 8}, {0x01D3, 0x01DC, 8}, {0x0214, 0x0217, 8},
    {0x021A, 0x021B, 8},
    // Latin 9
    {0x0057, 0x005A, 9}, {0x0077, 0x007A, 9}, {0x00DD, 0x00DD, 9},
    {0x00FD, 0x00FD, 9}, {0x00FF, 0x00FF, 9}, {0x0174, 0x017E, 9},
    {0x01B6, 0x01B6, 9}, {0x0232, 0x0233, 9},
    // Greek 2
    {0x0391, 0x0393, 2}, {0x03AC, 0x03AC, 2}, {0x03B1, 0x03B3, 2},
    // Greek 3
    {0x0394, 0x0396, 3}, {0x03B4, 0x03B6, 3},
    // Greek 4
    {0x0397, 0x0399, 4}, {0x03B7, 0x03B9, 4}, {0x03CA, 0x03CA, 4},
    // Greek 5
    {0x039A, 0x039C, 5}, {0x03BA, 0x03BC, 5},
    // Greek 6
    {0x039D, 0x039F, 6}, {0x03BD, 0x03BF, 6}, {0x03CC, 0x03CC, 6},
    // Greek 7
    {0x03A0, 0x03A3, 7}, {0x03C0, 0x03C3, 7},
    // Greek 8
    {0x03A4, 0x03A6, 8}, {0x03C4, 0x03C6, 8}, {0x03CB, 0x03CB, 8},
    {0x03CD, 0x03CD, 8},
    // Greek 9
    {0x03A7, 0x03A9, 9}, {0x03C7, 0x03C9, 9}, {0x03CE, 0x03CE, 9},
    // Cyrillic 2
    {0x0410, 0x0413, 2}, {0x042A, 0x042A, 2}, {0x0430, 0x0433, 2},
    {0x044A, 0x044A, 2}, {0x0492, 0x0493, 2}, {0x04D3, 0x04D3, 2},
    // Cyrillic 3
    {0x0401, 0x0401, 3}, {0x0404, 0x0404, 3}, {0x040E, 0x040E, 3},
    {0x0414, 0x0417, 3}, {0x0434, 0x0437, 3}, {0x0450, 0x0451, 3},
    {0x0454, 0x0454, 3}, {0x045E, 0x045E, 3},
    // Cyrillic 4
    {0x0406, 0x0407, 4}, {0x0418, 0x041B, 4}, {0x0438, 0x043B, 4},
    {0x0456, 0x0457, 4}, {0x049A, 0x049B, 4},
    // Cyrillic 5
    {0x041C, 0x041F, 5}, {0x043C, 0x043F, 5}, {0x04A2, 0x04A3, 5},
    {0x04E8, 0x04E9, 5},
    // Cyrillic 6
    {0x0420, 0x0423, 6}, {0x0440, 0x0443, 6}, {0x04AE, 0x04B1, 6},
    // Cyrillic 7
    {0x0424, 0x0427, 7}, {0x0444, 0x0447, 7}, {0x04BA, 0x04BB, 7},
    // Cyrillic 8
    {0x0428, 0x0429, 8}, {0x042B, 0x042B, 8}, {0x0448, 0x0449, 8},
    {0x044B, 0x044B, 8},
    // Cyrillic 9
    {0x044C, 0x044F, 9}, {0x0490, 0x0491, 9},
    // Hebrew 2
    {0x05D3, 0x05D5, 2},
    // Hebrew 3
    {0x05D0, 0x05D2, 3},
    // Hebrew 4
    {0x05DD, 0x05E0, 4},
    // Hebrew 5
    {0x05D9, 0x05DC, 5},
    // Hebrew 6
    {0x05D6, 0x05D8, 6},
    // Hebrew 7
    {0x05E8, 0x05EA, 7},
    // Hebrew 8
    {0x05E5, 0x05E7, 8},
    // Hebrew 9
    {0x05E1, 0x05E4, 9},
    // Arabic 2
    {0x0628, 0x0628, 2}, {0x062A, 0x062B, 2}, {0x067E, 0x067E, 2},
    // Arabic 3
    {0x0621, 0x0622, 3}, {0x0627, 0x0627, 3},
    // Arabic 4
    {0x0633, 0x0636, 4},
    // Arabic 5
    {0x062F, 0x0632, 5}, {0x0698, 0x0698, 5},
    // Arabic 6
    {0x062C, 0x062E, 6}, {0x0686, 0x0686, 6},
    // Arabic 7
    {0x0645, 0x0648, 7}, {0x06CC, 0x06CC, 7},
    // Arabic 8
    {0x0641, 0x0642, 8}, {0x0644, 0x0644, 8}, {0x06A9, 0x06A9, 8},
    {0x06AF, 0x06AF, 8},
    // Arabic 9
    {0x0637, 0x063A, 9},
    // Latin Extended Additional 2
    {0x1EA1, 0x1EA1, 2}, {0x1EA3, 0x1EA3, 2}, {0x1EA5, 0x1EA5, 2},
    {0x1EA7, 0x1EA7, 2}, {0x1EA9, 0x1EA9, 2}, {0x1EAB, 0x1EAB, 2},
    {0x1EAD, 0x1EAD, 2}, {0x1EAF, 0x1EAF, 2}, {0x1EB1, 0x1EB1, 2},
    {0x1EB3, 0x1EB3, 2}, {0x1EB5, 0x1EB5, 2}, {0x1EB7, 0x1EB7, 2},
    // Latin Extended Additional 3
    {0x1EB9, 0x1EB9, 3}, {0x1EBB, 0x1EBB, 3}, {0x1EBD, 0x1EBD, 3},
    {0x1EBF, 0x1EBF, 3}, {0x1EC1, 0x1EC1, 3}, {0x1EC3, 0x1EC3, 3},
    {0x1EC5, 0x1EC5, 3}, {0x1EC7, 0x1EC7, 3},
    // Latin Extended Additional 4
    {0x1EC9, 0x1EC9, 4}, {0x1ECB, 0x1ECB, 4},
    // Latin Extended Additional 6
    {0x1ECD, 0x1ECD, 6}, {0x1ECF, 0x1ECF, 6}, {0x1ED1, 0x1ED1, 6},
    {0x1ED3, 0x1ED3, 6}, {0x1ED5, 0x1ED5, 6}, {0x1ED7, 0x1ED7, 6},
    {0x1ED9, 0x1ED9, 6}, {0x1EDB, 0x1EDB, 6}, {0x1EDD, 0x1EDD, 6},
    {0x1EDF, 0x1EDF, 6}, {0x1EE1, 0x1EE1, 6}, {0x1EE3, 0x1EE3, 6},
    // Latin Extended Additional 8
    {0x1EE5, 0x1EE5, 8}, {0x1EE7, 0x1EE7, 8}, {0x1EE9, 0x1EE9, 8},
    {0x1EEB, 0x1EEB, 8}, {0x1EED, 0x1EED, 8}, {0x1EEF, 0x1EEF, 8},
    {0x1EF1, 0x1EF1, 8},
    // Latin Extended Additional 9
    {0x1EF3, 0x1EF3, 9}, {0x1EF5, 0x1EF5, 9}, {0x1EF7, 0x1EF7, 9},
    {0x1EF9, 0x1EF9, 9},
};

// Runs in constant evaluation for the constinit table below. A failed check becomes a compile
// error rather than a runtime one, since a throw cannot complete a constant expression.
constexpr std::array<PhonePadPair, LatinUtils::kPhonePadCount> expandPhonePad() {
  std::array<PhonePadPair, LatinUtils::kPhonePadCount> pairs{};
  size_t n = 0;
  for (const PadRange& range : kPadRanges) {
    for (uint32_t letter = range.first; letter <= range.last; ++letter) {
      // Writing past the array makes the constant evaluation fail.
      pairs.at(n++) = PhonePadPair{static_cast<uint16_t>(letter), range.digit};
    }
  }
  // n must equal kPhonePadCount exactly; fewer letters would leave zero-filled pairs in the table.
  if (n != pairs.size()) throw "phone pad ranges do not fill the table";
  // The ranges are grouped by script and digit, not by unit (0x0044 follows 0x0227), so only the
  // sort gives toPhonePad its ascending order.
  std::sort(pairs.begin(), pairs.end(),
            [](const PhonePadPair& a, const PhonePadPair& b) { return a.letter < b.letter; });
  // Adjacent equal letters after sorting mean two ranges overlap, and lower_bound could then land
  // on either digit.
  for (size_t i = 1; i < pairs.size(); ++i) {
    if (pairs[i - 1].letter == pairs[i].letter) throw "a letter stands on two keys";
  }
  return pairs;
}

// Collects printable ASCII from 0x21 to 0x7E that is neither a digit nor a letter. That is 94
// units minus 10 digits and 52 letters, leaving 32, which must equal kPuncCount. Starting at 0x21
// leaves the space out. The loop visits units in ascending order, so the result is sorted for
// binary_search.
constexpr std::array<char16_t, LatinUtils::kPuncCount> expandPunc() {
  std::array<char16_t, LatinUtils::kPuncCount> units{};
  size_t n = 0;
  for (char16_t unit = 0x21; unit <= 0x7E; ++unit) {
    const bool alnum = (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') ||
                       (unit >= u'a' && unit <= u'z');
    if (!alnum) units.at(n++) = unit;
  }
  if (n != units.size()) throw "punctuation count";
  return units;
}

// Keypad digit characters for 'a'..'z', indexed by unit - 'a': 'c' gives index 2 and '2', 's'
// gives index 18 and '7', 'z' gives index 25 and '9'.
constexpr char16_t kBasicLatinPad[26] = {u'2', u'2', u'2', u'3', u'3', u'3', u'4', u'4', u'4',
                                         u'5', u'5', u'5', u'6', u'6', u'6', u'7', u'7', u'7',
                                         u'7', u'8', u'8', u'8', u'9', u'9', u'9', u'9'};

}  // namespace

// constinit makes both tables constant-initialized, so they are filled before any dynamic
// initialization and other static initializers may use them.
constinit const std::array<PhonePadPair, LatinUtils::kPhonePadCount> LatinUtils::phonePad =
    expandPhonePad();
constinit const std::array<char16_t, LatinUtils::kPuncCount> LatinUtils::punc = expandPunc();

char16_t LatinUtils::toLowerCase(char16_t unit) {
  // Lower-case ASCII returns at once.
  if (unit >= u'a' && unit <= u'z') return unit;
  // Upper-case ASCII and the units 0xC0..0xDE other than 0xD7 map by adding 32, so 'A' (0x41)
  // becomes 0x61, 'a'.
  if ((unit >= u'A' && unit <= u'Z') || (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7)) {
    return static_cast<char16_t>(unit + 32);
  }
  // Other units are looked up in lowerCase, which must stay sorted by unit for lower_bound; a unit
  // not found comes back unchanged.
  const LowerCasePair* end = lowerCase + kLowerCaseCount;
  const LowerCasePair* it =
      std::lower_bound(lowerCase, end, unit,
                       [](const LowerCasePair& pair, char16_t key) { return pair.unit < key; });
  if (it != end && it->unit == unit) {
    // The int sum is cast through uint16_t, so a negative difference subtracts: a difference of -1
    // on unit u gives u - 1.
    return static_cast<char16_t>(static_cast<uint16_t>(unit + it->difference));
  }
  return unit;
}

bool LatinUtils::isPunctuation(char16_t unit) {
  // The fullwidth and CJK symbol ranges are answered by range tests alone; every other unit needs
  // an exact hit in punc.
  if ((unit >= 0xFF01 && unit <= 0xFF3D) || (unit >= 0x3000 && unit <= 0x303F)) return true;
  return std::binary_search(punc.begin(), punc.end(), unit);
}

char16_t LatinUtils::toPhonePad(char16_t unit) {
  // ASCII lower case skips the search by reading kBasicLatinPad.
  if (unit >= u'a' && unit <= u'z') return kBasicLatinPad[unit - u'a'];
  const auto it = std::lower_bound(
      phonePad.begin(), phonePad.end(), unit,
      [](const PhonePadPair& pair, char16_t key) { return pair.letter < key; });
  // The digit is stored as its value 2..9 and becomes a character by adding it to '0', so digit 7
  // gives '7'; a unit not in phonePad comes back unchanged.
  if (it != phonePad.end() && it->letter == unit) {
    return static_cast<char16_t>(u'0' + it->digit);
  }
  return unit;
}

}  // namespace tessera
