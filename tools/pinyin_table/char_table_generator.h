// Generator of the contact search's reading and lower-case tables.
//
// Reads Debian's unicode-data files (UnicodeData.txt and the decompressed
// Unihan_Readings.txt) and builds:
// - the main reading of each ideograph U+4E00..U+9FA5: its kMandarin
//   reading without tone marks (u-umlaut written v); when that is not one of
//   AsianUtils' syllables, the next listed reading that is (the further
//   kMandarin readings, then those of kXHC1983 and kTGHZ2013); else none;
// - one alternate reading per ideograph that has a main one: the first
//   kXHC1983, then kTGHZ2013, reading (toneless) that is a syllable and
//   differs from the main one;
// - the lower-case pairs of a fixed list of units, from field 13 (simple
//   lower-case mapping) of UnicodeData.txt.
// A short list of fixed rows overrides the reading data. The tables are
// written out as the C++ source tessera/contacts/char_tables_data.cc.

#ifndef TOOLS_PINYIN_TABLE_CHAR_TABLE_GENERATOR_H_
#define TOOLS_PINYIN_TABLE_CHAR_TABLE_GENERATOR_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tessera/contacts/asian_utils.h"
#include "tessera/contacts/latin_utils.h"

namespace char_table_tools {

struct GeneratedTables {
  std::string unicodeVersion;          // from the header of the readings file
  std::vector<uint16_t> mainReadings;  // ChineseSimpleTable::kSize entries
  std::vector<tessera::DuoyinPair> alternates;
  std::vector<tessera::LowerCasePair> lowerCase;
};

// The syllable index of a reading written with or without tone marks, or
// AsianUtils::kNoReading when it is not one of the syllables.
uint16_t SyllableIndex(std::string_view reading);

// The "Unicode version:" of a Unihan file's header; empty when absent.
std::string UnicodeVersionOf(std::string_view unihanText);

// Builds the tables. Answers false with *error set when a file does not
// hold what the tables need (a listed unit without a lower case, a
// difference outside 16 bits).
// REQUIRES: tables != nullptr, error != nullptr.
bool BuildTables(std::string_view unicodeData, std::string_view unihanReadings,
                 GeneratedTables* tables, std::string* error);

// The C++ source of the tables.
std::string FormatTablesSource(const GeneratedTables& tables);

// Reads a whole bzip2-compressed file (or, when the path does not end in
// ".bz2", a plain one) into *text.
// REQUIRES: text != nullptr, error != nullptr.
bool ReadDataFile(const std::string& path, std::string* text, std::string* error);

}  // namespace char_table_tools

#endif  // TOOLS_PINYIN_TABLE_CHAR_TABLE_GENERATOR_H_
