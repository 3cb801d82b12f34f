// The exact-key walk against the general walk: on valid, damaged and
// narrowed images of every form, over memory and file, every exact lookup
// (LX_Search_DN, exact LX_Search with and without the path callback) gives
// the same answer, takes the same steps and fails at the same point.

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

// What one walk left behind in the query record.
struct WalkTrace {
  uint32_t failed = 0;
  int64_t budget = 0;
  int64_t pass_credit = 0;
  int32_t frontier = 0;
  int32_t valid = 0;
  int64_t event_dn = 0;
  int32_t call_depth = 0;
  int32_t stack_top = 0;
  bool operator==(const WalkTrace& o) const {
    return failed == o.failed && budget == o.budget && pass_credit == o.pass_credit &&
           frontier == o.frontier && valid == o.valid && event_dn == o.event_dn &&
           call_depth == o.call_depth && stack_top == o.stack_top;
  }
};

std::ostream& operator<<(std::ostream& os, const WalkTrace& t) {
  return os << "{failed " << t.failed << ", budget " << t.budget << ", credit "
            << t.pass_credit << ", frontier " << t.frontier << "/" << t.valid << ", event "
            << t.event_dn << ", calls " << t.call_depth << ", top " << t.stack_top << "}";
}

WalkTrace TraceOf(lx_handle* h) {
  WalkTrace t;
  for (int32_t i = 0; i < LX_QUERY_SLOTS; ++i) {
    const lx_query* q = h->queries[i];
    if (q == nullptr || q->active != 1) continue;
    const lx_search_param* p = q->param;
    t = {p->failed,       p->budget,       p->pass_credit, p->cache->count,
         p->cache->valid, p->event_dn,     p->call_depth,  p->stack_top};
  }
  return t;
}

// One dictionary image open twice, on the same back end: one handle walks
// every query the general way.
class Pair {
 public:
  Pair(const std::vector<uint8_t>& bytes, Backend backend, uint32_t narrowed_count) {
    if (backend == Backend::kFile) {
      general_file_ = std::make_unique<FileImage>(dir_.File("general.img"), bytes, "rb");
      exact_file_ = std::make_unique<FileImage>(dir_.File("exact.img"), bytes, "rb");
      general_ = Open(general_file_->img());
      exact_ = Open(exact_file_->img());
    } else {
      general_array_ = std::make_unique<ArrayImage>(bytes);
      exact_array_ = std::make_unique<ArrayImage>(bytes);
      general_ = Open(general_array_->img());
      exact_ = Open(exact_array_->img());
    }
    if (general_ == nullptr || exact_ == nullptr) return;
    general_->trie_a.general_walk = 1;
    if (narrowed_count != 0) {
      general_->trie_a.charset.count = narrowed_count;
      exact_->trie_a.charset.count = narrowed_count;
    }
  }
  bool opened() const { return general_ != nullptr; }
  bool agree() const { return (general_ == nullptr) == (exact_ == nullptr); }
  lx_handle* general() const { return general_.get(); }
  lx_handle* exact() const { return exact_.get(); }

 private:
  static Handle Open(hx_img* img) {
    hx_img* imgs[] = {img};
    return Handle(LX_Initialize(imgs, 1));
  }
  TempDir dir_;
  std::unique_ptr<FileImage> general_file_, exact_file_;
  std::unique_ptr<ArrayImage> general_array_, exact_array_;
  Handle general_, exact_;
};

// Keys as attribution tables and name lists have them: nested number
// prefixes with "#" payload entries, prefixes that are keys themselves,
// texts with two- and three-byte characters.
std::vector<std::string> MixedKeys(std::mt19937* rng, bool byte_alphabet) {
  std::set<std::string> keys;
  std::uniform_int_distribution<int> digit(0, 9), len(3, 9), one_in(0, 2);
  std::vector<std::string> roots;
  while (keys.size() < 900) {
    std::string k = roots.empty() || one_in(*rng) == 0 ? "1" : roots[(*rng)() % roots.size()];
    const size_t n = k.size() < 9 ? k.size() + 1 + (*rng)() % 3 : 3;
    if (n <= 3) k = "1";
    while (k.size() < n) k += static_cast<char>('0' + digit(*rng));
    roots.push_back(k);
    keys.insert(k + "#c:" + std::to_string(digit(*rng)) + ";a:" + k.substr(0, 3));
    if (one_in(*rng) == 0) keys.insert(k);
  }
  const std::vector<std::string> chars = {"a", "b", "k", "z", "\xC3\xA9", "\xE4\xB8\xAD", "#"};
  std::uniform_int_distribution<size_t> pick(0, chars.size() - 1);
  std::uniform_int_distribution<int> text_len(1, 7);
  for (int i = 0; i < 600; ++i) {
    std::string k;
    for (int j = text_len(*rng); j > 0; --j) k += chars[pick(*rng)];
    keys.insert(k);
  }
  if (byte_alphabet) {
    // A level as wide as the set.
    for (int b = 1; b < 256; ++b) {
      if (b == '#') continue;
      keys.insert(std::string("w") + static_cast<char>(b));
      keys.insert(std::string("w") + static_cast<char>(b) + "1");
    }
  }
  return std::vector<std::string>(keys.begin(), keys.end());
}

// Exact lookups to make: every key, the key part of payload entries, numbers
// that extend a prefix (the attribution lookup), prefixes of keys, misses.
std::vector<std::string> Lookups(std::mt19937* rng, const std::vector<std::string>& keys) {
  std::vector<std::string> out;
  for (size_t i = 0; i < keys.size(); i += 12) {
    const std::string& k = keys[i];
    out.push_back(k);
    const size_t hash = k.find('#');
    if (hash != std::string::npos && hash > 0) {
      std::string number = k.substr(0, hash);
      out.push_back(number);
      while (number.size() < 11) number += static_cast<char>('0' + (*rng)() % 10);
      out.push_back(number);
    }
    if (k.size() > 2) out.push_back(k.substr(0, k.size() - 2));
    out.push_back(k + "q");
  }
  out.push_back("");
  return out;
}

struct Damage {
  int flips;
  uint32_t narrowed_count;  // the character set claims this many symbols (0: as is)
};

TEST(ExactWalk, AgreesWithTheGeneralWalkOnValidDamagedAndNarrowedImages) {
  std::mt19937 rng(1111);
  const Damage damages[] = {{0, 0}, {4, 0}, {10, 0}, {24, 0}, {0, 3}};
  size_t compared = 0, failed_walks = 0, told_texts = 0;
  // One key set per alphabet, drawn when the forms (grouped by alphabet) reach it.
  std::vector<std::string> keys, lookups;
  lexon_tools::Alphabet drawn_for = lexon_tools::Alphabet::kByte;
  for (const lexon_tools::BuildOptions& o : EveryImageForm()) {
    const lexon_tools::Alphabet a = o.alphabet;
    if (keys.empty() || a != drawn_for) {
      keys = MixedKeys(&rng, a == lexon_tools::Alphabet::kByte);
      lookups = Lookups(&rng, keys);
      drawn_for = a;
    }
    lexon_tools::Image image;
    std::string error;
    ASSERT_TRUE(lexon_tools::BuildImage(keys, o, &image, &error)) << error;
    for (Backend backend : {Backend::kMemory, Backend::kFile}) {
      for (const Damage& damage : damages) {
        SCOPED_TRACE(testing::Message()
                     << (a == lexon_tools::Alphabet::kByte ? "byte" : "unit16") << "/refs"
                     << static_cast<int>(o.refs) << (backend == Backend::kFile ? "/file" : "/memory")
                     << "/flips " << damage.flips << "/narrowed " << damage.narrowed_count);
        std::vector<uint8_t> bytes = image.bytes;
        std::uniform_int_distribution<size_t> at(bytes.size() / 4, bytes.size() - 1);
        for (int i = 0; i < damage.flips; ++i) {
          bytes[at(rng)] ^= static_cast<uint8_t>(1 + rng() % 255);
        }
        Pair pair(bytes, backend, damage.narrowed_count);
        ASSERT_TRUE(pair.agree());
        if (!pair.opened()) continue;
        Searcher general(pair.general()), exact(pair.exact());
        uint32_t id = 1;
        // Twice: the decoded lists and the symbol table exist in the second round.
        for (int round = 0; round < 2; ++round) {
          for (const std::string& key : lookups) {
            int64_t general_steps = 0, exact_steps = 0;
            const int32_t dn = lx_find_key_dn(pair.general(), key.c_str(), &general_steps);
            ASSERT_EQ(lx_find_key_dn(pair.exact(), key.c_str(), &exact_steps), dn) << key;
            ASSERT_EQ(exact_steps, general_steps) << key;
            if (damage.flips == 0 && damage.narrowed_count == 0) {
              auto it = image.ordinal.find(key);
              ASSERT_EQ(dn, it == image.ordinal.end() ? -1 : it->second) << key;
            }
            // As a lookup asks (one hit), and as the attribution lookup asks
            // (two hits, the path callback).
            for (int wanted : {1, 2}) {
              Query q = Query::Text(key).Exact().Wanted(wanted).Id(++id);
              if (wanted == 2) q.WithCallback();
              general.told.clear();
              exact.told.clear();
              const std::vector<Hit> general_hits = general.Run(q);
              ASSERT_EQ(exact.Run(q), general_hits) << key << " wanted " << wanted;
              ASSERT_EQ(exact.told, general.told) << key;
              const WalkTrace trace = TraceOf(pair.general());
              ASSERT_EQ(TraceOf(pair.exact()), trace) << key << " wanted " << wanted;
              failed_walks += trace.failed;
              told_texts += general.told.size();
              ++compared;
            }
          }
        }
      }
    }
  }
  // The comparison covered found keys, payload walks and failed walks.
  EXPECT_GT(compared, 10000u);
  EXPECT_GT(failed_walks, 20u);
  EXPECT_GT(told_texts, 1000u);
}

// The walk is taken only where it answers as the general walk: lookups with
// alternatives, edits, a "#" of their own or a later pass keep the general walk.
TEST(ExactWalk, AppliesOnlyToPlainExactPassesFromTheRoot) {
  lexon_tools::BuildOptions o;
  o.alphabet = lexon_tools::Alphabet::kUnit16;
  BuiltDictionary d({"12#a", "123", "ab"}, o);
  ASSERT_TRUE(d.ok()) << d.error();
  auto param = std::make_unique<lx_search_param>();
  std::memset(param.get(), 0, sizeof *param);
  lx_search_param* p = param.get();
  p->trie = &d.get()->trie_a;
  p->hash_symbol = lx_payload_symbol(&p->trie->charset);
  uint16_t symbols[LX_MAX_KEY_POSITIONS];
  auto set_key = [&](const char* key) {
    construct_key_context_by_key(&p->key, key, &p->trie->charset, symbols, &p->symbol_count);
    p->target_depth = p->stop_depth = p->key.npos;
  };
  void (*told)(void*, const char*) = [](void*, const char*) {};

  set_key("123");
  EXPECT_TRUE(lx_exact_walk_applies(p));
  p->callback = told;
  EXPECT_TRUE(lx_exact_walk_applies(p));
  p->hash_symbol = -2;  // "#" more than once in the set: the general walk tests them all
  EXPECT_FALSE(lx_exact_walk_applies(p));
  p->exact_walk = 1;  // an ordinal search has no "#" rule
  EXPECT_TRUE(lx_exact_walk_applies(p));
  p->exact_walk = 0;
  p->hash_symbol = lx_payload_symbol(&p->trie->charset);

  set_key("12#a");
  EXPECT_FALSE(lx_exact_walk_applies(p));
  p->exact_walk = 1;
  EXPECT_TRUE(lx_exact_walk_applies(p));
  p->exact_walk = 0;

  set_key("123");
  p->one_edit = 1;
  EXPECT_FALSE(lx_exact_walk_applies(p));
  p->one_edit = 0;
  p->target_depth += 1;  // the second pass of an exact lookup
  p->stop_depth += 1;
  EXPECT_FALSE(lx_exact_walk_applies(p));
  set_key("123");
  p->key.keys_size[1] = 2;  // two alternatives at a position
  EXPECT_FALSE(lx_exact_walk_applies(p));
  set_key("123");
  d.get()->trie_a.general_walk = 1;
  EXPECT_FALSE(lx_exact_walk_applies(p));
}

}  // namespace
}  // namespace lexon_test
