// Yellow-page queries beside SQLite, on the same generated shops, with the
// same queries and the same answers on both sides.
//
// Two scoped city databases (one of type 1, one of type 2) of 2x10^5 shops
// each (set YELLOWPAGE_BENCH_SHOPS for another size): every 20th shop is a
// main shop with three branches. The peer keeps each city in one SQLite
// table of shops (name and its length, short name, phone, the phone as
// shown, priority, form, main shop, branch count, verified flag, record
// position as text, which orders shops of one name as our name dictionary
// does) with covering b-tree indexes on (length, name, position), (form,
// length, name, position), (main shop, name) and (phone, position).
// Cases, each on two storages: "file" (ours reads the city files through
// stdio, the name dictionaries in file mode; SQLite opens its database
// files) and "memory" (ours is handed every city file as a memory stream
// over its bytes, the name dictionaries in the reader's memory mode as
// setSearchScope leaves them; SQLite runs on in-memory copies):
// - Keystroke: keyword typing sequences, one character at a time (up to 16
//   characters of 64 shop names; a branch typed after its main shop's name,
//   then the next name), one Query per iteration. The peer gives the same
//   answer with its own statements: per city the first 50 (30 for one
//   character) names that begin with the text, shortest first; the main
//   shops named by each proper beginning of the text (the first 40 shops of
//   that name), remembered while the text grows, with those of their
//   branches whose names begin with the rest of the text; the first 50
//   (20, 30) branches whose names begin with the text; then the same
//   ranking by priority and grouping of branches under their main shop.
// - Phone: phone-prefix queries (kind 4), half typed as local numbers of the
//   type-2 city (7 or 8 digits), half with the trunk prefix 010 as a user
//   types a number of the type-1 city, which has no city prefix. The peer
//   turns the text into the stored form by the same rules for typed
//   numbers and scans the indexed phone column, 20 rows per city.
// - Details: GetDetailInfo of a page of 20 light keyword hits (name, short
//   name, shown phone, form, main shop, branch count, verified flag, data
//   time); the peer fills the same result objects from 20 point queries by
//   shop id. Both sides make and delete the 20 objects inside the loop. The
//   requests go round one of two pools (second argument, named in the
//   label): "typing", the first 20 hits after every keystroke of the
//   typing sequences that gives 20 or more (at the default size 459
//   requests for 2,448 distinct shops; the check prints the figures), as a
//   list showing each keystroke's hits asks for them;
//   "each shop once", the same hits without repeats in pages of 20, so that
//   no shop is asked twice in a round. Each side keeps its own caches, as a
//   user of it would: our reader its name-and-phone cache (300 names and
//   300 phones a city, first in first out), the data dictionary's page
//   cache (80 pages of 256 bytes: the stream it reads has no descriptor)
//   and, on file, blocks of 8 KiB of each file (32 a file, each filled by
//   one pread); SQLite its connection's page cache (the default 2,000 KiB)
//   over its file, or the whole database in memory. The counter
//   "cached" tells what share of the work a cache served: ours, the share
//   of requested hits whose name and phone the reader's cache held when
//   asked (counted by the check going round the requests as the loop does;
//   about two thirds while typing, none for each shop once); SQLite, the
//   share of page requests its page cache served in the loop. The counter
//   "read_calls" is the read system calls of a request.
// Before the timings every query of each case is asked on both sides on
// both storages, and the program stops unless the answers agree: the same
// hits in the same order (shop id, form, main shop: both sides list the
// names of one length in the name dictionary's key order, the name then
// the record position as text, before the stable ranking by priority;
// only branches of one main shop with the same priority may come in either
// order, as our side sorts the branches found by name by main shop and
// priority alone), the same details for every hit of every detail request.
// SQLite statements are prepared once per open database.
//
// Run (release build):
//   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DCALLERID_TESTS=OFF
//   cmake --build build/bench --target yellowpage_bench
//   build/bench/bench/yellowpage_bench --benchmark_min_time=0.2

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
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

using city_tools::CityListing;
using city_tools::Shop;
using tessera::ISearchResult;
using tessera::SearchResult_YellowPage;
using tessera::UString;
using tessera::YellowSearchManager;

const char* const kSyllables[] = {"an", "bei", "chang", "da", "fu", "guo", "hua", "jin",
                                  "kang", "li", "ming", "ning", "ping", "qing", "rui", "shun",
                                  "tai", "wan", "xin", "yuan", "zhong", "de", "hao", "le"};

constexpr uint64_t kDataTime = 20240301;

enum Storage { kFile = 0, kMemory = 1 };
const char* const kStorageNames[] = {"file", "memory"};

struct City {
  int type = 0;              // database type: 1 country, 2 city
  std::string folder;        // the city files
  std::string sqlite;        // the peer's database
  city_tools::CityFiles files;  // their bytes, for the memory streams
};

struct Data {
  City cities[2];                       // [0] type 1, [1] type 2
  std::vector<std::string> keystrokes;  // typing sequences, flattened
  std::vector<std::string> phones;      // phone prefixes as typed
  std::map<uint64_t, int> priorities;   // of every shop, by id
};

// The prefix of the program's temporary folder.
constexpr char kProgram[] = "yellowpage_bench";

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
    s.verified = rng() % 4 == 0;
    // A main shop has three branches and a phone of its own (the peer does
    // not model a main shop shown as its only branch).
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

// The SQLite peer of one city.
void WriteSqlite(const std::string& path, const std::vector<Shop>& shops,
                 const std::map<uint64_t, uint32_t>& positions) {
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) bench::Fail("sqlite: cannot open " + path);
  bench::Exec(db,
              "PRAGMA journal_mode=OFF;"
              "CREATE TABLE shop(id INTEGER PRIMARY KEY, name TEXT, len INTEGER, short TEXT,"
              " phone TEXT, shown TEXT, priority INTEGER, form INTEGER, main INTEGER,"
              " branches INTEGER, verified INTEGER, pos TEXT);"
              "CREATE TABLE city(datatime INTEGER);"
              "BEGIN");
  std::map<uint64_t, int> branches;
  for (const Shop& s : shops) {
    if (s.form == 2) ++branches[s.main_shop_id];
  }
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO shop VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)",
                     -1, &insert, nullptr);
  for (const Shop& s : shops) {
    const std::string& phone = s.phones.front();
    // Shown in the domestic form: the trunk prefix in place of "+86".
    const std::string shown = "0" + phone.substr(3);
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(s.id));
    const std::string position = std::to_string(positions.at(s.id));
    sqlite3_bind_text(insert, 2, s.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 3, static_cast<int>(s.name.size()));
    sqlite3_bind_text(insert, 4, s.short_name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 5, phone.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 6, shown.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 7, s.priority);
    sqlite3_bind_int(insert, 8, s.form);
    sqlite3_bind_int64(insert, 9, static_cast<sqlite3_int64>(s.main_shop_id));
    sqlite3_bind_int(insert, 10, s.form == 1 ? branches[s.id] : 0);
    sqlite3_bind_int(insert, 11, s.verified ? 1 : 0);
    sqlite3_bind_text(insert, 12, position.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) bench::Fail("sqlite: insert failed");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  const std::string time = "INSERT INTO city VALUES(" + std::to_string(kDataTime) + ")";
  bench::Exec(db, time.c_str());
  bench::Exec(db,
              "COMMIT;"
              "CREATE INDEX shop_len_name ON shop(len, name, pos, id, form, priority);"
              "CREATE INDEX shop_form_len_name ON shop(form, len, name, pos, id, priority, main);"
              "CREATE INDEX shop_main_name ON shop(main, name);"
              "CREATE INDEX shop_phone ON shop(phone, pos, id, priority);"
              "ANALYZE");
  sqlite3_close(db);
}

std::unique_ptr<Data> MakeData() {
  auto d = std::make_unique<Data>();
  std::mt19937_64 rng(7);
  const size_t count = ShopCount();
  std::vector<std::string> names;
  for (int c = 0; c < 2; ++c) {
    City& city = d->cities[c];
    city.type = c == 0 ? 1 : 2;
    city.folder = bench::ProgramFolder(kProgram).file("city" + std::to_string(c));
    city.sqlite = city.folder + "/shops.sqlite";
    CityListing listing;
    listing.city_prefix = "+8610";
    listing.area_prefix = "010";
    listing.data_time = kDataTime;
    listing.shops = MakeShops(rng, count, 1 + static_cast<uint64_t>(c) * 10000000);
    for (const Shop& s : listing.shops) d->priorities[s.id] = s.priority;
    std::string error;
    std::error_code made;
    if (!std::filesystem::create_directory(city.folder, made) ||
        !city_tools::BuildCity(listing, &city.files, &error) ||
        !city_tools::WriteCity(city.files, city.folder, &error)) {
      bench::Fail("city: " + error);
    }
    WriteSqlite(city.sqlite, listing.shops, city.files.base_positions);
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
      // The local digits of a phone, 7 or 8 of them; a number of the
      // country database is typed with its trunk prefix.
      const std::string local = s.phones.front().substr(5, 7 + rng() % 2);
      d->phones.push_back(city.type == 1 ? "010" + local : local);
    }
  }
  for (const std::string& name : names) {
    for (size_t n = 1; n <= name.size() && n <= 16; ++n) d->keystrokes.push_back(name.substr(0, n));
  }
  return d;
}

const Data& TheData() {
  bench::ProgramFolder(kProgram);  // made first, so that it outlives the data
  static const std::unique_ptr<Data> data = MakeData();
  return *data;
}

bool IsPhoneText(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '+'; });
}

bool HasNonDigit(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; });
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// One hit as both sides render it: shop id, form, main shop.
std::string Render(uint64_t id, int form, uint64_t main) {
  return std::to_string(id) + "/" + std::to_string(form) + "/" + std::to_string(main);
}

// One hit as the peer finds it, rendered only when the answers are compared.
struct Hit {
  uint64_t id = 0;
  int form = 0;
  uint64_t main = 0;
};

std::string RenderDetails(const SearchResult_YellowPage& hit) {
  std::string text = std::to_string(hit.id) + "|" + tessera::UTF8_STRING(hit.name) + "|" +
                     tessera::UTF8_STRING(hit.shortName) + "|";
  for (const UString& phone : hit.phoneNumbers) text += tessera::UTF8_STRING(phone) + ",";
  text += "|form " + std::to_string(hit.shopForm) + "|main " + std::to_string(hit.mainShopId) +
          "|branches " + std::to_string(hit.branchShopSize) + "|v " +
          std::to_string(hit.isAddV) + "|time " + std::to_string(hit.dataTime) + "|details " +
          std::to_string(hit.HaveDetailInfo());
  return text;
}

void Release(std::vector<ISearchResult*>& hits) {
  for (ISearchResult* h : hits) delete h;
  hits.clear();
}

// The hits as the check compares them: in their order, except within a
// run of branches of one main shop with the same priority, which is sorted
// by shop id. Both sides rank the branches of a main shop by priority, but
// ours sorts the branches found by name by main shop, then priority (cmp,
// not a stable sort), which leaves the order of equal ones open.
std::vector<std::string> RenderHits(std::vector<Hit> hits) {
  const std::map<uint64_t, int>& priorities = TheData().priorities;
  auto priority = [&](uint64_t id) {
    auto it = priorities.find(id);
    return it != priorities.end() ? it->second : -1;
  };
  for (size_t start = 0; start < hits.size();) {
    const Hit& first = hits[start];
    size_t end = start + 1;
    while (end < hits.size() && first.form == 2 && hits[end].form == 2 &&
           hits[end].main == first.main && priority(hits[end].id) == priority(first.id)) {
      ++end;
    }
    std::sort(hits.begin() + static_cast<ptrdiff_t>(start),
              hits.begin() + static_cast<ptrdiff_t>(end),
              [](const Hit& a, const Hit& b) { return a.id < b.id; });
    start = end;
  }
  std::vector<std::string> out;
  for (const Hit& h : hits) out.push_back(Render(h.id, h.form, h.main));
  return out;
}

std::vector<std::string> RenderHits(const std::vector<ISearchResult*>& hits) {
  std::vector<Hit> out;
  for (ISearchResult* h : hits) {
    const auto* shop = static_cast<const SearchResult_YellowPage*>(h);
    out.push_back({shop->getId(), shop->getShopForm(), shop->getMainShopID()});
  }
  return RenderHits(std::move(out));
}

// --- Ours ---

// A manager with both cities registered and scoped, over the files or over
// memory streams of their bytes.
class Ours {
 public:
  explicit Ours(Storage storage) {
    static const char* const kFiles[] = {city_tools::kDataFile, city_tools::kIndexFile,
                                         city_tools::kTableFile};
    manager_ = std::make_unique<YellowSearchManager>();
    unsigned ids[2];
    for (int c = 0; c < 2; ++c) {
      const City& city = TheData().cities[c];
      FILE* opened[3];
      for (int f = 0; f < 3; ++f) {
        if (storage == kFile) {
          opened[f] = std::fopen((city.folder + "/" + kFiles[f]).c_str(), "rb");
        } else {
          const std::vector<uint8_t>& bytes = city.files.files.at(kFiles[f]);
          opened[f] = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
        }
        if (opened[f] == nullptr) bench::Fail(std::string("cannot open ") + kFiles[f]);
        streams_.push_back(opened[f]);
      }
      tessera::FileDescription description;
      description.databaseType = city.type;
      description.data = opened[0];
      description.index = opened[1];
      description.table = opened[2];
      const int id = manager_->CreatFile(description);
      if (id < 0) bench::Fail("a city was refused");
      ids[c] = static_cast<unsigned>(id);
    }
    if (manager_->setSearchScope(2, ids) != 1) bench::Fail("the cities were not scoped");
    if (storage == kFile) {
      manager_->scopeType1->CleanMemoryFile();
      manager_->scopeType2->CleanMemoryFile();
    }
  }
  ~Ours() {
    manager_.reset();
    for (FILE* f : streams_) std::fclose(f);
  }
  Ours(const Ours&) = delete;
  Ours& operator=(const Ours&) = delete;

  YellowSearchManager& manager() { return *manager_; }

 private:
  std::vector<FILE*> streams_;
  std::unique_ptr<YellowSearchManager> manager_;
};

// --- SQLite ---

// The statements of one city, prepared once per open database.
struct PeerCity {
  sqlite3* db = nullptr;
  int type = 0;
  std::string countryPrefix = "+86";
  std::string cityPrefix;  // "+8610"; none in the country database
  std::string areaPrefix;  // "010"; none in the country database
  uint64_t dataTime = 0;
  int longest = 0;  // the longest name, in bytes
  sqlite3_stmt* names = nullptr;     // names beginning with a text, shortest first
  sqlite3_stmt* named = nullptr;     // shops of one name
  sqlite3_stmt* branchNames = nullptr;  // branches whose names begin with a text
  sqlite3_stmt* branchesOf = nullptr;   // branches of a main shop by the beginning of their names
  sqlite3_stmt* phones = nullptr;    // phones beginning with a number
  sqlite3_stmt* detail = nullptr;    // one shop by id
};

// The first text after every text that begins with prefix.
std::string PrefixEnd(std::string prefix) {
  while (!prefix.empty() && static_cast<unsigned char>(prefix.back()) == 0xFF) prefix.pop_back();
  if (!prefix.empty()) prefix.back() = static_cast<char>(prefix.back() + 1);
  return prefix.empty() ? std::string("\xFF\xFF\xFF\xFF") : prefix;
}

// Binds the texts that begin with prefix as parameters first and first + 1
// (from prefix up to end, end excluded).
void BindRange(sqlite3_stmt* s, int first, const std::string& prefix, const std::string& end) {
  sqlite3_bind_text(s, first, prefix.data(), static_cast<int>(prefix.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(s, first + 1, end.data(), static_cast<int>(end.size()), SQLITE_TRANSIENT);
}

class Peer {
 public:
  explicit Peer(Storage storage) {
    for (int c = 0; c < 2; ++c) {
      const City& source = TheData().cities[c];
      PeerCity& city = cities_[c];
      sqlite3* file = nullptr;
      if (sqlite3_open_v2(source.sqlite.c_str(), &file, SQLITE_OPEN_READONLY, nullptr) !=
          SQLITE_OK) {
        bench::Fail("sqlite: cannot open " + source.sqlite);
      }
      if (storage == kMemory) {
        sqlite3_open(":memory:", &city.db);
        sqlite3_backup* copy = sqlite3_backup_init(city.db, "main", file, "main");
        sqlite3_backup_step(copy, -1);
        sqlite3_backup_finish(copy);
        sqlite3_close(file);
      } else {
        city.db = file;
      }
      city.type = source.type;
      if (city.type != 1) {
        city.cityPrefix = "+8610";
        city.areaPrefix = "010";
      }
      sqlite3_stmt* time = Prepare(city, "SELECT datatime FROM city");
      if (sqlite3_step(time) == SQLITE_ROW) {
        city.dataTime = static_cast<uint64_t>(sqlite3_column_int64(time, 0));
      }
      sqlite3_finalize(time);
      sqlite3_stmt* longest = Prepare(city, "SELECT max(len) FROM shop");
      if (sqlite3_step(longest) == SQLITE_ROW) city.longest = sqlite3_column_int(longest, 0);
      sqlite3_finalize(longest);
      // Names of one length in the order of the name dictionary: by name,
      // then by record position as text (the covering indexes serve them
      // without a sort).
      city.names = Prepare(city,
                           "SELECT id, form, priority FROM shop WHERE len = ?1 AND name >= ?2"
                           " AND name < ?3 ORDER BY name, pos LIMIT ?4");
      city.named = Prepare(city,
                           "SELECT id, form, priority FROM shop WHERE len = ?1 AND name = ?2"
                           " ORDER BY pos LIMIT 40");
      city.branchNames = Prepare(city,
                                 "SELECT id, priority, main FROM shop WHERE form = 2 AND"
                                 " len = ?1 AND name >= ?2 AND name < ?3 ORDER BY name, pos"
                                 " LIMIT ?4");
      city.branchesOf = Prepare(city,
                                "SELECT id, priority FROM shop WHERE main = ?1 AND"
                                " name >= ?2 AND name < ?3 ORDER BY len, name, pos LIMIT 40");
      city.phones = Prepare(city,
                            "SELECT id, priority FROM shop WHERE phone >= ?1 AND phone < ?2"
                            " ORDER BY length(phone), phone, pos LIMIT 20");
      city.detail = Prepare(city,
                            "SELECT name, short, shown, form, main, branches, verified"
                            " FROM shop WHERE id = ?1");
    }
  }
  ~Peer() {
    for (PeerCity& c : cities_) {
      for (sqlite3_stmt* s : {c.names, c.named, c.branchNames, c.branchesOf, c.phones, c.detail}) {
        sqlite3_finalize(s);
      }
      sqlite3_close(c.db);
    }
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // A keyword keystroke: the hits as Query gives them.
  std::vector<Hit> Keyword(const std::string& text);
  // A phone-number query.
  std::vector<Hit> Phone(const std::string& text) {
    std::set<uint64_t> seen;
    std::vector<Candidate> found;
    for (int c : {1, 0}) PhoneSearch(cities_[c], c, text, &found, &seen);
    std::vector<Hit> out;
    for (const Candidate& k : Ranked(found)) out.push_back({k.id, 3, 0});
    return out;
  }
  // Fills a light hit of a city (0 or 1) from its row.
  bool Details(int c, SearchResult_YellowPage* hit);
  // The page requests of both cities' connections that their page caches
  // served (hits) and did not (misses) since the last call; the counts
  // start again at 0.
  void TakePageCacheCounts(int64_t* hits, int64_t* misses) {
    *hits = *misses = 0;
    for (PeerCity& c : cities_) {
      int now = 0;
      int highest = 0;
      sqlite3_db_status(c.db, SQLITE_DBSTATUS_CACHE_HIT, &now, &highest, 1);
      *hits += now;
      sqlite3_db_status(c.db, SQLITE_DBSTATUS_CACHE_MISS, &now, &highest, 1);
      *misses += now;
    }
  }

 private:
  struct Candidate {
    int city = 0;
    uint64_t id = 0;
    int priority = 0;
    bool isMain = false;
    int keyLength = 0;  // a main shop named by a beginning of the text
    uint64_t main = 0;  // a branch found by name
  };

  // Hands take the rows of s, a statement over names of one length (?1)
  // that begin with text (?2, ?3), up to a number of rows (?4): the names
  // of the text's length first, then one byte longer, and so on, until
  // wanted rows were handed over.
  template <typename Take>
  static void ShortestFirst(const PeerCity& city, sqlite3_stmt* s, const std::string& text,
                            int wanted, Take take) {
    const std::string end = PrefixEnd(text);
    int rows = 0;
    for (int length = static_cast<int>(text.size()); length <= city.longest && rows < wanted;
         ++length) {
      sqlite3_bind_int(s, 1, length);
      BindRange(s, 2, text, end);
      sqlite3_bind_int(s, 4, wanted - rows);
      while (sqlite3_step(s) == SQLITE_ROW) {
        ++rows;
        take(s);
      }
      sqlite3_reset(s);
    }
  }

  static sqlite3_stmt* Prepare(PeerCity& city, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(city.db, sql, -1, &s, nullptr) != SQLITE_OK) {
      bench::Fail(std::string("sqlite: ") + sqlite3_errmsg(city.db));
    }
    return s;
  }

  // Stable, by priority (0 to 24, higher first).
  static std::vector<Candidate> Ranked(const std::vector<Candidate>& items) {
    std::vector<Candidate> out = items;
    std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
      return std::clamp(a.priority, 0, 24) > std::clamp(b.priority, 0, 24);
    });
    return out;
  }

  // The number a typed phone text is searched as in one city, by the rules
  // for typed numbers; false when the text is not searched there.
  static bool SearchNumber(const PeerCity& city, const std::string& text, std::string* number) {
    size_t minimum = 8;
    const char first = text[0];
    if (StartsWith(text, city.countryPrefix) || first == '+') {
      *number = text;
      minimum = 7;
    } else if (StartsWith(text, city.areaPrefix) && city.type == 2) {
      *number = city.countryPrefix + text.substr(1);
    } else if (first == '1' && text.size() > 10) {
      *number = city.countryPrefix + text;
      minimum = 7;
    } else if (first == '0') {
      *number = "+86" + text.substr(1);
    } else if ((first == '9' || first == '1') && text.size() < 7) {
      *number = text;
      minimum = 3;
    } else if (StartsWith(text, "400") || StartsWith(text, "800")) {
      *number = text;
      minimum = 4;
    } else {
      *number = city.cityPrefix + text;
    }
    return number->size() >= minimum;
  }

  void PhoneSearch(PeerCity& city, int c, const std::string& text, std::vector<Candidate>* found,
                   std::set<uint64_t>* seen) {
    std::string number;
    if (!IsPhoneText(text) || text.size() < 3 || !SearchNumber(city, text, &number)) return;
    BindRange(city.phones, 1, number, PrefixEnd(number));
    while (sqlite3_step(city.phones) == SQLITE_ROW) {
      const auto id = static_cast<uint64_t>(sqlite3_column_int64(city.phones, 0));
      if (!seen->insert(id).second) continue;
      found->push_back({c, id, sqlite3_column_int(city.phones, 1), false, 0, 0});
    }
    sqlite3_reset(city.phones);
  }

  PeerCity cities_[2];
  // The keyword typed so far, the beginnings of it already searched for
  // main shops (per city), and the main shops found so that still list
  // branches.
  std::string lastText_;
  size_t prefixesDone_[2] = {1, 1};
  std::vector<Candidate> mains_;
};

std::vector<Hit> Peer::Keyword(const std::string& text) {
  const size_t n = text.size();
  const bool nonDigit = HasNonDigit(text);
  if (lastText_.empty() || lastText_.size() > n || !StartsWith(text, lastText_)) {
    mains_.clear();
    prefixesDone_[0] = prefixesDone_[1] = 1;
  }
  std::vector<Candidate> candidates;
  std::set<uint64_t> seen;
  std::map<uint64_t, size_t> mainAt;  // main shops among the candidates
  // Shops whose names begin with the text, the city database first; the
  // country database only for a text that is not all digits.
  for (int c : {1, 0}) {
    if (c == 0 && !nonDigit) continue;
    ShortestFirst(cities_[c], cities_[c].names, text, n == 1 ? 30 : 50, [&](sqlite3_stmt* s) {
      const auto id = static_cast<uint64_t>(sqlite3_column_int64(s, 0));
      if (!seen.insert(id).second) return;
      candidates.push_back({c, id, sqlite3_column_int(s, 2), sqlite3_column_int(s, 1) == 1,
                            static_cast<int>(n), 0});
    });
  }
  // Main shops named by a beginning of the text: those of earlier
  // keystrokes, then those of the beginnings not searched yet.
  for (const Candidate& m : mains_) {
    mainAt[m.id] = candidates.size();
    candidates.push_back(m);
  }
  for (int c : {1, 0}) {
    if (c == 0 && !nonDigit) continue;
    PeerCity& city = cities_[c];
    for (size_t l = prefixesDone_[c] + 1; l < n; ++l) {
      const std::string prefix = text.substr(0, l);
      sqlite3_bind_int(city.named, 1, static_cast<int>(l));
      sqlite3_bind_text(city.named, 2, prefix.data(), static_cast<int>(l), SQLITE_TRANSIENT);
      while (sqlite3_step(city.named) == SQLITE_ROW) {
        if (sqlite3_column_int(city.named, 1) != 1) continue;
        const auto id = static_cast<uint64_t>(sqlite3_column_int64(city.named, 0));
        if (mainAt.count(id) != 0) continue;  // one name: never a longer key
        mainAt[id] = candidates.size();
        candidates.push_back(
            {c, id, sqlite3_column_int(city.named, 2), true, static_cast<int>(l), 0});
      }
      sqlite3_reset(city.named);
      prefixesDone_[c] = l;
    }
  }
  // Branches by their own names, unless their main shops were found by
  // name.
  std::vector<Candidate> branchHits;
  if (n >= 2) {
    const int wanted = n == 2 ? 20 : n == 3 ? 30 : 50;
    for (int c : {1, 0}) {
      ShortestFirst(cities_[c], cities_[c].branchNames, text, wanted, [&](sqlite3_stmt* s) {
        const auto id = static_cast<uint64_t>(sqlite3_column_int64(s, 0));
        const auto main = static_cast<uint64_t>(sqlite3_column_int64(s, 2));
        if (seen.count(main) != 0 || !seen.insert(id).second) return;
        branchHits.push_back({c, id, sqlite3_column_int(s, 1), false, 0, main});
      });
    }
  }
  std::map<uint64_t, std::vector<Candidate>> branchesByMain;
  for (const Candidate& b : branchHits) branchesByMain[b.main].push_back(b);

  std::vector<Hit> out;
  std::vector<Candidate> mains;
  for (Candidate& k : Ranked(candidates)) {
    if (!k.isMain) {
      out.push_back({k.id, 0, 0});
      continue;
    }
    if (k.keyLength >= static_cast<int>(n)) {  // the text names the main shop
      out.push_back({k.id, 1, 0});
      continue;
    }
    // Its branches whose names begin with the rest of the text, and those
    // found by name.
    std::vector<Candidate> items;
    if (k.keyLength != 0) {
      PeerCity& city = cities_[k.city];
      const std::string rest = text.substr(static_cast<size_t>(k.keyLength));
      sqlite3_bind_int64(city.branchesOf, 1, static_cast<sqlite3_int64>(k.id));
      BindRange(city.branchesOf, 2, rest, PrefixEnd(rest));
      while (sqlite3_step(city.branchesOf) == SQLITE_ROW) {
        const auto id = static_cast<uint64_t>(sqlite3_column_int64(city.branchesOf, 0));
        if (!seen.insert(id).second) continue;
        items.push_back({k.city, id, sqlite3_column_int(city.branchesOf, 1), false, 0, k.id});
      }
      sqlite3_reset(city.branchesOf);
      if (items.empty()) k.keyLength = 0;
    }
    auto named = branchesByMain.find(k.id);
    if (named != branchesByMain.end()) {
      items.insert(items.end(), named->second.begin(), named->second.end());
      branchesByMain.erase(named);
    }
    if (items.empty()) continue;
    mains.push_back(k);
    if (seen.count(k.id) != 0) continue;
    for (const Candidate& b : Ranked(items)) out.push_back({b.id, 2, k.id});
  }
  // Those of main shops that were no candidates: by main shop, then by
  // priority.
  for (const auto& [main, items] : branchesByMain) {
    for (const Candidate& b : Ranked(items)) out.push_back({b.id, 2, main});
  }
  // Few hits for a number: shops by that number.
  if (out.size() < 20 && n >= 4 && IsPhoneText(text)) {
    std::vector<Candidate> found;
    for (int c : {1, 0}) PhoneSearch(cities_[c], c, text, &found, &seen);
    for (const Candidate& k : Ranked(found)) out.push_back({k.id, 3, 0});
  }
  lastText_ = text;
  mains_ = std::move(mains);
  return out;
}

bool Peer::Details(int c, SearchResult_YellowPage* hit) {
  PeerCity& city = cities_[c];
  sqlite3_bind_int64(city.detail, 1, static_cast<sqlite3_int64>(hit->id));
  const bool found = sqlite3_step(city.detail) == SQLITE_ROW;
  if (found) {
    auto text = [&](int column) {
      return tessera::UTF16_STRING(
          reinterpret_cast<const char*>(sqlite3_column_text(city.detail, column)));
    };
    hit->name = text(0);
    hit->shortName = text(1);
    hit->phoneNumbers.push_back(text(2));
    hit->shopForm = sqlite3_column_int(city.detail, 3);
    if (hit->shopForm == 2) {
      hit->mainShopId = static_cast<uint64_t>(sqlite3_column_int64(city.detail, 4));
    }
    hit->branchShopSize = hit->shopForm == 1 ? sqlite3_column_int(city.detail, 5) : 0;
    hit->isAddV = sqlite3_column_int(city.detail, 6) != 0;
    hit->dataTime = city.dataTime;
    hit->detailMissing = 0;
  }
  sqlite3_reset(city.detail);
  return found;
}

// --- The answers of both sides ---

// Hits a detail request asks for: the first page of a list.
constexpr size_t kPage = 20;

// The requests of the detail cases, going round them in order. A list
// showing the hits of a keystroke asks for the details of the page it
// shows:
// - kTyping: after every keystroke of the typing sequences whose query
//   gives at least 20 hits, its first 20 light hits, in typing order.
//   Consecutive keystrokes of a name share many of their hits, which the
//   caches of both sides may serve.
// - kEachShopOnce: the same hits with every repeat left out, in the same
//   order, cut into pages of 20: each shop is asked once a round.
// Either way the requests ask for far more shops of each city than a
// reader's name-and-phone cache holds (the check prints how many).
enum DetailPool { kTyping = 0, kEachShopOnce = 1 };
const char* const kPoolNames[] = {"typing", "each shop once"};

using Request = std::vector<SearchResult_YellowPage>;

std::vector<Request> MakeRequests(DetailPool pool) {
  std::vector<Request> typing;
  Ours ours(kMemory);
  std::vector<ISearchResult*> hits;
  for (const std::string& key : TheData().keystrokes) {
    ours.manager().Query(tessera::KEY_KEYWORD, key, hits);
    if (hits.size() >= kPage) {
      typing.emplace_back();
      for (size_t k = 0; k < kPage; ++k) {
        typing.back().push_back(*static_cast<SearchResult_YellowPage*>(hits[k]));
      }
    }
    Release(hits);
  }
  if (pool == kTyping) return typing;
  std::vector<Request> once(1);
  std::set<std::pair<int, uint64_t>> asked;
  for (const Request& request : typing) {
    for (const SearchResult_YellowPage& l : request) {
      if (!asked.insert({l.dataBaseId, l.id}).second) continue;
      if (once.back().size() == kPage) once.emplace_back();
      once.back().push_back(l);
    }
  }
  if (once.back().size() < kPage) once.pop_back();
  return once;
}

const std::vector<Request>& DetailRequests(DetailPool pool) {
  static const std::vector<Request> requests[2] = {MakeRequests(kTyping),
                                                   MakeRequests(kEachShopOnce)};
  if (requests[pool].empty()) bench::Fail("no page of hits for the detail cases");
  return requests[pool];
}

SearchResult_YellowPage* NewLight(const SearchResult_YellowPage& l) {
  return new SearchResult_YellowPage(l.id, l.mainShopId, l.shopForm, l.dataBaseId, l.dataSlot,
                                     l.nameNode, l.phoneNode, l.recordPos);
}

// The peer's city of a light result: the manager registered the cities in
// order, as file ids 1 and 2.
int PeerCityOf(const SearchResult_YellowPage& l) { return l.dataBaseId == 1 ? 0 : 1; }

// The share of the requested hits whose name and phone our reader's
// name-and-phone cache held when the hits were asked, going round the
// requests as the timed loop does; counted by the check, by storage and
// pool.
double cachedShare[2][2] = {};

// Both sides give the same details for every hit of every request of a
// pool, asked as the timed loop asks them, twice round (the second round
// meets our reader's cache as the loop does once it has gone round, and
// counts what that cache holds when each hit is asked); else the program
// stops.
void CheckDetails(Storage storage, DetailPool pool) {
  const std::string what = std::string("yellowpage_bench/") + kStorageNames[storage] +
                           " details (" + kPoolNames[pool] + ")";
  Ours ours(storage);
  Peer peer(storage);
  std::vector<ISearchResult*> hits;
  size_t asked = 0;
  size_t cached = 0;
  std::set<uint64_t> shops[2];
  for (int round = 0; round < 2; ++round) {
    for (const Request& request : DetailRequests(pool)) {
      for (const SearchResult_YellowPage& l : request) {
        const tessera::CaChe& cache = ours.manager().databases.at(l.dataBaseId)->cache;
        if (round == 1) {
          ++asked;
          cached += !cache.Find_n(l.id).empty() && !cache.Find_p(l.id).empty() ? 1 : 0;
        }
        shops[PeerCityOf(l)].insert(l.id);
        hits.push_back(NewLight(l));
      }
      ours.manager().GetDetailInfo(hits, 0, static_cast<int>(kPage));
      for (size_t k = 0; k < hits.size(); ++k) {
        std::unique_ptr<SearchResult_YellowPage> theirs(NewLight(request[k]));
        peer.Details(PeerCityOf(request[k]), theirs.get());
        bench::CheckSame(what, std::to_string(request[k].id),
                         RenderDetails(*static_cast<SearchResult_YellowPage*>(hits[k])),
                         RenderDetails(*theirs));
      }
      Release(hits);
    }
  }
  cachedShare[storage][pool] = static_cast<double>(cached) / static_cast<double>(asked);
  std::fprintf(stderr,
               "%s: both sides agree (%zu requests of %zu hits for %zu + %zu distinct shops;"
               " %.0f%% of the hits held by our reader's cache when asked)\n",
               what.c_str(), DetailRequests(pool).size(), kPage, shops[0].size(),
               shops[1].size(), 100.0 * cachedShare[storage][pool]);
}

// Both sides answer every query of every case alike on one storage, in the
// same order, or the program stops.
void CheckAnswers(Storage storage) {
  const std::string what = std::string("yellowpage_bench/") + kStorageNames[storage];
  Ours ours(storage);
  Peer peer(storage);
  std::vector<ISearchResult*> hits;
  size_t oursHits = 0;
  for (const std::string& key : TheData().keystrokes) {
    ours.manager().Query(tessera::KEY_KEYWORD, key, hits);
    oursHits += hits.size();
    bench::CheckSame(what + " keystroke", key, RenderHits(hits),
                     RenderHits(peer.Keyword(key)));
    Release(hits);
  }
  size_t phoneHits = 0;
  for (const std::string& phone : TheData().phones) {
    ours.manager().Query(tessera::KEY_PHONE, phone, hits);
    phoneHits += hits.size();
    bench::CheckSame(what + " phone", phone, RenderHits(hits),
                     RenderHits(peer.Phone(phone)));
    Release(hits);
  }
  std::fprintf(stderr, "%s: both sides agree (%.1f hits a keystroke, %.2f a phone query)\n",
               what.c_str(),
               static_cast<double>(oursHits) / static_cast<double>(TheData().keystrokes.size()),
               static_cast<double>(phoneHits) / static_cast<double>(TheData().phones.size()));
  CheckDetails(storage, kTyping);
  CheckDetails(storage, kEachShopOnce);
}

Storage StorageOf(const benchmark::State& state) { return static_cast<Storage>(state.range(0)); }

// --- Benchmarks ---

void BM_Keystroke(benchmark::State& state) {
  Ours ours(StorageOf(state));
  const std::vector<std::string>& keys = TheData().keystrokes;
  size_t i = 0;
  size_t results = 0;
  std::vector<ISearchResult*> hits;
  for (auto _ : state) {
    ours.manager().Query(tessera::KEY_KEYWORD, keys[i], hits);
    results += hits.size();
    Release(hits);
    i = (i + 1) % keys.size();
  }
  state.counters["results"] =
      benchmark::Counter(static_cast<double>(results), benchmark::Counter::kAvgIterations);
  state.SetLabel(kStorageNames[StorageOf(state)]);
}
BENCHMARK(BM_Keystroke)->Arg(kMemory)->Arg(kFile)->Unit(benchmark::kMicrosecond);

void BM_SqliteKeystroke(benchmark::State& state) {
  Peer peer(StorageOf(state));
  const std::vector<std::string>& keys = TheData().keystrokes;
  size_t i = 0;
  size_t results = 0;
  for (auto _ : state) {
    results += peer.Keyword(keys[i]).size();
    i = (i + 1) % keys.size();
  }
  state.counters["results"] =
      benchmark::Counter(static_cast<double>(results), benchmark::Counter::kAvgIterations);
  state.SetLabel(kStorageNames[StorageOf(state)]);
}
BENCHMARK(BM_SqliteKeystroke)->Arg(kMemory)->Arg(kFile)->Unit(benchmark::kMicrosecond);

void BM_Phone(benchmark::State& state) {
  Ours ours(StorageOf(state));
  const std::vector<std::string>& phones = TheData().phones;
  size_t i = 0;
  size_t results = 0;
  std::vector<ISearchResult*> hits;
  for (auto _ : state) {
    ours.manager().Query(tessera::KEY_PHONE, phones[i], hits);
    results += hits.size();
    Release(hits);
    i = (i + 1) % phones.size();
  }
  state.counters["results"] =
      benchmark::Counter(static_cast<double>(results), benchmark::Counter::kAvgIterations);
  state.SetLabel(kStorageNames[StorageOf(state)]);
}
BENCHMARK(BM_Phone)->Arg(kMemory)->Arg(kFile)->Unit(benchmark::kMicrosecond);

void BM_SqlitePhone(benchmark::State& state) {
  Peer peer(StorageOf(state));
  const std::vector<std::string>& phones = TheData().phones;
  size_t i = 0;
  size_t results = 0;
  for (auto _ : state) {
    results += peer.Phone(phones[i]).size();
    i = (i + 1) % phones.size();
  }
  state.counters["results"] =
      benchmark::Counter(static_cast<double>(results), benchmark::Counter::kAvgIterations);
  state.SetLabel(kStorageNames[StorageOf(state)]);
}
BENCHMARK(BM_SqlitePhone)->Arg(kMemory)->Arg(kFile)->Unit(benchmark::kMicrosecond);

// The pool of a detail case (its second argument).
DetailPool PoolOf(const benchmark::State& state) {
  return static_cast<DetailPool>(state.range(1));
}

// Counters of a detail case: the read system calls a request makes
// (read_calls) and the share of the requested hits a cache served (cached;
// ours: hits whose name and phone the reader's cache held; SQLite: page
// requests its connections' page caches served).
void DetailCounters(benchmark::State& state, int64_t readCalls, double cached) {
  if (readCalls >= 0) {
    state.counters["read_calls"] =
        benchmark::Counter(static_cast<double>(readCalls), benchmark::Counter::kAvgIterations);
  }
  state.counters["cached"] = cached;
  state.SetLabel(std::string(kStorageNames[StorageOf(state)]) + ", " +
                 kPoolNames[PoolOf(state)]);
}

void DetailArguments(benchmark::internal::Benchmark* b) {
  for (DetailPool pool : {kTyping, kEachShopOnce}) {
    b->Args({kMemory, pool})->Args({kFile, pool});
  }
}

void BM_Details(benchmark::State& state) {
  Ours ours(StorageOf(state));
  const std::vector<Request>& requests = DetailRequests(PoolOf(state));
  std::vector<ISearchResult*> hits;
  size_t r = 0;
  bench::ReadCallCount reads;
  reads.Start();
  for (auto _ : state) {
    for (const SearchResult_YellowPage& l : requests[r]) hits.push_back(NewLight(l));
    ours.manager().GetDetailInfo(hits, 0, static_cast<int>(kPage));
    Release(hits);
    r = (r + 1) % requests.size();
  }
  DetailCounters(state, reads.Stop(), cachedShare[StorageOf(state)][PoolOf(state)]);
}
BENCHMARK(BM_Details)->Apply(DetailArguments)->Unit(benchmark::kMicrosecond);

void BM_SqliteDetails(benchmark::State& state) {
  Peer peer(StorageOf(state));
  const std::vector<Request>& requests = DetailRequests(PoolOf(state));
  std::vector<ISearchResult*> hits;
  size_t r = 0;
  int64_t pageHits = 0;
  int64_t pageMisses = 0;
  peer.TakePageCacheCounts(&pageHits, &pageMisses);
  bench::ReadCallCount reads;
  reads.Start();
  for (auto _ : state) {
    for (const SearchResult_YellowPage& l : requests[r]) {
      SearchResult_YellowPage* hit = NewLight(l);
      peer.Details(PeerCityOf(l), hit);
      hits.push_back(hit);
    }
    Release(hits);
    r = (r + 1) % requests.size();
  }
  const int64_t readCalls = reads.Stop();
  peer.TakePageCacheCounts(&pageHits, &pageMisses);
  const int64_t pages = pageHits + pageMisses;
  DetailCounters(state, readCalls,
                 pages > 0 ? static_cast<double>(pageHits) / static_cast<double>(pages) : 0);
}
BENCHMARK(BM_SqliteDetails)->Apply(DetailArguments)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::CheckThenRun(argc, argv, [] {
    CheckAnswers(kMemory);
    CheckAnswers(kFile);
  });
}
