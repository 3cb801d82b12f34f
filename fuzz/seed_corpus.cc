// Writes a seed corpus of valid dictionary images made by the image builder.
// Every lexon fuzz target reads a 16-byte control block followed by an image;
// each seed is such a block and one image (for the open target, then the
// image's column images).
//
// Usage: fuzz_seed_corpus <target-name> <folder>

#include <cstdio>
#include <string>
#include <vector>

#include "bigram_seeds.h"
#include "city_seeds.h"
#include "index_seeds.h"
#include "lexon_builder/image_builder.h"
#include "message_seeds.h"
#include "number_seeds.h"
#include "platform_seeds.h"

namespace {

using lexon_tools::Alphabet;
using lexon_tools::BuildOptions;
using lexon_tools::Entry;
using lexon_tools::RefForm;

// Variants 0 and 2 take digit keys, some nested as prefixes (13, 130) and some carrying a #
// payload; odd variants take multibyte UTF-8 and ASCII keys. From variant 2 on, each entry also
// gets one value, "v" plus n % 3 paired with 1 + n % 2, and every entry gets the number n % 8. For
// example, entry 9 gets "v0" with 2 and the number 1.
std::vector<Entry> Entries(int variant) {
  std::vector<std::string> keys = {"10", "11", "12", "13", "13#a", "130", "131",
                                   "20", "21", "22", "861#z", "86#y", "8#x"};
  if (variant % 2) keys = {"北京", "上海", "深圳#9", "广州", "abc", "abd"};
  std::vector<Entry> out;
  int n = 0;
  for (const std::string& k : keys) {
    Entry e;
    e.key = k;
    if (variant >= 2) e.values.push_back({"v" + std::to_string(n % 3), static_cast<uint8_t>(1 + n % 2)});
    e.numbers.push_back(static_cast<uint8_t>(n % 8));
    out.push_back(e);
    ++n;
  }
  return out;
}

}  // namespace

// Message, platform, city, number-road, index and bigram targets have their own seed writers and
// return after them; every other name falls through to the built images. The exit status is 2 for
// a wrong argument count and 1 when a seed cannot be written.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <target-name> <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[2];
  if (std::string(argv[1]) == "json_message_fuzz" || std::string(argv[1]) == "xml_message_fuzz") {
    const int seeds = std::string(argv[1]) == "json_message_fuzz"
                          ? message_seeds::WriteJsonSeeds(folder)
                          : message_seeds::WriteXmlSeeds(folder);
    if (seeds < 0) return 1;
    std::printf("%s: %d seeds in %s\n", argv[1], seeds, folder.c_str());
    return 0;
  }
  if (std::string(argv[1]) == "plist_fuzz" || std::string(argv[1]) == "strings_table_fuzz") {
    const int seeds = platform_seeds::WritePlatformSeeds(argv[1], folder);
    if (seeds < 0) return 1;
    std::printf("%s: %d seeds in %s\n", argv[1], seeds, folder.c_str());
    return 0;
  }
  if (std::string(argv[1]) == "city_fuzz") {
    const int seeds = city_seeds::WriteCitySeeds(folder);
    if (seeds < 0) return 1;
    std::printf("%s: %d seeds in %s\n", argv[1], seeds, folder.c_str());
    return 0;
  }
  if (std::string(argv[1]) == "number_road_fuzz") {
    const int seeds = number_seeds::WriteNumberRoadSeeds(folder);
    if (seeds < 0) return 1;
    std::printf("%s: %d seeds in %s\n", argv[1], seeds, folder.c_str());
    return 0;
  }
  if (std::string(argv[1]) == "contacts_index_fuzz") {
    const int seeds = index_seeds::WriteIndexSeeds(folder);
    if (seeds < 0) return 1;
    std::printf("%s: %d seeds in %s\n", argv[1], seeds, folder.c_str());
    return 0;
  }
  if (std::string(argv[1]) == "contacts_bigram_fuzz") {
    const int seeds = bigram_seeds::WriteBigramSeeds(folder);
    if (seeds < 0) return 1;
    std::printf("%s: %d seeds in %s\n", argv[1], seeds, folder.c_str());
    return 0;
  }
  // written numbers the seed files and feeds the control bytes, so the attribution seeds shift the
  // numbers of the image seeds that come after them.
  int written = 0;
  // The attribution lookup also gets the sample attribution image, whose
  // entries carry "name:value" payloads; then the plain images below.
  if (std::string(argv[1]) == "phone_attr_fuzz") {
    written = number_seeds::WriteAttrSeeds(folder, CALLERID_SAMPLE_ATTR_IMAGE);
    if (written < 0) return 1;
  }
  // The open target also reads the column images, after the dictionary
  // image, their lengths in the control block.
  const bool with_columns = std::string(argv[1]) == "lexon_open_fuzz";
  // Four variants times three reference forms give twelve image seeds.
  for (int variant = 0; variant < 4; ++variant) {
    for (RefForm refs : {RefForm::kNone, RefForm::kSharedTails, RefForm::kSharedChains}) {
      BuildOptions options;
      // Odd variants, which hold the multibyte keys, use the 16-bit alphabet.
      options.alphabet = variant % 2 ? Alphabet::kUnit16 : Alphabet::kByte;
      options.refs = refs;
      // The open target cycles through 1, 2 and 3 columns with the seed number: seed 4 gets 1 + 4
      // % 3 = 2 columns.
      options.fwn_columns = with_columns ? 1 + written % 3 : 1;
      options.info = "seed";
      lexon_tools::Image image;
      std::string error;
      if (!lexon_tools::BuildImage(Entries(variant), options, &image, &error)) {
        std::fprintf(stderr, "seed %d: %s\n", variant, error.c_str());
        return 1;
      }
      // Byte 0 is the low byte of the seed number and byte 1 that number mod 3. The open target
      // replaces byte 1 with the column count and fills bytes 4 to 7 and 14 to 15; the rest stay
      // zero.
      std::vector<unsigned char> control(16, 0);
      control[0] = static_cast<unsigned char>(written);
      control[1] = static_cast<unsigned char>(written % 3);
      if (with_columns) {
        control[1] = static_cast<unsigned char>(options.fwn_columns);
        const size_t n = image.bytes.size();
        // The image length, low byte first: an image of 300 bytes gives 2C 01 00 00.
        for (int b = 0; b < 4; ++b) control[4 + b] = static_cast<unsigned char>(n >> (8 * b));
        for (size_t c = 0; c < image.column_images.size(); ++c) {
          const size_t len = image.column_images[c].size();
          // Two bytes per column from byte 8, low byte first; at most three columns end at byte
          // 13, before the seed-derived bytes 14 and 15.
          control[8 + 2 * c] = static_cast<unsigned char>(len);
          control[9 + 2 * c] = static_cast<unsigned char>(len >> 8);
        }
        control[14] = static_cast<unsigned char>(written);
        control[15] = static_cast<unsigned char>(written % 4);
      }
      std::string path = folder + "/seed_" + std::to_string(written++);
      FILE* f = std::fopen(path.c_str(), "wb");
      if (f == nullptr) return 1;
      std::fwrite(control.data(), 1, control.size(), f);
      std::fwrite(image.bytes.data(), 1, image.bytes.size(), f);
      // Column images follow the dictionary image in the order their lengths were stored.
      if (with_columns) {
        for (const std::vector<uint8_t>& column : image.column_images) {
          std::fwrite(column.data(), 1, column.size(), f);
        }
      }
      std::fclose(f);
    }
  }
  std::printf("%s: %d seeds in %s\n", argv[1], written, folder.c_str());
  return 0;
}
