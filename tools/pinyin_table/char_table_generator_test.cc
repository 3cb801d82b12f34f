#include "char_table_generator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace char_table_tools {
namespace {

using tessera::AsianUtils;
using tessera::LatinUtils;

constexpr uint16_t kNone = AsianUtils::kNoReading;

uint16_t Index(const char* syllable) {
  for (uint16_t i = 0; i < AsianUtils::kSyllableCount; ++i) {
    if (AsianUtils::syllable(i) == tessera::UTF16_STRING(syllable)) return i;
  }
  ADD_FAILURE() << syllable << " is not a syllable";
  return kNone;
}

TEST(SyllableIndex, DropsToneMarksAndWritesUmlautAsV) {
  struct Case {
    const char* reading;
    const char* syllable;  // nullptr: not a syllable
  } cases[] = {
      {"yī", "yi"},    {"zhōng", "zhong"}, {"nüè", "nve"},  {"lǘ", "lv"},   {"lü", "lv"},
      {"me", "me"},    {"shuò", "shuo"},   {"a\xCC\x81i", "ai"},  // combining acute
      {"shéi", nullptr}, {"ê", nullptr},   {"ế", nullptr},  {"ḿ", nullptr}, {"ň", nullptr},
      {"", nullptr},   {"Yi", nullptr},    {"yi1", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SyllableIndex(c.reading), c.syllable ? Index(c.syllable) : kNone) << c.reading;
  }
}

// UnicodeData lines giving every unit of the committed lower-case table its
// mapping, plus a line without one.
std::string UnicodeDataFixture(size_t skip = SIZE_MAX) {
  std::string text = "0030;DIGIT ZERO;Nd;0;EN;;0;0;0;N;;;;;\n";
  for (size_t i = 0; i < LatinUtils::kLowerCaseCount; ++i) {
    if (i == skip) continue;
    const auto& pair = LatinUtils::lowerCase[i];
    char line[96];
    std::snprintf(line, sizeof line, "%04X;LETTER;Lu;0;L;;;;;N;;;;%04X;\n",
                  static_cast<unsigned>(pair.unit),
                  static_cast<unsigned>(static_cast<uint16_t>(pair.unit + pair.difference)));
    text += line;
  }
  return text;
}

TEST(BuildTables, ChoosesReadingsByTheRules) {
  const std::string unihan =
      "# Unicode version: 9.9.9\n"
      "U+4E01\tkMandarin\tdīng\n"                      // plain
      "U+4E01\tkXHC1983\t0208.010:dīng 1454.020:zhēng\n"  // first differing one
      "U+4E02\tkMandarin\tm̄ kǎo\n"                     // first not a syllable
      "U+4E03\tkMandarin\tê̄\n"                         // none at all
      "U+4E03\tkXHC1983\t0001.010:ê\n"
      "U+4E04\tkMandarin\tshàng\n"
      "U+4E04\tkXHC1983\t0001.010:shàng 0002.020,0002.030:shǎng\n"  // both the main one
      "U+4E04\tkTGHZ2013\t100.010:zhōu\n"              // then the second dictionary
      "U+4E05\tkMandarin\tshéi\n"                      // then the dictionaries
      "U+4E05\tkTGHZ2013\t329.160:shéi 344.120:shuí\n"
      "U+4E48\tkMandarin\tme\n"                        // a fixed row wins
      "U+4E48\tkXHC1983\t0758.081,0758.091:ma 0770.150:me 1340.041:yāo\n"
      "U+4E64\tkMandarin\txià\n"                       // fixed: no reading
      "U+4DFF\tkMandarin\tyī\n"                        // outside the ideographs
      "U+9FA6\tkMandarin\tyī\r\n";
  GeneratedTables tables;
  std::string error;
  ASSERT_TRUE(BuildTables(UnicodeDataFixture(), unihan, &tables, &error)) << error;
  EXPECT_EQ(tables.unicodeVersion, "9.9.9");
  ASSERT_EQ(tables.mainReadings.size(), tessera::ChineseSimpleTable::kSize);
  EXPECT_EQ(tables.mainReadings[1], Index("ding"));
  EXPECT_EQ(tables.mainReadings[2], Index("kao"));
  EXPECT_EQ(tables.mainReadings[3], kNone);
  EXPECT_EQ(tables.mainReadings[4], Index("shang"));
  EXPECT_EQ(tables.mainReadings[0x48], Index("yao"));
  EXPECT_EQ(tables.mainReadings[0x64], kNone);
  EXPECT_EQ(tables.mainReadings[5], Index("shui"));
  EXPECT_EQ(tables.mainReadings[6], kNone);  // nothing listed
  EXPECT_EQ(tables.mainReadings[0], Index("yi"));  // fixed row without data
  EXPECT_EQ(tables.mainReadings[20902], kNone);
  EXPECT_EQ(tables.mainReadings[20903], kNone);

  auto alternate = [&tables](uint16_t offset) {
    for (const auto& pair : tables.alternates) {
      if (pair.offset == offset) return pair.index;
    }
    return kNone;
  };
  EXPECT_EQ(alternate(1), Index("zheng"));
  EXPECT_EQ(alternate(2), kNone);
  EXPECT_EQ(alternate(3), kNone);
  EXPECT_EQ(alternate(4), Index("zhou"));
  EXPECT_EQ(alternate(5), kNone);
  EXPECT_EQ(alternate(0x48), Index("me"));
  EXPECT_EQ(alternate(0x7627 - 0x4E00), Index("nve"));
  for (size_t i = 1; i < tables.alternates.size(); ++i) {
    EXPECT_LT(tables.alternates[i - 1].offset, tables.alternates[i].offset);
  }

  ASSERT_EQ(tables.lowerCase.size(), LatinUtils::kLowerCaseCount);
  for (size_t i = 0; i < LatinUtils::kLowerCaseCount; ++i) {
    EXPECT_EQ(tables.lowerCase[i].unit, LatinUtils::lowerCase[i].unit);
    EXPECT_EQ(tables.lowerCase[i].difference, LatinUtils::lowerCase[i].difference);
  }
}

TEST(BuildTables, RefusesUnicodeDataWithoutAListedLowerCase) {
  GeneratedTables tables;
  std::string error;
  EXPECT_FALSE(BuildTables(UnicodeDataFixture(100), "", &tables, &error));
  EXPECT_NE(error.find("U+"), std::string::npos) << error;
}

// The committed table is what the generator makes from the installed
// unicode-data package (when it is installed, at the committed version).
TEST(CommittedTables, MatchTheInstalledUnicodeData) {
  const std::string data = "/usr/share/unicode/UnicodeData.txt";
  const std::string readings = "/usr/share/unicode/Unihan_Readings.txt.bz2";
  if (access(data.c_str(), R_OK) != 0 || access(readings.c_str(), R_OK) != 0) {
    GTEST_SKIP() << "the unicode-data package is not installed";
  }
  std::string dataText, readingText, committed, error;
  ASSERT_TRUE(ReadDataFile(data, &dataText, &error)) << error;
  ASSERT_TRUE(ReadDataFile(readings, &readingText, &error)) << error;
  ASSERT_TRUE(ReadDataFile(COMMITTED_TABLES, &committed, &error)) << error;
  GeneratedTables tables;
  ASSERT_TRUE(BuildTables(dataText, readingText, &tables, &error)) << error;
  if (committed.find("// Unicode version: " + tables.unicodeVersion + "\n") ==
      std::string::npos) {
    GTEST_SKIP() << "the installed Unihan data is of another version ("
                 << tables.unicodeVersion << ")";
  }
  EXPECT_TRUE(FormatTablesSource(tables) == committed)
      << "regenerate " COMMITTED_TABLES " with make_char_tables";
}

TEST(ReadDataFile, ReportsMissingAndDamagedFiles) {
  std::string text, error;
  EXPECT_FALSE(ReadDataFile("/nonexistent/file.bz2", &text, &error));
  char path[] = "/tmp/char_tables_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "BZh9garbage", 11), 11);
  close(fd);
  const std::string bz = std::string(path) + ".bz2";
  ASSERT_EQ(std::rename(path, bz.c_str()), 0);
  EXPECT_FALSE(ReadDataFile(bz, &text, &error));
  std::remove(bz.c_str());
}

}  // namespace
}  // namespace char_table_tools
