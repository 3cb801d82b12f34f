#include "tessera/yellowpage/positioned_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tessera {
namespace {

TEST(PositionedStream, ReadsAnywhereWithoutMovingTheSource) {
  FILE* source = std::tmpfile();
  ASSERT_NE(source, nullptr);
  std::vector<char> bytes(100000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  std::fwrite(bytes.data(), 1, bytes.size(), source);
  std::fseek(source, 5, SEEK_SET);

  FILE* stream = OpenPositionedStream(source);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fseek(stream, 0, SEEK_END), 0);
  EXPECT_EQ(std::ftell(stream), 100000);
  // Reads across block boundaries, back and forth, more places than blocks.
  for (long at : {0L, 16380L, 99990L, 50000L, 16384L * 5 - 3, 1L, 70000L, 33000L, 82000L,
                  98000L, 12L}) {
    char out[300];
    ASSERT_EQ(std::fseek(stream, at, SEEK_SET), 0);
    const size_t want = static_cast<size_t>(std::min(300L, 100000 - at));
    ASSERT_EQ(std::fread(out, 1, sizeof out, stream), want) << at;
    EXPECT_EQ(std::string(out, want), std::string(bytes.data() + at, want)) << at;
    EXPECT_EQ(std::ftell(stream), at + static_cast<long>(want));
  }
  std::vector<char> whole(100000);
  std::rewind(stream);
  EXPECT_EQ(std::fread(whole.data(), 1, whole.size() + 10, stream), whole.size());
  EXPECT_EQ(whole, bytes);
  EXPECT_EQ(std::fseek(stream, -1, SEEK_SET), -1);
  std::fclose(stream);

  EXPECT_EQ(std::ftell(source), 5);  // the source keeps its position
  std::fclose(source);
}

// Random reads over a file many times larger than the blocks the stream
// keeps, so blocks are refilled again and again; every read must give the
// file's bytes.
TEST(PositionedStream, EvictedBlocksAreRefilledWithTheRightBytes) {
  FILE* source = std::tmpfile();
  ASSERT_NE(source, nullptr);
  constexpr long kSize = 5 * 1024 * 1024 + 777;  // 20 times 16 blocks of 16 KiB
  std::vector<char> bytes(kSize);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (char& b : bytes) b = static_cast<char>(next() >> 56);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), source), bytes.size());
  std::fflush(source);

  FILE* stream = OpenPositionedStream(source);
  ASSERT_NE(stream, nullptr);
  std::vector<char> out(70000);
  for (int i = 0; i < 3000; ++i) {
    // Mostly short reads, some spanning several blocks; now and then a
    // return to a small hot region, so held blocks are hit as well, or a
    // read at the end of the file, whose last block is short.
    long at = static_cast<long>(next() % (kSize + 100));
    if (i % 5 == 0) at = static_cast<long>(next() % 40000);
    if (i % 7 == 0) at = kSize + 50 - static_cast<long>(next() % 40000);
    const size_t length = i % 17 == 0 ? static_cast<size_t>(next() % out.size())
                                      : static_cast<size_t>(next() % 600);
    ASSERT_EQ(std::fseek(stream, at, SEEK_SET), 0);
    const size_t want =
        at >= kSize ? 0 : std::min(length, static_cast<size_t>(kSize - at));
    ASSERT_EQ(std::fread(out.data(), 1, length, stream), want) << at << " " << length;
    ASSERT_EQ(std::memcmp(out.data(), bytes.data() + std::min(at, kSize), want), 0)
        << at << " " << length;
  }
  std::fclose(stream);
  std::fclose(source);
}

TEST(PositionedStream, OnlyForStreamsWithADescriptor) {
  EXPECT_EQ(OpenPositionedStream(nullptr), nullptr);
  char buffer[8] = "abcdefg";
  FILE* memory = fmemopen(buffer, sizeof buffer, "rb");
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(OpenPositionedStream(memory), nullptr);
  std::fclose(memory);
}

}  // namespace
}  // namespace tessera
