// Writes the contact search's reading and lower-case tables as C++ source.
//
//   make_char_tables [UnicodeData.txt Unihan_Readings.txt.bz2] OUTPUT.cc
//
// The inputs default to Debian's unicode-data files in /usr/share/unicode.
// The committed output is tessera/contacts/char_tables_data.cc.

#include <cstdio>
#include <string>

#include "char_table_generator.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s [UnicodeData.txt Unihan_Readings.txt.bz2] OUTPUT.cc\n",
                 argv[0]);
    return 2;
  }
  const std::string unicodeData = argc == 4 ? argv[1] : "/usr/share/unicode/UnicodeData.txt";
  const std::string readings =
      argc == 4 ? argv[2] : "/usr/share/unicode/Unihan_Readings.txt.bz2";
  const char* output = argv[argc - 1];

  std::string dataText, readingText, error;
  char_table_tools::GeneratedTables tables;
  if (!char_table_tools::ReadDataFile(unicodeData, &dataText, &error) ||
      !char_table_tools::ReadDataFile(readings, &readingText, &error) ||
      !char_table_tools::BuildTables(dataText, readingText, &tables, &error)) {
    std::fprintf(stderr, "make_char_tables: %s\n", error.c_str());
    return 1;
  }
  const std::string source = char_table_tools::FormatTablesSource(tables);
  FILE* out = std::fopen(output, "wb");
  if (out == nullptr || std::fwrite(source.data(), 1, source.size(), out) != source.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "make_char_tables: cannot write %s\n", output);
    return 1;
  }
  return 0;
}
