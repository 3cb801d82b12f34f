// lexon key search beside marisa-trie, on the same generated key sets in one
// run:
//   Exact        key -> hit: LX_Search (exact, wanted 1) / LX_Search_DN,
//                marisa lookup
//   Prefixes     every stored prefix of a number: the path callback of an
//                exact LX_Search over "prefix#payload" entries, marisa
//                common-prefix search over the prefixes
//   Complete10   ten completions of a prefix: LX_Search (wanted 10), marisa
//                predictive search stopped after ten keys
//   Ordinal      ordinal -> key: LX_Find_Key, marisa reverse lookup
// over key sets of 10^5 and 10^6 numbers of 11 to 13 digits and 10^5 UTF-8
// names, with the lexon image in memory ("mem"), or as a file read through
// the library's page cache with lookups spread over the whole set ("file")
// or repeating one key, so that every page it needs stays resident
// ("hotfile"; two keys already need more than the cache's 80 pages).
// marisa runs from memory ("mem") or from a mapped file ("file"). Image
// sizes are printed first.
//
// Run (release build):
//   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DCALLERID_TESTS=OFF
//   cmake --build build/bench --target lexon_bench
//   build/bench/bench/lexon_bench [--benchmark_filter=1e5]
// The ratios of the run are printed at the end.

#include <benchmark/benchmark.h>
#include <marisa.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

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

std::string TempPath(const std::string& name) {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/lexon_bench_XXXXXX";
    const char* made = mkdtemp(tmpl);
    return std::string(made ? made : "/tmp");
  }();
  return dir + "/" + name;
}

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
      std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
      std::exit(1);
    }
    bytes_ = image_.bytes;
    mem_img_ = hx_img{HX_IMG_ARRAY, static_cast<uint32_t>(bytes_.size()), bytes_.data(),
                      nullptr, 0};
    hx_img* mem[] = {&mem_img_};
    mem_ = LX_Initialize(mem, 1);

    const std::string path = TempPath(name + ".img");
    FILE* w = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes_.data(), 1, bytes_.size(), w);
    std::fclose(w);
    stream_ = std::fopen(path.c_str(), "rb");
    file_img_ = hx_img{HX_IMG_FILE, static_cast<uint32_t>(bytes_.size()), stream_, nullptr, 0};
    hx_img* file[] = {&file_img_};
    file_ = LX_Initialize(file, 1);
    if (mem_ == nullptr || file_ == nullptr) {
      std::fprintf(stderr, "%s: the image did not open\n", name.c_str());
      std::exit(1);
    }

    marisa::Keyset keyset;
    for (const std::string& k : marisa_keys) keyset.push_back(k.c_str(), k.size());
    marisa_.build(keyset);
    const std::string marisa_path = TempPath(name + ".marisa");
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
  }
  DataSet& ref = *set;
  sets[name] = std::move(set);
  return ref;
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

// A key_context over the UTF-16 units of a UTF-8 text.
class KeyContext {
 public:
  explicit KeyContext(const std::string& text) {
    const unsigned char* c = reinterpret_cast<const unsigned char*>(text.c_str());
    while (*c != 0) {
      if (c[0] < 0x80) {
        units_.push_back(c[0]);
        c += 1;
      } else if ((c[0] & 0xE0) == 0xC0) {
        units_.push_back(static_cast<uint16_t>(((c[0] & 0x1F) << 6) | (c[1] & 0x3F)));
        c += 2;
      } else {
        units_.push_back(static_cast<uint16_t>(((c[0] & 0x0F) << 12) |
                                               ((c[1] & 0x3F) << 6) | (c[2] & 0x3F)));
        c += 3;
      }
    }
    std::memset(&kc_, 0, sizeof kc_);
    kc_.npos = static_cast<int32_t>(units_.size());
    for (size_t i = 0; i < units_.size(); ++i) {
      kc_.keys[i] = &units_[i];
      kc_.keys_size[i] = 1;
    }
  }
  KeyContext(const KeyContext& o) : KeyContext(std::string()) { *this = o; }
  KeyContext& operator=(const KeyContext& o) {
    units_ = o.units_;
    kc_ = o.kc_;
    for (size_t i = 0; i < units_.size(); ++i) kc_.keys[i] = &units_[i];
    return *this;
  }
  key_context* get() { return &kc_; }

 private:
  std::vector<uint16_t> units_;
  key_context kc_;
};

std::vector<KeyContext> Contexts(const std::vector<std::string>& texts, size_t limit) {
  std::vector<KeyContext> out;
  for (size_t i = 0; i < texts.size() && i < limit; ++i) out.emplace_back(texts[i]);
  return out;
}

// "hotfile" repeats one key; the others spread over 4096.
size_t Spread(const std::string& backend) { return backend == "hotfile" ? 1 : 4096; }

void CountHit(void* ctx, const char*) { ++*static_cast<int64_t*>(ctx); }

// Every call starts a new query, as the library's callers do: the id must
// differ from the held query's, also across repeated runs of a benchmark.
uint32_t NewQueryId() {
  static uint32_t id = 0;
  return ++id;
}

void LexonExact(benchmark::State& state, std::string set_name, std::string backend) {
  DataSet& set = Get(set_name);
  lx_handle* h = set.dict->lexon(backend);
  std::vector<KeyContext> kcs = Contexts(set.queries, Spread(backend));
  lx_result_item item{};
  size_t i = 0;
  int64_t found = 0;
  for (auto _ : state) {
    key_context* kc = kcs[i++ % kcs.size()].get();
    kc->exact = 1;
    kc->wanted = 1;
    kc->query_id = NewQueryId();
    lx_search_result result{0, &item};
    LX_Search(h, kc, &result);
    found += result.count;
  }
  if (found != state.iterations()) state.SkipWithError("a key was not found");
  state.SetItemsProcessed(state.iterations());
}

void LexonExactDn(benchmark::State& state, std::string set_name, std::string backend) {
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
  DataSet& set = Get(set_name);
  const marisa::Trie& trie = set.dict->marisa(backend);
  marisa::Agent agent;
  size_t i = 0;
  int64_t misses = 0;
  for (auto _ : state) {
    const std::string& q = set.queries[i++ % set.queries.size()];
    agent.set_query(q.c_str(), q.size());
    misses += !trie.lookup(agent);
  }
  if (misses != 0) state.SkipWithError("a key was not found");
  state.SetItemsProcessed(state.iterations());
}

void LexonPrefixes(benchmark::State& state, std::string backend) {
  DataSet& set = Get("prefixes");
  lx_handle* h = set.dict->lexon(backend);
  std::vector<KeyContext> kcs = Contexts(set.numbers, Spread(backend));
  lx_result_item items[2];
  std::memset(items, 0, sizeof items);
  int64_t told = 0;
  size_t i = 0;
  for (auto _ : state) {
    // As the attribution lookup asks: exact, two hits, the callback.
    key_context* kc = kcs[i++ % kcs.size()].get();
    kc->exact = 1;
    kc->wanted = 2;
    kc->query_id = NewQueryId();
    kc->callback_ctx = &told;
    kc->callback = CountHit;
    lx_search_result result{0, items};
    LX_Search(h, kc, &result);
  }
  state.counters["prefixes/number"] =
      static_cast<double>(told) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

void MarisaPrefixes(benchmark::State& state, std::string backend) {
  DataSet& set = Get("prefixes");
  const marisa::Trie& trie = set.dict->marisa(backend);
  marisa::Agent agent;
  int64_t found = 0;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& q = set.numbers[i++ % set.numbers.size()];
    agent.set_query(q.c_str(), q.size());
    while (trie.common_prefix_search(agent)) ++found;
  }
  state.counters["prefixes/number"] =
      static_cast<double>(found) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

void LexonComplete(benchmark::State& state, std::string set_name, std::string backend) {
  DataSet& set = Get(set_name);
  lx_handle* h = set.dict->lexon(backend);
  std::vector<KeyContext> kcs = Contexts(set.prefixes, Spread(backend));
  lx_result_item items[10];
  std::memset(items, 0, sizeof items);
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    key_context* kc = kcs[i++ % kcs.size()].get();
    kc->wanted = 10;
    kc->query_id = NewQueryId();
    lx_search_result result{0, items};
    LX_Search(h, kc, &result);
    hits += result.count;
  }
  state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

void MarisaComplete(benchmark::State& state, std::string set_name, std::string backend) {
  DataSet& set = Get(set_name);
  const marisa::Trie& trie = set.dict->marisa(backend);
  marisa::Agent agent;
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const std::string& q = set.prefixes[i++ % set.prefixes.size()];
    agent.set_query(q.c_str(), q.size());
    for (int n = 0; n < 10 && trie.predictive_search(agent); ++n) ++hits;
  }
  state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

void LexonOrdinal(benchmark::State& state, std::string set_name, std::string backend) {
  DataSet& set = Get(set_name);
  lx_handle* h = set.dict->lexon(backend);
  std::mt19937 rng(5);
  std::vector<int32_t> dns;
  for (size_t k = 0; k < Spread(backend); ++k) dns.push_back(static_cast<int32_t>(rng() % set.dict->key_count()));
  char buf[LX_KEY_TEXT_SIZE];
  size_t i = 0;
  int64_t misses = 0;
  for (auto _ : state) misses += LX_Find_Key(h, dns[i++ % dns.size()], buf, sizeof buf) != 0;
  if (misses != 0) state.SkipWithError("an ordinal was not found");
  state.SetItemsProcessed(state.iterations());
}

void MarisaOrdinal(benchmark::State& state, std::string set_name, std::string backend) {
  DataSet& set = Get(set_name);
  const marisa::Trie& trie = set.dict->marisa(backend);
  std::mt19937 rng(5);
  std::vector<size_t> ids;
  for (size_t k = 0; k < 4096; ++k) ids.push_back(rng() % trie.num_keys());
  marisa::Agent agent;
  size_t i = 0;
  for (auto _ : state) {
    agent.set_query(ids[i++ % ids.size()]);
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
    for (const std::string backend : {"mem", "file"}) {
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
  for (const std::string backend : {"mem", "file"}) {
    benchmark::RegisterBenchmark(("Prefixes/marisa/prefixes/" + backend).c_str(),
                                 MarisaPrefixes, backend)
        ->MinTime(min_time);
  }
}

// The console output, then the ratios of the run: lexon's CPU time against
// marisa's on the same set and back end, and the file image's against the
// same image in memory.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      std::string name = run.benchmark_name();
      const size_t option = name.find("/min_time:");
      if (option != std::string::npos) name.resize(option);
      cpu_[name] = run.GetAdjustedCPUTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::fprintf(stdout, "\nRatios of this run (CPU time):\n");
    for (const auto& [name, time] : cpu_) {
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
      Print(name, time, peer_what + "/marisa/" + set + "/" + (backend == "mem" ? "mem" : "file"));
      if (backend != "mem") Print(name, time, what + "/lexon/" + set + "/mem");
    }
  }

 private:
  void Print(const std::string& name, double time, const std::string& peer) {
    auto it = cpu_.find(peer);
    if (it == cpu_.end() || it->second <= 0) return;
    std::fprintf(stdout, "  %-34s / %-34s %7.2fx\n", name.c_str(), peer.c_str(),
                 time / it->second);
  }

  std::map<std::string, double> cpu_;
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
