#include "tessera/yellowpage/positioned_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tessera/yellowpage/city_test_support.h"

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
  constexpr long kSize = 5 * 1024 * 1024 + 777;  // many times the blocks a stream keeps
  std::vector<char> bytes(kSize);
  tessera_test::XorShift next;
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

// A file of `size` bytes, byte i being fill(i); rewound.
template <typename Fill>
FILE* TempFileOf(long size, Fill fill) {
  FILE* file = std::tmpfile();
  if (file == nullptr) return nullptr;
  std::vector<char> bytes(static_cast<size_t>(size));
  for (long i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = fill(i);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fflush(file);
  std::rewind(file);
  return file;
}

// Streams that share a pool take each other's block memory all the time
// (a pool of three blocks, two streams reading in turn, one closed and
// another opened): each must still read its own file's bytes only and end
// where its file ends, never show the bytes another stream left behind.
TEST(PositionedStream, SharedBlockMemoryNeverShowsAnotherFilesBytes) {
  constexpr long kBlock = static_cast<long>(kPositionedBlockSize);
  FILE* large = TempFileOf(40 * kBlock, [](long) { return 'L'; });
  ASSERT_NE(large, nullptr);
  BlockPool pool(3);
  FILE* big = OpenPositionedStream(large, -1, &pool);
  ASSERT_NE(big, nullptr);
  std::vector<char> out(40 * kBlock);
  ASSERT_EQ(std::fread(out.data(), 1, out.size(), big), out.size());

  for (long size : {0L, 1L, 1000L, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 50}) {
    SCOPED_TRACE(size);
    FILE* small = TempFileOf(size, [](long i) { return static_cast<char>('a' + i % 26); });
    ASSERT_NE(small, nullptr);
    FILE* stream = OpenPositionedStream(small, -1, &pool);
    ASSERT_NE(stream, nullptr);
    for (long at : {0L, size / 2, size > 0 ? size - 1 : 0L, size, size + 100, kBlock, 9 * kBlock}) {
      // The other stream reads between, so the blocks change hands.
      ASSERT_EQ(std::fseek(big, (at % 38) * kBlock, SEEK_SET), 0);
      ASSERT_EQ(std::fread(out.data(), 1, 2 * kBlock, big), static_cast<size_t>(2 * kBlock));
      ASSERT_EQ(out[0], 'L');
      ASSERT_EQ(std::fseek(stream, at, SEEK_SET), 0);
      const size_t got = std::fread(out.data(), 1, 20000, stream);
      ASSERT_EQ(got, static_cast<size_t>(at < size ? std::min(20000L, size - at) : 0L)) << at;
      for (size_t i = 0; i < got; ++i) {
        ASSERT_EQ(out[i], static_cast<char>('a' + (at + static_cast<long>(i)) % 26)) << at;
      }
    }
    std::fclose(stream);
    std::fclose(small);
  }
  std::fclose(big);
  std::fclose(large);
}

// A pool takes block memory as its streams need it, never more than its
// capacity, and gives all of it back when its last stream is closed: it
// keeps nothing between two uses.
TEST(PositionedStream, PoolHoldsNothingOnceItsLastStreamIsClosed) {
  constexpr long kBlock = static_cast<long>(kPositionedBlockSize);
  FILE* a = TempFileOf(10 * kBlock, [](long i) { return static_cast<char>(i % 251); });
  FILE* b = TempFileOf(10 * kBlock, [](long i) { return static_cast<char>(i % 241); });
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  BlockPool pool(4);
  char out[300];
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(pool.heldBytes(), 0u);
    FILE* sa = OpenPositionedStream(a, -1, &pool);
    FILE* sb = OpenPositionedStream(b, -1, &pool);
    ASSERT_NE(sa, nullptr);
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(pool.streams(), 2);
    for (long k = 0; k < 10; ++k) {
      std::fseek(sa, k * kBlock, SEEK_SET);
      ASSERT_EQ(std::fread(out, 1, sizeof out, sa), sizeof out);
      EXPECT_EQ(pool.heldBytes(), static_cast<size_t>(std::min(k + 1, 4L)) * kPositionedBlockSize);
    }
    std::fseek(sb, 0, SEEK_SET);
    ASSERT_EQ(std::fread(out, 1, sizeof out, sb), sizeof out);
    EXPECT_EQ(out[7], static_cast<char>(7 % 241));
    std::fclose(sa);
    // Still in use by the other stream: the memory stays for it.
    EXPECT_EQ(pool.heldBytes(), 4 * kPositionedBlockSize);
    std::fclose(sb);
    EXPECT_EQ(pool.heldBytes(), 0u);
    EXPECT_EQ(pool.streams(), 0);
  }
  std::fclose(a);
  std::fclose(b);
}

// A size the caller gives is the file's size: a seek to the end answers it
// without asking the file.
TEST(PositionedStream, SeeksToTheEndByTheSizeGiven) {
  FILE* file = TempFileOf(5000, [](long i) { return static_cast<char>(i); });
  ASSERT_NE(file, nullptr);
  for (int64_t given : {int64_t{-1}, int64_t{5000}, int64_t{1234}}) {
    FILE* stream = OpenPositionedStream(file, given);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(std::fseek(stream, 0, SEEK_END), 0);
    EXPECT_EQ(std::ftell(stream), given < 0 ? 5000 : given);
    std::fclose(stream);
  }
  std::fclose(file);
}

// Streams opened, read and closed on several threads at once, each with
// block memory of its own: each must read its own file's bytes.
TEST(PositionedStreamConcurrency, StreamsOnManyThreadsReadTheirOwnFiles) {
  constexpr int kThreads = 4;
  constexpr long kSize = 9 * 16384 + 5;  // several blocks
  std::vector<FILE*> files;
  for (int t = 0; t < kThreads; ++t) {
    files.push_back(TempFileOf(kSize, [t](long i) { return static_cast<char>(t * 61 + i % 251); }));
    ASSERT_NE(files.back(), nullptr);
  }
  std::vector<int> bad(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &files, &bad] {
      char out[700];
      for (int round = 0; round < 40; ++round) {
        FILE* stream = OpenPositionedStream(files[static_cast<size_t>(t)]);
        if (stream == nullptr) {
          ++bad[static_cast<size_t>(t)];
          continue;
        }
        for (long k = 0; k < 12; ++k) {
          const long at = (k * 16384 * 3 + round * 977) % kSize;
          std::fseek(stream, at, SEEK_SET);
          const size_t got = std::fread(out, 1, sizeof out, stream);
          if (got != static_cast<size_t>(std::min(700L, kSize - at))) ++bad[static_cast<size_t>(t)];
          for (size_t i = 0; i < got; ++i) {
            if (out[i] != static_cast<char>(t * 61 + (at + static_cast<long>(i)) % 251)) {
              ++bad[static_cast<size_t>(t)];
              break;
            }
          }
        }
        std::fclose(stream);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(bad[static_cast<size_t>(t)], 0) << t;
  for (FILE* file : files) std::fclose(file);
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
