// Demonstration: builds a small dictionary image from the sample listing in
// tools/sample/, writes it to a temporary file, opens it through the page
// cache as a reader would, and prints every key by ordinal with its values.
//
// Usage: lexon_demo [listing]

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "lexon/lexon.h"
#include "lexon_builder/image_builder.h"
#include "lexon_internal.h"

namespace {

// Reads "key<TAB>column:text<TAB>..." lines; '#' starts a comment line.
bool ReadListing(const std::string& path, std::vector<lexon_tools::Entry>* out) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    lexon_tools::Entry entry;
    std::getline(fields, entry.key, '\t');
    std::string field;
    while (std::getline(fields, field, '\t')) {
      size_t colon = field.find(':');
      if (colon == std::string::npos) continue;
      int column = std::atoi(field.substr(0, colon).c_str());
      entry.values.push_back({field.substr(colon + 1), static_cast<uint8_t>(column)});
    }
    out->push_back(entry);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string listing = argc > 1 ? argv[1] : CALLERID_SAMPLE_DIR "/attribution_sample.txt";
  std::vector<lexon_tools::Entry> entries;
  if (!ReadListing(listing, &entries)) {
    std::cerr << "cannot read " << listing << "\n";
    return 1;
  }

  lexon_tools::BuildOptions options;
  options.info = "lexon demonstration dictionary";
  options.refs = lexon_tools::RefForm::kSharedTails;
  lexon_tools::Image image;
  std::string error;
  if (!lexon_tools::BuildImage(entries, options, &image, &error)) {
    std::cerr << "build failed: " << error << "\n";
    return 1;
  }

  char path[] = "/tmp/lexon_demo_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return 1;
  FILE* file = fdopen(fd, "w+b");
  fwrite(image.bytes.data(), 1, image.bytes.size(), file);
  fflush(file);

  // A caller's image record: size from seeking to the end, then rewound.
  hx_img img{};
  img.kind = HX_IMG_FILE;
  img.handle = file;
  img.size = static_cast<uint32_t>(hx_img_file_seek(&img, 0, 2));
  hx_img_file_seek(&img, 0, 0);
  hx_img* imgs[] = {&img};
  lx_handle* dict = LX_Initialize(imgs, 1);
  if (dict == nullptr) {
    std::cerr << "cannot open the dictionary\n";
    return 1;
  }

  char info[LX_INFO_SIZE];
  std::cout << "dictionary: " << image.bytes.size() << " bytes, " << entries.size()
            << " keys, info \"" << LX_GetInfo(dict, info) << "\"\n";
  std::cout << "ordinal  key        values\n";
  char key[LX_KEY_TEXT_SIZE];
  for (int32_t dn = 0; LX_Find_Key(dict, dn, key, sizeof key) == 0; ++dn) {
    lx_result_item item{};
    item.dn = dn;
    lx_fill_value(dict, &item, 0xFFFFFFFFu);
    std::printf("%7d  %-10s", dn, key);
    for (uint32_t v = 0; v < item.value_count; ++v) {
      lx_value* value = item.values[v];
      if (value->kind == LX_VALUE_TEXT) std::printf(" [%u] %s", value->column, value->text);
      LX_Deinit_Value(value);
    }
    hx_free(item.values);
    std::printf("\n");
  }

  LX_Deinitialize(dict);
  fclose(file);
  unlink(path);
  return 0;
}
