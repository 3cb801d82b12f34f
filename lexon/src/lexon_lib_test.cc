// Tests of the runtime wrappers and the io layer: the same reads and writes
// on every back end, then what is particular to files and memory images.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lexon_internal.h"
#include "test_support.h"

namespace {

using lexon_test::ArrayImage;
using lexon_test::FileImage;
using lexon_test::ReadFile;
using lexon_test::TempDir;
using lexon_test::WriteFile;

// The three back ends the io layer is tested on: a file read directly, the same file read through
// the page cache (the cache flag of lx_io_init), and a memory buffer.
enum class Backend { kFile, kCachedFile, kArray };

// Used both for gtest's printing of the parameter and for the suite's name generator, so instances
// are named e.g. ReadsMatchTheImageAnywhere/CachedFile; the "?" after the switch covers values
// outside the enum, since the switch has no default.
const char* BackendName(Backend b) {
  switch (b) {
    case Backend::kFile:
      return "File";
    case Backend::kCachedFile:
      return "CachedFile";
    case Backend::kArray:
      return "Array";
  }
  return "?";
}

// gtest finds this PrintTo by argument-dependent lookup on Backend, so failure messages show the
// back end's name instead of its raw bytes.
void PrintTo(Backend b, std::ostream* os) { *os << BackendName(b); }

// One image of the chosen back end with an io over it; the io is closed
// before the image.
class BackendImage {
 public:
  // The second argument of lx_io_init is the base (IoInitTest reads it back as io->base) and the
  // third the cache flag, set only for kCachedFile; both file back ends write the bytes to
  // image.bin in the test's directory, which the array back end never touches.
  BackendImage(Backend backend, const std::vector<uint8_t>& bytes,
               const TempDir& dir)
      : backend_(backend) {
    if (backend == Backend::kArray) {
      array_ = std::make_unique<ArrayImage>(bytes);
      io_ = lx_io_init(array_->img(), 0, 0);
    } else {
      path_ = dir.File("image.bin");
      file_ = std::make_unique<FileImage>(path_, bytes);
      io_ = lx_io_init(file_->img(), 0, backend == Backend::kCachedFile);
    }
  }
  ~BackendImage() { Close(); }
  BackendImage(const BackendImage&) = delete;
  BackendImage& operator=(const BackendImage&) = delete;

  lx_io* io() { return io_; }
  void Close() {
    if (io_ != nullptr) lx_io_deinit(io_);
    io_ = nullptr;
  }
  // The image as it is stored: the file (after Close) or the buffer.
  std::vector<uint8_t> Stored() const {
    return array_ ? array_->bytes() : ReadFile(path_);
  }

 private:
  Backend backend_;
  std::string path_;
  std::unique_ptr<FileImage> file_;
  std::unique_ptr<ArrayImage> array_;
  // Reset to null by Close, so the destructor's Close after an explicit one does nothing.
  lx_io* io_ = nullptr;
};

// Reference bit reader: bit p is bit p & 7 of byte p >> 3; missing bytes are
// zero.
uint32_t RefBits(const std::vector<uint8_t>& bytes, uint64_t pos,
                 uint32_t width) {
  // Bits gather in 64 bits and are truncated at the end; for {0xF0, 0x0F}, pos 4, width 8, bits
  // 4..7 of byte 0 and bits 0..3 of byte 1 are all set, giving 0xFF.
  uint64_t v = 0;
  for (uint32_t i = 0; i < width; ++i) {
    const uint64_t p = pos + i;
    if ((p >> 3) < bytes.size() && ((bytes[p >> 3] >> (p & 7)) & 1)) {
      v |= uint64_t{1} << i;
    }
  }
  return static_cast<uint32_t>(v);
}

// A linear congruential step per byte, keeping bits 16..23 of the state; the same seed always
// gives the same bytes, so a failing position can be reproduced.
std::vector<uint8_t> PseudoRandomBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  uint32_t x = seed;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Reads on every back end
// ---------------------------------------------------------------------------

class AllBackendsTest : public ::testing::TestWithParam<Backend> {
 protected:
  // A fresh temporary directory per test, holding the file back ends' image.
  TempDir dir_;
};

// Fields are little-endian across bytes: bits 4..11 are the high nibble of 0xF0 and the low nibble
// of 0x0F, so 255, and bits 0..15 read back as 0x0FF0; a width of 0 yields 0.
TEST_P(AllBackendsTest, FieldsAreReadLeastSignificantBitFirst) {
  BackendImage image(GetParam(), {0xF0, 0x0F}, dir_);
  lx_io* io = image.io();
  EXPECT_EQ(io->read_bits(io, 4, 8), 255u);
  EXPECT_EQ(io->read_bits(io, 0, 0), 0u);
  EXPECT_EQ(io->read_bits(io, 0, 4), 0u);
  EXPECT_EQ(io->read_bits(io, 4, 4), 0xFu);
  EXPECT_EQ(io->read_bits(io, 8, 4), 0xFu);
  EXPECT_EQ(io->read_bits(io, 12, 4), 0u);
  EXPECT_EQ(io->read_bits(io, 0, 16), 0x0FF0u);
}

// The field at bit 7 spans bits 7..38, five bytes; its bits 28..31 come from byte 4 (0xF8), which
// a four-byte load starting at byte 0 misses, so the cached back end keeps only bits 0..24 of the
// field.
TEST_P(AllBackendsTest, WideFieldAtBitSevenIsWholeExceptThroughTheCache) {
  const std::vector<uint8_t> bytes = {0x80, 0x12, 0x34, 0x56, 0xF8, 0x01};
  BackendImage image(GetParam(), bytes, dir_);
  lx_io* io = image.io();
  const uint32_t whole = RefBits(bytes, 7, 32);
  // Without set bits at 25 or above, the cached and uncached answers would agree and the test
  // would prove nothing.
  ASSERT_GT(whole, (1u << 25)) << "fixture must use the high bits";
  // The cached back end loads only four bytes: 25 bits of this field.
  const uint32_t want =
      GetParam() == Backend::kCachedFile ? whole & ((1u << 25) - 1) : whole;
  EXPECT_EQ(io->read_bits(io, 7, 32), want);
  // At bit 0 a 32-bit field fits in four bytes, so all back ends must give the whole value.
  EXPECT_EQ(io->read_bits(io, 0, 32), RefBits(bytes, 0, 32));
}

// With {0xAB, 0xCD}, bits 8..23 are 0xCD plus a missing byte read as zero; bits 12..23 start at
// the high nibble of 0xCD, giving 0xC; offsets like 1 << 40 lie far past any image.
TEST_P(AllBackendsTest, FieldsPastTheEndReadMissingBytesAsZero) {
  BackendImage image(GetParam(), {0xAB, 0xCD}, dir_);
  lx_io* io = image.io();
  EXPECT_EQ(io->read_bits(io, 8, 16), 0xCDu);
  EXPECT_EQ(io->read_bits(io, 12, 12), 0xCu);
  EXPECT_EQ(io->read_bits(io, 16, 8), 0u);
  EXPECT_EQ(io->read_bits(io, 1000, 32), 0u);
  EXPECT_EQ(io->read_bits(io, uint64_t{1} << 40, 32), 0u);
}

// read_bytes takes (buffer, count, byte offset, io) and returns a count that differs by back end,
// but every back end overwrites the 0xEE fill with zeros past the image's end.
TEST_P(AllBackendsTest, BytesPastTheEndAreZeroFilled) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  BackendImage image(GetParam(), bytes, dir_);
  lx_io* io = image.io();
  // The page cache serves a read inside one page whole, zeros included.
  const bool cached = GetParam() == Backend::kCachedFile;

  uint8_t buf[8];
  std::memset(buf, 0xEE, sizeof buf);
  // Offset 6 of a 10-byte image leaves 4 real bytes: the direct back ends count 4, the cache
  // counts all 8 because its page holds the zeros.
  EXPECT_EQ(io->read_bytes(buf, 8, 6, io), cached ? 8u : 4u);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 8),
            (std::vector<uint8_t>{7, 8, 9, 10, 0, 0, 0, 0}));

  std::memset(buf, 0xEE, sizeof buf);
  EXPECT_EQ(io->read_bytes(buf, 8, 20, io), cached ? 8u : 0u);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 8), std::vector<uint8_t>(8, 0));

  std::memset(buf, 0xEE, sizeof buf);
  // This read crosses the top of the 32-bit offset range; the test expects a count of 4 from the
  // cache and 0 otherwise, with all 8 bytes zero in every case.
  EXPECT_EQ(io->read_bytes(buf, 8, 0xFFFFFFFCu, io), cached ? 4u : 0u);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 8), std::vector<uint8_t>(8, 0));
}

// Random fields are checked against RefBits, with positions up to 64 bits past the end so reads
// beyond the image are covered too.
TEST_P(AllBackendsTest, ReadsMatchTheImageAnywhere) {
  const std::vector<uint8_t> bytes = PseudoRandomBytes(3000, 7);
  BackendImage image(GetParam(), bytes, dir_);
  lx_io* io = image.io();
  // On the cache, shift plus width is capped at 32 (its four-byte load, as above); 39 is 7 plus
  // 32, so for the other back ends no field is ever cut; e.g. on the cache, pos 13 (shift 5) with
  // width 30 gives 35, so width becomes 27.
  const uint32_t max_span = GetParam() == Backend::kCachedFile ? 32 : 39;
  uint32_t x = 99;
  for (int i = 0; i < 3000; ++i) {
    x = x * 1664525u + 1013904223u;
    // 3000 bytes make 24000 bits, plus 64 bits past the end: positions range over 0..24063.
    const uint64_t pos = x % (bytes.size() * 8 + 64);
    const uint32_t shift = pos & 7;
    // Widths run from 0 to 32 inclusive.
    uint32_t width = (x >> 20) % 33;
    if (shift + width > max_span) width = max_span - shift;
    ASSERT_EQ(io->read_bits(io, pos, width), RefBits(bytes, pos, width))
        << "pos " << pos << " width " << width;
  }
  // Byte reads of every shape: inside a page, across one boundary, over
  // three pages or more.
  const uint32_t lengths[] = {1, 3, 4, 17, 255, 256, 257, 600, 1500};
  for (uint32_t n : lengths) {
    for (uint32_t pos : {0u, 1u, 200u, 254u, 255u, 256u, 511u, 2900u}) {
      std::vector<uint8_t> buf(n, 0xEE);
      // The returned count is ignored because it differs between back ends; only the contents,
      // zero-filled past the end, are compared.
      io->read_bytes(buf.data(), n, pos, io);
      std::vector<uint8_t> want(n, 0);
      // E.g. offset 2900 with 600 bytes: 100 image bytes, then 500 zeros.
      for (uint32_t k = 0; k < n && pos + k < bytes.size(); ++k) {
        want[k] = bytes[pos + k];
      }
      ASSERT_EQ(buf, want) << "pos " << pos << " n " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Io, AllBackendsTest,
                         ::testing::Values(Backend::kFile,
                                           Backend::kCachedFile,
                                           Backend::kArray),
                         [](const auto& info) {
                           return std::string(BackendName(info.param));
                         });

// ---------------------------------------------------------------------------
// Writes on the writable back ends
// ---------------------------------------------------------------------------

class WritableBackendsTest : public ::testing::TestWithParam<Backend> {
 protected:
  TempDir dir_;
};

// E.g. 171 is 0xAB at bit 4: nibble B lands in bits 4..7 of byte 0 and nibble A in bits 0..3 of
// byte 1, giving {0xB0, 0x0A}; over 0xFF bytes the untouched nibbles stay set, giving {0xBF,
// 0xFA}. The 32-bit fields at bit 7 show writes reach all five bytes, and a width of 0 leaves the
// byte alone.
TEST_P(WritableBackendsTest, WriteBitsChangesOnlyTheField) {
  struct Case {
    std::vector<uint8_t> before;
    uint64_t pos;
    uint32_t width;
    uint32_t value;
    std::vector<uint8_t> after;
  };
  const Case cases[] = {
      {{0x00, 0x00}, 4, 8, 171, {0xB0, 0x0A}},
      {{0xFF, 0xFF}, 4, 8, 171, {0xBF, 0xFA}},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 7, 32, 0, {0x7F, 0, 0, 0, 0x80}},
      {{0, 0, 0, 0, 0}, 7, 32, 0xFFFFFFFFu, {0x80, 0xFF, 0xFF, 0xFF, 0x7F}},
      {{0x55}, 3, 0, 0, {0x55}},
  };
  for (const Case& c : cases) {
    BackendImage image(GetParam(), c.before, dir_);
    lx_io* io = image.io();
    ASSERT_EQ(io->write_bits(io, c.pos, c.width, c.value), 0);
    EXPECT_EQ(io->read_bits(io, c.pos, c.width), c.value);
    // Closing first lets the file back end push its buffered writes to disk before Stored reads
    // the file.
    image.Close();
    EXPECT_EQ(image.Stored(), c.after) << "pos " << c.pos << " width " << c.width;
  }
}

TEST_P(WritableBackendsTest, WriteBitsPastTheEndExtendsTheImage) {
  BackendImage image(GetParam(), {0x00, 0x00}, dir_);
  lx_io* io = image.io();
  // Bits 20..27 fall on the high nibble of byte 2 and the low nibble of byte 3, so the 2-byte
  // image must grow to 4, which the count of 4 from read_bytes confirms.
  ASSERT_EQ(io->write_bits(io, 20, 8, 0xFF), 0);
  uint8_t buf[4];
  EXPECT_EQ(io->read_bytes(buf, 4, 0, io), 4u);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4),
            (std::vector<uint8_t>{0x00, 0x00, 0xF0, 0x0F}));
}

TEST_P(WritableBackendsTest, WriteBytesThenReadBack) {
  BackendImage image(GetParam(), {1, 2, 3, 4, 5, 6}, dir_);
  lx_io* io = image.io();
  const uint8_t data[] = {0xA1, 0xA2};
  // write_bytes takes the same argument order as read_bytes and returns the bytes written.
  EXPECT_EQ(io->write_bytes(data, 2, 3, io), 2u);
  uint8_t buf[6];
  EXPECT_EQ(io->read_bytes(buf, 6, 0, io), 6u);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 6),
            (std::vector<uint8_t>{1, 2, 3, 0xA1, 0xA2, 6}));
  image.Close();
  EXPECT_EQ(image.Stored(), (std::vector<uint8_t>{1, 2, 3, 0xA1, 0xA2, 6}));
}

// write_bits asserts that the value fits its width: 256 needs 9 bits, and a width of 0 admits only
// 0, so writing 1 stops too; the parentheses in the message are escaped for the regex.
TEST_P(WritableBackendsTest, ValueWiderThanItsFieldStops) {
  BackendImage image(GetParam(), {0x00, 0x00}, dir_);
  lx_io* io = image.io();
  EXPECT_DEATH(io->write_bits(io, 4, 8, 256),
               "lexon_lib: Assertion `new_value < \\(1<<bits_length\\)' failed");
  EXPECT_DEATH(io->write_bits(io, 0, 0, 1),
               "lexon_lib: Assertion `new_value < \\(1<<bits_length\\)' failed");
}

// The cached file back end is left out: its write pointers are null, as IoInitTest checks.
INSTANTIATE_TEST_SUITE_P(Io, WritableBackendsTest,
                         ::testing::Values(Backend::kFile, Backend::kArray),
                         [](const auto& info) {
                           return std::string(BackendName(info.param));
                         });

// ---------------------------------------------------------------------------
// Choosing the back end
// ---------------------------------------------------------------------------

TEST(IoInitTest, BackEndFollowsKindAndCacheFlag) {
  TempDir dir;
  ArrayImage array({1, 2});
  // For an array image the cache flag is ignored and the base is kept as given.
  lx_io* io = lx_io_init(array.img(), 5, 1);  // the flag is ignored
  EXPECT_EQ(io->cache, nullptr);
  EXPECT_EQ(io->base, 5u);
  EXPECT_EQ(io->read_bits, &lx_io_array_read_bits);
  EXPECT_EQ(io->write_bytes, &lx_io_array_write_bytes);
  lx_io_deinit(io);

  FileImage file(dir.File("f"), {1, 2});
  io = lx_io_init(file.img(), 0, 1);
  // A cached file io reads through the cache and has no write functions, so it is read-only.
  EXPECT_NE(io->cache, nullptr);
  EXPECT_EQ(io->read_bytes, &lx_io_cache_read_bytes);
  EXPECT_EQ(io->write_bytes, nullptr);
  EXPECT_EQ(io->write_bits, nullptr);
  lx_io_deinit(io);

  io = lx_io_init(file.img(), 0, 0);
  EXPECT_EQ(io->cache, nullptr);
  EXPECT_EQ(io->read_bits, &lx_io_file_read_bits);
  EXPECT_EQ(io->write_bits, &lx_io_file_write_bits);
  lx_io_deinit(io);
}

TEST(IoInitTest, UnknownKindStops) {
  // Zeroed first so that only the kind is out of range, which lx_io_init rejects with assert(0).
  hx_img img = {};
  img.kind = 3;
  EXPECT_DEATH(lx_io_init(&img, 0, 0), "lexon_lib: Assertion `0' failed");
}

// ---------------------------------------------------------------------------
// File back end
// ---------------------------------------------------------------------------

// A stream on a pipe holding bytes: every seek on it fails.
class PipeImage {
 public:
  // The bytes are written into the pipe's buffer before the streams are opened; if pipe() fails
  // both streams stay null. The negated cast discards write's result without a warning.
  explicit PipeImage(const char* bytes) {
    int fds[2];
    if (pipe(fds) != 0) return;
    (void)!write(fds[1], bytes, std::strlen(bytes));
    read_ = fdopen(fds[0], "r");
    write_ = fdopen(fds[1], "w");
  }
  ~PipeImage() {
    if (read_) fclose(read_);
    if (write_) fclose(write_);
  }
  PipeImage(const PipeImage&) = delete;
  PipeImage& operator=(const PipeImage&) = delete;
  hx_img ReadEnd() const { return {HX_IMG_FILE, 8, read_, nullptr, 0}; }
  hx_img WriteEnd() const { return {HX_IMG_FILE, 8, write_, nullptr, 0}; }
  // Closing the write end lets Drain's fgetc reach EOF instead of waiting for more data.
  void CloseWriteEnd() {
    fclose(write_);
    write_ = nullptr;
  }
  // Bytes still waiting in the pipe.
  std::string Drain() {
    std::string out;
    int c;
    while ((c = fgetc(read_)) != EOF) out.push_back(static_cast<char>(c));
    return out;
  }

 private:
  FILE* read_ = nullptr;
  FILE* write_ = nullptr;
};

// A pipe can't seek, so the read at offset 2 must yield zeros and a count of 0, not bytes from the
// stream's current position; draining all eight bytes afterwards shows none were consumed.
TEST(FileBackendTest, FailedSeekReadsZerosInsteadOfTheOldPosition) {
  PipeImage pipe_image("ABCDEFGH");
  hx_img img = pipe_image.ReadEnd();
  lx_io* io = lx_io_init(&img, 0, 0);
  uint8_t buf[4];
  std::memset(buf, 0xEE, sizeof buf);
  EXPECT_EQ(io->read_bytes(buf, 4, 2, io), 0u);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), std::vector<uint8_t>(4, 0));
  EXPECT_EQ(io->read_bits(io, 16, 8), 0u);
  lx_io_deinit(io);
  pipe_image.CloseWriteEnd();
  EXPECT_EQ(pipe_image.Drain(), "ABCDEFGH");  // nothing was consumed
}

// Both a byte write and a bit write must give up when the seek to their offset fails; an empty
// drain shows nothing reached the pipe.
TEST(FileBackendTest, FailedSeekWritesNothing) {
  PipeImage pipe_image("");
  hx_img img = pipe_image.WriteEnd();
  lx_io* io = lx_io_init(&img, 0, 0);
  const uint8_t data[] = {'x', 'y'};
  EXPECT_EQ(io->write_bytes(data, 2, 4, io), 0u);
  EXPECT_EQ(io->write_bits(io, 8, 8, 'z'), -1);
  lx_io_deinit(io);
  pipe_image.CloseWriteEnd();
  EXPECT_EQ(pipe_image.Drain(), "");
}

TEST(FileBackendTest, PositionsBeyondTheSeekRangeReadZeros) {
  TempDir dir;
  FileImage file(dir.File("f"), std::vector<uint8_t>(16, 0xFF));
  lx_io* io = lx_io_init(file.img(), 0, 0);
  uint8_t buf[4] = {1, 1, 1, 1};
  // Offset 0x80000000 lies far past the 16-byte file: reads yield zeros, and the write returns -1
  // instead of extending the file as writes past the end do otherwise.
  EXPECT_EQ(io->read_bytes(buf, 4, 0x80000000u, io), 0u);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), std::vector<uint8_t>(4, 0));
  EXPECT_EQ(io->read_bits(io, uint64_t{0x80000000u} * 8, 8), 0u);
  EXPECT_EQ(io->write_bits(io, uint64_t{0x80000000u} * 8, 8, 1), -1);
  lx_io_deinit(io);
}

TEST(FileBackendTest, ClosingPushesBufferedWritesToTheFile) {
  TempDir dir;
  const std::string path = dir.File("f");
  FileImage file(path, {0, 0, 0, 0});
  lx_io* io = lx_io_init(file.img(), 0, 0);
  const uint8_t data[] = {7, 8};
  ASSERT_EQ(io->write_bytes(data, 2, 1, io), 2u);
  // Deinit flushes the stream it wrote through without closing it.
  lx_io_deinit(io);
  // The caller's stream is still open; the bytes are in the file already.
  EXPECT_EQ(ReadFile(path), (std::vector<uint8_t>{0, 7, 8, 0}));
}

// ---------------------------------------------------------------------------
// Array back end and write-back
// ---------------------------------------------------------------------------

TEST(ArrayBackendTest, WriteBytesPastTheEndGrowsAndWritesBack) {
  TempDir dir;
  const std::string path = dir.File("array.img");
  // 4 bytes plus 3 at offset 11 make 14; bytes 4..10 are the zero-filled gap.
  ArrayImage array({1, 2, 3, 4}, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
  lx_io* io = lx_io_init(array.img(), 0, 0);
  const uint8_t data[] = {9, 9, 9};
  EXPECT_EQ(io->write_bytes(data, 3, 11, io), 3u);
  EXPECT_EQ(array.img()->size, 14u);
  EXPECT_EQ(array.bytes(), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0,
                                                 0, 9, 9, 9}));
  // Growth wrote the grown image at once, still without the new bytes.
  EXPECT_EQ(ReadFile(path), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0,
                                                  0, 0, 0, 0}));
  // Growth already wrote the 14 zero-extended bytes; deinit writes the image again, now with the
  // 9s.
  lx_io_deinit(io);
  EXPECT_EQ(ReadFile(path), array.bytes());
}

// Three cases: reads alone create no file; a change without a path is kept in the buffer only; a
// change with a path reaches the file only when the io is closed.
TEST(ArrayBackendTest, WriteBackNeedsAPathAndAChange) {
  TempDir dir;
  const std::string path = dir.File("array.img");
  const int32_t flags = O_WRONLY | O_CREAT | O_TRUNC;
  {
    ArrayImage array({1, 2}, path.c_str(), flags);  // unchanged
    lx_io* io = lx_io_init(array.img(), 0, 0);
    uint8_t buf[2];
    io->read_bytes(buf, 2, 0, io);
    io->read_bits(io, 0, 8);
    lx_io_deinit(io);
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "unchanged image written";
  }
  {
    ArrayImage array({1, 2});  // changed, but no path
    lx_io* io = lx_io_init(array.img(), 0, 0);
    EXPECT_EQ(io->write_bits(io, 0, 8, 5), 0);
    EXPECT_EQ(io->dirty, 1u);
    lx_io_deinit(io);
    EXPECT_EQ(array.bytes(), (std::vector<uint8_t>{5, 2}));
  }
  {
    ArrayImage array({1, 2}, path.c_str(), flags);  // changed in place
    lx_io* io = lx_io_init(array.img(), 0, 0);
    EXPECT_EQ(io->write_bits(io, 8, 8, 6), 0);
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "written before closing";
    lx_io_deinit(io);
    EXPECT_EQ(ReadFile(path), (std::vector<uint8_t>{1, 6}));
  }
}

TEST(ArrayBackendTest, WritesThatCannotBeHeldChangeNothing) {
  ArrayImage array({1, 2, 3, 4});
  lx_io* io = lx_io_init(array.img(), 0, 0);
  const uint8_t data[32] = {};
  EXPECT_EQ(io->write_bytes(data, 32, 0xFFFFFFF0u, io), 0u);
  // Offset 0xFFFFFFFF with 16 bits, like 32 bytes at 0xFFFFFFF0, runs past the 32-bit range; both
  // writes are refused, leaving the dirty flag at 0 and the buffer unchanged.
  EXPECT_EQ(io->write_bits(io, uint64_t{0xFFFFFFFFu} * 8, 16, 1), -1);
  EXPECT_EQ(io->dirty, 0u);
  EXPECT_EQ(array.bytes(), (std::vector<uint8_t>{1, 2, 3, 4}));
  lx_io_deinit(io);
}

TEST(ArrayBackendTest, EmptyImageWithoutBufferReadsZeros) {
  // An array image with no buffer and size 0; every read must still return zeros.
  hx_img img = {HX_IMG_ARRAY, 0, nullptr, nullptr, 0};
  lx_io* io = lx_io_init(&img, 0, 0);
  uint8_t buf[3] = {1, 1, 1};
  EXPECT_EQ(io->read_bytes(buf, 3, 0, io), 0u);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 3), std::vector<uint8_t>(3, 0));
  EXPECT_EQ(io->read_bits(io, 0, 32), 0u);
  lx_io_deinit(io);
}

TEST(ArrayImageTest, FlushReportsFailure) {
  TempDir dir;
  ArrayImage no_path({1, 2});
  EXPECT_EQ(hx_img_array_flush(no_path.img()), -1);
  const std::string missing = dir.File("no/such/folder");
  // Without O_CREAT and with a missing folder the open fails, so the flush returns -1.
  ArrayImage unopenable({1, 2}, missing.c_str(), O_WRONLY);
  EXPECT_EQ(hx_img_array_flush(unopenable.img()), -1);
}

TEST(ArrayImageTest, FlushCreatesTheFileWithMode0644) {
  TempDir dir;
  const std::string path = dir.File("created.img");
  ArrayImage array({4, 5, 6}, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_EQ(hx_img_array_flush(array.img()), 0);
  EXPECT_EQ(ReadFile(path), (std::vector<uint8_t>{4, 5, 6}));
  // umask(0) returns the current mask and the second call restores it; with a mask of 022 the
  // expected mode is 0644, with 077 it is 0600.
  const mode_t mask = umask(0);
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
}

TEST(ArrayImageTest, ResizeZeroFillsGrowthAndWritesBack) {
  TempDir dir;
  const std::string path = dir.File("r.img");
  ArrayImage array({1, 2, 3}, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
  // Growing zero-fills the new bytes and writes the image back at once; shrinking truncates both
  // the buffer and, through O_TRUNC, the file.
  EXPECT_EQ(hx_img_array_resize(array.img(), 6), 0);
  EXPECT_EQ(array.bytes(), (std::vector<uint8_t>{1, 2, 3, 0, 0, 0}));
  EXPECT_EQ(ReadFile(path), array.bytes());
  EXPECT_EQ(hx_img_array_resize(array.img(), 2), 0);
  EXPECT_EQ(array.bytes(), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(ReadFile(path), (std::vector<uint8_t>{1, 2}));
  // Without a path the record still changes; only the write-back fails.
  ArrayImage no_path({1});
  EXPECT_EQ(hx_img_array_resize(no_path.img(), 3), -1);
  EXPECT_EQ(no_path.bytes(), (std::vector<uint8_t>{1, 0, 0}));
}

// ---------------------------------------------------------------------------
// Runtime wrappers
// ---------------------------------------------------------------------------

TEST(WrapperTest, FileSeekAnswersThePosition) {
  TempDir dir;
  const std::string path = dir.File("k");
  ASSERT_TRUE(WriteFile(path, std::vector<uint8_t>(1000, 0x5A)));
  FILE* stream = fopen(path.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  hx_img img = {};  // only the handle: the wrappers ignore kind
  img.handle = stream;
  // The new position is returned; whence 0, 1 and 2 seek from the start, the current position and
  // the end. An unknown whence or a seek before the start leaves the position at 15 and returns
  // it.
  EXPECT_EQ(hx_img_file_seek(&img, 0, 2), 1000);
  EXPECT_EQ(hx_img_file_seek(&img, 0, 0), 0);
  EXPECT_EQ(hx_img_file_seek(&img, 10, 0), 10);
  EXPECT_EQ(hx_img_file_seek(&img, 5, 1), 15);
  EXPECT_EQ(hx_img_file_seek(&img, 100, 3), 15);  // unknown whence
  EXPECT_EQ(hx_img_file_seek(&img, -5, 0), 15);   // failed seek
  EXPECT_EQ(hx_img_file_seek(&img, -1, 2), 999);
  uint8_t buf[4];
  // From offset 999 only one byte remains, so the read reports 1.
  EXPECT_EQ(hx_img_file_read(buf, 4, &img), 1u);
  EXPECT_EQ(buf[0], 0x5A);
  fclose(stream);
}

TEST(WrapperTest, SmallWrappers) {
  uint8_t* p = static_cast<uint8_t*>(hx_malloc(64));
  ASSERT_NE(p, nullptr);
  // hx_malloc hands back zeroed memory.
  EXPECT_EQ(std::vector<uint8_t>(p, p + 64), std::vector<uint8_t>(64, 0));
  hx_free(p);
  // The error wrapper turns 0 into 1 and any other value, such as 7, into 0.
  EXPECT_EQ(hx_img_file_error(0), 1);
  EXPECT_EQ(hx_img_file_error(7), 0);
  FILE* stream = tmpfile();
  ASSERT_NE(stream, nullptr);
  // hx_fseek returns -1 for an unknown whence and for a seek before the start, 0 on success.
  EXPECT_EQ(hx_fseek(stream, 0, 3), -1);
  EXPECT_EQ(hx_fseek(stream, 0, 2), 0);
  EXPECT_EQ(hx_fseek(stream, -1, 0), -1);
  fclose(stream);
}

}  // namespace
