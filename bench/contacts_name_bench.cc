// Contact name search per keystroke: the bigram search index beside SQLite
// FTS5 with the trigram tokenizer, on the same names.
//
// 1,000 and 5,000 generated contacts, seven in ten Chinese names (surname
// and one or two given ideographs, some polyphonic) and three in ten Latin
// names. Every contact's search strings (letter and keypad forms, whole and
// as initials, alternate readings: SearchEngine::insertIndex with mode 0)
// are indexed on both sides; SQLite keeps them with their spaces removed,
// as digits typed on a keypad never hold one. 64 contacts are typed on the
// keypad one key at a time, half by the digits of their whole name and half
// by the digits of their initials (at most 10 keys); one benchmark
// iteration is one keystroke.
// - Bigram/n: SearchEngine::queryIndex (buffer 500, minimum score 50, as the
//   contact index asks) and the first batch of 50 hits (fetchResult).
// - Fts5Like/n: SELECT ... WHERE text LIKE '%' || ?1 || '%' LIMIT 50, which
//   the trigram index serves from three keys on (a scan below three).
// - Fts5Rank/n: from three keys on a ranked MATCH (ORDER BY rank LIMIT 50),
//   below three the LIKE query.
// - IndexTable/n: the contact index as a user of the search sees it: every
//   contact stored and indexed with addContactandIndex (all its strings,
//   types 0..15), one keystroke being requestQuery and the first
//   getResultList in query mode 2 (ranking, duplicate and filter tests, the
//   name matchers and the sort of the results).
// n is 1,000, 5,000 and the most contacts of the generated mix whose
// strings all fit in the index (found at start-up); the peers run at the
// same counts.
// SQLite runs in memory.
//
// Run (release build):
//   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DCALLERID_TESTS=OFF
//   cmake --build build/bench --target contacts_name_bench
//   build/bench/bench/contacts_name_bench --benchmark_min_time=0.2

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tessera/contacts/contact_index_record.h"
#include "tessera/contacts/index_table.h"
#include "tessera/contacts/search_engine.h"

namespace {

using tessera::ContactIndexRecord;
using tessera::IndexCombination;
using tessera::IndexTable;
using tessera::ISearchResult;
using tessera::SearchEngine;
using tessera::SearchResult;
using tessera::UString;

constexpr int kTypedContacts = 64;
constexpr size_t kMaxKeys = 10;
constexpr int kBufferSize = 500;  // the contact index's buffer above 450 contacts
constexpr int kMinScore = 50;
constexpr int kBatch = 50;

const char16_t kSurnames[] =
    u"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏"
    u"吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦方白邹孟熊秦邱江尹薛段雷侯龙史陶黎贺顾毛郝龚邵万钱"
    u"严武戴莫孔向汤单曾";
const char16_t kGiven[] =
    u"伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超霞平刚桂华玉兰萍红建文辉力宁晨长乐行重朝和都佳琪浩"
    u"宇轩然欣怡子涵梓博思嘉雨泽";
const char* const kFirst[] = {"James", "John",   "Robert", "Michael", "William", "David",
                              "Mary",  "Linda",  "Anna",   "Emma",    "Olivia",  "Noah",
                              "Liam",  "Lucas",  "Mia",    "Sofia",   "Ethan",   "Grace"};
const char* const kLast[] = {"Smith", "Johnson", "Brown",  "Lee",   "Garcia", "Miller",
                             "Davis", "Wilson",  "Moore",  "Taylor", "Clark", "Lewis",
                             "Walker", "Hall",   "Young",  "King",  "Wright", "Scott"};

UString Ascii(const char* text) { return UString(text, text + std::char_traits<char>::length(text)); }

std::vector<UString> MakeNames(size_t count) {
  std::mt19937_64 rng(7);
  const size_t surnames = std::char_traits<char16_t>::length(kSurnames);
  const size_t given = std::char_traits<char16_t>::length(kGiven);
  std::vector<UString> names;
  for (size_t i = 0; i < count; ++i) {
    UString name;
    if (rng() % 10 < 7) {
      name.push_back(kSurnames[rng() % surnames]);
      const int length = 1 + static_cast<int>(rng() % 2);
      for (int g = 0; g < length; ++g) name.push_back(kGiven[rng() % given]);
    } else {
      name = Ascii(kFirst[rng() % std::size(kFirst)]) + u" " +
             Ascii(kLast[rng() % std::size(kLast)]);
    }
    names.push_back(name);
  }
  return names;
}

std::string Digits(const UString& keypad) {
  std::string digits;
  for (char16_t unit : keypad) {
    if (unit >= u'0' && unit <= u'9') digits.push_back(static_cast<char>(unit));
  }
  return digits;
}

struct Data {
  std::vector<std::unique_ptr<ContactIndexRecord>> records;
  std::vector<std::string> keystrokes;  // every prefix typed, in typing order
};

Data MakeData(size_t count) {
  Data data;
  const std::vector<UString> names = MakeNames(count);
  for (size_t i = 0; i < names.size(); ++i) {
    data.records.push_back(std::make_unique<ContactIndexRecord>(static_cast<int32_t>(i + 1),
                                                                names[i], 0, 0, true, true));
  }
  std::mt19937_64 rng(11);
  for (int t = 0; t < kTypedContacts; ++t) {
    const ContactIndexRecord& record = *data.records[rng() % count];
    std::vector<IndexCombination> strings;
    record.getIndexCombination(&strings, 1);  // keypad: whole name, then initials
    std::string typed = Digits(strings[t % 2 == 0 ? 0 : 1].first);
    if (typed.size() > kMaxKeys) typed.resize(kMaxKeys);
    for (size_t keys = 1; keys <= typed.size(); ++keys) data.keystrokes.push_back(typed.substr(0, keys));
  }
  return data;
}

const Data& SharedData(size_t count) {
  static std::map<size_t, std::unique_ptr<const Data>> made;
  std::unique_ptr<const Data>& data = made[count];
  if (!data) data = std::make_unique<const Data>(MakeData(count));
  return *data;
}

// The most contacts of the generated mix (names in MakeNames order) whose
// strings all fit in the index.
int64_t MostContacts() {
  constexpr size_t kTried = 40000;
  const std::vector<UString> names = MakeNames(kTried);
  IndexTable table(0);
  for (size_t i = 0; i < names.size(); ++i) {
    if (table.addContactandIndex(static_cast<int32_t>(i + 1), names[i], 0, 0, true, true) == 0) {
      return static_cast<int64_t>(i);
    }
  }
  std::fprintf(stderr, "all %zu contacts fit\n", kTried);
  std::abort();
}

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

class Peer {
 public:
  explicit Peer(const Data& data) {
    Check(sqlite3_open(":memory:", &db_), db_);
    Check(sqlite3_exec(db_,
                       "CREATE VIRTUAL TABLE names USING fts5(contact UNINDEXED, text, "
                       "tokenize = 'trigram')",
                       nullptr, nullptr, nullptr),
          db_);
    sqlite3_stmt* insert = Prepare("INSERT INTO names(contact, text) VALUES(?1, ?2)");
    Check(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr), db_);
    for (const auto& record : data.records) {
      std::vector<IndexCombination> strings;
      record->getIndexCombination(&strings, 0);
      for (const auto& [text, type] : strings) {
        std::string utf8;
        for (char16_t unit : text) {
          if (unit != u' ') utf8 += tessera::UTF8_STRING(UString(1, unit));
        }
        sqlite3_bind_int(insert, 1, record->record->getId());
        sqlite3_bind_text(insert, 2, utf8.c_str(), -1, SQLITE_TRANSIENT);
        Check(sqlite3_step(insert), db_);
        sqlite3_reset(insert);
      }
    }
    Check(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), db_);
    sqlite3_finalize(insert);
    like_ = Prepare("SELECT contact FROM names WHERE text LIKE '%' || ?1 || '%' LIMIT 50");
    match_ = Prepare("SELECT contact FROM names WHERE names MATCH ?1 ORDER BY rank LIMIT 50");
  }
  ~Peer() {
    sqlite3_finalize(like_);
    sqlite3_finalize(match_);
    sqlite3_close(db_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  int Like(const std::string& keys) {
    sqlite3_bind_text(like_, 1, keys.c_str(), -1, SQLITE_STATIC);
    return Collect(like_);
  }
  int Rank(const std::string& keys) {
    if (keys.size() < 3) return Like(keys);
    const std::string phrase = "\"" + keys + "\"";
    sqlite3_bind_text(match_, 1, phrase.c_str(), -1, SQLITE_TRANSIENT);
    return Collect(match_);
  }

 private:
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    Check(sqlite3_prepare_v2(db_, sql, -1, &s, nullptr), db_);
    return s;
  }
  int Collect(sqlite3_stmt* s) {
    int hits = 0;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) hits += sqlite3_column_int(s, 0) != 0;
    Check(rc, db_);
    sqlite3_reset(s);
    return hits;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* like_ = nullptr;
  sqlite3_stmt* match_ = nullptr;
};

// One query and its first batch of hits.
int BigramKeystroke(SearchEngine& engine, const UString& keys, std::vector<SearchResult*>* hits) {
  engine.queryIndex(keys, kBufferSize, kMinScore);
  const int count = engine.fetchResult(hits, kBatch);
  for (SearchResult* hit : *hits) delete hit;
  hits->clear();
  return count;
}

void BM_Bigram(benchmark::State& state) {
  const Data& data = SharedData(static_cast<size_t>(state.range(0)));
  // Built here and dropped at the end: an engine alive beside it would
  // share the process-wide posting lists.
  SearchEngine engine(0);
  for (const auto& record : data.records) engine.insertIndex(*record, 0);
  std::vector<UString> keystrokes;
  for (const std::string& keys : data.keystrokes) keystrokes.emplace_back(keys.begin(), keys.end());
  std::vector<SearchResult*> hits;
  // Every whole typed sequence finds something.
  for (size_t i = 0; i < keystrokes.size(); ++i) {
    const bool last = i + 1 == keystrokes.size() || keystrokes[i + 1].size() == 1;
    if (last && BigramKeystroke(engine, keystrokes[i], &hits) == 0) {
      std::fprintf(stderr, "no hit for %s\n", data.keystrokes[i].c_str());
      std::abort();
    }
  }
  size_t next = 0;
  int64_t found = 0;
  for (auto _ : state) {
    found += BigramKeystroke(engine, keystrokes[next], &hits);
    if (++next == keystrokes.size()) next = 0;
  }
  state.counters["hits"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

// One keystroke of the contact index: the query and its first results.
int IndexKeystroke(IndexTable& table, const UString& keys, std::vector<ISearchResult*>* out) {
  table.requestQuery(keys, 0, false, false);
  const int count = table.getResultList(*out, IndexTable::kSkippingMode);
  for (ISearchResult* result : *out) delete result;
  out->clear();
  return count;
}

void BM_IndexTable(benchmark::State& state) {
  const Data& data = SharedData(static_cast<size_t>(state.range(0)));
  // Built here and dropped at the end, as the bigram engine above.
  IndexTable table(0);
  for (const auto& record : data.records) {
    const tessera::IContactRecord& contact = *record->record;
    if (table.addContactandIndex(contact.getId(), contact.getName(), 0, 0, true, true) == 0) {
      std::fprintf(stderr, "contact %d does not fit\n", contact.getId());
      std::abort();
    }
  }
  std::vector<UString> keystrokes;
  for (const std::string& keys : data.keystrokes) keystrokes.emplace_back(keys.begin(), keys.end());
  std::vector<ISearchResult*> out;
  for (size_t i = 0; i < keystrokes.size(); ++i) {
    const bool last = i + 1 == keystrokes.size() || keystrokes[i + 1].size() == 1;
    if (last && IndexKeystroke(table, keystrokes[i], &out) == 0) {
      std::fprintf(stderr, "no result for %s\n", data.keystrokes[i].c_str());
      std::abort();
    }
  }
  size_t next = 0;
  int64_t found = 0;
  for (auto _ : state) {
    found += IndexKeystroke(table, keystrokes[next], &out);
    if (++next == keystrokes.size()) next = 0;
  }
  state.counters["results"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void RunPeer(benchmark::State& state, bool ranked) {
  const Data& data = SharedData(static_cast<size_t>(state.range(0)));
  Peer peer(data);
  size_t next = 0;
  int64_t found = 0;
  for (auto _ : state) {
    const std::string& keys = data.keystrokes[next];
    found += ranked ? peer.Rank(keys) : peer.Like(keys);
    if (++next == data.keystrokes.size()) next = 0;
  }
  state.counters["hits"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void BM_Fts5Like(benchmark::State& state) { RunPeer(state, false); }
void BM_Fts5Rank(benchmark::State& state) { RunPeer(state, true); }

}  // namespace

int main(int argc, char** argv) {
  const int64_t most = MostContacts();
  for (const auto& [name, function] :
       {std::pair{"BM_Bigram", &BM_Bigram}, std::pair{"BM_IndexTable", &BM_IndexTable},
        std::pair{"BM_Fts5Like", &BM_Fts5Like}, std::pair{"BM_Fts5Rank", &BM_Fts5Rank}}) {
    benchmark::RegisterBenchmark(name, function)
        ->Arg(1000)
        ->Arg(5000)
        ->Arg(most)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
