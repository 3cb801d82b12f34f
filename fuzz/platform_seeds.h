// Seeds of the platform's fuzz targets: property lists in both forms and
// string tables in both encodings. Included by the seed corpus writer.

#ifndef FUZZ_PLATFORM_SEEDS_H_
#define FUZZ_PLATFORM_SEEDS_H_

#include <cstdio>
#include <string>
#include <vector>

#include "platform/plist.h"

namespace platform_seeds {

// Builds one settings document holding values of several kinds, among them an array that nests a
// dictionary with an empty array. It then serializes that same document once per format, giving
// two seeds: XML first, then binary.
inline std::vector<std::string> PlistSeeds() {
  using platform::Value;
  platform::PlistDocument settings;
  settings.setValue("ZINTRA_SETTING_LATEST_TWEAK_VERSION", Value(4580));
  settings.setValue("ZINTRA_SETTING_SIM_OPERATOR_CODE", Value("46000"));
  settings.setValue("ZINTRA_SETTING_USE_NETWORK_CLEAR_VIEW", Value(true));
  settings.setValue("ratio", Value(0.5));
  settings.setValue("when", Value::date(1367824089));
  // The explicit length of 3 keeps the embedded NUL bytes; built from the bare literal, the string
  // would stop at the first one.
  settings.setValue("blob", Value::data(std::string("\0\1\2", 3)));
  settings.setValue("list", Value::array({Value("a"), Value(-7),
                                          Value::dict({{"k", Value::array({})}})}));
  std::vector<std::string> seeds;
  for (auto format : {platform::PlistDocument::Format::kXml, platform::PlistDocument::Format::kBinary}) {
    settings.setFormat(format);
    seeds.push_back(settings.serialize());
  }
  return seeds;
}

inline std::vector<std::string> StringsSeeds() {
  const std::string text =
      "/* classifications */\n\"fraud\" = \"Fraud\";\n\"(%d marks)\" = \"(%d marks)\";\n"
      "Local = \"\\U672C\\U5730\";\n\"house agent\";\n// end\n";
  // Starts with the bytes FF FE and follows each byte of text with a zero byte; that makes UTF-16
  // little-endian text because every character of text is ASCII (the backslash escapes stay
  // literal).
  std::string utf16 = "\xFF\xFE";
  for (char c : text) {
    utf16 += c;
    utf16 += '\0';
  }
  // Five seeds in all: the UTF-8 text, a braced dictionary, the UTF-16 text, then the two property
  // lists.
  std::vector<std::string> seeds = {text, "{ \"a\" = \"b\\n\\101\"; }", utf16};
  for (const std::string& plist : PlistSeeds()) seeds.push_back(plist);
  return seeds;
}

// Writes the seeds of target into folder; answers their number, or -1.
inline int WritePlatformSeeds(const std::string& target, const std::string& folder) {
  // Any target but plist_fuzz gets the strings seeds, which already hold the property lists.
  const std::vector<std::string> seeds = target == "plist_fuzz" ? PlistSeeds() : StringsSeeds();
  int written = 0;
  for (const std::string& seed : seeds) {
    const std::string path = folder + "/seed_" + std::to_string(written++);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A failed open returns -1 at once; the files written before it stay in the folder.
    if (f == nullptr) return -1;
    std::fwrite(seed.data(), 1, seed.size(), f);
    std::fclose(f);
  }
  return written;
}

}  // namespace platform_seeds

#endif  // FUZZ_PLATFORM_SEEDS_H_
