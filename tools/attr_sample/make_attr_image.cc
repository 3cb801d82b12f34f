// Builds an attribution image (numberAttr.img) from a listing.
//
// Usage: make_attr_image LISTING OUTPUT
//
// Each line of the listing is a number prefix, blanks, and a payload; the
// image key is prefix "#" payload. Blank lines and lines beginning with "#"
// are skipped. Exits with 1 and a message when the listing cannot be read,
// a line has no payload, two lines give the same key, or the image cannot
// be built or written.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "lexon_builder/image_builder.h"

namespace {

constexpr char kBlanks[] = " \t\r";

bool readListing(const char* path, std::vector<std::string>* keys) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "make_attr_image: cannot read " << path << "\n";
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const size_t start = line.find_first_not_of(kBlanks);
    if (start == std::string::npos || line[start] == '#') continue;
    const size_t prefixEnd = line.find_first_of(kBlanks, start);
    const size_t payload = prefixEnd == std::string::npos
                               ? std::string::npos
                               : line.find_first_not_of(kBlanks, prefixEnd);
    if (payload == std::string::npos) {
      std::cerr << path << ":" << number << ": a prefix without payload\n";
      return false;
    }
    const size_t payloadEnd = line.find_last_not_of(kBlanks);
    keys->push_back(line.substr(start, prefixEnd - start) + "#" +
                    line.substr(payload, payloadEnd + 1 - payload));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_attr_image LISTING OUTPUT\n";
    return 1;
  }
  std::vector<std::string> keys;
  if (!readListing(argv[1], &keys)) return 1;

  lexon_tools::Image image;
  std::string error;
  if (!lexon_tools::BuildImage(keys, lexon_tools::BuildOptions(), &image,
                               &error)) {
    std::cerr << "make_attr_image: " << error << "\n";
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::cerr << "make_attr_image: cannot write " << argv[2] << "\n";
    return 1;
  }
  const size_t written =
      std::fwrite(image.bytes.data(), 1, image.bytes.size(), out);
  if (std::fclose(out) != 0 || written != image.bytes.size()) {
    std::cerr << "make_attr_image: cannot write " << argv[2] << "\n";
    return 1;
  }
  std::cout << "numberAttr image: " << keys.size() << " entries, "
            << image.bytes.size() << " bytes\n";
  return 0;
}
