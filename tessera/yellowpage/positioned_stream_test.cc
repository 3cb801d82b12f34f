#include "tessera/yellowpage/positioned_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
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
