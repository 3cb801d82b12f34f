// lexon key search beside marisa-trie, on the same generated key sets in one
// run:
//   Exact        key -> hit: LX_Search (exact, wanted 1) / LX_Search_DN,
//                marisa lookup
//   Prefixes     every stored prefix of a number with its payload: the path
//                callback of an exact LX_Search over "prefix#payload"
//                entries, marisa common-prefix search over the prefixes with
//                each prefix's payload taken from an array by its key id
//   Complete10   ten completions of a prefix: LX_Search (wanted 10: the ten
//                shortest, in the trie's order), marisa predictive search
//                stopped after ten keys (the first ten in its own order)
//   Ordinal      ordinal -> key: LX_Find_Key, marisa reverse lookup, of the
//                same keys (each side by its own ordinal of them)
// over key sets of 10^5 and 10^6 numbers of 11 to 13 digits and 10^5 UTF-8
// names, with the lexon image in memory ("mem"), or as a file read through
// the library's page cache with lookups spread over the whole set ("file")
// or repeating one key, so that every page it needs stays resident
// ("hotfile"; two keys already need more than the cache's 80 pages).
// marisa runs from memory ("mem") or from a mapped file ("file" with the
// same spread keys, "hotfile" repeating the same one key). Both sides ask
// the same keys in the same order in every case. Image sizes are printed
// first.
//
// Each timed call does what a caller pays for: lexon's key context is
// filled from the query text inside the loop, as marisa's set_query is.
// Before the timings, each set and back end is asked every query on both
// sides, and the program stops unless both give the same answers: the same
// key found, the same prefix entries, the same key for an ordinal, the same
// number of completions and, where a prefix has ten or fewer, the same
// completions (with more, each side's ten are checked to be completions).
//
// Run (release build):
//   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DCALLERID_TESTS=OFF
//   cmake --build build/bench --target lexon_bench
//   build/bench/bench/lexon_bench [--benchmark_filter=1e5]
// The ratios of the run are printed at the end (of the medians, when the
// benchmarks are repeated).

#include <benchmark/benchmark.h>
#include <marisa.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "lexon/lexon.h"
#include "lexon_builder/image_builder.h"

namespace {

// ---------------------------------------------------------------------------
// Key sets
// ---------------------------------------------------------------------------

std::vector<std::string> Numbers(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::set<std::string> keys;
  while (keys.size() < n) {
    size_t len = 11 + rng() % 3;
    std::string k = "1";
    while (k.size() < len) k.push_back(static_cast<char>('0' + rng() % 10));
    keys.insert(k);
  }
  return std::vector<std::string>(keys.begin(), keys.end());
}

// Chinese and Latin names over fewer than 200 distinct UTF-16 units.
std::vector<std::string> Names(size_t n, uint64_t seed) {
  static const char* kHan[] = {
      "王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱",
      "胡", "郭", "何", "高", "林", "罗", "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯",
      "邓", "曹", "彭", "曾", "萧", "田", "董", "袁", "潘", "于", "蒋", "蔡", "余", "杜",
      "叶", "程", "苏", "魏", "吕", "丁", "任", "沈", "明", "华", "国", "建", "文", "平",
      "志", "伟", "东", "海", "强", "晓", "生", "光", "林", "小", "民", "永", "杰", "军",
      "金", "健", "一", "忠", "洪", "江", "福", "祥", "中", "正", "振", "安", "春", "红",
      "美", "丽", "芳", "英", "玉", "兰", "秀", "珍", "凤", "梅", "云", "霞", "静", "敏"};
  static const char* kFirst[] = {"Anna", "Ben", "Carla", "David", "Emma", "Felix", "Greta",
                                 "Hugo", "Ida", "Jonas", "Karl", "Lena", "Marc", "Nina",
                                 "Oskar", "Paula", "René", "Sofía", "Tomás", "Zoë"};
  static const char* kLast[] = {"Keller", "Müller", "Schmidt", "Dubois", "Martín", "Rossi",
                                "Nowak", "Olsen", "Peña", "Weiß", "Björk", "García",
                                "Lefèvre", "Novák", "Öztürk", "Costa"};
  std::mt19937_64 rng(seed);
  std::set<std::string> keys;
  const size_t han = sizeof kHan / sizeof *kHan;
  while (keys.size() < n) {
    std::string k;
    if (rng() % 2) {
      for (size_t i = 0, len = 2 + rng() % 3; i < len; ++i) k += kHan[rng() % han];
    } else {
      k = std::string(kFirst[rng() % 20]) + " " + kLast[rng() % 16] + " " +
          std::to_string(rng() % 1000);
    }
    keys.insert(k);
  }
  return std::vector<std::string>(keys.begin(), keys.end());
}

// Number prefixes of 3 to 8 digits with their payload entries, and numbers
// of 11 digits that extend them.
struct PrefixSet {
  std::vector<std::string> prefixes;
  std::vector<std::string> entries;  // prefix "#" payload
  std::vector<std::string> numbers;
};

PrefixSet Prefixes(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::set<std::string> set;
  std::vector<std::string> roots;
  while (set.size() < n) {
    std::string p = "1";
    // Grow chains of nested prefixes, as an attribution table has.
    if (!roots.empty() && rng() % 4 != 0) p = roots[rng() % roots.size()];
    size_t len = p.size() < 3 ? 3 : p.size() + 1;
    if (len > 8) len = 3 + rng() % 3, p = "1";
    while (p.size() < len) p.push_back(static_cast<char>('0' + rng() % 10));
    if (set.insert(p).second) roots.push_back(p);
  }
  PrefixSet out;
  out.prefixes.assign(set.begin(), set.end());
  for (const std::string& p : out.prefixes) out.entries.push_back(p + "#c:86;a:" + p.substr(0, 3));
  for (size_t i = 0; i < 4096; ++i) {
    std::string num = out.prefixes[rng() % out.prefixes.size()];
    while (num.size() < 11) num.push_back(static_cast<char>('0' + rng() % 10));
    out.numbers.push_back(num);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Dictionaries
// ---------------------------------------------------------------------------

// The prefix of the program's temporary folder.
constexpr char kProgram[] = "lexon_bench";

// One key set as a lexon image (memory and file) and a marisa trie (memory
// and mapped file).
class Dictionary {
 public:
  Dictionary(const std::string& name, const std::vector<std::string>& lexon_keys,
             const std::vector<std::string>& marisa_keys, lexon_tools::Alphabet alphabet) {
    lexon_tools::BuildOptions options;
    options.alphabet = alphabet;
    options.refs = lexon_tools::RefForm::kSharedTails;
    std::string error;
    if (!lexon_tools::BuildImage(lexon_keys, options, &image_, &error)) {
      bench::Fail(name + ": " + error);
    }
    bytes_ = image_.bytes;
    mem_img_ = hx_img{HX_IMG_ARRAY, static_cast<uint32_t>(bytes_.size()), bytes_.data(),
                      nullptr, 0};
    hx_img* mem[] = {&mem_img_};
    mem_ = LX_Initialize(mem, 1);

    const std::string path = bench::ProgramFolder(kProgram).file(name + ".img");
    FILE* w = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes_.data(), 1, bytes_.size(), w);
    std::fclose(w);
    stream_ = std::fopen(path.c_str(), "rb");
    file_img_ = hx_img{HX_IMG_FILE, static_cast<uint32_t>(bytes_.size()), stream_, nullptr, 0};
    hx_img* file[] = {&file_img_};
    file_ = LX_Initialize(file, 1);
    if (mem_ == nullptr || file_ == nullptr) bench::Fail(name + ": the image did not open");

    marisa::Keyset keyset;
    for (const std::string& k : marisa_keys) keyset.push_back(k.c_str(), k.size());
    marisa_.build(keyset);
    const std::string marisa_path = bench::ProgramFolder(kProgram).file(name + ".marisa");
    marisa_.save(marisa_path.c_str());
    marisa_file_.mmap(marisa_path.c_str());

    std::fprintf(stderr, "%-12s %8zu keys: lexon image %10zu bytes, marisa %10zu bytes (%.2fx)\n",
                 name.c_str(), lexon_keys.size(), bytes_.size(), marisa_.io_size(),
                 static_cast<double>(bytes_.size()) / static_cast<double>(marisa_.io_size()));
  }
  ~Dictionary() {
    LX_Deinitialize(mem_);
    LX_Deinitialize(file_);
    std::fclose(stream_);
  }
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;

  lx_handle* lexon(const std::string& backend) const {
    return backend == "mem" ? mem_ : file_;
  }
  const marisa::Trie& marisa(const std::string& backend) const {
    return backend == "mem" ? marisa_ : marisa_file_;
  }
  int32_t key_count() const { return static_cast<int32_t>(image_.keys_in_order.size()); }

 private:
  lexon_tools::Image image_;
  std::vector<uint8_t> bytes_;
  hx_img mem_img_{};
  hx_img file_img_{};
  FILE* stream_ = nullptr;
  lx_handle* mem_ = nullptr;
  lx_handle* file_ = nullptr;
  marisa::Trie marisa_;
  marisa::Trie marisa_file_;
};

struct DataSet {
  std::vector<std::string> keys;     // searched keys
  std::vector<std::string> queries;  // lookups, spread over the set
  std::vector<std::string> prefixes;  // completion prefixes
  std::vector<std::string> numbers;   // prefix search numbers (prefix set)
  std::vector<std::string> payloads;  // prefix set: the payload of each marisa key id
  // Keys turned back from their ordinals: lexon's and marisa's ordinals of
  // the same keys.
  std::vector<std::string> ordinalKeys;
  std::vector<int32_t> lexonOrdinals;
  std::vector<size_t> marisaIds;
  std::unique_ptr<Dictionary> dict;
};

std::vector<std::string> Sample(const std::vector<std::string>& from, size_t n,
                                uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) out.push_back(from[rng() % from.size()]);
  return out;
}

// Key sets are built on first use, so a filtered run builds only its own.
DataSet& Get(const std::string& name) {
  bench::ProgramFolder(kProgram);  // made first, so that it outlives the dictionaries
  static std::map<std::string, std::unique_ptr<DataSet>> sets;
  auto it = sets.find(name);
  if (it != sets.end()) return *it->second;
  auto set = std::make_unique<DataSet>();
  if (name == "digits1e5" || name == "digits1e6") {
    set->keys = Numbers(name == "digits1e5" ? 100000 : 1000000, 42);
    set->dict = std::make_unique<Dictionary>(name, set->keys, set->keys,
                                             lexon_tools::Alphabet::kByte);
    set->queries = Sample(set->keys, 4096, 7);
    for (const std::string& q : Sample(set->keys, 4096, 8)) set->prefixes.push_back(q.substr(0, 7));
  } else if (name == "names") {
    set->keys = Names(100000, 43);
    set->dict = std::make_unique<Dictionary>(name, set->keys, set->keys,
                                             lexon_tools::Alphabet::kUnit16);
    set->queries = Sample(set->keys, 4096, 7);
    for (const std::string& q : Sample(set->keys, 4096, 8)) {
      // The first two characters (two UTF-16 units).
      size_t cut = 0;
      for (int chars = 0; chars < 2 && cut < q.size(); ++chars) {
        unsigned char c = static_cast<unsigned char>(q[cut]);
        cut += c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
      }
      set->prefixes.push_back(q.substr(0, cut));
    }
  } else {  // "prefixes"
    PrefixSet p = Prefixes(100000, 44);
    set->keys = p.entries;
    set->numbers = p.numbers;
    set->dict = std::make_unique<Dictionary>(name, p.entries, p.prefixes,
                                             lexon_tools::Alphabet::kByte);
    const marisa::Trie& trie = set->dict->marisa("mem");
    set->payloads.resize(trie.num_keys());
    marisa::Agent agent;
    for (size_t i = 0; i < p.prefixes.size(); ++i) {
      agent.set_query(p.prefixes[i].c_str(), p.prefixes[i].size());
      if (!trie.lookup(agent)) bench::Fail("prefixes: marisa lost a key");
      set->payloads[agent.key().id()] = p.entries[i].substr(p.prefixes[i].size() + 1);
    }
  }
  if (name != "prefixes") {
    const marisa::Trie& trie = set->dict->marisa("mem");
    marisa::Agent agent;
    for (const std::string& key : Sample(set->keys, 4096, 5)) {
      agent.set_query(key.c_str(), key.size());
      const int32_t dn = LX_Search_DN(set->dict->lexon("mem"), key.c_str());
      if (dn < 0 || !trie.lookup(agent)) bench::Fail(name + ": a key has no ordinal");
      set->ordinalKeys.push_back(key);
      set->lexonOrdinals.push_back(dn);
      set->marisaIds.push_back(agent.key().id());
    }
  }
  DataSet& ref = *set;
  sets[name] = std::move(set);
  return ref;
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

// Fills kc with one alternative per UTF-16 unit of a UTF-8 text, as a
// caller fills its key for every search; units receives the alternatives.
// REQUIRES: units has room for LX_MAX_KEY_POSITIONS units; the text has at
// most that many.
void FillKey(const std::string& text, uint16_t* units, key_context* kc) {
  const unsigned char* c = reinterpret_cast<const unsigned char*>(text.c_str());
  int32_t n = 0;
  while (*c != 0 && n < LX_MAX_KEY_POSITIONS) {
    if (c[0] < 0x80) {
      units[n] = c[0];
      c += 1;
    } else if ((c[0] & 0xE0) == 0xC0) {
      units[n] = static_cast<uint16_t>(((c[0] & 0x1F) << 6) | (c[1] & 0x3F));
      c += 2;
    } else {
      units[n] = static_cast<uint16_t>(((c[0] & 0x0F) << 12) | ((c[1] & 0x3F) << 6) |
                                       (c[2] & 0x3F));
      c += 3;
    }
    kc->keys[n] = &units[n];
    kc->keys_size[n] = 1;
    ++n;
  }
  kc->npos = n;
}

// Every call starts a new query, as the library's callers do: the id must
// differ from the held query's, also across repeated runs of a benchmark.
uint32_t NewQueryId() {
  static uint32_t id = 0;
  return ++id;
}

// One search as a caller makes it: the key filled from the text, the hits
// of the first page. Reuses the caller's key record, units and items.
struct Searcher {
  key_context kc;
  uint16_t units[LX_MAX_KEY_POSITIONS];
  lx_result_item items[10];
  Searcher() {
    std::memset(&kc, 0, sizeof kc);
    std::memset(items, 0, sizeof items);
  }
  int32_t Search(lx_handle* h, const std::string& text, int32_t wanted, bool exact,
                 lx_path_callback callback = nullptr, void* ctx = nullptr) {
    FillKey(text, units, &kc);
    kc.wanted = wanted;
    kc.exact = exact ? 1 : 0;
    kc.query_id = NewQueryId();
    kc.callback_ctx = ctx;
    kc.callback = callback;
    lx_search_result result{0, items};
    LX_Search(h, &kc, &result);
    return result.count;
  }
};

// "hotfile" repeats one key; the others spread over 4096. Both sides take
// the i-th query of a case as the i-th of its list modulo this count.
size_t Spread(const std::string& backend) { return backend == "hotfile" ? 1 : 4096; }

void CountHit(void* ctx, const char*) { ++*static_cast<int64_t*>(ctx); }
void KeepHit(void* ctx, const char* text) {
  static_cast<std::vector<std::string>*>(ctx)->push_back(text);
}

// --- The answers of both sides, compared before the timings ---

std::string LexonKey(lx_handle* h, int32_t dn) {
  char buf[LX_KEY_TEXT_SIZE];
  return LX_Find_Key(h, dn, buf, sizeof buf) == 0 ? std::string(buf) : std::string("(none)");
}

std::string MarisaKey(const marisa::Trie& trie, size_t id) {
  marisa::Agent agent;
  agent.set_query(id);
  trie.reverse_lookup(agent);
  return std::string(agent.key().ptr(), agent.key().length());
}

// The length of a UTF-8 text in UTF-16 units (the depth of its key).
size_t Units(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Once per set and back end: lexon on the back end, marisa on the matching
// one ("mem" or "file").
void CheckAnswers(const std::string& set_name, const std::string& backend) {
  static std::set<std::string> checked;
  // "hotfile" reads the same handle as "file".
  if (!checked.insert(set_name + "/" + (backend == "mem" ? "mem" : "file")).second) return;
  const std::string what = "lexon_bench " + set_name + "/" + backend;
  DataSet& set = Get(set_name);
  lx_handle* h = set.dict->lexon(backend);
  const marisa::Trie& trie = set.dict->marisa(backend == "mem" ? "mem" : "file");
  marisa::Agent agent;
  Searcher searcher;
  if (set_name == "prefixes") {
    for (const std::string& number : set.numbers) {
      std::vector<std::string> ours;
      searcher.Search(h, number, 2, true, KeepHit, &ours);
      std::vector<std::string> theirs;
      agent.set_query(number.c_str(), number.size());
      while (trie.common_prefix_search(agent)) {
        theirs.push_back(std::string(agent.key().ptr(), agent.key().length()) + "#" +
                         set.payloads[agent.key().id()]);
      }
      bench::CheckSame(what + " prefixes", number, ours, theirs);
    }
    return;
  }
  for (const std::string& q : set.queries) {
    const int32_t count = searcher.Search(h, q, 1, true);
    const std::string ours = count == 1 ? searcher.items[0].key : "(none)";
    agent.set_query(q.c_str(), q.size());
    const std::string theirs = trie.lookup(agent) ? MarisaKey(trie, agent.key().id()) : "(none)";
    bench::CheckSame(what + " exact", q, ours, theirs);
    bench::CheckSame(what + " LX_Search_DN", q, LexonKey(h, LX_Search_DN(h, q.c_str())), theirs);
  }
  for (size_t i = 0; i < set.ordinalKeys.size(); ++i) {
    bench::CheckSame(what + " ordinal", set.ordinalKeys[i], LexonKey(h, set.lexonOrdinals[i]),
                     MarisaKey(trie, set.marisaIds[i]));
  }
  // Every completion of each prefix, in lexon's order (by length in
  // units, then by text) to compare with both sides' ten.
  std::vector<std::string> sorted = set.keys;
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& prefix : set.prefixes) {
    std::vector<std::string> all;
    for (auto it = std::lower_bound(sorted.begin(), sorted.end(), prefix);
         it != sorted.end() && it->compare(0, prefix.size(), prefix) == 0; ++it) {
      all.push_back(*it);
    }
    std::stable_sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
      return Units(a) < Units(b);
    });
    if (all.size() > 10) all.resize(10);
    std::vector<std::string> ours;
    for (int32_t k = 0, n = searcher.Search(h, prefix, 10, false); k < n; ++k) {
      ours.push_back(searcher.items[k].key);
    }
    std::vector<std::string> theirs;
    agent.set_query(prefix.c_str(), prefix.size());
    for (int n = 0; n < 10 && trie.predictive_search(agent); ++n) {
      theirs.emplace_back(agent.key().ptr(), agent.key().length());
    }
    // The same number; the shortest ten on our side; where there are ten
    // or fewer, the same keys on both.
    bench::CheckSame(what + " completions", prefix, ours, all);
    std::sort(theirs.begin(), theirs.end());
    if (all.size() < 10) {
      std::sort(all.begin(), all.end());
      bench::CheckSame(what + " completions", prefix, all, theirs);
    } else {
      bench::CheckSame(what + " completion count", prefix, std::to_string(all.size()),
                       std::to_string(theirs.size()));
      for (const std::string& key : theirs) {
        if (!std::binary_search(sorted.begin(), sorted.end(), key) ||
            key.compare(0, prefix.size(), prefix) != 0) {
          bench::Fail(what + ": marisa completes " + prefix + " with " + key);
        }
      }
    }
  }
}

// --- Timed loops ---

void LexonExact(benchmark::State& state, std::string set_name, std::string backend) {
  CheckAnswers(set_name, backend);
  DataSet& set = Get(set_name);
  lx_handle* h = set.dict->lexon(backend);
  const size_t spread = Spread(backend);
  Searcher searcher;
  size_t i = 0;
  int64_t found = 0;
  for (auto _ : state) found += searcher.Search(h, set.queries[i++ % spread], 1, true);
  if (found != state.iterations()) state.SkipWithError("a key was not found");
  state.SetItemsProcessed(state.iterations());
}

void LexonExactDn(benchmark::State& state, std::string set_name, std::string backend) {
  CheckAnswers(set_name, backend);
  DataSet& set = Get(set_name);
  lx_handle* h = set.dict->lexon(backend);
  const size_t spread = Spread(backend);
  size_t i = 0;
  int64_t misses = 0;
  for (auto _ : state) {
    int32_t dn = LX_Search_DN(h, set.queries[i++ % spread].c_str());
    misses += dn < 0;
    benchmark::DoNotOptimize(dn);
  }
  if (misses != 0) state.SkipWithError("a key was not found");
  state.SetItemsProcessed(state.iterations());
}

void MarisaExact(benchmark::State& state, std::string set_name, std::string backend) {
  CheckAnswers(set_name, backend);
  DataSet& set = Get(set_name);
  const marisa::Trie& trie = set.dict->marisa(backend);
  const size_t spread = Spread(backend);
  marisa::Agent agent;
  size_t i = 0;
  int64_t misses = 0;
  for (auto _ : state) {
    const std::string& q = set.queries[i++ % spread];
    agent.set_query(q.c_str(), q.size());
    misses += !trie.lookup(agent);
  }
  if (misses != 0) state.SkipWithError("a key was not found");
  state.SetItemsProcessed(state.iterations());
}

void LexonPrefixes(benchmark::State& state, std::string backend) {
  CheckAnswers("prefixes", backend);
  DataSet& set = Get("prefixes");
  lx_handle* h = set.dict->lexon(backend);
  const size_t spread = Spread(backend);
  Searcher searcher;
  int64_t told = 0;
  size_t i = 0;
  // As the attribution lookup asks: exact, two hits, the callback.
  for (auto _ : state) searcher.Search(h, set.numbers[i++ % spread], 2, true, CountHit, &told);
  state.counters["prefixes/number"] =
      static_cast<double>(told) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

void MarisaPrefixes(benchmark::State& state, std::string backend) {
  CheckAnswers("prefixes", backend);
  DataSet& set = Get("prefixes");
  const marisa::Trie& trie = set.dict->marisa(backend);
  const size_t spread = Spread(backend);
  marisa::Agent agent;
  int64_t found = 0;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& q = set.numbers[i++ % spread];
    agent.set_query(q.c_str(), q.size());
    while (trie.common_prefix_search(agent)) {
      benchmark::DoNotOptimize(set.payloads[agent.key().id()].data());
      ++found;
    }
  }
  state.counters["prefixes/number"] =
      static_cast<double>(found) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

void LexonComplete(benchmark::State& state, std::string set_name, std::string backend) {
  CheckAnswers(set_name, backend);
  DataSet& set = Get(set_name);
  lx_handle* h = set.dict->lexon(backend);
  const size_t spread = Spread(backend);
  Searcher searcher;
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) hits += searcher.Search(h, set.prefixes[i++ % spread], 10, false);
  state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

void MarisaComplete(benchmark::State& state, std::string set_name, std::string backend) {
  CheckAnswers(set_name, backend);
  DataSet& set = Get(set_name);
  const marisa::Trie& trie = set.dict->marisa(backend);
  const size_t spread = Spread(backend);
  marisa::Agent agent;
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const std::string& q = set.prefixes[i++ % spread];
    agent.set_query(q.c_str(), q.size());
    for (int n = 0; n < 10 && trie.predictive_search(agent); ++n) ++hits;
  }
  state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

void LexonOrdinal(benchmark::State& state, std::string set_name, std::string backend) {
  CheckAnswers(set_name, backend);
  DataSet& set = Get(set_name);
  lx_handle* h = set.dict->lexon(backend);
  const size_t spread = Spread(backend);
  char buf[LX_KEY_TEXT_SIZE];
  size_t i = 0;
  int64_t misses = 0;
  for (auto _ : state) {
    misses += LX_Find_Key(h, set.lexonOrdinals[i++ % spread], buf, sizeof buf) != 0;
  }
  if (misses != 0) state.SkipWithError("an ordinal was not found");
  state.SetItemsProcessed(state.iterations());
}

void MarisaOrdinal(benchmark::State& state, std::string set_name, std::string backend) {
  CheckAnswers(set_name, backend);
  DataSet& set = Get(set_name);
  const marisa::Trie& trie = set.dict->marisa(backend);
  const size_t spread = Spread(backend);
  marisa::Agent agent;
  size_t i = 0;
  for (auto _ : state) {
    agent.set_query(set.marisaIds[i++ % spread]);
    trie.reverse_lookup(agent);
    benchmark::DoNotOptimize(agent.key().ptr());
  }
  state.SetItemsProcessed(state.iterations());
}

void Register() {
  const double min_time = 0.1;
  for (const std::string set : {"digits1e5", "digits1e6", "names"}) {
    for (const std::string backend : {"mem", "file", "hotfile"}) {
      const std::string suffix = "/" + set + "/" + backend;
      benchmark::RegisterBenchmark(("Exact/lexon" + suffix).c_str(), LexonExact, set, backend)
          ->MinTime(min_time);
      benchmark::RegisterBenchmark(("ExactDn/lexon" + suffix).c_str(), LexonExactDn, set,
                                   backend)
          ->MinTime(min_time);
      benchmark::RegisterBenchmark(("Complete10/lexon" + suffix).c_str(), LexonComplete, set,
                                   backend)
          ->MinTime(min_time);
      benchmark::RegisterBenchmark(("Ordinal/lexon" + suffix).c_str(), LexonOrdinal, set,
                                   backend)
          ->MinTime(min_time);
    }
    for (const std::string backend : {"mem", "file", "hotfile"}) {
      const std::string suffix = "/" + set + "/" + backend;
      benchmark::RegisterBenchmark(("Exact/marisa" + suffix).c_str(), MarisaExact, set, backend)
          ->MinTime(min_time);
      benchmark::RegisterBenchmark(("Complete10/marisa" + suffix).c_str(), MarisaComplete, set,
                                   backend)
          ->MinTime(min_time);
      benchmark::RegisterBenchmark(("Ordinal/marisa" + suffix).c_str(), MarisaOrdinal, set,
                                   backend)
          ->MinTime(min_time);
    }
  }
  for (const std::string backend : {"mem", "file", "hotfile"}) {
    benchmark::RegisterBenchmark(("Prefixes/lexon/prefixes/" + backend).c_str(), LexonPrefixes,
                                 backend)
        ->MinTime(min_time);
  }
  for (const std::string backend : {"mem", "file", "hotfile"}) {
    benchmark::RegisterBenchmark(("Prefixes/marisa/prefixes/" + backend).c_str(),
                                 MarisaPrefixes, backend)
        ->MinTime(min_time);
  }
}

// The console output, then the ratios of the run: lexon's CPU time against
// marisa's on the same set and back end, and the file image's against the
// same image in memory. With repetitions the ratios are those of the
// medians (the console shows the aggregates, or only them under
// --benchmark_report_aggregates_only); without, those of the single runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      std::string name = run.run_name.str();
      const size_t option = name.find("/min_time:");
      if (option != std::string::npos) name.resize(option);
      if (run.run_type == Run::RT_Aggregate) {
        median_[name] = run.GetAdjustedCPUTime();
      } else {
        single_[name] = run.GetAdjustedCPUTime();
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    // A median where the benchmark was repeated, else its one run.
    std::map<std::string, double> cpu = single_;
    for (const auto& [name, time] : median_) cpu[name] = time;
    std::fprintf(stdout, "\nRatios of this run (CPU time%s):\n",
                 median_.empty() ? "" : ", medians of the repetitions");
    for (const auto& [name, time] : cpu) {
      // name: what/lexon/set/backend
      const size_t a = name.find('/');
      const size_t b = name.find('/', a + 1);
      if (a == std::string::npos || b == std::string::npos ||
          name.compare(a + 1, b - a - 1, "lexon") != 0) {
        continue;
      }
      const std::string what = name.substr(0, a);
      const std::string rest = name.substr(b + 1);  // set/backend
      const std::string set = rest.substr(0, rest.find('/'));
      const std::string backend = rest.substr(rest.find('/') + 1);
      const std::string peer_what = what == "ExactDn" ? "Exact" : what;
      Print(cpu, name, time, peer_what + "/marisa/" + set + "/" + backend);
      if (backend != "mem") Print(cpu, name, time, what + "/lexon/" + set + "/mem");
    }
  }

 private:
  static void Print(const std::map<std::string, double>& cpu, const std::string& name,
                    double time, const std::string& peer) {
    auto it = cpu.find(peer);
    if (it == cpu.end() || it->second <= 0) return;
    std::fprintf(stdout, "  %-34s / %-34s %7.2fx\n", name.c_str(), peer.c_str(),
                 time / it->second);
  }

  std::map<std::string, double> single_;
  std::map<std::string, double> median_;
};

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
