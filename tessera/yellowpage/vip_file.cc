#include "tessera/yellowpage/vip_file.h"

#include <cstring>
#include <memory>
#include <string>

#include "lexon/lexon.h"

namespace tessera {

namespace {

// One 32-bit little-endian integer; false on a short read.
bool ReadInt(hx_img* img, int32_t* value) {
  uint8_t bytes[4];
  if (hx_img_file_read(bytes, 4, img) != 4) return false;
  *value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) |
                                static_cast<uint32_t>(bytes[1]) << 8 |
                                static_cast<uint32_t>(bytes[2]) << 16 |
                                static_cast<uint32_t>(bytes[3]) << 24);
  return true;
}

// Passes over `n` bytes of the stream; false when it ends first. Reads
// rather than seeks, so the skip cannot move past the end of the file.
bool SkipBytes(hx_img* img, uint32_t n) {
  char chunk[1024];
  while (n > 0) {
    const uint32_t step = n < sizeof(chunk) ? n : static_cast<uint32_t>(sizeof(chunk));
    if (hx_img_file_read(chunk, step, img) != step) return false;
    n -= step;
  }
  return true;
}

// One length-prefixed text: the bytes before its first NUL (or all of them).
// A text longer than kMaxVipTextBytes keeps its first kMaxVipTextBytes bytes
// and the rest is passed over, so the records after it are still read.
bool ReadText(hx_img* img, bool noneAsEmpty, UString* text) {
  int32_t length = 0;
  if (!ReadInt(img, &length)) return false;
  const uint32_t size = static_cast<uint32_t>(length);
  const uint32_t kept = size < kMaxVipTextBytes ? size : kMaxVipTextBytes;
  std::string bytes(kept, '\0');
  if (kept > 0 && hx_img_file_read(bytes.data(), kept, img) != kept) return false;
  if (!SkipBytes(img, size - kept)) return false;
  bytes.resize(std::strlen(bytes.c_str()));
  if (noneAsEmpty && bytes == "none") bytes.clear();
  *text = UTF16_STRING(bytes.c_str());
  return true;
}

}  // namespace

int ReadVipFile(FILE* stream, bool noneAsEmpty, std::map<int, VipInfo>* table) {
  if (stream == nullptr) return 0;
  std::unique_ptr<hx_img, void (*)(void*)> img(
      static_cast<hx_img*>(hx_malloc(sizeof(hx_img))), hx_free);
  if (img == nullptr) return 0;
  img->handle = stream;

  int32_t count = 0;
  if (!ReadInt(img.get(), &count) || count < 0) return 0;
  int stored = 0;
  for (int32_t r = 0; r < count; ++r) {
    VipInfo info;
    int32_t id = 0;
    if (!ReadInt(img.get(), &id)) break;
    if (!ReadText(img.get(), noneAsEmpty, &info.secondText)) break;
    if (!ReadText(img.get(), noneAsEmpty, &info.firstText)) break;
    info.vipId = id;
    (*table)[id] = info;
    ++stored;
  }
  return stored;
}

}  // namespace tessera
