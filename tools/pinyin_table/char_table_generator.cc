#include "char_table_generator.h"

#include <bzlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "tessera/numbers/text_conversion.h"

namespace char_table_tools {
namespace {

using tessera::AsianUtils;
using tessera::ChineseSimpleTable;
using tessera::kFirstIdeograph;
using tessera::kLastIdeograph;
using tessera::UString;

constexpr uint16_t kNone = AsianUtils::kNoReading;

// Rows that override the reading data: a main reading, an alternate one, or
// none (nullptr).
struct FixedRow {
  char16_t ideograph;
  const char* main;
  const char* alternate;
};
constexpr FixedRow kFixedRows[] = {
    {0x4E00, "yi", nullptr},      {0x4E0D, "bu", "fou"},        {0x4E2D, "zhong", nullptr},
    {0x4E48, "yao", "me"},        {0x4E50, "le", "yue"},        {0x5355, "shan", "dan"},
    {0x6570, "shuo", "shu"},      {0x7627, "nve", "nve"},       {0x884C, "hang", "xing"},
    {0x91CD, "chong", "zhong"},   {0x957F, "chang", "zhang"},   {0x9FA5, "yu", nullptr},
};
// Ideographs that have no reading at all.
constexpr char16_t kUnread[] = {0x4E64, 0x92B0};

// The units whose lower case the table holds: first..last by step.
struct UnitRange {
  uint16_t first;
  uint16_t last;
  uint16_t step;
};
constexpr UnitRange kLowerCaseUnits[] = {
    {0x0041, 0x005A, 1}, {0x00C0, 0x00D6, 1}, {0x00D8, 0x00DE, 1},
    {0x0100, 0x0136, 2}, {0x0139, 0x0147, 2}, {0x014A, 0x0178, 2},
    {0x0179, 0x017D, 2}, {0x0181, 0x0182, 1}, {0x0184, 0x0186, 2},
    {0x0187, 0x0189, 2}, {0x018A, 0x018B, 1}, {0x018E, 0x0191, 1},
    {0x0193, 0x0194, 1}, {0x0196, 0x0198, 1}, {0x019C, 0x019D, 1},
    {0x019F, 0x01A0, 1}, {0x01A2, 0x01A6, 2}, {0x01A7, 0x01A9, 2},
    {0x01AC, 0x01AE, 2}, {0x01AF, 0x01B1, 2}, {0x01B2, 0x01B3, 1},
    {0x01B5, 0x01B7, 2}, {0x01B8, 0x01B8, 1}, {0x01BC, 0x01BC, 1},
    {0x01C4, 0x01C5, 1}, {0x01C7, 0x01C8, 1}, {0x01CA, 0x01CB, 1},
    {0x01CD, 0x01DB, 2}, {0x01DE, 0x01EE, 2}, {0x01F1, 0x01F2, 1},
    {0x01F4, 0x01F6, 2}, {0x01F7, 0x01F8, 1}, {0x01FA, 0x0232, 2},
    {0x023D, 0x023D, 1}, {0x0386, 0x0388, 2}, {0x0389, 0x038A, 1},
    {0x038C, 0x038E, 2}, {0x038F, 0x0391, 2}, {0x0392, 0x03A1, 1},
    {0x03A3, 0x03AB, 1}, {0x03D8, 0x03EE, 2}, {0x03F4, 0x03F4, 1},
    {0x03F7, 0x03F9, 2}, {0x03FA, 0x03FA, 1}, {0x0400, 0x042F, 1},
    {0x0460, 0x0480, 2}, {0x048A, 0x04BE, 2}, {0x04C1, 0x04CD, 2},
    {0x04D0, 0x04F4, 2}, {0x04F8, 0x04F8, 1}, {0x0500, 0x050E, 2},
    {0x0531, 0x0556, 1}, {0x1E00, 0x1E94, 2}, {0x1EA0, 0x1EF8, 2},
    {0x1F08, 0x1F0F, 1}, {0x1F18, 0x1F1D, 1}, {0x1F28, 0x1F2F, 1},
    {0x1F38, 0x1F3F, 1}, {0x1F48, 0x1F4D, 1}, {0x1F59, 0x1F5F, 2},
    {0x1F68, 0x1F6F, 1}, {0x1F88, 0x1F8F, 1}, {0x1F98, 0x1F9F, 1},
    {0x1FA8, 0x1FAF, 1}, {0x1FB8, 0x1FBC, 1}, {0x1FC8, 0x1FCC, 1},
    {0x1FD8, 0x1FDB, 1}, {0x1FE8, 0x1FEC, 1}, {0x1FF8, 0x1FFC, 1},
    {0x2126, 0x2126, 1}, {0x212A, 0x212B, 1}, {0x2160, 0x216F, 1},
    {0x24B6, 0x24CF, 1}, {0xFF21, 0xFF3A, 1},
};

// The toneless letter of a pinyin unit: a-z as they are, vowels with tone
// marks as their base vowel, u-umlaut as 'v', combining tone marks as 0
// (dropped); any other unit as -1.
int TonelessLetter(char16_t unit) {
  if (unit >= u'a' && unit <= u'z') return unit;
  switch (unit) {
    case 0x0101: case 0x00E1: case 0x01CE: case 0x00E0: return 'a';
    case 0x0113: case 0x00E9: case 0x011B: case 0x00E8: return 'e';
    case 0x012B: case 0x00ED: case 0x01D0: case 0x00EC: return 'i';
    case 0x014D: case 0x00F3: case 0x01D2: case 0x00F2: return 'o';
    case 0x016B: case 0x00FA: case 0x01D4: case 0x00F9: return 'u';
    case 0x01D6: case 0x01D8: case 0x01DA: case 0x01DC: case 0x00FC: return 'v';
    case 0x0144: case 0x0148: case 0x01F9: return 'n';
    case 0x1E3F: return 'm';
    case 0x0300: case 0x0301: case 0x0304: case 0x030C: return 0;
    default: return -1;
  }
}

const std::map<UString, uint16_t>& SyllableIndexes() {
  static const std::map<UString, uint16_t> indexes = [] {
    std::map<UString, uint16_t> map;
    for (uint16_t i = 0; i < AsianUtils::kSyllableCount; ++i) map[AsianUtils::syllable(i)] = i;
    return map;
  }();
  return indexes;
}

uint16_t FixedIndex(const char* syllable) {
  return SyllableIndex(syllable);
}

std::vector<std::string_view> SplitSpaces(std::string_view text) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = std::min(text.find(' ', pos), text.size());
    if (end > pos) words.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

// The readings listed for one ideograph, in the order of the file.
struct Listed {
  std::vector<std::string_view> mandarin;
  std::vector<std::string_view> xhc;  // kXHC1983
  std::vector<std::string_view> tghz;  // kTGHZ2013
};

// Calls line(text) for each line of text without its line end.
template <typename Fn>
void ForEachLine(std::string_view text, Fn line) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view one = text.substr(pos, end - pos);
    if (!one.empty() && one.back() == '\r') one.remove_suffix(1);
    line(one);
    pos = end + 1;
  }
}

void ReadReadings(std::string_view unihan, std::vector<Listed>* listed) {
  ForEachLine(unihan, [listed](std::string_view line) {
    if (line.size() < 8 || line.substr(0, 2) != "U+") return;
    const size_t tab1 = line.find('\t');
    if (tab1 == std::string_view::npos) return;
    const size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) return;
    const std::string code(line.substr(2, tab1 - 2));
    char* end = nullptr;
    const unsigned long unit = std::strtoul(code.c_str(), &end, 16);
    if (end == code.c_str() || *end != '\0' || unit < kFirstIdeograph || unit > kLastIdeograph) {
      return;
    }
    Listed& row = (*listed)[unit - kFirstIdeograph];
    const std::string_view field = line.substr(tab1 + 1, tab2 - tab1 - 1);
    const std::string_view value = line.substr(tab2 + 1);
    if (field == "kMandarin") {
      row.mandarin = SplitSpaces(value);
    } else if (field == "kXHC1983" || field == "kTGHZ2013") {
      // Each entry is "location[,location]:reading".
      std::vector<std::string_view>& out = field == "kXHC1983" ? row.xhc : row.tghz;
      for (std::string_view entry : SplitSpaces(value)) {
        const size_t colon = entry.rfind(':');
        out.push_back(colon == std::string_view::npos ? entry : entry.substr(colon + 1));
      }
    }
  });
}

bool BuildLowerCase(std::string_view unicodeData, std::vector<tessera::LowerCasePair>* pairs,
                    std::string* error) {
  std::map<uint32_t, uint32_t> lower;
  ForEachLine(unicodeData, [&lower](std::string_view line) {
    std::vector<std::string_view> fields;
    size_t pos = 0;
    for (;;) {
      const size_t semi = line.find(';', pos);
      fields.push_back(line.substr(pos, semi == std::string_view::npos ? line.npos : semi - pos));
      if (semi == std::string_view::npos) break;
      pos = semi + 1;
    }
    if (fields.size() < 14 || fields[13].empty()) return;
    const std::string unit(fields[0]);
    const std::string mapped(fields[13]);
    lower[std::strtoul(unit.c_str(), nullptr, 16)] = std::strtoul(mapped.c_str(), nullptr, 16);
  });
  for (const UnitRange& range : kLowerCaseUnits) {
    for (uint32_t unit = range.first; unit <= range.last; unit += range.step) {
      const auto it = lower.find(unit);
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(unit));
      if (it == lower.end()) {
        *error = std::string("UnicodeData.txt gives no lower case for ") + hex;
        return false;
      }
      const int32_t difference = static_cast<int32_t>(it->second) - static_cast<int32_t>(unit);
      if (difference < INT16_MIN || difference > INT16_MAX) {
        *error = std::string("lower case out of 16-bit reach for ") + hex;
        return false;
      }
      pairs->push_back({static_cast<uint16_t>(unit), static_cast<int16_t>(difference)});
    }
  }
  return true;
}

void AppendNumber(std::string* out, long value) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%ld", value);
  *out += buf;
}

}  // namespace

uint16_t SyllableIndex(std::string_view reading) {
  UString toneless;
  for (char16_t unit : tessera::decodeUtf8Text(reading)) {
    const int letter = TonelessLetter(unit);
    if (letter < 0) return kNone;
    if (letter > 0) toneless.push_back(static_cast<char16_t>(letter));
  }
  const auto& indexes = SyllableIndexes();
  const auto it = indexes.find(toneless);
  return it == indexes.end() ? kNone : it->second;
}

std::string UnicodeVersionOf(std::string_view unihanText) {
  constexpr std::string_view kKey = "# Unicode version: ";
  const size_t at = unihanText.find(kKey);
  if (at == std::string_view::npos) return std::string();
  const size_t from = at + kKey.size();
  const size_t end = unihanText.find_first_of("\r\n", from);
  return std::string(unihanText.substr(from, end == std::string_view::npos ? end : end - from));
}

bool BuildTables(std::string_view unicodeData, std::string_view unihanReadings,
                 GeneratedTables* tables, std::string* error) {
  constexpr size_t kIdeographs = kLastIdeograph - kFirstIdeograph + 1;
  std::vector<Listed> listed(kIdeographs);
  ReadReadings(unihanReadings, &listed);

  tables->unicodeVersion = UnicodeVersionOf(unihanReadings);
  tables->mainReadings.assign(ChineseSimpleTable::kSize, kNone);
  std::vector<uint16_t> alternate(kIdeographs, kNone);
  for (size_t offset = 0; offset < kIdeographs; ++offset) {
    std::vector<std::string_view> candidates = listed[offset].xhc;
    candidates.insert(candidates.end(), listed[offset].tghz.begin(), listed[offset].tghz.end());
    // The main reading: the first listed one that is a syllable, kMandarin
    // first, then the dictionaries' readings.
    uint16_t main = kNone;
    for (const auto* list : {&listed[offset].mandarin, &candidates}) {
      for (std::string_view reading : *list) {
        main = SyllableIndex(reading);
        if (main != kNone) break;
      }
      if (main != kNone) break;
    }
    tables->mainReadings[offset] = main;
    if (main == kNone) continue;
    for (std::string_view reading : candidates) {
      const uint16_t index = SyllableIndex(reading);
      if (index != kNone && index != main) {
        alternate[offset] = index;
        break;
      }
    }
  }
  for (const FixedRow& row : kFixedRows) {
    const size_t offset = row.ideograph - kFirstIdeograph;
    tables->mainReadings[offset] = FixedIndex(row.main);
    alternate[offset] = row.alternate != nullptr ? FixedIndex(row.alternate) : kNone;
  }
  for (char16_t unit : kUnread) {
    tables->mainReadings[unit - kFirstIdeograph] = kNone;
    alternate[unit - kFirstIdeograph] = kNone;
  }
  tables->alternates.clear();
  for (size_t offset = 0; offset < kIdeographs; ++offset) {
    if (alternate[offset] != kNone) {
      tables->alternates.push_back(
          {static_cast<uint16_t>(offset), alternate[offset]});
    }
  }
  tables->lowerCase.clear();
  return BuildLowerCase(unicodeData, &tables->lowerCase, error);
}

std::string FormatTablesSource(const GeneratedTables& tables) {
  std::string out =
      "// Generated by tools/pinyin_table/make_char_tables from the unicode-data\n"
      "// files UnicodeData.txt and Unihan_Readings.txt; do not edit.\n"
      "// Unicode version: " + tables.unicodeVersion + "\n"
      "//\n"
      "// The main reading of each ideograph (index into AsianUtils::pinyinTable, N\n"
      "// for none), the alternate readings of the polyphonic ones and the\n"
      "// lower-case pairs.\n"
      "\n"
      "#include \"tessera/contacts/asian_utils.h\"\n"
      "#include \"tessera/contacts/latin_utils.h\"\n"
      "\n"
      "namespace tessera {\n"
      "namespace {\n"
      "constexpr uint16_t N = AsianUtils::kNoReading;\n"
      "}  // namespace\n"
      "\n"
      "const uint16_t ChineseSimpleTable::table[ChineseSimpleTable::kSize] = {\n";
  for (size_t i = 0; i < tables.mainReadings.size(); i += 16) {
    out += "   ";
    for (size_t j = i; j < std::min(i + 16, tables.mainReadings.size()); ++j) {
      out += ' ';
      if (tables.mainReadings[j] == kNone) {
        out += 'N';
      } else {
        AppendNumber(&out, tables.mainReadings[j]);
      }
      out += ',';
    }
    char comment[24];
    std::snprintf(comment, sizeof comment, "  // %04X\n",
                  static_cast<unsigned>(kFirstIdeograph + i));
    out += comment;
  }
  out += "};\n\nconst DuoyinPair AsianUtils::duoyinTable[] = {\n";
  for (size_t i = 0; i < tables.alternates.size(); i += 6) {
    out += "   ";
    for (size_t j = i; j < std::min(i + 6, tables.alternates.size()); ++j) {
      out += " {";
      AppendNumber(&out, tables.alternates[j].offset);
      out += ", ";
      AppendNumber(&out, tables.alternates[j].index);
      out += "},";
    }
    out += '\n';
  }
  out += "};\nconst size_t AsianUtils::duoyinCount = sizeof duoyinTable / sizeof duoyinTable[0];\n";
  out += "\nconst LowerCasePair LatinUtils::lowerCase[LatinUtils::kLowerCaseCount] = {\n";
  for (size_t i = 0; i < tables.lowerCase.size(); i += 6) {
    out += "   ";
    for (size_t j = i; j < std::min(i + 6, tables.lowerCase.size()); ++j) {
      char pair[32];
      std::snprintf(pair, sizeof pair, " {0x%04X, %d},",
                    static_cast<unsigned>(tables.lowerCase[j].unit),
                    tables.lowerCase[j].difference);
      out += pair;
    }
    out += '\n';
  }
  out += "};\n\n}  // namespace tessera\n";
  return out;
}

bool ReadDataFile(const std::string& path, std::string* text, std::string* error) {
  text->clear();
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    *error = "cannot open " + path;
    return false;
  }
  char buffer[1 << 16];
  const bool compressed = path.size() > 4 && path.compare(path.size() - 4, 4, ".bz2") == 0;
  if (!compressed) {
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text->append(buffer, n);
    if (std::ferror(file.get())) {
      *error = "cannot read " + path;
      return false;
    }
    return true;
  }
  int status = BZ_OK;
  BZFILE* bz = BZ2_bzReadOpen(&status, file.get(), 0, 0, nullptr, 0);
  if (status != BZ_OK) {
    BZ2_bzReadClose(&status, bz);
    *error = "cannot read bzip2 data of " + path;
    return false;
  }
  while (status == BZ_OK) {
    const int n = BZ2_bzRead(&status, bz, buffer, sizeof buffer);
    if (n > 0 && (status == BZ_OK || status == BZ_STREAM_END)) text->append(buffer, n);
  }
  int closeStatus = BZ_OK;
  BZ2_bzReadClose(&closeStatus, bz);
  if (status != BZ_STREAM_END) {
    *error = "damaged bzip2 data in " + path;
    return false;
  }
  return true;
}

}  // namespace char_table_tools
