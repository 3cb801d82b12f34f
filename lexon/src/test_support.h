// Test helpers: images over bytes in memory or in temporary files, built the
// way the library's callers build them.

#ifndef LEXON_SRC_TEST_SUPPORT_H_
#define LEXON_SRC_TEST_SUPPORT_H_

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lexon/lexon.h"

namespace lexon_test {

// A temporary folder removed (with its files) when it goes out of scope.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/lexon_test_XXXXXX";
    char* made = mkdtemp(tmpl);
    path_ = made ? made : "/tmp";
  }
  ~TempDir() {
    std::string cmd = "rm -rf '" + path_ + "'";
    if (path_ != "/tmp") (void)!system(cmd.c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  size_t n = bytes.empty() ? 0 : fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return n == bytes.size();
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  fclose(f);
  return out;
}

// An HX_IMG_FILE image over a file holding `bytes`, opened as a caller does:
// size from seeking to the end, then rewound.
class FileImage {
 public:
  FileImage(const std::string& path, const std::vector<uint8_t>& bytes,
            const char* mode = "rb+") {
    WriteFile(path, bytes);
    Open(path, mode);
  }
  // Opens an existing file.
  explicit FileImage(const std::string& path, const char* mode = "rb+") {
    Open(path, mode);
  }
  ~FileImage() {
    if (stream_) fclose(stream_);
  }
  FileImage(const FileImage&) = delete;
  FileImage& operator=(const FileImage&) = delete;
  hx_img* img() { return &img_; }
  bool ok() const { return stream_ != nullptr; }

 private:
  void Open(const std::string& path, const char* mode) {
    std::memset(&img_, 0, sizeof img_);
    stream_ = fopen(path.c_str(), mode);
    if (!stream_) return;
    img_.kind = HX_IMG_FILE;
    img_.handle = stream_;
    img_.size = static_cast<uint32_t>(hx_img_file_seek(&img_, 0, 2));
    hx_img_file_seek(&img_, 0, 0);
  }
  FILE* stream_ = nullptr;
  hx_img img_;
};

// An HX_IMG_ARRAY image holding a copy of `bytes`; path is optional.
class ArrayImage {
 public:
  explicit ArrayImage(const std::vector<uint8_t>& bytes, const char* path = nullptr,
                      int32_t flags = 0) {
    std::memset(&img_, 0, sizeof img_);
    img_.kind = HX_IMG_ARRAY;
    img_.size = static_cast<uint32_t>(bytes.size());
    img_.handle = hx_malloc(bytes.empty() ? 1 : bytes.size());
    if (!bytes.empty()) std::memcpy(img_.handle, bytes.data(), bytes.size());
    if (path) {
      path_ = path;
      img_.path = path_.c_str();
      img_.flags = flags;
    }
  }
  ~ArrayImage() { hx_free(img_.handle); }
  ArrayImage(const ArrayImage&) = delete;
  ArrayImage& operator=(const ArrayImage&) = delete;
  hx_img* img() { return &img_; }
  std::vector<uint8_t> bytes() const {
    const uint8_t* p = static_cast<const uint8_t*>(img_.handle);
    return std::vector<uint8_t>(p, p + img_.size);
  }

 private:
  std::string path_;
  hx_img img_;
};

// Little-endian byte writers for hand-made fixtures.
inline void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutU16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

// Writes `width` bits of value at bit position pos (LSB first).
inline void PutBits(std::vector<uint8_t>* out, uint64_t pos, uint32_t width,
                    uint64_t value) {
  for (uint32_t i = 0; i < width; ++i) {
    uint64_t p = pos + i;
    if ((p >> 3) >= out->size()) out->resize((p >> 3) + 1, 0);
    if (i < 64 && ((value >> i) & 1)) (*out)[p >> 3] |= static_cast<uint8_t>(1u << (p & 7));
    else (*out)[p >> 3] &= static_cast<uint8_t>(~(1u << (p & 7)));
  }
}

}  // namespace lexon_test

#endif  // LEXON_SRC_TEST_SUPPORT_H_
