// The completion shortcut of the key search (children at the stop depth of a
// plain pass go through EnterLeaf instead of the general branch walk) and the
// candidate items kept for reuse: both against the general walk, call by
// call, on valid, damaged and narrowed images in every form, in memory and
// through the page-cached file.

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lexon_internal.h"
#include "search_test_support.h"

namespace lexon_test {
namespace {

const std::vector<std::string> kChars = {"a", "b", "c", "d", "e", "0", "1", "2",
                                         "3", " ", "\xC3\xA9", "\xE4\xB8\xAD"};

// Keys of 1 to 9 characters (frontiers of many states, keys at every depth),
// every seventh with a payload entry, so that "#" children meet the stop
// depth of later passes.
std::vector<std::string> Keys(std::mt19937* rng) {
  std::uniform_int_distribution<size_t> pick(0, kChars.size() - 1);
  std::uniform_int_distribution<int> len(1, 9);
  std::set<std::string> set;
  while (set.size() < 1200) {
    std::string k;
    for (int i = len(*rng); i > 0; --i) k += kChars[pick(*rng)];
    if (set.size() % 7 == 0) k += "#" + kChars[pick(*rng)];
    set.insert(k);
  }
  return std::vector<std::string>(set.begin(), set.end());
}

Query RandomQuery(std::mt19937* rng) {
  std::uniform_int_distribution<int> coin(0, 9);
  std::uniform_int_distribution<size_t> pick(0, kChars.size() - 1);
  Query q;
  for (int i = coin(*rng) % 4; i > 0; --i) {
    std::vector<uint16_t> alts{Utf16(kChars[pick(*rng)])[0]};
    if (coin(*rng) == 0) alts.push_back(Utf16(kChars[pick(*rng)])[0]);
    q.positions.push_back(alts);
  }
  q.exact = coin(*rng) == 0;
  q.one_edit = coin(*rng) < 2;
  q.callback = coin(*rng) < 2;
  q.wanted = std::uniform_int_distribution<int>(1, 60)(*rng);
  return q;
}

// One image open twice, over the same bytes: the second handle walks every
// child the general way.
struct Pair {
  std::unique_ptr<TempDir> dir;
  std::unique_ptr<FileImage> fast_file, plain_file;
  std::unique_ptr<ArrayImage> fast_array, plain_array;
  Handle fast, plain;

  Pair(const std::vector<uint8_t>& bytes, Backend backend) {
    hx_img* f;
    hx_img* p;
    if (backend == Backend::kFile) {
      dir = std::make_unique<TempDir>();
      fast_file = std::make_unique<FileImage>(dir->File("fast.img"), bytes, "rb");
      plain_file = std::make_unique<FileImage>(dir->File("plain.img"), bytes, "rb");
      f = fast_file->img();
      p = plain_file->img();
    } else {
      fast_array = std::make_unique<ArrayImage>(bytes);
      plain_array = std::make_unique<ArrayImage>(bytes);
      f = fast_array->img();
      p = plain_array->img();
    }
    hx_img* fi[] = {f};
    hx_img* pi[] = {p};
    fast.reset(LX_Initialize(fi, 1));
    plain.reset(LX_Initialize(pi, 1));
    if (plain) plain->trie_a.plain_walk = 1;
  }
};

// The held query's record after a call: what the next call goes on from.
struct Record {
  uint32_t failed;
  int64_t budget;
  int32_t target_depth;
  int32_t stop_depth;
  int32_t cache_count;
  int32_t cache_valid;
  int32_t candidates;
  uint32_t frontier_ready;
  uint32_t frontier_count;
  bool operator==(const Record&) const = default;
};

Record RecordOf(lx_handle* h) {
  const lx_search_param* p = nullptr;
  for (int32_t i = 0; i < LX_QUERY_SLOTS; ++i) {
    if (h->queries[i] != nullptr && h->queries[i]->active == 1) p = h->queries[i]->param;
  }
  if (p == nullptr) return Record{};
  const lx_frontier* f = p->frontier;
  return Record{p->failed,         p->budget,         p->target_depth,
                p->stop_depth,     p->cache->count,   p->cache->valid,
                p->candidates->count, f != nullptr ? f->ready_valid : 0u,
                f != nullptr && f->ready_valid != 0 ? f->ready_count : 0u};
}

std::ostream& operator<<(std::ostream& os, const Record& r) {
  return os << "{failed " << r.failed << ", budget " << r.budget << ", depth "
            << r.target_depth << "/" << r.stop_depth << ", cache " << r.cache_count << "/"
            << r.cache_valid << ", candidates " << r.candidates << ", frontier "
            << r.frontier_ready << "/" << r.frontier_count << "}";
}

TEST(CompletionShortcut, AgreesWithTheGeneralWalkCallByCall) {
  std::mt19937 rng(2026);
  const std::vector<std::string> keys = Keys(&rng);
  int shortcut_calls = 0, failed_calls = 0, told = 0;
  for (const lexon_tools::BuildOptions& o : EveryImageForm()) {
    lexon_tools::Image image;
    std::string error;
    ASSERT_TRUE(lexon_tools::BuildImage(keys, o, &image, &error)) << error;
    for (Backend backend : {Backend::kMemory, Backend::kFile}) {
      // Damage 1 to 3: bytes of the node and link area changed; damage 4:
      // the character set narrowed to 3 symbols, so that lists are longer
      // than a list may be.
      for (int damage = 0; damage < 5; ++damage) {
        SCOPED_TRACE(testing::Message()
                     << (o.alphabet == lexon_tools::Alphabet::kByte ? "byte" : "unit16")
                     << "/refs" << static_cast<int>(o.refs)
                     << (backend == Backend::kFile ? "/file" : "/memory") << "/damage "
                     << damage);
        std::vector<uint8_t> bytes = image.bytes;
        std::uniform_int_distribution<size_t> at(bytes.size() / 3, bytes.size() - 1);
        for (int i = 0; i < damage % 4 * 5; ++i) {
          bytes[at(rng)] ^= static_cast<uint8_t>(1 + rng() % 255);
        }
        Pair pair(bytes, backend);
        ASSERT_EQ(pair.fast == nullptr, pair.plain == nullptr);
        if (!pair.fast) continue;
        if (damage == 4) pair.fast->trie_a.charset.count = pair.plain->trie_a.charset.count = 3;
        Searcher fast(pair.fast.get()), plain(pair.plain.get());
        for (int qn = 0; qn < 40; ++qn) {
          Query q = RandomQuery(&rng);
          q.query_id = static_cast<uint32_t>(qn + 1);
          const int calls = 1 + qn % 4;
          for (int call = 0; call < calls; ++call) {
            SCOPED_TRACE(testing::Message() << "query " << qn << " call " << call);
            if (call > 0) q.wanted = std::uniform_int_distribution<int>(1, 60)(rng);
            const int64_t before = RecordOf(pair.fast.get()).budget;
            const std::vector<Hit> want = plain.Run(q);
            ASSERT_EQ(fast.Run(q), want);
            ASSERT_EQ(fast.told, plain.told);
            const Record r = RecordOf(pair.fast.get());
            ASSERT_EQ(r, RecordOf(pair.plain.get()));
            if (!q.callback && !q.one_edit && r.budget != before) ++shortcut_calls;
            failed_calls += r.failed != 0;
            if (damage == 0) {
              ASSERT_EQ(r.failed, 0u);
            }
          }
          told += static_cast<int>(fast.told.size());
          fast.told.clear();
          plain.told.clear();
        }
      }
    }
  }
  // Both kinds of images and the callback were reached.
  EXPECT_GT(shortcut_calls, 500);
  EXPECT_GT(failed_calls, 20);
  EXPECT_GT(told, 100);
}

// The candidate buffer keeps released items of inline text for the next
// reports, at most LX_SPARE_ITEMS of them, and frees the rest and every item
// of separate text (LeakSanitizer checks the frees).
TEST(CompletionShortcut, ReleasedCandidatesAreKeptUpToTheirBound) {
  lx_candidate_buffer* b = new_lx_candidate_buffer();
  ASSERT_NE(b, nullptr);
  std::vector<lx_candidate_item*> taken;
  for (int32_t i = 0; i < 50; ++i) {
    lx_candidate_item* item = lx_candidate_item_take(b);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->text_inline, 1u);
    std::snprintf(item->text, LX_MAX_TEXT + 1, "k%d", i);
    item->dn = i;
    lx_candidate_buffer_push_back(b, item);
    taken.push_back(item);
  }
  // An item of separate text, as a caller may build it.
  lx_candidate_item* own = static_cast<lx_candidate_item*>(hx_malloc(sizeof *own));
  own->dn = 99;
  own->text = static_cast<char*>(hx_malloc(3));
  std::memcpy(own->text, "zz", 3);
  lx_candidate_buffer_push_back(b, own);

  lx_result_item items[51];
  std::memset(items, 0, sizeof items);
  lx_search_result result{0, items};
  lx_search_fill_result(nullptr, 0, &result, b, 51);
  ASSERT_EQ(result.count, 51u);
  EXPECT_STREQ(items[49].key, "k49");
  EXPECT_STREQ(items[50].key, "zz");
  EXPECT_EQ(b->count, 0);
  EXPECT_EQ(b->spare_count, LX_SPARE_ITEMS);
  // The kept items come back first, with room for the longest text.
  lx_candidate_item* again = lx_candidate_item_take(b);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(b->spare_count, LX_SPARE_ITEMS - 1);
  std::memset(again->text, 'x', LX_MAX_TEXT);
  again->text[LX_MAX_TEXT] = '\0';
  lx_candidate_item_release(b, again);
  EXPECT_EQ(b->spare_count, LX_SPARE_ITEMS);
  deinit_lx_candidate_buffer(b);
}

}  // namespace
}  // namespace lexon_test
