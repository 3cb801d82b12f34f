// Demonstration: builds a small dictionary image from the sample listing in
// tools/sample/, writes it to a temporary file, opens it through the page
// cache as a reader would, prints every key by ordinal with its values, and
// completes a few prefixes.
//
// Usage: lexon_demo [listing] [prefix...]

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

// Searches `text` position by position (one alternative each); exact mode
// asks for the key itself, otherwise keys that begin with it, shortest first.
// Prints up to `wanted` hits with the texts of the selected columns.
void Search(lx_handle* dict, const std::string& text, bool exact, int32_t wanted,
            uint32_t query_id) {
  static uint16_t units[LX_MAX_KEY_POSITIONS];
  key_context kc{};
  kc.npos = static_cast<int32_t>(text.size() < 256 ? text.size() : 256);
  for (int32_t i = 0; i < kc.npos; ++i) {
    units[i] = static_cast<unsigned char>(text[i]);
    kc.keys[i] = &units[i];
    kc.keys_size[i] = 1;
  }
  kc.column_mask = 0xFFFFFFFFu;
  kc.wanted = wanted;
  kc.exact = exact ? 1 : 0;
  kc.query_id = query_id;
  std::vector<lx_result_item> items(static_cast<size_t>(wanted));
  lx_search_result result{0, items.data()};
  LX_Search(dict, &kc, &result);
  for (uint32_t h = 0; h < result.count; ++h) {
    lx_result_item& item = items[h];
    if (!exact) std::printf("    %-10s", item.key);
    for (uint32_t v = 0; v < item.value_count; ++v) {
      lx_value* value = item.values[v];
      if (value->kind == LX_VALUE_TEXT) std::printf(" [%u] %s", value->column, value->text);
      LX_Deinit_Value(value);
    }
    hx_free(item.values);
    if (!exact) std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string listing = argc > 1 ? argv[1] : CALLERID_SAMPLE_DIR "/attribution_sample.txt";
  std::vector<std::string> prefixes;
  for (int a = 2; a < argc; ++a) prefixes.push_back(argv[a]);
  if (prefixes.empty()) prefixes = {"139", "02", "1"};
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
  uint32_t query_id = 1;
  for (int32_t dn = 0; LX_Find_Key(dict, dn, key, sizeof key) == 0; ++dn) {
    std::printf("%7d  %-10s", dn, key);
    Search(dict, key, /*exact=*/true, 1, query_id++);
    std::printf("\n");
  }
  for (const std::string& prefix : prefixes) {
    std::printf("keys beginning with %s (first 5):\n", prefix.c_str());
    Search(dict, prefix, /*exact=*/false, 5, query_id++);
  }

  LX_Deinitialize(dict);
  fclose(file);
  unlink(path);
  return 0;
}
