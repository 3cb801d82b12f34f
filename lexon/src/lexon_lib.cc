// Runtime wrappers (hx_) and the io layer with its file and array back ends.
//
// Bit order of images: bit position p is bit p & 7 (least significant first)
// of byte p >> 3; a field is read least significant bit first from
// little-endian bytes. The widest field is 32 bits; wider requests act as 32.
//
// Images are outside input: every back end reads missing bytes (past the end
// of the image, or behind a seek that did not arrive) as zero and never
// touches memory outside the image buffer.

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lexon_internal.h"

namespace {

constexpr const char kUnit[] = "lexon_lib";

inline uint64_t LoadLE64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) {
    v = __builtin_bswap64(v);
  }
  return v;
}

inline void StoreLE64(uint8_t* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) {
    v = __builtin_bswap64(v);
  }
  std::memcpy(p, &v, sizeof v);
}

inline uint32_t ClampWidth(uint32_t width) { return width > 32 ? 32 : width; }

// The low `width` bits of `word` shifted right by `shift`.
inline uint32_t ExtractField(uint64_t word, uint32_t shift, uint32_t width) {
  const uint64_t mask = (uint64_t{1} << width) - 1;
  return static_cast<uint32_t>((word >> shift) & mask);
}

// Replaces the `width`-bit field at bit `shift` of the 8-byte area `work`.
inline void MergeField(uint8_t* work, uint32_t shift, uint32_t width,
                       uint32_t value) {
  const uint64_t mask = ((uint64_t{1} << width) - 1) << shift;
  uint64_t word = LoadLE64(work);
  word = (word & ~mask) | (static_cast<uint64_t>(value) << shift);
  StoreLE64(work, word);
}

// A value must fit its field; the bound is taken in 64 bits so that a 32-bit
// field accepts every 32-bit value.
inline void CheckFieldValue(uint32_t width, uint32_t value) {
  LX_ASSERT(static_cast<uint64_t>(value) < (uint64_t{1} << width),
            "new_value < (1<<bits_length)", kUnit);
}

// Moves the stream of a file image to byte `pos`. A failed seek leaves the
// stream where it was, so the caller must not read or write unless this
// returns true. Positions the 32-bit seek cannot express are unreachable.
bool SeekExact(hx_img* img, uint64_t pos) {
  if (pos > static_cast<uint64_t>(INT32_MAX)) return false;
  const int32_t want = static_cast<int32_t>(pos);
  return hx_img_file_seek(img, want, 0) == want;
}

// Bytes of an array image that may be read: none without a buffer.
inline uint32_t ArraySize(const hx_img* img) {
  return img->handle != nullptr ? img->size : 0;
}

inline uint8_t* ArrayBytes(const hx_img* img) {
  return static_cast<uint8_t*>(img->handle);
}

// Grows an array image so that it holds at least `end` bytes. False when it
// cannot (the image then keeps its old buffer and size).
bool EnsureArraySize(hx_img* img, uint64_t end) {
  if (img->handle != nullptr && end <= img->size) return true;
  if (end > UINT32_MAX) return false;
  (void)hx_img_array_resize(img, static_cast<uint32_t>(end));
  return img->handle != nullptr && img->size >= end;
}

int StdioWhence(int32_t whence) {
  switch (whence) {
    case 0:
      return SEEK_SET;
    case 1:
      return SEEK_CUR;
    case 2:
      return SEEK_END;
    default:
      return -1;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Runtime wrappers
// ---------------------------------------------------------------------------

void* hx_malloc(size_t size) { return std::calloc(1, size); }

void* hx_realloc(void* ptr, size_t size) { return std::realloc(ptr, size); }

void hx_free(void* ptr) { std::free(ptr); }

void* hx_memcpy(void* dst, const void* src, size_t n) {
  return n == 0 ? dst : std::memcpy(dst, src, n);
}

void* hx_memmove(void* dst, const void* src, size_t n) {
  return n == 0 ? dst : std::memmove(dst, src, n);
}

char* hx_strncpy(char* dst, const char* src, size_t n) {
  return n == 0 ? dst : std::strncpy(dst, src, n);
}

int32_t hx_fseek(FILE* stream, int64_t offset, int32_t whence) {
  const int w = StdioWhence(whence);
  if (w < 0 || stream == nullptr) return -1;
  if (offset > LONG_MAX || offset < LONG_MIN) return -1;
  return std::fseek(stream, static_cast<long>(offset), w) == 0 ? 0 : -1;
}

void hx_log(int32_t level, const char* format, ...) {
  (void)level;
  (void)format;
}

void hx_ulog() {}

int32_t hx_img_file_error(int32_t value) { return value == 0 ? 1 : 0; }

int32_t hx_img_file_seek(hx_img* img, int32_t offset, int32_t whence) {
  FILE* stream = static_cast<FILE*>(img->handle);
  if (stream == nullptr) return -1;
  const int w = StdioWhence(whence);
  // A failed seek leaves the position; the answer is the position either way.
  if (w >= 0) (void)std::fseek(stream, offset, w);
  const long at = std::ftell(stream);
  if (at < 0 || at > INT32_MAX) return -1;
  return static_cast<int32_t>(at);
}

uint32_t hx_img_file_read(void* buf, uint32_t n, hx_img* img) {
  FILE* stream = static_cast<FILE*>(img->handle);
  if (stream == nullptr || n == 0) return 0;
  return static_cast<uint32_t>(std::fread(buf, 1, n, stream));
}

uint32_t hx_img_file_write(const void* buf, uint32_t n, hx_img* img) {
  FILE* stream = static_cast<FILE*>(img->handle);
  if (stream == nullptr || n == 0) return 0;
  return static_cast<uint32_t>(std::fwrite(buf, 1, n, stream));
}

int32_t hx_img_file_flush(hx_img* img) {
  FILE* stream = static_cast<FILE*>(img->handle);
  if (stream == nullptr) return -1;
  // Bytes still in the stream's buffer would not reach the descriptor.
  if (std::fflush(stream) != 0) return -1;
  return fsync(fileno(stream)) == 0 ? 0 : -1;
}

int32_t hx_img_array_flush(hx_img* img) {
  if (img->path == nullptr) return -1;
  if (img->size > 0 && img->handle == nullptr) return -1;
  const int flags = img->flags | O_CLOEXEC;
  const int fd = (img->flags & O_CREAT) != 0 ? open(img->path, flags, 0644)
                                             : open(img->path, flags);
  if (fd < 0) return -1;
  const uint8_t* p = ArrayBytes(img);
  size_t left = img->size;
  while (left > 0) {
    const ssize_t done = write(fd, p, left);
    if (done < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (done == 0) break;
    p += done;
    left -= static_cast<size_t>(done);
  }
  close(fd);
  return left == 0 ? 0 : -1;
}

int32_t hx_img_array_resize(hx_img* img, uint32_t new_size) {
  const uint32_t old_size = img->handle != nullptr ? img->size : 0;
  // realloc(p, 0) may free the block; keep at least one byte.
  void* moved = hx_realloc(img->handle, new_size > 0 ? new_size : 1);
  if (moved == nullptr) {
    if (new_size >= old_size) return -1;
    // A shrink that could not move keeps the old, larger block.
  } else {
    img->handle = moved;
    if (new_size > old_size) {
      std::memset(static_cast<uint8_t*>(moved) + old_size, 0,
                  new_size - old_size);
    }
  }
  img->size = new_size;
  return hx_img_array_flush(img);
}

// ---------------------------------------------------------------------------
// Io layer
// ---------------------------------------------------------------------------

lx_io* lx_io_init(hx_img* img, uint32_t base, int32_t cached) {
  LX_ASSERT(img->kind == HX_IMG_FILE || img->kind == HX_IMG_ARRAY, "0", kUnit);
  lx_io* io = static_cast<lx_io*>(hx_malloc(sizeof(lx_io)));
  if (io == nullptr) return nullptr;
  io->img = img;
  io->cache = nullptr;
  io->base = base;
  io->dirty = 0;
  if (img->kind == HX_IMG_ARRAY) {
    io->read_bytes = lx_io_array_read_bytes;
    io->write_bytes = lx_io_array_write_bytes;
    io->read_bits = lx_io_array_read_bits;
    io->write_bits = lx_io_array_write_bits;
  } else if (cached != 0) {
    io->cache = lx_io_cache_get_instance();
    io->read_bytes = lx_io_cache_read_bytes;
    io->write_bytes = nullptr;
    io->read_bits = lx_io_cache_read_bits;
    io->write_bits = nullptr;
  } else {
    io->read_bytes = lx_io_file_read_bytes;
    io->write_bytes = lx_io_file_write_bytes;
    io->read_bits = lx_io_file_read_bits;
    io->write_bits = lx_io_file_write_bits;
  }
  return io;
}

int32_t lx_io_deinit(lx_io* io) {
  if (io == nullptr) return 0;
  hx_img* img = io->img;
  int32_t result = 0;
  if (img->kind == HX_IMG_FILE) {
    // Only an image this io wrote to has anything to synchronise; an fsync
    // per closed dictionary costs the city readers a disk round trip per
    // call otherwise.
    if (io->dirty != 0) result = hx_img_file_flush(img);
  } else if (img->kind == HX_IMG_ARRAY) {
    // Memory images without a path (the city readers build such records) or
    // without changes have nothing to write back.
    if (img->path != nullptr && io->dirty != 0) result = hx_img_array_flush(img);
  } else {
    LX_ASSERT(false, "0", kUnit);
  }
  lx_io_cache_deinit(io->cache);
  hx_free(io);
  return result == 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------
// File back end
// ---------------------------------------------------------------------------

uint32_t lx_io_file_read_bytes(void* buf, uint32_t n, uint32_t pos, lx_io* io) {
  if (n == 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(buf);
  if (!SeekExact(io->img, pos)) {
    std::memset(out, 0, n);
    return 0;
  }
  const uint32_t got = hx_img_file_read(out, n, io->img);
  if (got < n) std::memset(out + got, 0, n - got);
  return got;
}

uint32_t lx_io_file_write_bytes(const void* buf, uint32_t n, uint32_t pos,
                                lx_io* io) {
  if (n == 0) return 0;
  if (!SeekExact(io->img, pos)) return 0;
  io->dirty = 1;
  return hx_img_file_write(buf, n, io->img);
}

uint32_t lx_io_file_read_bits(lx_io* io, uint64_t pos, uint32_t width) {
  width = ClampWidth(width);
  if (width == 0) return 0;
  uint8_t work[8] = {0};
  if (SeekExact(io->img, pos >> 3)) {
    (void)hx_img_file_read(work, sizeof work, io->img);
  }
  return ExtractField(LoadLE64(work), static_cast<uint32_t>(pos & 7), width);
}

int32_t lx_io_file_write_bits(lx_io* io, uint64_t pos, uint32_t width,
                              uint32_t value) {
  width = ClampWidth(width);
  CheckFieldValue(width, value);
  if (width == 0) return 0;
  const uint32_t shift = static_cast<uint32_t>(pos & 7);
  const uint32_t k = (shift + width + 7) / 8;
  const uint64_t byte = pos >> 3;
  uint8_t work[8] = {0};
  if (!SeekExact(io->img, byte)) return -1;
  (void)hx_img_file_read(work, k, io->img);
  MergeField(work, shift, width, value);
  if (!SeekExact(io->img, byte)) return -1;
  io->dirty = 1;
  if (hx_img_file_write(work, k, io->img) != k) return -1;
  // The bytes must reach the file now: a write the stream only buffered can
  // still fail (a full disk), and would otherwise be lost unseen.
  return std::fflush(static_cast<FILE*>(io->img->handle)) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Array back end
// ---------------------------------------------------------------------------

uint32_t lx_io_array_read_bytes(void* buf, uint32_t n, uint32_t pos,
                                lx_io* io) {
  if (n == 0) return 0;
  const hx_img* img = io->img;
  const uint32_t size = ArraySize(img);
  const uint32_t avail = pos < size ? size - pos : 0;
  const uint32_t m = n < avail ? n : avail;
  uint8_t* out = static_cast<uint8_t*>(buf);
  if (m > 0) std::memcpy(out, ArrayBytes(img) + pos, m);
  if (m < n) std::memset(out + m, 0, n - m);
  return m;
}

uint32_t lx_io_array_write_bytes(const void* buf, uint32_t n, uint32_t pos,
                                 lx_io* io) {
  if (n == 0) return 0;
  hx_img* img = io->img;
  if (!EnsureArraySize(img, static_cast<uint64_t>(pos) + n)) return 0;
  std::memcpy(ArrayBytes(img) + pos, buf, n);
  io->dirty = 1;
  return n;
}

uint32_t lx_io_array_read_bits(lx_io* io, uint64_t pos, uint32_t width) {
  width = ClampWidth(width);
  if (width == 0) return 0;
  const hx_img* img = io->img;
  const uint64_t byte = pos >> 3;
  const uint32_t size = ArraySize(img);
  uint64_t word;
  if (byte + 8 <= size) {
    word = LoadLE64(ArrayBytes(img) + byte);
  } else {
    uint8_t work[8] = {0};
    if (byte < size) std::memcpy(work, ArrayBytes(img) + byte, size - byte);
    word = LoadLE64(work);
  }
  return ExtractField(word, static_cast<uint32_t>(pos & 7), width);
}

int32_t lx_io_array_write_bits(lx_io* io, uint64_t pos, uint32_t width,
                               uint32_t value) {
  width = ClampWidth(width);
  CheckFieldValue(width, value);
  if (width == 0) return 0;
  hx_img* img = io->img;
  const uint32_t shift = static_cast<uint32_t>(pos & 7);
  const uint32_t k = (shift + width + 7) / 8;
  const uint64_t byte = pos >> 3;
  // A field past the end grows the image, as a write past the end of a file
  // extends the file.
  if (!EnsureArraySize(img, byte + k)) return -1;
  uint8_t work[8] = {0};
  uint8_t* at = ArrayBytes(img) + byte;
  std::memcpy(work, at, k);
  MergeField(work, shift, width, value);
  std::memcpy(at, work, k);
  io->dirty = 1;
  return 0;
}
