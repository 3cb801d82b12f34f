// Phone-digit search beside SQLite, on the same generated numbers.
//
// 10^4 contacts with two numbers each (set CONTACTS_BENCH_CONTACTS for
// another count): a mobile number written "+86 13x-xxxx-xxxx" and a landline
// "0xxx-xxxxxxx"; one second number in a hundred is a 5-digit service
// number. Each case runs 256 queries of n trailing digits (n = 1..11) taken
// from stored numbers, with the search's rule: fewer than 7 digits match whole
// numbers of that length only, 7 or more match every number ending with them.
// - PhoneSearch/n: PhoneQuery with a maximum of n digits.
// - SqliteScan/n: the query a SQLite user writes first: digits = ?1 below 7
//   digits (indexed), else a scan with LIKE '%' || ?1 for the suffix.
// - SqliteReversed/n: the indexed form: the digits stored reversed with an
//   index, and a range scan over the reversed suffix (equality below 7).
// SQLite runs in memory; every side returns the contact ids of the hits.
// Before the timings every query of every case is asked of all three, and
// the program stops (exit status 1) unless they find the same contacts (as
// sorted lists: neither side promises an order).
//
// Run (release build):
//   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DCALLERID_TESTS=OFF
//   cmake --build build/bench --target contacts_bench
//   build/bench/bench/contacts_bench --benchmark_min_time=0.2

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tessera/contacts/phone_search.h"

namespace {

using tessera::PhoneSearch;
using tessera::UString;

constexpr int kQueries = 256;
constexpr int kSuffixDigits = PhoneSearch::kMinSuffixDigits;

struct Number {
  int32_t contactId;
  std::string written;  // as the user stored it
  std::string digits;   // its digits only
};

size_t ContactCount() {
  const char* env = std::getenv("CONTACTS_BENCH_CONTACTS");
  const long n = env != nullptr ? std::atol(env) : 10000;
  return n >= 10 ? static_cast<size_t>(n) : 10;
}

std::string RandomDigits(std::mt19937_64& rng, int count) {
  std::string digits;
  for (int i = 0; i < count; ++i) digits.push_back(static_cast<char>('0' + rng() % 10));
  return digits;
}

std::vector<Number> MakeNumbers() {
  std::mt19937_64 rng(12);
  std::vector<Number> numbers;
  const size_t contacts = ContactCount();
  for (size_t c = 0; c < contacts; ++c) {
    const int32_t id = static_cast<int32_t>(c + 1);
    const std::string mobile = "13" + RandomDigits(rng, 9);
    numbers.push_back({id, "+86 " + mobile.substr(0, 3) + "-" + mobile.substr(3, 4) + "-" +
                               mobile.substr(7),
                       "86" + mobile});
    if (rng() % 100 == 0) {
      const std::string service = "95" + RandomDigits(rng, 3);
      numbers.push_back({id, service, service});
    } else {
      std::string area = std::to_string(10 + rng() % 890);
      area.insert(0, 1, '0');  // trunk prefix
      const std::string local = RandomDigits(rng, 11 - static_cast<int>(area.size()));
      numbers.push_back({id, area + "-" + local, area + local});
    }
  }
  return numbers;
}

struct Data {
  std::vector<Number> numbers = MakeNumbers();
  PhoneSearch search;
  // Queries by digit count: trailing digits of stored numbers (numbers long
  // enough; whole service numbers for 5).
  std::vector<std::string> queries[12];

  Data() {
    int32_t phoneId = 0;
    for (const Number& n : numbers) {
      search.PhoneInsert(++phoneId, n.contactId, UString(n.written.begin(), n.written.end()));
    }
    std::mt19937_64 rng(5);
    for (int len = 1; len <= 11; ++len) {
      while (queries[len].size() < kQueries) {
        const std::string& digits = numbers[rng() % numbers.size()].digits;
        if (digits.size() >= static_cast<size_t>(len)) {
          queries[len].push_back(digits.substr(digits.size() - len));
        }
      }
    }
  }
};

const Data& SharedData() {
  static const Data data;
  return data;
}

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE) {
    bench::Fail(std::string("sqlite: ") + sqlite3_errmsg(db));
  }
}

class Peer {
 public:
  Peer() {
    Check(sqlite3_open(":memory:", &db_), db_);
    Check(sqlite3_exec(db_,
                       "CREATE TABLE phones(contact INTEGER, digits TEXT, reversed TEXT);"
                       "CREATE INDEX phones_digits ON phones(digits);"
                       "CREATE INDEX phones_reversed ON phones(reversed);",
                       nullptr, nullptr, nullptr),
          db_);
    sqlite3_stmt* insert = Prepare("INSERT INTO phones VALUES(?1, ?2, ?3)");
    Check(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr), db_);
    for (const Number& n : SharedData().numbers) {
      std::string reversed(n.digits.rbegin(), n.digits.rend());
      sqlite3_bind_int(insert, 1, n.contactId);
      sqlite3_bind_text(insert, 2, n.digits.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, reversed.c_str(), -1, SQLITE_TRANSIENT);
      Check(sqlite3_step(insert), db_);
      sqlite3_reset(insert);
    }
    Check(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), db_);
    sqlite3_finalize(insert);
    whole_ = Prepare("SELECT contact FROM phones WHERE digits = ?1");
    scan_ = Prepare("SELECT contact FROM phones WHERE digits LIKE '%' || ?1");
    reversedWhole_ = Prepare("SELECT contact FROM phones WHERE reversed = ?1");
    range_ = Prepare("SELECT contact FROM phones WHERE reversed >= ?1 AND reversed < ?2");
  }
  ~Peer() {
    for (sqlite3_stmt* s : {whole_, scan_, reversedWhole_, range_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  void Scan(const std::string& query, std::vector<int32_t>* ids) {
    sqlite3_stmt* s = query.size() < kSuffixDigits ? whole_ : scan_;
    sqlite3_bind_text(s, 1, query.c_str(), -1, SQLITE_STATIC);
    Collect(s, ids);
  }

  void Reversed(const std::string& query, std::vector<int32_t>* ids) {
    const std::string reversed(query.rbegin(), query.rend());
    if (query.size() < kSuffixDigits) {
      sqlite3_bind_text(reversedWhole_, 1, reversed.c_str(), -1, SQLITE_STATIC);
      Collect(reversedWhole_, ids);
      return;
    }
    std::string upper = reversed;
    upper.back() = static_cast<char>(upper.back() + 1);  // digits: never past '9' + 1
    sqlite3_bind_text(range_, 1, reversed.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(range_, 2, upper.c_str(), -1, SQLITE_STATIC);
    Collect(range_, ids);
  }

 private:
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    Check(sqlite3_prepare_v2(db_, sql, -1, &s, nullptr), db_);
    return s;
  }
  void Collect(sqlite3_stmt* s, std::vector<int32_t>* ids) {
    while (sqlite3_step(s) == SQLITE_ROW) ids->push_back(sqlite3_column_int(s, 0));
    sqlite3_reset(s);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* whole_ = nullptr;
  sqlite3_stmt* scan_ = nullptr;
  sqlite3_stmt* reversedWhole_ = nullptr;
  sqlite3_stmt* range_ = nullptr;
};

std::string Render(std::vector<int32_t> ids) {
  std::sort(ids.begin(), ids.end());
  std::string text;
  for (int32_t id : ids) text += std::to_string(id) + ",";
  return text;
}

// Every side must find the same contacts for every query of every case, or
// the comparison means nothing: checked once, before any timing.
void CheckAnswers() {
  Peer peer;
  for (int len = 1; len <= 11; ++len) {
    const std::string what = "contacts_bench/" + std::to_string(len);
    for (const std::string& q : SharedData().queries[len]) {
      std::vector<int32_t> ours, scan, reversed;
      SharedData().search.PhoneQuery(UString(q.begin(), q.end()), len, &ours);
      peer.Scan(q, &scan);
      peer.Reversed(q, &reversed);
      bench::CheckSame(what + " SqliteScan", q, Render(ours), Render(scan));
      bench::CheckSame(what + " SqliteReversed", q, Render(ours), Render(reversed));
    }
  }
  std::fprintf(stderr, "contacts_bench: the three sides agree on every query\n");
}

void BM_PhoneSearch(benchmark::State& state) {
  const int len = static_cast<int>(state.range(0));
  const Data& data = SharedData();
  std::vector<UString> queries;
  for (const std::string& q : data.queries[len]) queries.emplace_back(q.begin(), q.end());
  std::vector<int32_t> ids;
  size_t hits = 0;
  for (auto _ : state) {
    for (const UString& q : queries) {
      ids.clear();
      data.search.PhoneQuery(q, len, &ids);
      hits += ids.size();
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kQueries);
}
BENCHMARK(BM_PhoneSearch)->DenseRange(1, 11)->Unit(benchmark::kMicrosecond);

void RunSqlite(benchmark::State& state, bool reversed) {
  const int len = static_cast<int>(state.range(0));
  Peer peer;
  std::vector<int32_t> ids;
  size_t hits = 0;
  for (auto _ : state) {
    for (const std::string& q : SharedData().queries[len]) {
      ids.clear();
      if (reversed) {
        peer.Reversed(q, &ids);
      } else {
        peer.Scan(q, &ids);
      }
      hits += ids.size();
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kQueries);
}

void BM_SqliteScan(benchmark::State& state) { RunSqlite(state, false); }
BENCHMARK(BM_SqliteScan)->DenseRange(1, 11)->Unit(benchmark::kMicrosecond);

void BM_SqliteReversed(benchmark::State& state) { RunSqlite(state, true); }
BENCHMARK(BM_SqliteReversed)->DenseRange(1, 11)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::CheckThenRun(argc, argv, CheckAnswers);
}
