// Differential tests of LX_Search against two models over the same keys:
//
// - a brute-force model over the sorted key list for searches without edits
//   and callback: pass t reports, in key order, the keys of t symbols that
//   match the query and the keys below a "#" at depth t; a key is reported
//   once per query; exact mode keeps the passes npos and npos + 1 and the
//   keys whose part before "#" has at most npos symbols;
// - a walk model over a plain pointer trie (no bit decoding, references,
//   return stack or state area) for edits, callbacks and frontier resumes.
//
// The images come from the builder: byte and 16-bit alphabets, every
// reference form, random bases and link layouts.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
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

using Symbols = std::vector<int32_t>;

constexpr int32_t kAbsent = 65535;
constexpr int32_t kUnlimited = 2147483647;
constexpr int32_t kMaxDepth = 255;
constexpr size_t kHeld = 639;

// The dictionary as the models see it: symbol strings in key order.
struct Alphabet {
  bool bytes = true;
  std::vector<uint16_t> units;  // 16-bit: the sorted character set

  int32_t SymbolOfUnit(uint16_t u) const {
    auto it = std::lower_bound(units.begin(), units.end(), u);
    return it != units.end() && *it == u ? static_cast<int32_t>(it - units.begin()) : kAbsent;
  }
  Symbols ToSymbols(const std::string& key) const {
    Symbols out;
    if (bytes) {
      for (unsigned char c : key) out.push_back(c);
    } else {
      for (uint16_t u : Utf16(key)) out.push_back(SymbolOfUnit(u));
    }
    return out;
  }
  std::string ToText(const Symbols& s) const {
    std::string out;
    for (int32_t sym : s) {
      if (bytes) {
        out.push_back(static_cast<char>(sym));
        continue;
      }
      uint16_t u = units[sym];
      if (u < 0x80) {
        out.push_back(static_cast<char>(u));
      } else if (u < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
      } else {
        out.push_back(static_cast<char>(0xE0 | (u >> 12)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
      }
    }
    return out;
  }
  int32_t Hash() const { return bytes ? '#' : SymbolOfUnit('#'); }
  // The query's positions as symbols: UTF-8 bytes for a byte alphabet (empty
  // result with no_match set when a position has not exactly one unit).
  std::vector<std::vector<int32_t>> Convert(const Query& q, bool* no_match) const {
    std::vector<std::vector<int32_t>> out;
    *no_match = false;
    for (const std::vector<uint16_t>& alts : q.positions) {
      if (bytes) {
        if (alts.size() != 1) {
          *no_match = true;
          return {};
        }
        std::string s;
        uint16_t u = alts[0];
        if (u < 0x80) {
          s.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
          s.push_back(static_cast<char>(0xC0 | (u >> 6)));
          s.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
          s.push_back(static_cast<char>(0xE0 | (u >> 12)));
          s.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
          s.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
        for (unsigned char c : s) out.push_back({c});
      } else {
        std::vector<int32_t> syms;
        for (uint16_t u : alts) syms.push_back(SymbolOfUnit(u));
        std::sort(syms.begin(), syms.end());
        out.push_back(syms);
      }
    }
    return out;
  }
};

bool In(const std::vector<std::vector<int32_t>>& pos, size_t k, int32_t sym) {
  if (k >= pos.size()) return true;
  return std::find(pos[k].begin(), pos[k].end(), sym) != pos[k].end();
}

size_t KeyPart(const Symbols& s, int32_t hash) {
  size_t n = 0;
  while (n < s.size() && s[n] != hash) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// Brute force over the key list (no edits, no callback).
// ---------------------------------------------------------------------------

class ListModel {
 public:
  ListModel(const std::vector<Symbols>* keys, int32_t hash) : keys_(keys), hash_(hash) {}

  void Start(const std::vector<std::vector<int32_t>>& pos, bool no_match) {
    pos_ = pos;
    no_match_ = no_match;
    target_ = static_cast<int32_t>(pos.size());
    seen_.clear();
    held_.clear();
  }

  std::vector<int32_t> Call(int32_t wanted, bool exact) {
    const int32_t npos = static_cast<int32_t>(pos_.size());
    while (!no_match_ && static_cast<int32_t>(held_.size()) < wanted && target_ <= kMaxDepth) {
      for (size_t dn = 0; dn < keys_->size(); ++dn) {
        const Symbols& k = (*keys_)[dn];
        const int32_t len = static_cast<int32_t>(k.size());
        if (len < npos || len < target_) continue;
        bool match = true;
        for (int32_t i = 0; i < npos && match; ++i) match = In(pos_, i, k[i]);
        if (!match) continue;
        bool reported = len == target_ || (target_ >= 1 && k[target_ - 1] == hash_);
        if (!reported || !seen_.insert(static_cast<int32_t>(dn)).second) continue;
        if (held_.size() < kHeld) held_.push_back(static_cast<int32_t>(dn));
      }
      if (exact && target_ > npos) break;
      ++target_;
    }
    if (exact) {
      std::vector<int32_t> kept;
      for (int32_t dn : held_) {
        if (static_cast<int32_t>(KeyPart((*keys_)[dn], hash_)) <= npos) kept.push_back(dn);
      }
      held_ = kept;
    }
    size_t n = std::min(held_.size(), static_cast<size_t>(wanted));
    std::vector<int32_t> out(held_.begin(), held_.begin() + static_cast<long>(n));
    held_.erase(held_.begin(), held_.begin() + static_cast<long>(n));
    return out;
  }

 private:
  const std::vector<Symbols>* keys_;
  int32_t hash_;
  std::vector<std::vector<int32_t>> pos_;
  bool no_match_ = false;
  int32_t target_ = 0;
  std::set<int32_t> seen_;
  std::vector<int32_t> held_;
};

// ---------------------------------------------------------------------------
// Walk model over a pointer trie.
// ---------------------------------------------------------------------------

enum { kPlain = 0, kInserted = 1, kDeleted = 2, kSwapping = 8, kSwapped = 16 };

struct TrieNode {
  int32_t sym = -1;
  int32_t dn = -1;  // the key's ordinal when a key ends here
  std::vector<int32_t> kids;
};

class WalkModel {
 public:
  WalkModel(const std::vector<Symbols>& keys, int32_t hash) : hash_(hash) {
    nodes_.push_back(TrieNode{});
    for (size_t dn = 0; dn < keys.size(); ++dn) {
      int32_t at = 0;
      for (int32_t s : keys[dn]) {
        int32_t next = -1;
        for (int32_t kid : nodes_[at].kids) {
          if (nodes_[kid].sym == s) next = kid;
        }
        if (next < 0) {
          next = static_cast<int32_t>(nodes_.size());
          nodes_.push_back(TrieNode{});
          nodes_[next].sym = s;
          std::vector<int32_t>& kids = nodes_[at].kids;
          kids.insert(std::upper_bound(kids.begin(), kids.end(), next,
                                       [&](int32_t a, int32_t b) {
                                         return nodes_[a].sym < nodes_[b].sym;
                                       }),
                      next);
        }
        at = next;
      }
      nodes_[at].dn = static_cast<int32_t>(dn);
    }
  }

  // Key order as the trie's preorder gives it.
  std::vector<int32_t> Preorder() const {
    std::vector<int32_t> out;
    Pre(0, &out);
    return out;
  }

  void Start(const std::vector<std::vector<int32_t>>& pos, bool no_match, bool one_edit,
             bool callback) {
    pos_ = pos;
    no_match_ = no_match;
    one_edit_ = one_edit;
    callback_ = callback;
    target_ = stop_ = static_cast<int32_t>(pos.size());
    cache_.clear();
    count_ = 0;
    valid_ = false;
    reported_.clear();
    told_set_.clear();
    held_.clear();
  }

  struct Held {
    Symbols text;
    int32_t dn;
  };

  std::vector<Held> Call(int32_t wanted, bool exact, std::vector<Symbols>* told) {
    told_ = told;
    const int32_t npos = static_cast<int32_t>(pos_.size());
    while (!no_match_ && static_cast<int32_t>(held_.size()) < wanted && target_ <= kMaxDepth) {
      Pass();
      if (exact && target_ > npos) break;
      ++target_;
      ++stop_;
      one_edit_ = false;
    }
    if (exact) {
      std::vector<Held> kept;
      for (const Held& h : held_) {
        if (static_cast<int32_t>(KeyPart(h.text, hash_)) <= npos) kept.push_back(h);
      }
      held_ = kept;
    }
    size_t n = std::min(held_.size(), static_cast<size_t>(wanted));
    std::vector<Held> out(held_.begin(), held_.begin() + static_cast<long>(n));
    held_.erase(held_.begin(), held_.begin() + static_cast<long>(n));
    return out;
  }

  int resumed_passes = 0;
  int restarted_passes = 0;

 private:
  struct State {
    Symbols path;
    int32_t d, node, mode, edit_pos, edit_symbol;
  };

  void Pre(int32_t n, std::vector<int32_t>* out) const {
    if (nodes_[n].dn >= 0) out->push_back(nodes_[n].dn);
    for (int32_t k : nodes_[n].kids) Pre(k, out);
  }

  void Pass() {
    if (!valid_) {
      if (target_ > static_cast<int32_t>(pos_.size())) ++restarted_passes;
      count_ = 0;
      cache_.clear();
      path_.assign(256, 0);
      Walk(0, 0, kPlain);
      if (count_ <= 8) valid_ = true;
      return;
    }
    ++resumed_passes;
    std::vector<State> saved = cache_;
    cache_.clear();
    count_ = 0;
    for (const State& st : saved) {
      path_ = st.path;
      edit_pos_ = st.edit_pos;
      edit_symbol_ = st.edit_symbol;
      Walk(st.d, st.node, st.mode);
    }
    if (count_ > 8) valid_ = false;
  }

  bool Match(int32_t k, int32_t sym) const {
    if (k >= static_cast<int32_t>(pos_.size()) || in_payload_) return true;
    return In(pos_, static_cast<size_t>(k), sym);
  }

  void Report(int32_t d, int32_t n, int32_t mode) {
    const int32_t dn = nodes_[n].dn;
    Symbols text(path_.begin(), path_.begin() + d);
    if (mode == kInserted) text.insert(text.begin() + edit_pos_, edit_symbol_);
    if (mode == kDeleted) text.erase(text.begin() + edit_pos_);
    if (in_payload_) {
      if (told_set_.insert(dn).second) told_->push_back(text);
      return;
    }
    if (!reported_.insert(dn).second) return;
    if (held_.size() < kHeld) held_.push_back({text, dn});
  }

  void Walk(int32_t d, int32_t n, int32_t mode) {
    if ((target_ <= d || callback_) && stop_ != kUnlimited && d >= 1 && path_[d - 1] == hash_) {
      int32_t saved = stop_;
      stop_ = kUnlimited;
      Walk(d, n, mode);
      stop_ = saved;
      return;
    }
    if (target_ <= d || in_payload_) {
      if (nodes_[n].dn >= 0) Report(d, n, mode);
      if (d == stop_) {
        if (count_ < 8) cache_.push_back({path_, d, n, mode, edit_pos_, edit_symbol_});
        ++count_;
        return;
      }
    }
    const int32_t npos = static_cast<int32_t>(pos_.size());
    for (int32_t m : nodes_[n].kids) {
      const int32_t s = nodes_[m].sym;
      const bool edit = mode == kPlain && one_edit_;
      if (mode != kSwapping && d + 1 <= kMaxDepth && Match(d, s)) {
        path_[d] = s;
        Walk(d + 1, m, mode);
      }
      if (edit && d >= 1 && d < npos && !in_payload_ && !In(pos_, d, s)) {
        edit_pos_ = d;
        edit_symbol_ = s;
        Walk(d, m, kInserted);
      }
      if (edit && d < target_ - 1 && Match(d + 1, s)) {
        path_[d] = s;
        edit_pos_ = d;
        Walk(d + 1, m, kSwapping);
      }
      if (edit && d >= 1 && d < target_ - 1 && Match(d + 1, s)) {
        path_[d + 1] = s;
        edit_pos_ = d;
        Walk(d + 2, m, kDeleted);
      }
      if (mode == kSwapping && Match(d - 1, s)) {
        path_[d] = s;
        Walk(d + 1, m, kSwapped);
      }
      if (s == hash_ && callback_ && !in_payload_) {
        path_[d] = s;
        in_payload_ = true;
        Walk(d + 1, m, mode);
        in_payload_ = false;
      }
    }
  }

  std::vector<TrieNode> nodes_;
  int32_t hash_;
  std::vector<std::vector<int32_t>> pos_;
  bool no_match_ = false, one_edit_ = false, callback_ = false, in_payload_ = false;
  int32_t target_ = 0, stop_ = 0, edit_pos_ = 0, edit_symbol_ = 0;
  Symbols path_;
  std::vector<State> cache_;
  int32_t count_ = 0;
  bool valid_ = false;
  std::set<int32_t> reported_, told_set_;
  std::vector<Held> held_;
  std::vector<Symbols>* told_ = nullptr;
};

// ---------------------------------------------------------------------------
// Random dictionaries and queries.
// ---------------------------------------------------------------------------

const std::vector<std::string> kChars = {"0", "1", "2", "3", "#", "a", "\xC3\xA9",
                                          "\xE4\xB8\xAD"};

std::string RandomText(std::mt19937* rng, int max_len, bool with_hash) {
  std::uniform_int_distribution<int> len(0, max_len);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(kChars.size()) - 1);
  std::string out;
  for (int i = len(*rng); i > 0; --i) {
    std::string c = kChars[pick(*rng)];
    if (!with_hash && c == "#") c = "1";
    out += c;
  }
  return out;
}

std::vector<std::string> RandomKeys(std::mt19937* rng) {
  std::uniform_int_distribution<int> count(1, 60);
  std::uniform_int_distribution<int> coin(0, 9);
  std::set<std::string> keys;
  int n = count(*rng);
  for (int i = 0; i < n; ++i) {
    std::string k = RandomText(rng, 6, false);
    if (coin(*rng) < 3) k += "#" + RandomText(rng, 4, true);  // a payload entry
    if (k.empty() && coin(*rng) < 7) k = "1";
    keys.insert(k);
  }
  return std::vector<std::string>(keys.begin(), keys.end());
}

Query RandomQuery(std::mt19937* rng, bool byte_alphabet) {
  std::uniform_int_distribution<int> npos(0, 5);
  std::uniform_int_distribution<int> coin(0, 9);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(kChars.size()) - 1);
  Query q;
  for (int i = npos(*rng); i > 0; --i) {
    std::vector<uint16_t> alts;
    int n = byte_alphabet ? (coin(*rng) == 0 ? 2 : 1) : 1 + coin(*rng) / 4;
    for (int a = 0; a < n; ++a) {
      if (coin(*rng) == 0) {
        alts.push_back('z');  // a character no key has
      } else {
        alts.push_back(Utf16(kChars[pick(*rng)])[0]);
      }
    }
    q.positions.push_back(alts);
  }
  q.exact = coin(*rng) < 4;
  q.one_edit = coin(*rng) < 4;
  q.callback = coin(*rng) < 4;
  q.wanted = std::uniform_int_distribution<int>(1, 50)(*rng);
  return q;
}

struct Config {
  lexon_tools::Alphabet alphabet;
  lexon_tools::RefForm refs;
  Backend backend = Backend::kMemory;
};

// The dictionary and its two models; Check() runs one query as a sequence
// of calls with the same id and compares every page with both models (the
// brute force only for queries without edits and callback).
class ModelledDictionary {
 public:
  ModelledDictionary(const std::vector<std::string>& texts,
                     const lexon_tools::BuildOptions& options,
                     Backend backend = Backend::kMemory)
      : dict_(texts, options, backend) {
    if (!dict_.ok()) return;
    alphabet_.bytes = options.alphabet == lexon_tools::Alphabet::kByte;
    if (!alphabet_.bytes) {
      const lx_charset& set = dict_.get()->trie_a.charset;
      alphabet_.units.assign(set.code, set.code + set.count);
    }
    for (const std::string& k : dict_.image().keys_in_order) {
      keys_.push_back(alphabet_.ToSymbols(k));
    }
    walk_ = std::make_unique<WalkModel>(keys_, alphabet_.Hash());
    list_ = std::make_unique<ListModel>(&keys_, alphabet_.Hash());
    searcher_ = std::make_unique<Searcher>(dict_.get());
  }

  bool ok() const { return dict_.ok(); }
  const std::string& error() const { return dict_.error(); }
  lx_handle* get() const { return dict_.get(); }
  const BuiltDictionary& dict() const { return dict_; }
  WalkModel& walk() { return *walk_; }

  // Keys by ordinal agree with the walk model's preorder.
  bool PreorderAgrees() const {
    std::vector<int32_t> order = walk_->Preorder();
    for (size_t i = 0; i < order.size(); ++i) {
      if (order[i] != static_cast<int32_t>(i)) return false;
    }
    return order.size() == keys_.size();
  }

  // Runs `wanted.size()` calls of query q (one id), the i-th asking for
  // wanted[i] hits. Returns every hit, in order; counts edit hits and
  // callback texts.
  std::vector<Hit> Check(Query q, const std::vector<int32_t>& wanted) {
    bool no_match = false;
    std::vector<std::vector<int32_t>> pos = alphabet_.Convert(q, &no_match);
    walk_->Start(pos, no_match, q.one_edit, q.callback);
    list_->Start(pos, no_match);
    const bool plain = !q.one_edit && !q.callback;
    std::vector<Hit> all;
    for (size_t call = 0; call < wanted.size(); ++call) {
      q.wanted = wanted[call];
      searcher_->told.clear();
      std::vector<Hit> hits = searcher_->Run(q);
      std::vector<Symbols> told;
      std::vector<WalkModel::Held> expected = walk_->Call(q.wanted, q.exact, &told);
      std::vector<Hit> want;
      for (const WalkModel::Held& h : expected) want.push_back({alphabet_.ToText(h.text), h.dn});
      std::vector<std::string> want_told;
      for (const Symbols& t : told) want_told.push_back(alphabet_.ToText(t));
      SCOPED_TRACE(testing::Message() << "call " << call << " npos " << q.positions.size()
                                      << " exact " << q.exact << " edit " << q.one_edit
                                      << " callback " << q.callback << " wanted "
                                      << q.wanted);
      EXPECT_EQ(hits, want);
      EXPECT_EQ(searcher_->told, want_told);
      if (plain) {
        std::vector<Hit> brute;
        for (int32_t dn : list_->Call(q.wanted, q.exact)) {
          brute.push_back({dict_.image().keys_in_order[dn], dn});
        }
        EXPECT_EQ(hits, brute);
      }
      if (q.one_edit) edit_hits += static_cast<int>(hits.size());
      told_total += static_cast<int>(want_told.size());
      all.insert(all.end(), hits.begin(), hits.end());
      if (::testing::Test::HasFailure()) break;
    }
    // The query never stopped on its step budget.
    const lx_query* held = get()->queries[0];
    if (held != nullptr) {
      EXPECT_EQ(held->param->failed, 0u);
    }
    return all;
  }

  int edit_hits = 0;
  int told_total = 0;

 private:
  BuiltDictionary dict_;
  Alphabet alphabet_;
  std::vector<Symbols> keys_;
  std::unique_ptr<WalkModel> walk_;
  std::unique_ptr<ListModel> list_;
  std::unique_ptr<Searcher> searcher_;
};

class SearchModel : public ::testing::TestWithParam<Config> {};

TEST_P(SearchModel, AgreesWithTheModels) {
  const Config config = GetParam();
  const bool bytes = config.alphabet == lexon_tools::Alphabet::kByte;
  std::mt19937 rng(1234u + static_cast<uint32_t>(config.refs) * 7u + (bytes ? 0u : 100u));
  int resumed = 0, restarted = 0, edit_hits = 0, told_total = 0;
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> texts = RandomKeys(&rng);
    lexon_tools::BuildOptions options;
    options.alphabet = config.alphabet;
    options.refs = config.refs;
    options.base = round % 3 == 0 ? 7 : 0;
    options.link_every_node = round % 4 == 1;
    options.min_shared_nodes = round % 2 == 0 ? 1 : 2;
    ModelledDictionary dict(texts, options, config.backend);
    ASSERT_TRUE(dict.ok()) << dict.error();
    ASSERT_TRUE(dict.PreorderAgrees());

    for (int qn = 0; qn < 25; ++qn) {
      Query q = RandomQuery(&rng, bytes);
      q.query_id = static_cast<uint32_t>(1000 * round + qn);
      std::vector<int32_t> wanted{q.wanted};
      for (int call = 1; call < 1 + qn % 4; ++call) {
        wanted.push_back(std::uniform_int_distribution<int>(1, 50)(rng));
      }
      SCOPED_TRACE(testing::Message() << "round " << round << " query " << qn);
      dict.Check(q, wanted);
      ASSERT_FALSE(HasFailure());
    }
    resumed += dict.walk().resumed_passes;
    restarted += dict.walk().restarted_passes;
    edit_hits += dict.edit_hits;
    told_total += dict.told_total;
  }
  // The random queries reached both kinds of later passes, edit hits and
  // callback entries.
  EXPECT_GT(resumed, 50);
  EXPECT_GT(restarted, 50);
  EXPECT_GT(edit_hits, 50);
  EXPECT_GT(told_total, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Images, SearchModel,
    ::testing::Values(Config{lexon_tools::Alphabet::kByte, lexon_tools::RefForm::kNone},
                      Config{lexon_tools::Alphabet::kByte, lexon_tools::RefForm::kSharedTails},
                      Config{lexon_tools::Alphabet::kByte, lexon_tools::RefForm::kSharedChains},
                      Config{lexon_tools::Alphabet::kUnit16, lexon_tools::RefForm::kNone},
                      Config{lexon_tools::Alphabet::kUnit16, lexon_tools::RefForm::kSharedTails},
                      Config{lexon_tools::Alphabet::kUnit16,
                             lexon_tools::RefForm::kSharedChains},
                      Config{lexon_tools::Alphabet::kByte, lexon_tools::RefForm::kAll},
                      Config{lexon_tools::Alphabet::kUnit16, lexon_tools::RefForm::kAll},
                      // The same searches through the page cache and its word memo.
                      Config{lexon_tools::Alphabet::kByte, lexon_tools::RefForm::kNone,
                             Backend::kFile},
                      Config{lexon_tools::Alphabet::kUnit16, lexon_tools::RefForm::kSharedTails,
                             Backend::kFile},
                      Config{lexon_tools::Alphabet::kByte, lexon_tools::RefForm::kSharedChains,
                             Backend::kFile},
                      Config{lexon_tools::Alphabet::kUnit16, lexon_tools::RefForm::kAll,
                             Backend::kFile}));

// ---------------------------------------------------------------------------
// Valid images at the limits: keys of 254 bytes of text (254 symbols in a
// byte alphabet), levels as wide as the character set, frontiers wider than
// the eight states a pass can resume from. No query may stop on its budget.
// ---------------------------------------------------------------------------

std::string FormName(const lexon_tools::BuildOptions& o) {
  return std::string(o.alphabet == lexon_tools::Alphabet::kByte ? "byte" : "unit16") +
         "/refs" + std::to_string(static_cast<int>(o.refs));
}

// `count` distinct keys of `bytes` bytes of text that begin with `lead`,
// drawn from `chars` (each entry one character).
std::vector<std::string> LongKeys(std::mt19937* rng, const std::string& lead, size_t count,
                                  size_t bytes, const std::vector<std::string>& chars) {
  std::set<std::string> keys;
  std::uniform_int_distribution<size_t> pick(0, chars.size() - 1);
  while (keys.size() < count) {
    std::string k = lead;
    while (k.size() < bytes) {
      const std::string& c = chars[pick(*rng)];
      if (k.size() + c.size() <= bytes) k += c;
    }
    keys.insert(k);
  }
  return std::vector<std::string>(keys.begin(), keys.end());
}

const std::vector<std::string> kAsciiChars = {"a", "b", "c", "d", "e", "f", "0", "1", "2"};

TEST(SearchLimits, LongKeysUnderAWideFrontierAreAllFound) {
  std::mt19937 rng(77);
  // Nine keys of 200 bytes that branch right after "x": every pass has nine
  // frontier nodes and starts again from the root.
  std::vector<std::string> nine;
  for (int i = 0; i < 9; ++i) {
    std::string k = std::string("x") + static_cast<char>('a' + i);
    while (k.size() < 200) k += static_cast<char>('0' + (k.size() * (i + 3)) % 10);
    nine.push_back(k);
  }
  std::vector<std::string> two_hundred = LongKeys(&rng, "S", 200, 100, kAsciiChars);
  for (const lexon_tools::BuildOptions& o : EveryImageForm()) {
    // Every other form also through the page cache.
    const Backend backend = static_cast<int>(o.refs) % 2 == 1 ? Backend::kFile : Backend::kMemory;
    SCOPED_TRACE(FormName(o) + (backend == Backend::kFile ? "/file" : "/memory"));
    {
      ModelledDictionary d(nine, o, backend);
      ASSERT_TRUE(d.ok()) << d.error();
      EXPECT_EQ(d.Check(Query::Text("x"), {100}).size(), 9u);
    }
    {
      ModelledDictionary d(two_hundred, o, backend);
      ASSERT_TRUE(d.ok()) << d.error();
      EXPECT_EQ(d.Check(Query::Text("S"), {20}).size(), 20u);
      // Paging on through the same query hands out every key once.
      Query q = Query::Text("S").Id(2);
      EXPECT_EQ(d.Check(q, {20, 20, 7, 300, 50}).size(), 200u);
    }
  }
}

// A long-open dictionary decodes symbols through a table by value range once
// its walks have decoded enough of them: the answers stay those of the
// models, before and after, with many symbols in every class.
TEST(SearchLimits, AnswersAgreeWithTheModelsBeforeAndAfterTheSymbolTable) {
  std::mt19937 rng(99);
  std::vector<std::string> chars = {"\xC3\xA9", "\xE4\xB8\xAD", "\xC3\xB6"};
  for (char c : std::string("abcdefghijklmnopqrstuvwxyz0123456789")) chars.push_back(std::string(1, c));
  std::uniform_int_distribution<size_t> pick(0, chars.size() - 1);
  std::uniform_int_distribution<int> len(1, 7);
  std::set<std::string> set;
  while (set.size() < 900) {
    std::string k;
    for (int i = len(rng); i > 0; --i) k += chars[pick(rng)];
    if (set.size() % 5 == 0) k += "#" + chars[pick(rng)] + chars[pick(rng)];
    set.insert(k);
  }
  const std::vector<std::string> keys(set.begin(), set.end());
  for (const lexon_tools::BuildOptions& o : EveryImageForm()) {
    const Backend backend = static_cast<int>(o.refs) % 2 == 0 ? Backend::kFile : Backend::kMemory;
    SCOPED_TRACE(FormName(o) + (backend == Backend::kFile ? "/file" : "/memory"));
    ModelledDictionary d(keys, o, backend);
    ASSERT_TRUE(d.ok()) << d.error();
    uint32_t id = 1;
    auto round = [&] {
      for (size_t c = 0; c < chars.size(); c += 3) {
        d.Check(Query::Text(chars[c]).Id(id++), {40, 15});
        d.Check(Query::Text(chars[c]).WithCallback().Id(id++), {25});
        d.Check(Query::Text(chars[c] + chars[(c + 5) % chars.size()]).OneEdit().Id(id++), {30});
      }
    };
    for (int r = 0; r < 60 && d.get()->trie_a.symbols == nullptr; ++r) {
      round();
      ASSERT_FALSE(::testing::Test::HasFailure());
    }
    ASSERT_NE(d.get()->trie_a.symbols, nullptr);
    round();
    ASSERT_FALSE(::testing::Test::HasFailure());
  }
}

// The first bytes of a UTF-8 text, at most n, cut at a character boundary.
std::string Cut(const std::string& text, size_t n) {
  if (n >= text.size()) return text;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

TEST(SearchLimits, KeysAtTheLengthLimitsAgreeWithTheModels) {
  std::mt19937 rng(4242);
  // Long keys of printable characters and two- and three-byte forms; a wide
  // level of every character the set can hold (every byte value but "#" and
  // NUL in a byte alphabet).
  std::vector<std::string> chars, wide_bytes, wide_units;
  for (int u = 0x21; u < 0x7F; ++u) {
    if (u != '#') chars.push_back(std::string(1, static_cast<char>(u)));
  }
  for (uint16_t u : {0xE9, 0x3B1, 0x416, 0x4E2D, 0x56FD, 0x5317, 0x4EAC, 0xAC00}) {
    Alphabet unit;
    unit.bytes = false;
    unit.units = {u};
    chars.push_back(unit.ToText({0}));
  }
  for (int b = 1; b < 256; ++b) {
    if (b != '#') wide_bytes.push_back(std::string(1, static_cast<char>(b)));
  }
  wide_units = chars;
  for (int u = 0x100; wide_units.size() < 250; u += 7) {
    Alphabet unit;
    unit.bytes = false;
    unit.units = {static_cast<uint16_t>(u)};
    wide_units.push_back(unit.ToText({0}));
  }
  for (const lexon_tools::BuildOptions& o : EveryImageForm()) {
    SCOPED_TRACE(FormName(o));
    const bool bytes = o.alphabet == lexon_tools::Alphabet::kByte;
    // Deep: keys of 254 bytes, some sharing long prefixes, some ending in a
    // payload, one of 253 bytes inside another.
    std::vector<std::string> keys = LongKeys(&rng, "d", 16, 254, chars);
    std::vector<std::string> shared = LongKeys(&rng, Cut(keys[0], 150), 12, 254, chars);
    keys.insert(keys.end(), shared.begin(), shared.end());
    for (const std::string& c : bytes ? wide_bytes : wide_units) keys.push_back("w" + c);
    for (size_t i = 0; i < 10; ++i) {
      std::string k = Cut(keys[i], 120) + "#";
      while (k.size() < 254) k += kAsciiChars[i % kAsciiChars.size()];
      keys.push_back(k);
    }
    keys.push_back(Cut(keys[1], 253));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    ModelledDictionary d(keys, o);
    ASSERT_TRUE(d.ok()) << d.error();
    ASSERT_TRUE(d.PreorderAgrees());

    // Queries: prefixes of every length class, the wide level, and the
    // whole key, each in several modes and paged through.
    std::vector<Query> queries;
    int mode = 0;
    for (const std::string& text :
         {std::string(), std::string("d"), std::string("w"), Cut(keys[0], 150),
          Cut(keys[1], 253), keys[2], Cut(keys[3], 100)}) {
      queries.push_back(Query::Text(text));
      switch (mode++ % 3) {
        case 0: queries.push_back(Query::Text(text).Exact()); break;
        case 1: queries.push_back(Query::Text(text).WithCallback()); break;
        default: queries.push_back(Query::Text(text).OneEdit()); break;
      }
    }
    uint32_t id = 1;
    for (Query& q : queries) {
      q.query_id = id++;
      SCOPED_TRACE(testing::Message() << "query " << q.query_id);
      d.Check(q, {5, 5, 60, 700, 700});
      ASSERT_FALSE(HasFailure());
    }
  }
}


// Steps the ordinal walk of LX_Find_Key(dn) takes, and whether it found a key.
int64_t OrdinalWalkSteps(lx_trie* trie, int32_t dn, bool* found) {
  lx_fd_param param;
  std::memset(&param, 0, sizeof param);
  param.trie = trie;
  param.retstack.top = -1;
  param.target = dn;
  param.budget = lx_walk_budget(trie);
  lx_search_fd(&param, 0, 0, 0, 0);
  *found = param.found != 0;
  return lx_walk_budget(trie) - param.budget;
}

// Keys of a large listing: number prefixes of 5 to 13 digits, some with a
// payload, under a few hundred area codes, and names that branch wide.
std::vector<std::string> ListingKeys(std::mt19937* rng, size_t count) {
  std::set<std::string> keys;
  std::uniform_int_distribution<int> digit(0, 9), len(5, 13), area(0, 399), one_in(0, 3);
  while (keys.size() < count) {
    std::string k = "86" + std::to_string(100 + area(*rng));
    const int n = len(*rng);
    while (static_cast<int>(k.size()) < n) k += static_cast<char>('0' + digit(*rng));
    if (one_in(*rng) == 0) {
      k += "#city:" + std::to_string(area(*rng) * 37) + ",kind:" + std::to_string(digit(*rng));
    }
    keys.insert(k);
  }
  for (int b = 1; b < 256; ++b) {
    if (b == '#') continue;
    keys.insert(std::string("w") + static_cast<char>(b));
    keys.insert(std::string("w") + static_cast<char>(b) + "tail");
  }
  return std::vector<std::string>(keys.begin(), keys.end());
}

// A valid image of several MB: the walk bounds follow the format's limits,
// so none cuts an answer short however large the image is; the same image
// damaged answers every lookup within the same fixed bound.
TEST(SearchLimits, AnImageOfSeveralMegabytesAnswersWholeAndItsDamageWithinAFixedBound) {
  std::mt19937 rng(2024);
  const std::vector<std::string> keys = ListingKeys(&rng, 600000);
  lexon_tools::BuildOptions o;
  o.refs = lexon_tools::RefForm::kAll;
  BuiltDictionary d(keys, o);
  ASSERT_TRUE(d.ok()) << d.error();
  const lexon_tools::Image& image = d.image();
  ASSERT_GT(image.bytes.size(), 2u << 20);
  ASSERT_GT(image.tail_references + image.chain_references, 0u);
  lx_trie* trie = &d.get()->trie_a;
  const int64_t bound = lx_walk_budget(trie);

  // Every key by its ordinal and every ordinal by its key.
  for (size_t dn = 0; dn < image.keys_in_order.size(); dn += 11) {
    const std::string& key = image.keys_in_order[dn];
    char buf[LX_KEY_TEXT_SIZE];
    ASSERT_EQ(LX_Find_Key(d.get(), static_cast<int32_t>(dn), buf, sizeof buf), 0) << dn;
    ASSERT_EQ(std::string(buf), key) << dn;
    int64_t steps = 0;
    ASSERT_EQ(lx_find_key_dn(d.get(), key.c_str(), &steps), static_cast<int32_t>(dn)) << key;
    ASSERT_LE(steps, bound) << key;
  }
  char last[LX_KEY_TEXT_SIZE];
  const int32_t count = static_cast<int32_t>(image.keys_in_order.size());
  EXPECT_EQ(LX_Find_Key(d.get(), count - 1, last, sizeof last), 0);
  EXPECT_EQ(std::string(last), image.keys_in_order.back());
  EXPECT_EQ(LX_Find_Key(d.get(), count, last, sizeof last), -1);

  // Completions under a busy prefix and under the wide level, paged through
  // to the end: every key below the prefix, once.
  uint32_t id = 1;
  for (const std::string& prefix : {std::string("86123"), std::string("w")}) {
    std::set<std::string> want;
    for (auto it = image.ordinal.lower_bound(prefix);
         it != image.ordinal.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
      want.insert(it->first);
    }
    Searcher s(d.get());
    std::set<std::string> got;
    Query q = Query::Text(prefix).Id(id++).Wanted(100);
    for (std::vector<Hit> page = s.Run(q); !page.empty(); page = s.Run(q)) {
      for (const Hit& h : page) {
        EXPECT_TRUE(got.insert(h.key).second) << h.key;
        EXPECT_EQ(h.dn, d.Dn(h.key)) << h.key;
      }
    }
    SCOPED_TRACE(prefix);
    EXPECT_GT(want.size(), 250u);
    EXPECT_TRUE(got == want) << got.size() << " of " << want.size();
  }

  // Damaged: the trie's middle overwritten. Every lookup ends within the
  // bound of the format's limits, the same bound as a small image's.
  std::vector<uint8_t> bytes = image.bytes;
  std::uniform_int_distribution<size_t> at(bytes.size() / 4, bytes.size() * 3 / 4);
  for (int i = 0; i < 2000; ++i) bytes[at(rng)] ^= static_cast<uint8_t>(1 + i % 255);
  ArrayImage damaged(bytes);
  Handle h = OpenArray(&damaged);
  ASSERT_TRUE(h);
  EXPECT_EQ(lx_walk_budget(&h->trie_a), bound);
  // The bound comes from the character set and the run table alone: a
  // small fraction of the nodes a walk bounded by the image would allow.
  EXPECT_EQ(bound, (LX_MAX_DEPTH + 1) * (lx_max_siblings(trie) + 4 + lx_longest_run(trie)));
  EXPECT_LT(bound * 10, static_cast<int64_t>(image.node_count));
  int wrong = 0;
  for (size_t dn = 0; dn < image.keys_in_order.size(); dn += 997) {
    bool found = false;
    EXPECT_LE(OrdinalWalkSteps(&h->trie_a, static_cast<int32_t>(dn), &found), bound);
    int64_t steps = 0;
    const std::string& key = image.keys_in_order[dn];
    if (lx_find_key_dn(h.get(), key.c_str(), &steps) != static_cast<int32_t>(dn)) ++wrong;
    EXPECT_LE(steps, bound);
  }
  EXPECT_GT(wrong, 0) << "the damage reaches the walks";
  Searcher s(h.get());
  for (const std::string& prefix : {std::string(""), std::string("86"), std::string("w")}) {
    Query q = Query::Text(prefix).Id(id++).Wanted(100);
    for (int page = 0; page < 20 && !s.Run(q).empty(); ++page) {
    }
  }
}

// The ordinal walk reads the lists at the top of the trie from the decoded
// lists, and the symbols of the nodes it enters from the symbol table once
// the image has been open a while. Every ordinal must give the key, the
// failure and the steps of the walk that reads node by node, on valid images
// of every form and on damaged ones.
TEST(SearchLimits, OrdinalWalksAgreeWithTheWalkNodeByNode) {
  std::mt19937 rng(515);
  std::vector<std::string> chars = {"\xC3\xA9", "\xE4\xB8\xAD", "\xC3\xB6"};
  for (char c : std::string("abcdefghijklmnopqrstuvwxyz0123456789")) chars.push_back(std::string(1, c));
  std::uniform_int_distribution<size_t> pick(0, chars.size() - 1);
  std::uniform_int_distribution<int> len(1, 9);
  std::set<std::string> set;
  while (set.size() < 3000) {
    std::string k;
    for (int i = len(rng); i > 0; --i) k += chars[pick(rng)];
    set.insert(k);
  }
  const std::vector<std::string> text_keys(set.begin(), set.end());
  const std::vector<std::string> listing_keys = ListingKeys(&rng, 3000);
  for (const lexon_tools::BuildOptions& o : EveryImageForm()) {
    SCOPED_TRACE(FormName(o));
    // The listing's wide level holds every byte: a byte alphabet only.
    const std::vector<std::string>& keys =
        o.alphabet == lexon_tools::Alphabet::kByte ? listing_keys : text_keys;
    lexon_tools::Image image;
    std::string error;
    ASSERT_TRUE(lexon_tools::BuildImage(keys, o, &image, &error)) << error;
    const int32_t count = static_cast<int32_t>(image.keys_in_order.size());
    // Damage 4: the image claims a character set of 3 symbols, so that its
    // lists are longer than a list may be.
    for (int damage = 0; damage < 5; ++damage) {
      SCOPED_TRACE(damage);
      std::vector<uint8_t> bytes = image.bytes;
      std::uniform_int_distribution<size_t> at(bytes.size() / 4, bytes.size() - 1);
      for (int i = 0; i < damage % 4 * 6; ++i) {
        bytes[at(rng)] ^= static_cast<uint8_t>(1 + rng() % 255);
      }
      ArrayImage plain_image(bytes), fast_image(bytes);
      Handle plain = OpenArray(&plain_image);
      Handle fast = OpenArray(&fast_image);
      ASSERT_EQ(plain == nullptr, fast == nullptr);
      if (!plain) continue;
      if (damage == 4) plain->trie_a.charset.count = fast->trie_a.charset.count = 3;
      plain->trie_a.lists_state = 1;  // no decoded lists
      plain->trie_a.symbol_uses = LX_SYMBOL_TABLE_NONE;
      for (int round = 0; round < 2; ++round) {
        for (int32_t dn = 0; dn <= count + 1; ++dn) {
          bool plain_found = false, fast_found = false;
          const int64_t plain_steps = OrdinalWalkSteps(&plain->trie_a, dn, &plain_found);
          const int64_t fast_steps = OrdinalWalkSteps(&fast->trie_a, dn, &fast_found);
          ASSERT_EQ(fast_found, plain_found) << dn;
          ASSERT_EQ(fast_steps, plain_steps) << dn;
          char plain_key[LX_KEY_TEXT_SIZE], fast_key[LX_KEY_TEXT_SIZE];
          const int32_t plain_ok = LX_Find_Key(plain.get(), dn, plain_key, sizeof plain_key);
          ASSERT_EQ(LX_Find_Key(fast.get(), dn, fast_key, sizeof fast_key), plain_ok) << dn;
          if (plain_ok == 0) {
            ASSERT_STREQ(fast_key, plain_key) << dn;
          }
          if (damage == 0) {
            ASSERT_EQ(plain_ok, dn < count ? 0 : -1) << dn;
            if (dn < count) {
              ASSERT_EQ(std::string(plain_key), image.keys_in_order[dn]);
            }
          }
        }
      }
      if (damage == 0) {
        uint32_t lists = 0, words = 0;
        lx_list_index_usage(&fast->trie_a, &lists, &words);
        EXPECT_GT(words, 0u);
        EXPECT_NE(fast->trie_a.symbols, nullptr);
      }
    }
  }
}

}  // namespace
}  // namespace lexon_test
