// An image record over fuzz input bytes, as a caller builds one: a memory
// image, or a read-only stream (through the page cache) whose size is taken
// by seeking to its end.

#ifndef FUZZ_FUZZ_IMAGE_H_
#define FUZZ_FUZZ_IMAGE_H_

#include <cstdint>
#include <cstdio>
#include <vector>

#include "lexon/lexon.h"

class FuzzImage {
 public:
  // REQUIRES: bytes outlives this object and is not empty.
  FuzzImage(std::vector<uint8_t>* bytes, bool as_stream) {
    if (as_stream) {
      stream_ = fmemopen(bytes->data(), bytes->size(), "rb");
      if (stream_ == nullptr) return;
      img_.kind = HX_IMG_FILE;
      img_.handle = stream_;
      img_.size = static_cast<uint32_t>(hx_img_file_seek(&img_, 0, 2));
      hx_img_file_seek(&img_, 0, 0);
    } else {
      img_.kind = HX_IMG_ARRAY;
      img_.handle = bytes->data();
      img_.size = static_cast<uint32_t>(bytes->size());
    }
  }
  ~FuzzImage() {
    if (stream_ != nullptr) fclose(stream_);
  }
  FuzzImage(const FuzzImage&) = delete;
  FuzzImage& operator=(const FuzzImage&) = delete;

  // Null when the stream could not be made.
  hx_img* img() { return img_.kind != 0 ? &img_ : nullptr; }

 private:
  hx_img img_{};
  FILE* stream_ = nullptr;
};

#endif  // FUZZ_FUZZ_IMAGE_H_
