// The page-cached file back end against the same image in memory: every
// answer of every kind of lookup, on valid and damaged images many times the
// size of the page cache, long enough open that the word memo is made.

#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lexon_internal.h"
#include "search_test_support.h"

namespace lexon_test {
namespace {

// One line per answer: what was asked and everything the call gave back.
class Transcript {
 public:
  explicit Transcript(lx_handle* h) : h_(h), searcher_(h) {}

  void FindKey(int32_t dn) {
    char buf[LX_KEY_TEXT_SIZE] = {0};
    const int32_t rc = LX_Find_Key(h_, dn, buf, sizeof buf);
    lines.push_back("key " + std::to_string(dn) + " -> " + std::to_string(rc) + " " +
                    (rc == 0 ? std::string(buf) : std::string()));
  }

  void Ordinal(const std::string& key) {
    lines.push_back("dn " + key + " -> " + std::to_string(LX_Search_DN(h_, key.c_str())));
  }

  // Pages through `q` `pages` times (one query id).
  void Search(const std::string& what, const Query& q, int pages) {
    searcher_.told.clear();
    for (int p = 0; p < pages; ++p) {
      std::string line = what + " page " + std::to_string(p) + " ->";
      for (const Hit& hit : searcher_.Run(q)) line += " " + hit.key + "=" + std::to_string(hit.dn);
      searcher_.ReleaseValues();
      lines.push_back(line);
    }
    std::string told = what + " told";
    for (const std::string& t : searcher_.told) told += " " + t;
    lines.push_back(told);
  }

  std::vector<std::string> lines;

 private:
  lx_handle* h_;
  Searcher searcher_;
};

// Asks the same questions of `h` and returns the answers.
std::vector<std::string> Ask(lx_handle* h, const std::vector<std::string>& keys, int32_t count) {
  Transcript t(h);
  uint32_t id = 1;
  for (int32_t dn = -1; dn <= count + 1; dn += (dn < 0 || dn >= count - 2 ? 1 : 7)) t.FindKey(dn);
  for (size_t i = 0; i < keys.size(); i += 5) {
    const std::string& key = keys[i];
    t.Ordinal(key);
    t.Ordinal(key + "9");
    t.Ordinal(key.substr(0, key.size() / 2));
    t.Search("exact " + key, Query::Text(key).Exact().Wanted(1).Id(id++), 1);
    t.Search("prefixes " + key, Query::Text(key).Exact().Wanted(2).WithCallback().Id(id++), 1);
  }
  for (size_t i = 0; i < keys.size(); i += 97) {
    const std::string& key = keys[i];
    for (size_t len = 1; len <= 3 && len < key.size(); ++len) {
      t.Search("complete " + key.substr(0, len),
               Query::Text(key.substr(0, len)).Wanted(10).Id(id++), 2);
    }
    t.Search("edit " + key, Query::Text(key.substr(0, 4)).OneEdit().Wanted(10).Id(id++), 1);
  }
  return t.lines;
}

// Digit keys, a few with a "#" payload, or text keys over a wider set.
std::vector<std::string> MakeKeys(std::mt19937* rng, bool digits) {
  std::vector<std::string> chars;
  if (digits) {
    for (char c = '0'; c <= '9'; ++c) chars.push_back(std::string(1, c));
  } else {
    chars = {"\xC3\xA9", "\xE4\xB8\xAD"};
    for (char c : std::string("abcdefghijklmnopqrstuvwxyz")) chars.push_back(std::string(1, c));
  }
  std::uniform_int_distribution<size_t> pick(0, chars.size() - 1);
  std::uniform_int_distribution<int> len(digits ? 7 : 3, digits ? 11 : 9);
  std::set<std::string> set;
  while (set.size() < 16000) {
    std::string k;
    for (int i = len(*rng); i > 0; --i) k += chars[pick(*rng)];
    if (set.size() % 11 == 0) k += "#" + chars[pick(*rng)] + chars[pick(*rng)];
    set.insert(k);
  }
  std::vector<std::string> keys(set.begin(), set.end());
  std::shuffle(keys.begin(), keys.end(), *rng);
  return keys;
}

TEST(FileBackend, AnswersEqualThoseOfTheSameImageInMemory) {
  std::mt19937 rng(2027);
  TempDir dir;
  struct Form {
    lexon_tools::Alphabet alphabet;
    lexon_tools::RefForm refs;
    bool digits;
  } forms[] = {
      {lexon_tools::Alphabet::kByte, lexon_tools::RefForm::kNone, true},
      {lexon_tools::Alphabet::kByte, lexon_tools::RefForm::kAll, true},
      {lexon_tools::Alphabet::kUnit16, lexon_tools::RefForm::kSharedTails, false},
      {lexon_tools::Alphabet::kUnit16, lexon_tools::RefForm::kSharedChains, false},
  };
  for (const Form& form : forms) {
    lexon_tools::BuildOptions o;
    o.alphabet = form.alphabet;
    o.refs = form.refs;
    o.min_shared_nodes = 1;
    SCOPED_TRACE(std::to_string(static_cast<int>(form.alphabet)) + "/refs" +
                 std::to_string(static_cast<int>(form.refs)));
    const std::vector<std::string> keys = MakeKeys(&rng, form.digits);
    lexon_tools::Image image;
    std::string error;
    ASSERT_TRUE(lexon_tools::BuildImage(BuiltDictionary::Entries(keys), o, &image, &error))
        << error;
    const int32_t count = static_cast<int32_t>(image.keys_in_order.size());
    for (int damage = 0; damage < 4; ++damage) {
      SCOPED_TRACE("damage " + std::to_string(damage));
      std::vector<uint8_t> bytes = image.bytes;
      std::uniform_int_distribution<size_t> at(bytes.size() / 8, bytes.size() - 1);
      for (int i = 0; i < damage * 10; ++i) bytes[at(rng)] ^= static_cast<uint8_t>(1 + rng() % 255);
      ArrayImage array(bytes);
      FileImage file(dir.File("agree.img"), bytes, "rb");
      ASSERT_TRUE(file.ok());
      hx_img* mem_imgs[] = {array.img()};
      hx_img* file_imgs[] = {file.img()};
      Handle mem(LX_Initialize(mem_imgs, 1));
      Handle disk(LX_Initialize(file_imgs, 1));
      ASSERT_EQ(mem == nullptr, disk == nullptr);
      if (!mem) continue;
      ASSERT_NE(disk->io->cache, nullptr);
      // Opened on a mapped file: large pages, and the lookups spread over
      // more pages than the cache holds.
      ASSERT_EQ(disk->io->cache->page_shift, uint32_t{LX_LARGE_PAGE_SHIFT});
      ASSERT_GT(image.bytes.size(), uint64_t{LX_CACHE_CAPACITY} * LX_LARGE_PAGE_SIZE);
      const std::vector<std::string> want = Ask(mem.get(), keys, count);
      const std::vector<std::string> got = Ask(disk.get(), keys, count);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "answer " << i;
      // The cache was full, gave pages up, and made its word memo.
      const lx_io_cache* cache = disk->io->cache;
      EXPECT_EQ(cache->t1->size + cache->t2->size, LX_CACHE_CAPACITY);
      EXPECT_GT(cache->b1->size + cache->b2->size, 0u);
      EXPECT_NE(cache->memo, nullptr);
      if (damage == 0) {
        for (size_t i = 0; i < keys.size(); i += 50) {
          ASSERT_NE(LX_Search_DN(disk.get(), keys[i].c_str()), -1) << keys[i];
        }
      }
    }
  }
}

}  // namespace
}  // namespace lexon_test
