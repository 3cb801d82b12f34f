// Yellow-page queries beside SQLite with an FTS5 prefix index, on the same
// generated shops.
//
// Two scoped city databases (one of type 1, one of type 2) of 2x10^5 shops
// each (set YELLOWPAGE_BENCH_SHOPS for another size): every 20th shop is a
// main shop with three branches. Cases:
// - Keystroke/{memory,file}: keyword typing sequences, one character at a
//   time (up to 16 characters of 64 shop names; a branch typed after its main
//   shop's name, then the next name), one
//   Query per iteration, with the name dictionaries in memory (as
//   setSearchScope leaves them) or in file mode. The peer runs, per
//   keystroke and per database, a prefix MATCH on an FTS5 table of names
//   (prefix index on 1..4 characters) ordered by priority, limited to 50,
//   plus the branches of main shops named by the text's beginning.
// - Phone/{memory,file}: phone-prefix queries (kind 4) of 7 to 9 digits;
//   the peer a range scan of an indexed phone column, 20 rows per database.
// - Details: GetDetailInfo of 20 keyword results; the peer 20 point queries
//   by shop id.
// SQLite runs on its database files and on in-memory copies of them.
//
// Run (release build):
//   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DCALLERID_TESTS=OFF
//   cmake --build build/bench --target yellowpage_bench
//   build/bench/bench/yellowpage_bench --benchmark_min_time=0.2

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "city_builder/city_builder.h"
#include "tessera/yellowpage/yellow_search_manager.h"

namespace {

using city_tools::CityListing;
using city_tools::Shop;
using tessera::ISearchResult;
using tessera::SearchResult_YellowPage;
using tessera::YellowSearchManager;

const char* const kSyllables[] = {"an", "bei", "chang", "da", "fu", "guo", "hua", "jin",
                                  "kang", "li", "ming", "ning", "ping", "qing", "rui", "shun",
                                  "tai", "wan", "xin", "yuan", "zhong", "de", "hao", "le"};

struct City {
  std::string folder;
  std::string sqlite;
  std::vector<FILE*> files;
  tessera::FileDescription description;
};

struct Data {
  City cities[2];
  std::vector<std::string> keystrokes;  // typing sequences, flattened
  std::vector<std::string> phones;      // phone prefixes as typed
};

void Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", message ? message : "?");
    std::abort();
  }
}

size_t ShopCount() {
  const char* env = std::getenv("YELLOWPAGE_BENCH_SHOPS");
  const long n = env != nullptr ? std::atol(env) : 200000;
  return n >= 100 ? static_cast<size_t>(n) : 100;
}

std::vector<Shop> MakeShops(std::mt19937_64& rng, size_t count, uint64_t firstId) {
  std::vector<Shop> shops;
  shops.reserve(count);
  uint64_t id = firstId;
  while (shops.size() < count) {
    std::string name;
    const int parts = 2 + static_cast<int>(rng() % 3);
    for (int p = 0; p < parts; ++p) name += kSyllables[rng() % std::size(kSyllables)];
    Shop s;
    s.id = id++;
    s.name = name;
    s.short_name = name.substr(0, 4);
    s.phones = {"+8610" + std::to_string(60000000 + rng() % 30000000)};
    s.priority = static_cast<uint8_t>(rng() % 10);
    if (shops.size() % 20 == 0 && shops.size() + 4 <= count) {
      s.form = 1;
      const uint64_t main = s.id;
      shops.push_back(s);
      for (const char* suffix : {"dian", "men", "lu"}) {
        Shop b;
        b.id = id++;
        b.name = kSyllables[rng() % std::size(kSyllables)] + std::string(suffix);
        b.form = 2;
        b.main_shop_id = main;
        b.priority = static_cast<uint8_t>(rng() % 10);
        b.phones = {"+8610" + std::to_string(60000000 + rng() % 30000000)};
        shops.push_back(b);
      }
      continue;
    }
    shops.push_back(s);
  }
  return shops;
}

// The SQLite peer of one city: shops, an FTS5 name table with a prefix
// index, indexed names, phones and branch rows by main shop.
void WriteSqlite(const std::string& path, const std::vector<Shop>& shops) {
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  Exec(db,
       "CREATE TABLE shop(id INTEGER PRIMARY KEY, name TEXT, short TEXT, phone TEXT,"
       " priority INTEGER, form INTEGER, main INTEGER);"
       "CREATE VIRTUAL TABLE names USING fts5(name, content='shop', content_rowid='id',"
       " prefix='1 2 3 4');"
       "CREATE INDEX shop_phone ON shop(phone);"
       "CREATE INDEX shop_main ON shop(main);"
       "CREATE INDEX shop_name ON shop(name);"
       "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO shop VALUES(?,?,?,?,?,?,?)", -1, &insert, nullptr);
  for (const Shop& s : shops) {
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(s.id));
    sqlite3_bind_text(insert, 2, s.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, s.short_name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, s.phones.front().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 5, s.priority);
    sqlite3_bind_int(insert, 6, s.form);
    sqlite3_bind_int64(insert, 7, static_cast<sqlite3_int64>(s.main_shop_id));
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "INSERT INTO names(names) VALUES('rebuild'); COMMIT");
  sqlite3_close(db);
}

Data* MakeData() {
  auto* d = new Data;
  std::mt19937_64 rng(7);
  const size_t count = ShopCount();
  std::vector<std::string> names;
  for (int c = 0; c < 2; ++c) {
    City& city = d->cities[c];
    char tmpl[] = "/tmp/yellowpage_bench_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    city.folder = tmpl;
    city.sqlite = city.folder + "/shops.sqlite";
    CityListing listing;
    listing.city_prefix = "+8610";
    listing.area_prefix = "010";
    listing.shops = MakeShops(rng, count, 1 + static_cast<uint64_t>(c) * 10000000);
    city_tools::CityFiles files;
    std::string error;
    if (!city_tools::BuildCity(listing, &files, &error) ||
        !city_tools::WriteCity(files, city.folder, &error)) {
      std::fprintf(stderr, "city: %s\n", error.c_str());
      std::abort();
    }
    WriteSqlite(city.sqlite, listing.shops);
    for (int i = 0; i < 32; ++i) {
      const size_t at = rng() % listing.shops.size();
      const Shop& s = listing.shops[at];
      // A branch is typed after its main shop's name.
      std::string typed = s.name;
      for (size_t m = at; s.form == 2 && m-- > 0;) {
        if (listing.shops[m].id == s.main_shop_id) {
          typed = listing.shops[m].name + s.name;
          break;
        }
      }
      names.push_back(typed);
      d->phones.push_back(s.phones.front().substr(5, 7 + rng() % 3));
    }
    auto open = [&](const char* name) {
      FILE* f = std::fopen((city.folder + "/" + name).c_str(), "rb");
      city.files.push_back(f);
      return f;
    };
    city.description.databaseType = c == 0 ? 1 : 2;
    city.description.data = open(city_tools::kDataFile);
    city.description.index = open(city_tools::kIndexFile);
    city.description.table = open(city_tools::kTableFile);
  }
  for (const std::string& name : names) {
    for (size_t n = 1; n <= name.size() && n <= 16; ++n) d->keystrokes.push_back(name.substr(0, n));
  }
  return d;
}

Data& TheData() {
  static Data* data = MakeData();
  return *data;
}

// A manager with both cities scoped; file mode moves the name dictionaries
// back out of memory.
std::unique_ptr<YellowSearchManager> Scoped(bool memory) {
  auto manager = std::make_unique<YellowSearchManager>();
  unsigned ids[2];
  for (int c = 0; c < 2; ++c) {
    ids[c] = static_cast<unsigned>(manager->CreatFile(TheData().cities[c].description));
  }
  if (manager->setSearchScope(2, ids) != 1) std::abort();
  if (!memory) {
    manager->scopeType1->CleanMemoryFile();
    manager->scopeType2->CleanMemoryFile();
  }
  return manager;
}

void Release(std::vector<ISearchResult*>& hits) {
  for (ISearchResult* h : hits) delete h;
  hits.clear();
}

void BM_Keystroke(benchmark::State& state) {
  auto manager = Scoped(state.range(0) != 0);
  const std::vector<std::string>& keys = TheData().keystrokes;
  size_t i = 0;
  size_t results = 0;
  std::vector<ISearchResult*> hits;
  for (auto _ : state) {
    manager->Query(tessera::KEY_KEYWORD, keys[i], hits);
    results += hits.size();
    Release(hits);
    i = (i + 1) % keys.size();
  }
  state.counters["results"] =
      benchmark::Counter(static_cast<double>(results), benchmark::Counter::kAvgIterations);
  state.SetLabel(state.range(0) != 0 ? "memory" : "file");
}
BENCHMARK(BM_Keystroke)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_Phone(benchmark::State& state) {
  auto manager = Scoped(state.range(0) != 0);
  const std::vector<std::string>& phones = TheData().phones;
  size_t i = 0;
  std::vector<ISearchResult*> hits;
  for (auto _ : state) {
    manager->Query(tessera::KEY_PHONE, phones[i], hits);
    Release(hits);
    i = (i + 1) % phones.size();
  }
  state.SetLabel(state.range(0) != 0 ? "memory" : "file");
}
BENCHMARK(BM_Phone)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_Details(benchmark::State& state) {
  auto manager = Scoped(true);
  // Light results of keyword queries, 20 at a time.
  std::vector<SearchResult_YellowPage> light;
  std::vector<ISearchResult*> hits;
  for (const std::string& key : TheData().keystrokes) {
    if (key.size() != 3) continue;
    manager->Query(tessera::KEY_KEYWORD, key, hits);
    for (ISearchResult* h : hits) light.push_back(*static_cast<SearchResult_YellowPage*>(h));
    Release(hits);
    if (light.size() >= 200) break;
  }
  if (light.size() < 20) std::abort();
  size_t at = 0;
  for (auto _ : state) {
    for (int k = 0; k < 20; ++k) {
      const SearchResult_YellowPage& l = light[(at + static_cast<size_t>(k)) % light.size()];
      hits.push_back(new SearchResult_YellowPage(l.id, l.mainShopId, l.shopForm, l.dataBaseId,
                                                 l.dataSlot, l.nameNode, l.phoneNode,
                                                 l.recordPos));
    }
    manager->GetDetailInfo(hits, 0, 20);
    Release(hits);
    at = (at + 20) % light.size();
  }
}
BENCHMARK(BM_Details)->Unit(benchmark::kMicrosecond);

// --- SQLite ---

struct Peer {
  sqlite3* db[2] = {};
  sqlite3_stmt* names[2] = {};
  sqlite3_stmt* branches[2] = {};
  sqlite3_stmt* phones[2] = {};
  sqlite3_stmt* detail[2] = {};

  explicit Peer(bool memory) {
    for (int c = 0; c < 2; ++c) {
      sqlite3* file = nullptr;
      if (sqlite3_open_v2(TheData().cities[c].sqlite.c_str(), &file, SQLITE_OPEN_READONLY,
                          nullptr) != SQLITE_OK) {
        std::abort();
      }
      if (memory) {
        sqlite3_open(":memory:", &db[c]);
        sqlite3_backup* copy = sqlite3_backup_init(db[c], "main", file, "main");
        sqlite3_backup_step(copy, -1);
        sqlite3_backup_finish(copy);
        sqlite3_close(file);
      } else {
        db[c] = file;
      }
      Prepare(c, &names[c],
              "SELECT s.id FROM names JOIN shop s ON s.id = names.rowid WHERE names MATCH ?"
              " ORDER BY s.priority DESC LIMIT 50");
      Prepare(c, &branches[c],
              "SELECT b.id FROM shop m JOIN shop b ON b.main = m.id"
              " WHERE m.name = ? AND m.form = 1 LIMIT 40");
      Prepare(c, &phones[c], "SELECT id FROM shop WHERE phone >= ? AND phone < ? LIMIT 20");
      Prepare(c, &detail[c], "SELECT name, short, phone FROM shop WHERE id = ?");
    }
  }
  ~Peer() {
    for (int c = 0; c < 2; ++c) {
      for (sqlite3_stmt* s : {names[c], branches[c], phones[c], detail[c]}) sqlite3_finalize(s);
      sqlite3_close(db[c]);
    }
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  void Prepare(int c, sqlite3_stmt** stmt, const char* sql) {
    if (sqlite3_prepare_v2(db[c], sql, -1, stmt, nullptr) != SQLITE_OK) std::abort();
  }
  static int Drain(sqlite3_stmt* stmt) {
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) ++rows;
    sqlite3_reset(stmt);
    return rows;
  }
  // The same work as a keyword query: names by prefix, then the branches
  // of main shops named by each beginning of the text.
  int Keyword(const std::string& text) {
    int rows = 0;
    const std::string match = "\"" + text + "\"*";
    for (int c = 0; c < 2; ++c) {
      sqlite3_bind_text(names[c], 1, match.c_str(), -1, SQLITE_TRANSIENT);
      rows += Drain(names[c]);
      for (size_t l = 2; l < text.size(); ++l) {
        const std::string prefix = text.substr(0, l);
        sqlite3_bind_text(branches[c], 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
        rows += Drain(branches[c]);
      }
    }
    return rows;
  }
  int Phone(const std::string& digits) {
    const std::string low = "+8610" + digits;
    const std::string high = low + "\x7f";
    int rows = 0;
    for (int c = 0; c < 2; ++c) {
      sqlite3_bind_text(phones[c], 1, low.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(phones[c], 2, high.c_str(), -1, SQLITE_TRANSIENT);
      rows += Drain(phones[c]);
    }
    return rows;
  }
};

void BM_SqliteKeystroke(benchmark::State& state) {
  Peer peer(state.range(0) != 0);
  const std::vector<std::string>& keys = TheData().keystrokes;
  size_t i = 0;
  size_t rows = 0;
  for (auto _ : state) {
    rows += static_cast<size_t>(peer.Keyword(keys[i]));
    i = (i + 1) % keys.size();
  }
  state.counters["results"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
  state.SetLabel(state.range(0) != 0 ? "memory" : "file");
}
BENCHMARK(BM_SqliteKeystroke)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_SqlitePhone(benchmark::State& state) {
  Peer peer(state.range(0) != 0);
  const std::vector<std::string>& phones = TheData().phones;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(peer.Phone(phones[i]));
    i = (i + 1) % phones.size();
  }
  state.SetLabel(state.range(0) != 0 ? "memory" : "file");
}
BENCHMARK(BM_SqlitePhone)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_SqliteDetails(benchmark::State& state) {
  Peer peer(true);
  std::mt19937_64 rng(3);
  const size_t count = ShopCount();
  for (auto _ : state) {
    for (int k = 0; k < 20; ++k) {
      const int c = k % 2;
      const sqlite3_int64 id =
          static_cast<sqlite3_int64>(1 + static_cast<uint64_t>(c) * 10000000 + rng() % count);
      sqlite3_bind_int64(peer.detail[c], 1, id);
      while (sqlite3_step(peer.detail[c]) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(peer.detail[c], 0));
        benchmark::DoNotOptimize(sqlite3_column_text(peer.detail[c], 2));
      }
      sqlite3_reset(peer.detail[c]);
    }
  }
}
BENCHMARK(BM_SqliteDetails)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
