// The SQLite pieces the caller-ID programs share: a statement runner and
// the peer of one offline city.
//
// A peer city is one database file holding the city's numbers (name, mark,
// subclass) and its shops (name, short name) with the shops' phones, each
// lookup column indexed. Asked a number, it answers as the engine's caller
// ID does, rendered "name|classification": the number's own entry first
// (classified fraud, crank or by its subclass), else the business answer of
// a shop with that phone ("|others"), else "" when the city does not know
// the number.
//
// Header only; nothing here is thread-safe.

#ifndef BENCH_SQLITE_PEER_H_
#define BENCH_SQLITE_PEER_H_

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "city_builder/city_builder.h"

namespace bench {

// Runs the statements of sql, or stops the program.
inline void Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string what =
        std::string("sqlite: ") + (message != nullptr ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    Fail(what);
  }
}

// What sets one program's city databases apart beyond their rows.
struct PeerCityLayout {
  // The numbers keep their VIP text in a column of its own (never asked).
  bool vip = false;
  // The planner's statistics are gathered (ANALYZE), as a database kept up
  // to date by its updates has them.
  bool analyze = false;
};

// Writes a peer city at path (replacing any file there): the numbers as
// given (a later entry of one number replaces an earlier one) and the
// shops with their phones.
inline void WritePeerCity(const std::string& path,
                          const std::vector<city_tools::NumberEntry>& numbers,
                          const std::vector<city_tools::Shop>& shops, PeerCityLayout layout) {
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) Fail("sqlite: cannot open " + path);
  Exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  const std::string schema =
      std::string("CREATE TABLE numbers(number TEXT PRIMARY KEY, name TEXT, mark TEXT,"
                  " subclass TEXT") +
      (layout.vip ? ", vip TEXT" : "") +
      ") WITHOUT ROWID;"
      "CREATE TABLE shops(id INTEGER PRIMARY KEY, name TEXT, short TEXT);"
      "CREATE TABLE phones(phone TEXT, shop INTEGER);"
      "BEGIN;";
  Exec(db, schema.c_str());
  sqlite3_stmt* add = nullptr;
  sqlite3_prepare_v2(db,
                     layout.vip ? "INSERT OR REPLACE INTO numbers VALUES(?1,?2,?3,?4,?5)"
                                : "INSERT OR REPLACE INTO numbers VALUES(?1,?2,?3,?4)",
                     -1, &add, nullptr);
  for (const city_tools::NumberEntry& n : numbers) {
    sqlite3_bind_text(add, 1, n.number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(add, 2, n.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(add, 3, n.mark.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(add, 4, n.subclass.c_str(), -1, SQLITE_TRANSIENT);
    if (layout.vip) sqlite3_bind_text(add, 5, n.vip.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(add);
    sqlite3_reset(add);
  }
  sqlite3_finalize(add);
  sqlite3_stmt* shop = nullptr;
  sqlite3_stmt* phone = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO shops VALUES(?1,?2,?3)", -1, &shop, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO phones VALUES(?1,?2)", -1, &phone, nullptr);
  for (const city_tools::Shop& s : shops) {
    sqlite3_bind_int64(shop, 1, static_cast<int64_t>(s.id));
    sqlite3_bind_text(shop, 2, s.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(shop, 3, s.short_name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(shop);
    sqlite3_reset(shop);
    for (const std::string& p : s.phones) {
      sqlite3_bind_text(phone, 1, p.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(phone, 2, static_cast<int64_t>(s.id));
      sqlite3_step(phone);
      sqlite3_reset(phone);
    }
  }
  sqlite3_finalize(shop);
  sqlite3_finalize(phone);
  Exec(db, "COMMIT; CREATE INDEX phones_by_phone ON phones(phone);");
  if (layout.analyze) Exec(db, "ANALYZE;");
  sqlite3_close(db);
}

// One peer city opened read-only, with its two statements, each prepared
// when first needed and kept while the database is open.
class PeerCity {
 public:
  explicit PeerCity(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      Fail("sqlite: cannot open " + path);
    }
  }
  ~PeerCity() {
    sqlite3_finalize(number_);
    sqlite3_finalize(business_);
    sqlite3_close(db_);
  }
  PeerCity(const PeerCity&) = delete;
  PeerCity& operator=(const PeerCity&) = delete;

  // A number answer, else a business answer: "name|classification", or ""
  // when the city does not know the number.
  std::string Ask(const std::string& number) {
    std::string answer;
    if (number_ == nullptr) {
      number_ = Prepare(
          "SELECT name, CASE WHEN mark = 'fraud' THEN 'fraud'"
          " WHEN mark = 'crank' AND subclass = 'others' THEN 'crank' ELSE subclass END"
          " FROM numbers WHERE number = ?1");
    }
    sqlite3_bind_text(number_, 1, number.data(), static_cast<int>(number.size()), SQLITE_STATIC);
    if (sqlite3_step(number_) == SQLITE_ROW) answer = Text(number_, 0) + "|" + Text(number_, 1);
    sqlite3_reset(number_);
    if (!answer.empty()) return answer;
    if (business_ == nullptr) {
      business_ = Prepare(
          "SELECT s.name, s.short FROM phones p JOIN shops s ON s.id = p.shop"
          " WHERE p.phone = ?1 LIMIT 1");
    }
    sqlite3_bind_text(business_, 1, number.data(), static_cast<int>(number.size()),
                      SQLITE_STATIC);
    if (sqlite3_step(business_) == SQLITE_ROW) {
      // The shop's name and its short name, unless the short name is the
      // name and more.
      const std::string name = Text(business_, 0);
      const std::string shortName = Text(business_, 1);
      const bool shortHoldsName =
          shortName.size() > name.size() && shortName.find(name) != std::string::npos;
      answer = (shortHoldsName ? name : name + " " + shortName) + "|others";
    }
    sqlite3_reset(business_);
    return answer;
  }

 private:
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
      Fail(std::string("sqlite: ") + sqlite3_errmsg(db_));
    }
    return s;
  }
  static std::string Text(sqlite3_stmt* s, int column) {
    const unsigned char* text = sqlite3_column_text(s, column);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* number_ = nullptr;
  sqlite3_stmt* business_ = nullptr;
};

// The cities in turn until one knows the number: its answer, or "".
inline std::string PeerAsk(std::vector<std::unique_ptr<PeerCity>>& cities,
                           const std::string& number) {
  for (auto& city : cities) {
    std::string answer = city->Ask(number);
    if (!answer.empty()) return answer;
  }
  return std::string();
}

}  // namespace bench

#endif  // BENCH_SQLITE_PEER_H_
