// Tests of the page cache: list moves for each kind of access, reads that
// bypass the lists, and contents under a long mixed workload.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lexon_internal.h"
#include "test_support.h"

namespace {

using lexon_test::FileImage;
using lexon_test::TempDir;

// Keys of a list from the front (newest) to the back (oldest).
std::vector<uint32_t> Keys(const lx_deque* deque) {
  std::vector<uint32_t> keys;
  for (const lx_deque_node* n = deque->head->next; n != deque->tail; n = n->next) {
    keys.push_back(n->key);
  }
  return keys;
}

// Byte i of the test file: differs between pages and within a page.
uint8_t PatternByte(uint32_t i) { return static_cast<uint8_t>(i * 7 + (i >> 8) * 13); }

std::vector<uint8_t> PatternBytes(uint32_t n) {
  std::vector<uint8_t> out(n);
  for (uint32_t i = 0; i < n; ++i) out[i] = PatternByte(i);
  return out;
}

// A cached io over a file of `size` pattern bytes.
class CacheTest : public ::testing::Test {
 protected:
  void Open(uint32_t size) {
    bytes_ = PatternBytes(size);
    file_ = std::make_unique<FileImage>(dir_.File("paged.img"), bytes_, "rb");
    ASSERT_TRUE(file_->ok());
    io_ = lx_io_init(file_->img(), 0, 1);
    cache_ = io_->cache;
  }
  void TearDown() override {
    if (io_ != nullptr) lx_io_deinit(io_);
  }

  // Reads one byte of `page` and checks it.
  void TouchPage(uint32_t page) {
    uint8_t b = 0xEE;
    const uint32_t pos = page * LX_PAGE_SIZE + 17;
    ASSERT_EQ(io_->read_bytes(&b, 1, pos, io_), 1u);
    ASSERT_EQ(b, bytes_[pos]);
  }

  TempDir dir_;
  std::vector<uint8_t> bytes_;
  std::unique_ptr<FileImage> file_;
  lx_io* io_ = nullptr;
  lx_io_cache* cache_ = nullptr;
};

TEST_F(CacheTest, PagesReadOnceEvictTheOldestToB1) {
  Open(82 * LX_PAGE_SIZE);
  for (uint32_t page = 1; page <= 81; ++page) TouchPage(page);
  const std::vector<uint32_t> t1 = Keys(cache_->t1);
  ASSERT_EQ(t1.size(), 80u);
  EXPECT_EQ(t1.front(), 81u);
  EXPECT_EQ(t1.back(), 2u);
  EXPECT_EQ(Keys(cache_->b1), std::vector<uint32_t>{1});
  EXPECT_TRUE(Keys(cache_->t2).empty());
  EXPECT_TRUE(Keys(cache_->b2).empty());
}

TEST_F(CacheTest, SecondReadPromotesToFrontOfT2) {
  Open(10 * LX_PAGE_SIZE);
  TouchPage(3);
  TouchPage(3);
  EXPECT_EQ(Keys(cache_->t2), std::vector<uint32_t>{3});
  EXPECT_TRUE(Keys(cache_->t1).empty());
  TouchPage(5);
  TouchPage(5);
  EXPECT_EQ(Keys(cache_->t2), (std::vector<uint32_t>{5, 3}));
  TouchPage(3);
  EXPECT_EQ(Keys(cache_->t2), (std::vector<uint32_t>{3, 5}));
}

TEST_F(CacheTest, GhostOfT1ComesBackToT1) {
  Open(82 * LX_PAGE_SIZE);
  for (uint32_t page = 1; page <= 81; ++page) TouchPage(page);
  TouchPage(1);
  EXPECT_EQ(Keys(cache_->t1).front(), 1u);
  EXPECT_EQ(Keys(cache_->t1).size(), 80u);
  EXPECT_EQ(Keys(cache_->b1), std::vector<uint32_t>{2});
  EXPECT_TRUE(Keys(cache_->t2).empty());
}

TEST_F(CacheTest, GhostOfT2ComesBackToT2) {
  Open(90 * LX_PAGE_SIZE);
  for (uint32_t page = 0; page < 80; ++page) {
    TouchPage(page);
    TouchPage(page);
  }
  ASSERT_EQ(Keys(cache_->t2).size(), 80u);
  // A miss with t1 empty gives up the oldest t2 page.
  TouchPage(80);
  EXPECT_EQ(Keys(cache_->t1), std::vector<uint32_t>{80});
  EXPECT_EQ(Keys(cache_->b2), std::vector<uint32_t>{0});
  // Its ghost hit evicts from t2 again and returns to the front of t2.
  TouchPage(0);
  EXPECT_EQ(Keys(cache_->t2).front(), 0u);
  EXPECT_EQ(Keys(cache_->t2).size(), 79u);
  EXPECT_EQ(Keys(cache_->t1), std::vector<uint32_t>{80});
  EXPECT_EQ(Keys(cache_->b2), std::vector<uint32_t>{1});
}

TEST_F(CacheTest, ReadAcrossOnePageBoundaryCachesBothPages) {
  Open(4 * LX_PAGE_SIZE);
  uint8_t buf[4];
  EXPECT_EQ(io_->read_bytes(buf, 4, 254, io_), 4u);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4),
            std::vector<uint8_t>(bytes_.begin() + 254, bytes_.begin() + 258));
  EXPECT_EQ(Keys(cache_->t1), (std::vector<uint32_t>{1, 0}));
}

TEST_F(CacheTest, LongAndEmptyReadsLeaveTheListsAlone) {
  Open(8 * LX_PAGE_SIZE);
  TouchPage(0);
  TouchPage(6);
  TouchPage(6);
  std::vector<uint8_t> buf(516, 0xEE);
  EXPECT_EQ(io_->read_bytes(buf.data(), 516, 10, io_), 516u);
  EXPECT_EQ(buf, std::vector<uint8_t>(bytes_.begin() + 10, bytes_.begin() + 526));
  EXPECT_EQ(io_->read_bytes(buf.data(), 0, 256, io_), 0u);
  EXPECT_EQ(Keys(cache_->t1), std::vector<uint32_t>{0});
  EXPECT_EQ(Keys(cache_->t2), std::vector<uint32_t>{6});
  EXPECT_TRUE(Keys(cache_->b1).empty());
  EXPECT_TRUE(Keys(cache_->b2).empty());
}

TEST_F(CacheTest, LastPageReadsZerosPastTheEnd) {
  Open(300);
  uint8_t buf[10];
  std::memset(buf, 0xEE, sizeof buf);
  EXPECT_EQ(io_->read_bytes(buf, 10, 295, io_), 10u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(buf[i], bytes_[295 + i]);
  for (int i = 5; i < 10; ++i) EXPECT_EQ(buf[i], 0);
}

// A long pseudo-random mix of reads: every answer matches the file, and the
// lists keep their bounds and hold each page number once.
TEST_F(CacheTest, MixedWorkloadKeepsContentsAndBounds) {
  Open(200 * LX_PAGE_SIZE + 77);
  uint32_t x = 12345;
  for (int step = 0; step < 20000; ++step) {
    x = x * 1664525u + 1013904223u;
    // Favour a hot set of 60 pages so that t2 and both ghost lists fill.
    const uint32_t span = (x >> 28) < 10 ? 60 * LX_PAGE_SIZE : bytes_.size() + 40;
    const uint32_t pos = (x >> 5) % span;
    const uint32_t n = 1 + (x >> 13) % ((x & 1) != 0 ? 8 : 300);
    std::vector<uint8_t> buf(n, 0xEE);
    io_->read_bytes(buf.data(), n, pos, io_);
    for (uint32_t k = 0; k < n; ++k) {
      const uint8_t want = pos + k < bytes_.size() ? bytes_[pos + k] : 0;
      ASSERT_EQ(buf[k], want) << "step " << step << " pos " << pos << " n " << n;
    }
    ASSERT_LE(cache_->t1->size + cache_->t2->size, LX_CACHE_CAPACITY);
    ASSERT_LE(cache_->b1->size + cache_->b2->size, LX_CACHE_CAPACITY);
    std::set<uint32_t> seen;
    for (lx_deque* list : {cache_->t1, cache_->t2, cache_->b1, cache_->b2}) {
      const std::vector<uint32_t> keys = Keys(list);
      ASSERT_EQ(keys.size(), list->size);
      const bool resident = list == cache_->t1 || list == cache_->t2;
      for (const lx_deque_node* node = list->head->next; node != list->tail;
           node = node->next) {
        ASSERT_EQ(node->data != nullptr, resident);
        ASSERT_TRUE(seen.insert(node->key).second) << "page " << node->key;
      }
    }
  }
  EXPECT_GT(cache_->t2->size, 0u);
  EXPECT_GT(cache_->b1->size + cache_->b2->size, 0u);
}

// Where the pages come from: a mapping of the stream's file, positioned reads
// on its descriptor, or seek and read on a stream without a descriptor. Each
// gives the same bytes (zeros past the end of the file) and the same lists,
// and the first two leave the caller's stream where it was.
enum class Source { kMapping, kPositionedRead, kStream };

struct SourceRun {
  std::vector<std::vector<uint8_t>> reads;
  std::vector<std::vector<uint32_t>> lists;
};

SourceRun ReadThrough(Source source, const std::vector<uint8_t>& bytes, const std::string& path,
                      uint32_t shift = LX_PAGE_SHIFT) {
  SourceRun run;
  FILE* stream = source == Source::kStream
                     ? fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb")
                     : fopen(path.c_str(), "rb");
  EXPECT_NE(stream, nullptr);
  if (stream == nullptr) return run;
  hx_img img{HX_IMG_FILE, static_cast<uint32_t>(bytes.size()), stream, nullptr, 0};
  EXPECT_EQ(std::fseek(stream, 123, SEEK_SET), 0);
  lx_io* io = lx_io_init(&img, 0, 1);
  EXPECT_EQ(io->cache->page_shift, uint32_t{LX_PAGE_SHIFT});
  if (shift != LX_PAGE_SHIFT) lx_io_cache_set_page_shift(io->cache, shift);
  if (source == Source::kPositionedRead) {
    // As when the file cannot be mapped.
    io->cache->fd_known = 1;
    io->cache->fd = fileno(stream);
  }
  uint32_t x = 777;
  for (int step = 0; step < 3000; ++step) {
    x = x * 1664525u + 1013904223u;
    const uint32_t span = (x >> 28) < 8 ? 40 * LX_PAGE_SIZE : static_cast<uint32_t>(bytes.size()) + 300;
    const uint32_t pos = (x >> 5) % span;
    const uint32_t n = 1 + (x >> 13) % 12;
    std::vector<uint8_t> buf(n, 0xEE);
    io->read_bytes(buf.data(), n, pos, io);
    run.reads.push_back(buf);
  }
  EXPECT_EQ(io->cache->map != nullptr, source == Source::kMapping);
  for (lx_deque* list : {io->cache->t1, io->cache->t2, io->cache->b1, io->cache->b2}) {
    run.lists.push_back(Keys(list));
  }
  lx_io_deinit(io);
  if (source != Source::kStream) {
    EXPECT_EQ(std::ftell(stream), 123);
  }
  std::fclose(stream);
  return run;
}

TEST(CacheSourceTest, MappingPositionedReadsAndStreamsAgree) {
  TempDir dir;
  const std::vector<uint8_t> bytes = PatternBytes(120 * LX_PAGE_SIZE + 77);
  const std::string path = dir.File("paged.img");
  lexon_test::WriteFile(path, bytes);
  const SourceRun mapped = ReadThrough(Source::kMapping, bytes, path);
  ASSERT_EQ(mapped.reads.size(), 3000u);
  // The reads against the file itself.
  uint32_t x = 777;
  for (const std::vector<uint8_t>& got : mapped.reads) {
    x = x * 1664525u + 1013904223u;
    const uint32_t span = (x >> 28) < 8 ? 40 * LX_PAGE_SIZE : static_cast<uint32_t>(bytes.size()) + 300;
    const uint32_t pos = (x >> 5) % span;
    for (uint32_t k = 0; k < got.size(); ++k) {
      ASSERT_EQ(got[k], pos + k < bytes.size() ? bytes[pos + k] : 0) << "pos " << pos;
    }
  }
  for (Source other : {Source::kPositionedRead, Source::kStream}) {
    const SourceRun run = ReadThrough(other, bytes, path);
    EXPECT_EQ(run.reads, mapped.reads);
    EXPECT_EQ(run.lists, mapped.lists);
  }
}

// The four lists as plain sequences, moved as the cache's policy says: a page
// read again goes to the front of t2; a ghost comes back to the front of the
// list it was evicted from; a new page to the front of t1. Room is made by
// dropping the oldest ghost once the ghost lists hold as many pages as the
// cache, then moving the oldest page of the preferred resident list (t1 for
// a new page or a t1 ghost, t2 for a t2 ghost; the other when it is empty)
// to the front of its ghost list.
class ListModel {
 public:
  enum { kT1, kT2, kB1, kB2 };

  void Touch(uint32_t page) {
    for (int list : {kT1, kT2, kB1, kB2}) {
      auto it = std::find(lists_[list].begin(), lists_[list].end(), page);
      if (it == lists_[list].end()) continue;
      lists_[list].erase(it);
      if (list == kT1 || list == kT2) {
        lists_[kT2].push_front(page);
      } else if (list == kB1) {
        MakeRoom(kT1, kB1, kT2, kB2);
        lists_[kT1].push_front(page);
      } else {
        MakeRoom(kT2, kB2, kT1, kB1);
        lists_[kT2].push_front(page);
      }
      return;
    }
    MakeRoom(kT1, kB1, kT2, kB2);
    lists_[kT1].push_front(page);
  }

  // The pages a read of `n` bytes at `pos` touches: one page, or two when it
  // crosses one boundary; a longer read (or an empty one at a boundary)
  // touches none.
  void Read(uint32_t pos, uint32_t n, uint32_t page_size) {
    const int64_t first = pos / page_size;
    const int64_t end = static_cast<int64_t>(pos) + n - 1;
    const int64_t last = end < 0 ? -1 : end / page_size;
    if (last == first) Touch(static_cast<uint32_t>(first));
    if (last == first + 1) {
      Touch(static_cast<uint32_t>(first));
      Touch(static_cast<uint32_t>(last));
    }
  }

  std::vector<std::vector<uint32_t>> Lists() const {
    std::vector<std::vector<uint32_t>> out;
    for (const std::deque<uint32_t>& l : lists_) out.emplace_back(l.begin(), l.end());
    return out;
  }

 private:
  void MakeRoom(int pref_t, int pref_b, int other_t, int other_b) {
    if (lists_[kT1].size() + lists_[kT2].size() < LX_CACHE_CAPACITY) return;
    if (lists_[kB1].size() + lists_[kB2].size() >= LX_CACHE_CAPACITY) {
      lists_[!lists_[pref_b].empty() ? pref_b : other_b].pop_back();
    }
    const bool preferred = !lists_[pref_t].empty();
    const uint32_t victim = lists_[preferred ? pref_t : other_t].back();
    lists_[preferred ? pref_t : other_t].pop_back();
    lists_[preferred ? pref_b : other_b].push_front(victim);
  }

  std::deque<uint32_t> lists_[4];
};

std::vector<std::vector<uint32_t>> CacheLists(const lx_io_cache* cache) {
  return {Keys(cache->t1), Keys(cache->t2), Keys(cache->b1), Keys(cache->b2)};
}

// Byte reads, bit reads and the decoders' remembered bit reads, mixed over a
// hot set and the whole file, with 256-byte and large pages: every answer is
// the file's, and after every read the lists are those of the model.
// Remembered reads that the memo serves touch no page: when the lists did
// not change, the model is not asked either.
TEST(CacheModelTest, ListMovesFollowTheModelThroughEveryKindOfRead) {
  TempDir dir;
  for (uint32_t shift : {uint32_t{LX_PAGE_SHIFT}, uint32_t{LX_LARGE_PAGE_SHIFT}}) {
    SCOPED_TRACE(shift);
    const uint32_t page_size = uint32_t{1} << shift;
    const std::vector<uint8_t> bytes = PatternBytes(300 * page_size + 77);
    FileImage file(dir.File("model.img"), bytes, "rb");
    ASSERT_TRUE(file.ok());
    lx_io* io = lx_io_init(file.img(), 0, 1);
    lx_io_cache_set_page_shift(io->cache, shift);
    const lx_io_cache* cache = io->cache;
    ListModel model;
    auto bits_at = [&](uint64_t pos, uint32_t width) {
      uint64_t word = 0;
      for (uint32_t k = 0; k < 4; ++k) {
        const uint64_t at = (pos >> 3) + k;
        // The cache loads four bytes: bits past the 32nd read as zero.
        if (at < bytes.size()) word |= uint64_t{bytes[at]} << (8 * k);
      }
      const uint32_t w = width > 32 ? 32 : width;
      return static_cast<uint32_t>((word >> (pos & 7)) & ((uint64_t{1} << w) - 1));
    };
    uint32_t x = 4242;
    for (int step = 0; step < 30000; ++step) {
      x = x * 1664525u + 1013904223u;
      const uint32_t span =
          (x >> 28) < 9 ? 50 * page_size : static_cast<uint32_t>(bytes.size()) + 600;
      const uint32_t pos = (x >> 4) % span;
      const uint32_t kind = (x >> 1) % 4;
      if (kind == 0) {
        const uint32_t n = (x >> 13) % 2 == 0 ? (x >> 14) % 6 : (x >> 14) % (3 * page_size);
        std::vector<uint8_t> buf(n, 0xEE);
        io->read_bytes(buf.data(), n, pos, io);
        for (uint32_t k = 0; k < n; ++k) {
          ASSERT_EQ(buf[k], pos + k < bytes.size() ? bytes[pos + k] : 0) << "step " << step;
        }
        model.Read(pos, n, page_size);
      } else {
        const uint64_t bit = uint64_t{pos} * 8 + (x >> 20) % 8;
        const uint32_t width = (x >> 23) % 34;
        if (kind == 1) {
          ASSERT_EQ(io->read_bits(io, bit, width), bits_at(bit, width)) << "step " << step;
          if (width != 0) model.Read(static_cast<uint32_t>(bit >> 3), 4, page_size);
        } else {
          const std::vector<std::vector<uint32_t>> before = CacheLists(cache);
          ASSERT_EQ(lx_io_cache_read_bits_memo(io, bit, width), bits_at(bit, width))
              << "step " << step;
          if (width != 0 && CacheLists(cache) != before) {
            model.Read(static_cast<uint32_t>(bit >> 3), 4, page_size);
          }
        }
      }
      ASSERT_EQ(CacheLists(cache), model.Lists()) << "step " << step;
    }
    EXPECT_NE(cache->memo, nullptr);
    EXPECT_GT(cache->b2->size, 0u);
    lx_io_deinit(io);
  }
}

// The same with large pages: bytes and lists agree between the sources, and
// a read of two large pages goes through the lists.
TEST(CacheSourceTest, LargePagesFromEverySourceAgree) {
  TempDir dir;
  const std::vector<uint8_t> bytes = PatternBytes(150 * LX_LARGE_PAGE_SIZE + 77);
  const std::string path = dir.File("paged.img");
  lexon_test::WriteFile(path, bytes);
  const SourceRun mapped = ReadThrough(Source::kMapping, bytes, path, LX_LARGE_PAGE_SHIFT);
  ASSERT_EQ(mapped.reads.size(), 3000u);
  for (Source other : {Source::kPositionedRead, Source::kStream}) {
    const SourceRun run = ReadThrough(other, bytes, path, LX_LARGE_PAGE_SHIFT);
    EXPECT_EQ(run.reads, mapped.reads);
    EXPECT_EQ(run.lists, mapped.lists);
  }
  FileImage file(dir.File("two.img"), bytes, "rb");
  lx_io* io = lx_io_init(file.img(), 0, 1);
  lx_io_cache_set_page_shift(io->cache, LX_LARGE_PAGE_SHIFT);
  std::vector<uint8_t> buf(LX_LARGE_PAGE_SIZE);
  const uint32_t at = 2 * LX_LARGE_PAGE_SIZE - 1;
  EXPECT_EQ(io->read_bytes(buf.data(), LX_LARGE_PAGE_SIZE, at, io), uint32_t{LX_LARGE_PAGE_SIZE});
  EXPECT_EQ(buf, std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + LX_LARGE_PAGE_SIZE));
  EXPECT_EQ(Keys(io->cache->t1), (std::vector<uint32_t>{2, 1}));
  lx_io_deinit(io);
}

// A dictionary opened on a file takes large pages when the cache maps the
// file or reads it by position, and 256-byte pages on a stream without a
// descriptor (each page a seek and a read).
TEST(CacheSourceTest, OpeningChoosesLargePagesForAFileWithADescriptor) {
  TempDir dir;
  const std::vector<uint8_t> bytes = PatternBytes(4 * LX_LARGE_PAGE_SIZE);
  FileImage file(dir.File("choose.img"), bytes, "rb");
  lx_io* io = lx_io_init(file.img(), 0, 1);
  lx_io_cache_choose_pages(io);
  EXPECT_EQ(io->cache->page_shift, uint32_t{LX_LARGE_PAGE_SHIFT});
  EXPECT_NE(io->cache->map, nullptr);
  lx_io_deinit(io);

  std::vector<uint8_t> copy = bytes;
  FILE* stream = fmemopen(copy.data(), copy.size(), "rb");
  ASSERT_NE(stream, nullptr);
  hx_img img{HX_IMG_FILE, static_cast<uint32_t>(copy.size()), stream, nullptr, 0};
  io = lx_io_init(&img, 0, 1);
  lx_io_cache_choose_pages(io);
  EXPECT_EQ(io->cache->page_shift, uint32_t{LX_PAGE_SHIFT});
  uint8_t b = 0;
  EXPECT_EQ(io->read_bytes(&b, 1, 300, io), 1u);
  EXPECT_EQ(b, bytes[300]);
  EXPECT_EQ(Keys(io->cache->t1), std::vector<uint32_t>{1});
  lx_io_deinit(io);
  std::fclose(stream);
}

// ---------------------------------------------------------------------------
// Lists
// ---------------------------------------------------------------------------

TEST(DequeTest, FrontIsNewestAndPopTakesTheOldest) {
  lx_deque* deque = lx_deque_get_instance();
  ASSERT_NE(deque, nullptr);
  EXPECT_EQ(deque->head->next, deque->tail);
  EXPECT_EQ(deque->tail->prev, deque->head);
  lx_deque_push(deque, 1, nullptr);
  lx_deque_push(deque, 2, static_cast<uint8_t*>(hx_malloc(LX_PAGE_SIZE)));
  lx_deque_push(deque, 3, nullptr);
  EXPECT_EQ(Keys(deque), (std::vector<uint32_t>{3, 2, 1}));
  EXPECT_EQ(deque->size, 3u);

  lx_deque_node* oldest = lx_deque_pop(deque);
  EXPECT_EQ(oldest->key, 1u);
  EXPECT_EQ(Keys(deque), (std::vector<uint32_t>{3, 2}));
  lx_deque_push_node(deque, oldest);
  EXPECT_EQ(Keys(deque), (std::vector<uint32_t>{1, 3, 2}));

  lx_deque_node* three = lx_deque_find(deque, 3);
  ASSERT_NE(three, nullptr);
  lx_deque_pickup_node(deque, three);
  EXPECT_EQ(Keys(deque), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(lx_deque_find(deque, 3), nullptr);
  hx_free(three);

  lx_deque_remove(deque, 1);
  lx_deque_remove(deque, 42);  // absent: no effect
  EXPECT_EQ(Keys(deque), std::vector<uint32_t>{2});
  EXPECT_EQ(deque->size, 1u);
  lx_deque_deinit(deque);  // frees node 2 with its buffer
}

TEST(DequeTest, MisuseStops) {
  lx_deque* deque = lx_deque_get_instance();
  EXPECT_DEATH(lx_deque_pop(deque), "lexon_cache: Assertion `deque->size' failed");
  EXPECT_DEATH(lx_deque_pickup_node(deque, nullptr),
               "lexon_cache: Assertion `node' failed");
  lx_deque_deinit(deque);
}

}  // namespace
