#include "platform/plist_guard.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

namespace {

constexpr size_t kHeaderBytes = 8;   // "bplist00"
constexpr size_t kTrailerBytes = 32;

// Reads a big-endian unsigned integer of width bytes at at; false when it
// does not lie inside bytes.
bool readUnsigned(std::string_view bytes, uint64_t at, unsigned width, uint64_t* out) {
  if (width == 0 || width > 8 || at > bytes.size() || bytes.size() - at < width) return false;
  uint64_t v = 0;
  for (unsigned i = 0; i < width; ++i) {
    v = (v << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(at) + i]);
  }
  *out = v;
  return true;
}

class BinaryWalk {
 public:
  explicit BinaryWalk(std::string_view bytes) : bytes_(bytes) {}

  bool check(int maxDepth) {
    if (bytes_.size() < kHeaderBytes + kTrailerBytes) return false;
    const uint64_t trailer = bytes_.size() - kTrailerBytes;
    uint64_t offsetSize;
    uint64_t topObject;
    uint64_t tableOffset;
    if (!readUnsigned(bytes_, trailer + 6, 1, &offsetSize) ||
        !readUnsigned(bytes_, trailer + 7, 1, &refSize_) ||
        !readUnsigned(bytes_, trailer + 8, 8, &objects_) ||
        !readUnsigned(bytes_, trailer + 16, 8, &topObject) ||
        !readUnsigned(bytes_, trailer + 24, 8, &tableOffset)) {
      return false;
    }
    if (offsetSize < 1 || offsetSize > 8 || refSize_ < 1 || refSize_ > 8) return false;
    if (objects_ == 0 || topObject >= objects_ || tableOffset < kHeaderBytes ||
        tableOffset > trailer || objects_ > (trailer - tableOffset) / offsetSize) {
      return false;
    }
    offsetSize_ = static_cast<unsigned>(offsetSize);
    tableOffset_ = tableOffset;
    // A valid file visits each reference once, unless it shares containers;
    // the budget allows generous sharing and stops an exponential walk.
    budget_ = 8 * static_cast<uint64_t>(bytes_.size()) + 1024;

    struct Pending {
      uint64_t object;
      int depth;
    };
    std::vector<Pending> stack{{topObject, 0}};
    while (!stack.empty()) {
      const Pending p = stack.back();
      stack.pop_back();
      if (budget_-- == 0) return false;
      uint64_t offset;
      if (!readUnsigned(bytes_, tableOffset_ + p.object * offsetSize_, offsetSize_, &offset) ||
          offset < kHeaderBytes || offset >= tableOffset_) {
        return false;
      }
      const auto marker = static_cast<unsigned char>(bytes_[static_cast<size_t>(offset)]);
      const unsigned type = marker >> 4;
      if (type != 0xA && type != 0xC && type != 0xD) continue;  // not a container
      if (p.depth + 1 > maxDepth) return false;
      uint64_t count = marker & 0x0F;
      uint64_t refs = offset + 1;
      if (count == 0x0F && !readCount(&refs, &count)) return false;
      if (type == 0xD) {
        if (count > UINT64_MAX / 2) return false;
        count *= 2;  // keys, then values
      }
      if (count > (tableOffset_ - refs) / refSize_) return false;
      for (uint64_t i = 0; i < count; ++i) {
        uint64_t child;
        if (!readUnsigned(bytes_, refs + i * refSize_, static_cast<unsigned>(refSize_), &child) ||
            child >= objects_) {
          return false;
        }
        stack.push_back({child, p.depth + 1});
        if (stack.size() > budget_) return false;
      }
    }
    return true;
  }

 private:
  // Reads the integer object that holds a long count, at *at; moves *at past
  // it.
  bool readCount(uint64_t* at, uint64_t* count) {
    uint64_t marker;
    if (!readUnsigned(bytes_, *at, 1, &marker) || (marker >> 4) != 0x1) return false;
    const unsigned width = 1u << (marker & 0x0F);
    if (width > 8 || !readUnsigned(bytes_, *at + 1, width, count)) return false;
    *at += 1 + width;
    return true;
  }

  std::string_view bytes_;
  uint64_t refSize_ = 0;
  uint64_t objects_ = 0;
  unsigned offsetSize_ = 0;
  uint64_t tableOffset_ = 0;
  uint64_t budget_ = 0;
};

}  // namespace

bool binaryPlistNestingWithin(std::string_view bytes, int maxDepth) {
  return BinaryWalk(bytes).check(maxDepth);
}

bool xmlPlistNestingWithin(std::string_view bytes, int maxDepth) {
  // The root <plist> element and a leaf element inside the deepest
  // container add two levels of tags.
  const long limit = static_cast<long>(maxDepth) + 2;
  long depth = 0;
  for (size_t at = bytes.find('<'); at != std::string_view::npos; at = bytes.find('<', at + 1)) {
    if (at + 1 >= bytes.size()) break;
    const char next = bytes[at + 1];
    if (next == '?' || next == '!') continue;
    if (next == '/') {
      if (depth > 0) --depth;
      continue;
    }
    const size_t close = bytes.find('>', at + 1);
    if (close == std::string_view::npos) break;
    if (bytes[close - 1] == '/') continue;  // <array/>, <true/>
    if (++depth > limit) return false;
  }
  return true;
}

}  // namespace platform
