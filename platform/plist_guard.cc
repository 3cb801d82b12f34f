#include "platform/plist_guard.h"

#include <cstddef>
#include <algorithm>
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

// Checks every object reachable from the top object: its marker, that its
// bytes lie between the header and the offset table, that references name
// objects of the table and dictionary keys name strings; and computes the
// nesting of containers, memoised per object, so shared containers cost
// one visit and a reference cycle is found.
class BinaryCheck {
 public:
  explicit BinaryCheck(std::string_view bytes) : bytes_(bytes) {}

  bool run(int maxDepth) {
    if (bytes_.size() < kHeaderBytes + kTrailerBytes) return false;
    const uint64_t trailer = bytes_.size() - kTrailerBytes;
    uint64_t offsetSize;
    uint64_t refSize;
    uint64_t topObject;
    if (!readUnsigned(bytes_, trailer + 6, 1, &offsetSize) ||
        !readUnsigned(bytes_, trailer + 7, 1, &refSize) ||
        !readUnsigned(bytes_, trailer + 8, 8, &objects_) ||
        !readUnsigned(bytes_, trailer + 16, 8, &topObject) ||
        !readUnsigned(bytes_, trailer + 24, 8, &tableOffset_)) {
      return false;
    }
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return false;
    if (objects_ == 0 || topObject >= objects_ || tableOffset_ < kHeaderBytes ||
        tableOffset_ > trailer || objects_ > (trailer - tableOffset_) / offsetSize) {
      return false;
    }
    offsetSize_ = static_cast<unsigned>(offsetSize);
    refSize_ = static_cast<unsigned>(refSize);
    memo_.assign(static_cast<size_t>(objects_), Memo{});
    // libplist copies a shared object once per reference: the tree it
    // builds has one node per path, so a valid file has at most one node per
    // reference slot and the top object's, and every slot takes at least a
    // byte. The budget allows one node per byte: a hostile file sharing its
    // containers cannot make the reader build more than that.
    budget_ = std::min<uint64_t>(static_cast<uint64_t>(bytes_.size()) + 1024, UINT32_MAX);

    // An explicit stack of containers being checked, each with the index of
    // its next reference.
    struct Frame {
      uint64_t object;
      Object shape;
      uint64_t next;    // the next reference to follow
      int16_t height;   // of the deepest child so far
      uint64_t nodes;   // in the expanded tree so far
    };
    std::vector<Frame> stack;
    // Checks object and, for a container, starts following its references.
    auto enter = [&](uint64_t object) -> bool {
      Object shape;
      if (!describe(object, &shape)) return false;
      if (shape.textWidth != 0 && text_ == BinaryPlistText::kAsWritten) text_ = readAs(shape);
      if (!shape.container) {
        memo_[object].height = 0;
        memo_[object].nodes = 1;
        return true;
      }
      if (stack.size() >= static_cast<size_t>(maxDepth)) return false;
      memo_[object].height = kInProgress;
      stack.push_back({object, shape, 0, 0, 1});
      return true;
    };
    if (!enter(topObject)) return false;
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next == f.shape.refs) {  // all references followed
        Memo& done = memo_[f.object];
        done.height = static_cast<int16_t>(f.height + 1);
        done.nodes = static_cast<uint32_t>(f.nodes);
        stack.pop_back();
        if (!stack.empty()) {
          Frame& parent = stack.back();
          parent.height = std::max(parent.height, done.height);
          parent.nodes += done.nodes;
          if (parent.nodes > budget_) return false;
        }
        continue;
      }
      uint64_t child;
      if (!readUnsigned(bytes_, f.shape.refsAt + f.next * refSize_, refSize_, &child) ||
          child >= objects_) {
        return false;
      }
      const bool isKey = f.shape.dict && f.next < f.shape.refs / 2;
      ++f.next;
      if (isKey && !isKeyString(child)) return false;
      const Memo& seen = memo_[child];
      if (seen.height == kInProgress) return false;  // a cycle
      if (seen.height >= 0) {
        if (seen.height + stack.size() > static_cast<size_t>(maxDepth)) return false;
        f.height = std::max(f.height, seen.height);
        f.nodes += seen.nodes;
        if (f.nodes > budget_) return false;
        continue;
      }
      if (!enter(child)) return false;
      if (!memo_[child].isContainerInProgress()) {  // a leaf, done at once
        Frame& parent = stack.back();               // enter pushed nothing
        if (++parent.nodes > budget_) return false;
      }
    }
    return true;
  }

  // After run: the first kind of string found that libplist reads changed.
  BinaryPlistText text() const { return text_; }

 private:
  static constexpr int16_t kUnseen = -1;
  static constexpr int16_t kInProgress = -2;

  // What is known of one object.
  struct Memo {
    int16_t height = kUnseen;  // containers on its deepest path; kInProgress
    int8_t keyOk = -1;         // fit for a key: -1 unknown, 0 no, 1 yes
    uint32_t nodes = 0;        // nodes of its expanded tree (up to the budget)
    bool isContainerInProgress() const { return height == kInProgress; }
  };

  struct Object {
    bool container = false;
    bool dict = false;
    uint64_t refs = 0;     // references that follow (dict: keys, then values)
    uint64_t refsAt = 0;   // where they begin
    unsigned textWidth = 0;  // a string: bytes a unit (1 ASCII, 2 UTF-16)
    uint64_t textAt = 0;     // where its units begin
    uint64_t textUnits = 0;  // how many
  };

  // Whether [at, at + length) lies between the header and the table.
  bool inside(uint64_t at, uint64_t length) const {
    return at >= kHeaderBytes && at <= tableOffset_ && length <= tableOffset_ - at;
  }

  bool offsetOf(uint64_t object, uint64_t* offset) const {
    return readUnsigned(bytes_, tableOffset_ + object * offsetSize_, offsetSize_, offset) &&
           inside(*offset, 1);
  }

  // Whether object is a string fit for a dictionary key: libplist asserts
  // that a key holds no NUL character.
  bool isKeyString(uint64_t object) {
    Memo& memo = memo_[object];
    if (memo.keyOk < 0) memo.keyOk = checkKeyString(object) ? 1 : 0;
    return memo.keyOk == 1;
  }

  bool checkKeyString(uint64_t object) const {
    uint64_t offset;
    uint64_t at;
    uint64_t n;
    if (!offsetOf(object, &offset) || !count(offset, &at, &n)) return false;
    const unsigned type = static_cast<unsigned char>(bytes_[static_cast<size_t>(offset)]) >> 4;
    const unsigned width = type == 0x5 ? 1 : type == 0x6 ? 2 : 0;
    if (width == 0 || n > UINT64_MAX / width || !inside(at, n * width)) return false;
    for (uint64_t i = 0; i < n; ++i) {
      uint64_t unit;
      if (!readUnsigned(bytes_, at + i * width, width, &unit) || unit == 0) return false;
    }
    return true;
  }

  // How libplist reads the string shape: as written, or changed (see
  // plist_guard.h). Its units lie inside the file (describe checked them).
  BinaryPlistText readAs(const Object& shape) const {
    const auto* units = reinterpret_cast<const unsigned char*>(bytes_.data()) + shape.textAt;
    if (shape.textWidth == 1) {
      BinaryPlistText found = BinaryPlistText::kAsWritten;
      for (uint64_t i = 0; i < shape.textUnits; ++i) {
        if (units[i] == 0) return BinaryPlistText::kNulInAscii;
        if (units[i] >= 0x80) found = BinaryPlistText::kNotAscii;
      }
      return found;
    }
    for (uint64_t i = 0; i < shape.textUnits; ++i) {
      const unsigned unit = (units[2 * i] << 8) | units[2 * i + 1];
      if (unit < 0xD800 || unit > 0xDFFF) continue;
      // A lead surrogate followed by a trail one is a pair; any other
      // surrogate stands alone.
      if (unit >= 0xDC00 || i + 1 == shape.textUnits) return BinaryPlistText::kLoneSurrogate;
      const unsigned next = (units[2 * i + 2] << 8) | units[2 * i + 3];
      if (next < 0xDC00 || next > 0xDFFF) return BinaryPlistText::kLoneSurrogate;
      ++i;
    }
    return BinaryPlistText::kAsWritten;
  }

  // Reads the count of the object whose marker is at offset; *at moves past
  // the marker and any count that follows it.
  bool count(uint64_t offset, uint64_t* at, uint64_t* n) const {
    const unsigned low = static_cast<unsigned char>(bytes_[static_cast<size_t>(offset)]) & 0x0F;
    *at = offset + 1;
    if (low != 0x0F) {
      *n = low;
      return true;
    }
    uint64_t marker;
    if (!inside(*at, 1) || !readUnsigned(bytes_, *at, 1, &marker) || (marker >> 4) != 0x1 ||
        (marker & 0x0F) > 3) {
      return false;
    }
    const unsigned width = 1u << (marker & 0x0F);
    if (!inside(*at + 1, width) || !readUnsigned(bytes_, *at + 1, width, n)) return false;
    *at += 1 + width;
    return true;
  }

  // Checks the object's own bytes and tells its references.
  bool describe(uint64_t object, Object* shape) const {
    uint64_t offset;
    if (!offsetOf(object, &offset)) return false;
    const auto marker = static_cast<unsigned char>(bytes_[static_cast<size_t>(offset)]);
    const unsigned type = marker >> 4;
    const unsigned low = marker & 0x0F;
    uint64_t at;
    uint64_t n;
    switch (type) {
      case 0x0:  // null, false, true, fill
        return low == 0x0 || low == 0x8 || low == 0x9 || low == 0xF;
      case 0x1:  // integer of 2^low bytes
        return low <= 4 && inside(offset + 1, uint64_t{1} << low);
      case 0x2:  // real of 4 or 8 bytes
        return (low == 2 || low == 3) && inside(offset + 1, uint64_t{1} << low);
      case 0x3:  // date, an 8-byte real
        return low == 3 && inside(offset + 1, 8);
      case 0x4:  // data
        return count(offset, &at, &n) && inside(at, n);
      case 0x5:  // ASCII string
      case 0x6:  // UTF-16 string
        shape->textWidth = type == 0x5 ? 1 : 2;
        if (!count(offset, &at, &n) || n > UINT64_MAX / shape->textWidth ||
            !inside(at, n * shape->textWidth)) {
          return false;
        }
        shape->textAt = at;
        shape->textUnits = n;
        return true;
      case 0x8:  // UID of low + 1 bytes
        return low <= 7 && inside(offset + 1, low + 1);
      case 0xA:  // array
      case 0xC:  // set
      case 0xD:  // dictionary
        if (!count(offset, &at, &n)) return false;
        shape->container = true;
        shape->dict = type == 0xD;
        if (shape->dict) {
          if (n > UINT64_MAX / 2) return false;
          n *= 2;
        }
        if (n > (tableOffset_ - std::min(at, tableOffset_)) / refSize_ || !inside(at, n * refSize_)) {
          return false;
        }
        shape->refs = n;
        shape->refsAt = at;
        return true;
      default:
        return false;
    }
  }

  std::string_view bytes_;
  uint64_t objects_ = 0;
  uint64_t tableOffset_ = 0;
  unsigned offsetSize_ = 0;
  unsigned refSize_ = 0;
  uint64_t budget_ = 0;
  std::vector<Memo> memo_;
  BinaryPlistText text_ = BinaryPlistText::kAsWritten;
};

}  // namespace

const char* describeBinaryPlistText(BinaryPlistText text) {
  switch (text) {
    case BinaryPlistText::kAsWritten:
      return "";
    case BinaryPlistText::kNulInAscii:
      return "a string libplist reads changed: an ASCII string holding NUL";
    case BinaryPlistText::kNotAscii:
      return "a string libplist reads changed: an ASCII string holding a byte above 0x7F";
    case BinaryPlistText::kLoneSurrogate:
      return "a string libplist reads changed: a UTF-16 string holding a lone or misordered "
             "surrogate";
  }
  return "";
}

bool binaryPlistNestingWithin(std::string_view bytes, int maxDepth, BinaryPlistText* text) {
  BinaryCheck check(bytes);
  if (!check.run(maxDepth)) return false;
  if (text != nullptr) *text = check.text();
  return true;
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
