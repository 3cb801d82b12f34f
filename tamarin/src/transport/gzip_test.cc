/*
 * Tests gzipDeflate and gzipInflate against zlib's own reader and writer. gunzip expands with zlib
 * set to gzip-only window bits, so any output it accepts is a real gzip member. zlib_wrapped
 * builds a zlib-header stream with compress(), which checks that gzipInflate takes either wrapper.
 * random_bytes gives incompressible input that repeats from run to run. The tests cover empty
 * input, round trips across sizes, and refusal of truncated, damaged, foreign and over-limit
 * streams.
 */
#include "transport/gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace tamarin {
namespace {

// What zlib itself reads from a gzip member (window bits 31: gzip only).
std::string gunzip(const std::string& data) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 31), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[4096];
  int result = Z_OK;
  // Inflates through a 4096-byte buffer, appending what each call produced, until zlib returns
  // anything but Z_OK. A finished member ends with Z_STREAM_END, which the expectation below
  // checks. A damaged one stops the loop with an error code.
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  EXPECT_EQ(result, Z_STREAM_END);
  inflateEnd(&stream);
  return out;
}

std::string zlib_wrapped(const std::string& data) {
  // compressBound is an upper bound on compress()'s output, so one call is enough; size comes back
  // as the number of bytes actually written.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size,
                     reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size())),
            Z_OK);
  out.resize(size);
  return out;
}

std::string random_bytes(size_t n) {
  // The fixed seed gives the same bytes on every run, so a failure repeats.
  std::mt19937 random(7);
  std::string bytes(n, '\0');
  // Each 32-bit draw is cut to its low 8 bits by the cast.
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST(Gzip, EmptyStaysEmpty) {
  EXPECT_EQ(gzipDeflate(""), std::optional<std::string>(""));
  EXPECT_EQ(gzipInflate(""), std::optional<std::string>(""));
}

TEST(Gzip, DeflateWritesOneGzipMemberAnyReaderExpands) {
  // Short text, sizes around a window step, text that compresses well, and
  // incompressible bytes larger than several output steps of 16384 bytes.
  for (const std::string& data : {std::string("abc"), random_bytes(1024), random_bytes(1025),
                                  std::string(100000, 'x'), random_bytes(70000)}) {
    // 1024 bytes keep deflate's smallest window of 2^10, and 1025 bytes take the next one, 2^11,
    // so this pair covers both sides of a window step.
    const std::optional<std::string> zipped = gzipDeflate(data);
    ASSERT_TRUE(zipped.has_value());
    // A gzip member is at least 18 bytes: a 10-byte header plus an 8-byte trailer holding the
    // CRC-32 and the length.
    ASSERT_GE(zipped->size(), 18u);
    // 0x1f 0x8b is the gzip magic number, so the gzip wrapper was written and not the zlib one.
    EXPECT_EQ(static_cast<unsigned char>((*zipped)[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>((*zipped)[1]), 0x8b);
    EXPECT_EQ(gunzip(*zipped), data);
    EXPECT_EQ(gzipInflate(*zipped), data);
  }
}

TEST(Gzip, InflateReadsZlibStreamsToo) {
  const std::string data = "the same reader takes a zlib header";
  EXPECT_EQ(gzipInflate(zlib_wrapped(data)), data);
}

TEST(Gzip, InflateRefusesDamagedShortAndOversizedStreams) {
  const std::string data(50000, 'q');
  const std::string zipped = *gzipDeflate(data);
  // Dropping 9 bytes removes the 8-byte trailer and one more byte, so inflate never reaches
  // Z_STREAM_END.
  EXPECT_FALSE(gzipInflate(zipped.substr(0, zipped.size() - 9)).has_value());  // cut short
  EXPECT_FALSE(gzipInflate("not a gzip stream at all").has_value());
  std::string damaged = zipped;
  // Byte 12 lies past the 10-byte header, inside the deflate data, so the stream is corrupt
  // wherever inflate notices it.
  damaged[12] = static_cast<char>(damaged[12] ^ 0x55);
  EXPECT_FALSE(gzipInflate(damaged).has_value());
  // The limit counts decoded bytes inclusively: one under the decoded size fails, and exactly the
  // decoded size passes.
  EXPECT_FALSE(gzipInflate(zipped, data.size() - 1).has_value());
  EXPECT_EQ(gzipInflate(zipped, data.size()), data);  // exactly at the limit
}

}  // namespace
}  // namespace tamarin
