// Offline caller ID beside SQLite, on the same generated numbers and shops.
//
// The host's pattern per incoming call: open the files of every downloaded
// city, register each with a caller-ID manager, look one number up, remove
// every city and close the files (Cycle); and the lookup alone on registered
// cities (Lookup). The SQLite peer holds the same numbers and shop phones in
// indexed tables, one database file per city, as a database that applied
// the city's updates holds them: opened, queried with bound parameters and
// closed the same way (SqliteCycle: each statement prepared when an opened
// database first needs it), or kept open with its statements prepared once
// (SqliteLookup). Register is the engine's part of the cycle alone: the
// host's handles stay open.
//
// The cycle rows also count memory: lookup_kB is the heap a call holds at
// its peak, once the number is answered and before anything is removed or
// closed; kept_kB is what stays in use after the run's last call against
// before its first (memory a call leaves behind for the next); read_calls is
// the number of read system calls (pread or read, as the kernel counts them
// in /proc/self/io) one call makes, which varies with the case: the blocks
// our registration and lookup reach, the pages SQLite reads.
//
// Cases: base (a number of number.img), update (a number of
// numberUpdate.img), business (a shop phone: a business answer), miss (no
// city knows the number, so every city is asked). One manager lives through
// the whole run, as the engine facade's does. Cities: 1, 5, 20 (copies
// of one generated city, each opened through its own handles). Sizes: 10^4
// numbers with 2x10^3 shops, and 10^6 numbers with 2x10^5 shops per city.
// The generated files are built once per run (the large city takes a while)
// in a temporary folder and read with a warm OS cache. Before the timings
// each case is asked of both sides, and the program stops unless both give
// the same answer: the same caller or business name (the shop's name joined
// with its short name) and classification, or none for a miss.
//
// Run (release build):
//   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DCALLERID_TESTS=OFF
//   cmake --build build/bench --target city_bench
//   build/bench/bench/city_bench [--benchmark_filter=Cycle]

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/sqlite_peer.h"
#include "city_builder/city_builder.h"
#include "tessera/yellowpage/yellow_search_manager.h"

namespace {

using bench::PeerAsk;
using bench::PeerCity;
using city_tools::CityListing;
using city_tools::NumberEntry;
using city_tools::Shop;
using tessera::FileDescription;
using tessera::SearchResult_CallerID;
using tessera::YellowSearchManager;

enum Case { kBase, kUpdate, kBusiness, kMiss };
const char* const kCaseNames[] = {"base", "update", "business", "miss"};

// One generated city on disk, in both forms, with a number of each case.
struct Dataset {
  std::string folder;
  std::string sqlite;
  std::string ask[4];
  std::string answer[4];  // both sides' answer (name|classification, "" for none)
};

std::string Digits(std::mt19937_64& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + rng() % 10));
  return s;
}

// The prefix of the program's temporary folder.
constexpr char kProgram[] = "city_bench";

// The open handles of one city, as the host layer opens them.
struct OpenCity {
  FILE* files[9] = {};
  FileDescription Description() const {
    FileDescription f;
    f.data = files[0];
    f.index = files[1];
    f.table = files[2];
    f.number = files[3];
    f.dataUpdate = files[4];
    f.indexUpdate = files[5];
    f.tableUpdate = files[6];
    f.numberUpdate = files[7];
    f.priority = files[8];
    return f;
  }
  void Open(const std::string& folder) {
    static const char* const kNames[] = {
        city_tools::kDataFile,        city_tools::kIndexFile,
        city_tools::kTableFile,       city_tools::kNumberFile,
        city_tools::kDataUpdateFile,  city_tools::kIndexUpdateFile,
        city_tools::kTableUpdateFile, city_tools::kNumberUpdateFile,
        city_tools::kPriorityFile};
    for (int i = 0; i < 9; ++i) files[i] = std::fopen((folder + "/" + kNames[i]).c_str(), "rb");
  }
  void Close() {
    for (FILE*& f : files) {
      if (f != nullptr) std::fclose(f);
      f = nullptr;
    }
  }
};

// Our answer, rendered as the peer's.
std::string Ask(YellowSearchManager* manager, const std::string& number) {
  SearchResult_CallerID answer;
  if (manager->GetCallerIDInfo(&answer, number) != 1) return std::string();
  return tessera::UTF8_STRING(answer.name) + "|" + tessera::UTF8_STRING(answer.classifyType);
}

// Both sides answer every case alike (a name for every case but the miss),
// or the program stops.
void CheckAnswers(Dataset* d, const char* what) {
  OpenCity city;
  city.Open(d->folder);
  YellowSearchManager manager;
  if (manager.CreatFileForCaller(city.Description()) < 0) bench::Fail("the city was refused");
  PeerCity peer(d->sqlite);
  for (int c = kBase; c <= kMiss; ++c) {
    const std::string ours = Ask(&manager, d->ask[c]);
    bench::CheckSame(what, d->ask[c], ours, peer.Ask(d->ask[c]));
    if (ours.empty() != (c == kMiss)) {
      bench::Fail(std::string(what) + ": unexpected answer for " + kCaseNames[c]);
    }
    d->answer[c] = ours;
  }
  city.Close();
}

const Dataset& Data(int size) {
  bench::ProgramFolder(kProgram);  // made first, so that it outlives the data
  static std::map<int, Dataset> built;
  auto it = built.find(size);
  if (it != built.end()) return it->second;

  const size_t numberCount = size == 0 ? 10000 : 1000000;
  const size_t shopCount = numberCount / 5;
  std::mt19937_64 rng(20240301 + size);
  static const char* const kMarks[] = {"crank", "fraud", "house agent", "express", ""};

  CityListing c;
  c.city_prefix = "+8610";
  c.area_prefix = "010";
  c.data_time = 20240301;
  c.number_time = 20240302;
  std::set<std::string> used;
  auto fresh = [&](const std::string& prefix, int digits) {
    std::string n;
    do n = prefix + Digits(rng, digits);
    while (!used.insert(n).second);
    return n;
  };
  for (size_t i = 0; i < numberCount; ++i) {
    const char* mark = kMarks[rng() % 5];
    c.numbers.push_back({fresh("+86138", 8), "N" + std::to_string(i), mark,
                         rng() % 3 ? "others" : mark, rng() % 50 ? "" : std::to_string(i)});
  }
  for (size_t i = 0; i < shopCount; ++i) {
    Shop s;
    s.id = 1000000 + i * 7;
    s.name = "Shop" + std::to_string(rng() % 100000000);
    s.short_name = "S" + std::to_string(i);
    s.phones = {fresh("+8610", 8)};
    if (i % 4 == 0) s.phones.push_back(fresh("+8610", 8));
    s.priority = static_cast<uint8_t>(rng() % 128);
    c.shops.push_back(s);
  }
  city_tools::NumberUpdate numberUpdate;
  numberUpdate.data_time = 20240310;
  for (size_t i = 0; i < numberCount / 100; ++i) {
    numberUpdate.added.push_back({fresh("+86139", 8), "U" + std::to_string(i), "crank",
                                  "others", ""});
  }
  numberUpdate.withdrawn = {c.numbers[1]};
  c.number_update = numberUpdate;
  city_tools::DataUpdate dataUpdate;
  dataUpdate.data_time = 20240310;
  for (size_t i = 0; i < shopCount / 100; ++i) {
    Shop s = c.shops[i * 50];
    s.name += "New";
    dataUpdate.shops.push_back(s);
  }
  c.data_update = dataUpdate;

  Dataset d;
  d.folder = bench::ProgramFolder(kProgram).file("city" + std::to_string(size));
  city_tools::CityFiles files;
  std::string error;
  std::error_code made;
  if (!std::filesystem::create_directory(d.folder, made) ||
      !city_tools::BuildCity(c, &files, &error) ||
      !city_tools::WriteCity(files, d.folder, &error)) {
    bench::Fail("city: " + error);
  }
  // The peer holds the city with its updates applied.
  std::vector<NumberEntry> numbers;
  for (size_t i = 0; i < c.numbers.size(); ++i) {
    if (i != 1) numbers.push_back(c.numbers[i]);  // the withdrawn entry
  }
  numbers.insert(numbers.end(), numberUpdate.added.begin(), numberUpdate.added.end());
  std::vector<Shop> shops = c.shops;
  for (const Shop& changed : dataUpdate.shops) {
    for (Shop& s : shops) {
      if (s.id == changed.id) s = changed;
    }
  }
  d.sqlite = d.folder + "/city.sqlite";
  bench::PeerCityLayout layout;
  layout.vip = true;
  layout.analyze = true;
  bench::WritePeerCity(d.sqlite, numbers, shops, layout);
  d.ask[kBase] = c.numbers[numberCount / 2].number;
  d.ask[kUpdate] = numberUpdate.added.back().number;
  d.ask[kBusiness] = c.shops[shopCount / 2 + 1].phones.front();
  d.ask[kMiss] = fresh("+86138", 8);  // beside the stored numbers, in none
  CheckAnswers(&d, size == 0 ? "city_bench/small" : "city_bench/large");
  std::fprintf(stderr, "city of %zu numbers and %zu shops in %s: both sides agree\n", numberCount,
               shopCount, d.folder.c_str());
  return built.emplace(size, d).first->second;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// The answer of the last iteration must be the case's.
void CheckAnswer(benchmark::State& state, const std::string& answer, const Dataset& d, Case c) {
  if (answer != d.answer[c]) state.SkipWithError("unexpected answer");
}

// Times call(nullptr), one whole per-call cycle that leaves its answer in
// *answer, then makes one more call to count the heap it holds once it has
// answered (lookup_kB, call(&peak) records it), its read system calls
// (read_calls) and what the run's calls left in use (kept_kB), and checks
// the answer.
template <typename Call>
void RunCycles(benchmark::State& state, Call call, const std::string& answer, const Dataset& d,
               Case c) {
  const size_t before = HeapInUse();
  for (auto _ : state) call(nullptr);
  const size_t start = HeapInUse();
  size_t peak = 0;
  bench::ReadCallCount reads;
  reads.Start();
  call(&peak);
  const int64_t readCalls = reads.Stop();
  const double kib = 1024.0;
  state.counters["lookup_kB"] = (static_cast<double>(peak) - static_cast<double>(start)) / kib;
  state.counters["kept_kB"] = (static_cast<double>(HeapInUse()) - static_cast<double>(before)) / kib;
  if (readCalls >= 0) state.counters["read_calls"] = static_cast<double>(readCalls);
  CheckAnswer(state, answer, d, c);
  state.SetLabel(kCaseNames[c]);
}

void BM_Cycle(benchmark::State& state) {
  const Case c = static_cast<Case>(state.range(0));
  const int cities = static_cast<int>(state.range(1));
  const Dataset& d = Data(static_cast<int>(state.range(2)));
  std::vector<OpenCity> open(static_cast<size_t>(cities));
  std::string answer;
  // The engine facade keeps one manager for the life of the process.
  YellowSearchManager manager;
  std::vector<int> ids;
  auto call = [&](size_t* peak) {
    ids.clear();
    for (OpenCity& city : open) {
      city.Open(d.folder);
      ids.push_back(manager.CreatFileForCaller(city.Description()));
    }
    answer = Ask(&manager, d.ask[c]);
    if (peak != nullptr) *peak = HeapInUse();
    for (int id : ids) manager.DeleteFile(id);
    for (OpenCity& city : open) city.Close();
  };
  RunCycles(state, call, answer, d, c);
}

// The engine's part of the cycle: the host's handles stay open (registered,
// asked and removed on every iteration, but opened once).
void BM_Register(benchmark::State& state) {
  const Case c = static_cast<Case>(state.range(0));
  const int cities = static_cast<int>(state.range(1));
  const Dataset& d = Data(static_cast<int>(state.range(2)));
  std::vector<OpenCity> open(static_cast<size_t>(cities));
  for (OpenCity& city : open) city.Open(d.folder);
  std::string answer;
  YellowSearchManager manager;
  std::vector<int> ids;
  for (auto _ : state) {
    ids.clear();
    for (OpenCity& city : open) ids.push_back(manager.CreatFileForCaller(city.Description()));
    answer = Ask(&manager, d.ask[c]);
    for (int id : ids) manager.DeleteFile(id);
  }
  for (OpenCity& city : open) city.Close();
  CheckAnswer(state, answer, d, c);
  state.SetLabel(kCaseNames[c]);
}

void BM_Lookup(benchmark::State& state) {
  const Case c = static_cast<Case>(state.range(0));
  const int cities = static_cast<int>(state.range(1));
  const Dataset& d = Data(static_cast<int>(state.range(2)));
  std::vector<OpenCity> open(static_cast<size_t>(cities));
  std::string answer;
  {
    YellowSearchManager manager;
    for (OpenCity& city : open) {
      city.Open(d.folder);
      manager.CreatFileForCaller(city.Description());
    }
    for (auto _ : state) answer = Ask(&manager, d.ask[c]);
  }
  for (OpenCity& city : open) city.Close();
  CheckAnswer(state, answer, d, c);
  state.SetLabel(kCaseNames[c]);
}

void BM_SqliteCycle(benchmark::State& state) {
  const Case c = static_cast<Case>(state.range(0));
  const int cities = static_cast<int>(state.range(1));
  const Dataset& d = Data(static_cast<int>(state.range(2)));
  std::vector<std::unique_ptr<PeerCity>> dbs(static_cast<size_t>(cities));
  std::string answer;
  auto call = [&](size_t* peak) {
    for (auto& db : dbs) db = std::make_unique<PeerCity>(d.sqlite);
    answer = PeerAsk(dbs, d.ask[c]);
    if (peak != nullptr) *peak = HeapInUse();
    for (auto& db : dbs) db.reset();
  };
  RunCycles(state, call, answer, d, c);
}

void BM_SqliteLookup(benchmark::State& state) {
  const Case c = static_cast<Case>(state.range(0));
  const int cities = static_cast<int>(state.range(1));
  const Dataset& d = Data(static_cast<int>(state.range(2)));
  std::vector<std::unique_ptr<PeerCity>> dbs(static_cast<size_t>(cities));
  for (auto& db : dbs) db = std::make_unique<PeerCity>(d.sqlite);
  // Prepared once per open database, before the timings.
  std::string answer = PeerAsk(dbs, d.ask[kMiss]);
  for (auto _ : state) answer = PeerAsk(dbs, d.ask[c]);
  CheckAnswer(state, answer, d, c);
  state.SetLabel(kCaseNames[c]);
}

void Arguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"case", "cities", "size"});
  for (int size : {0, 1}) {
    for (int cities : {1, 5, 20}) {
      for (int c = kBase; c <= kMiss; ++c) b->Args({c, cities, size});
    }
  }
}

BENCHMARK(BM_Cycle)->Apply(Arguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteCycle)->Apply(Arguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Register)->Apply(Arguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lookup)->Apply(Arguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteLookup)->Apply(Arguments)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
