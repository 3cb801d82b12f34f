// Opens arbitrary bytes as the attribution image and looks numbers up in
// it: PhoneAttr::init from a stream, PhoneAttrTool::search with the "#"
// payload reports, the result's readers, PhoneAttr::deinit.
//
// Input: a 16-byte control block, then the image.
//   bytes 0-15  a key searched as it is (up to its first NUL), with "+86"
//               in front, and cut to half its length (a search already
//               collects the entries of every prefix of its key)

#include <cstdint>
#include <cstdio>
#include <string>

#include "tessera/numbers/phone_attr.h"

namespace {

constexpr size_t kControl = 16;

void Lookup(const std::string& key) {
  tessera::AttrResult result;
  if (!tessera::PhoneAttrTool::getInst()->search(key, result)) return;
  (void)result.getFullArea(false);
  (void)result.getFullArea(true);
  (void)result.getCountry();
  (void)result.getTelecome();
  (void)result.getAreaCode();
  (void)result.getYellowPage();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kControl) return 0;
  std::string key(reinterpret_cast<const char*>(data), kControl);
  key.resize(key.find('\0') == std::string::npos ? kControl : key.find('\0'));

  std::string image(reinterpret_cast<const char*>(data + kControl),
                    size - kControl);
  // fmemopen refuses an empty buffer; an empty image is an empty file.
  std::FILE* stream = image.empty() ? std::fopen("/dev/null", "rb")
                                    : fmemopen(image.data(), image.size(), "rb");
  if (stream == nullptr) return 0;
  if (tessera::PhoneAttr::init(stream)) {
    Lookup(key);
    Lookup("+86" + key);
    Lookup(key.substr(0, key.size() / 2));
    tessera::PhoneAttr::deinit();
  }
  std::fclose(stream);
  return 0;
}
