// dialer_database_tool: what the simulator's tests do to a device's dialer
// database from a process of their own.
//
// Usage: dialer_database_tool hold DATABASE
//          holds a write lock on DATABASE (BEGIN IMMEDIATE) as a dialer
//          writing meanwhile would: prints "holding a write lock" once it
//          is taken, keeps it until standard input ends, then lets it go
//        dialer_database_tool callers DATABASE
//          prints "CALLER holds N rows"
//        dialer_database_tool sql DATABASE SQL
//          runs SQL, a text without parameters (a trigger, an index)
// The answer is 0, or 1 when the database cannot be read, locked or
// changed (2 for a command line it does not know).

#include <cstdio>
#include <string>

#include "tweak/sim/device.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: dialer_database_tool hold|callers DATABASE\n"
               "       dialer_database_tool sql DATABASE SQL\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string command = argv[1];
  const std::string database = argv[2];
  if (command == "sql" && argc == 4) {
    if (sim::execSql(database, argv[3])) return 0;
    std::fprintf(stderr, "dialer_database_tool: %s refused the SQL\n", database.c_str());
    return 1;
  }
  if (argc != 3) return usage();
  if (command == "hold") {
    const bool held = sim::holdWriteLock(database, [] {
      std::printf("holding a write lock\n");
      std::fflush(stdout);
      while (std::getchar() != EOF) {
      }
    });
    if (held) return 0;
    std::fprintf(stderr, "dialer_database_tool: cannot lock %s\n", database.c_str());
    return 1;
  }
  if (command == "callers") {
    const auto rows = sim::readCallerCache(database);
    if (rows) {
      std::printf("CALLER holds %zu rows\n", rows->size());
      return 0;
    }
    std::fprintf(stderr, "dialer_database_tool: cannot read CALLER of %s\n", database.c_str());
    return 1;
  }
  return usage();
}
