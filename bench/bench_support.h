// Pieces every benchmark program shares: a temporary folder that goes away
// with everything in it, the answer check that runs before the timings (and
// a main that runs it first), and the count of the read system calls a
// program has made.
//
// A comparison means something only when both sides answer the same
// queries with the same answers, so each program asks both sides every
// query of its data set first and stops (exit status 1, after a message on
// stderr naming the query and both answers) at the first difference.
// Stopping goes through std::exit, so the destructors of function-local
// statics run and a TempFolder held by one is removed; such a folder must
// be made before anything that may stop the program while it is being
// built (a static is destroyed only once its construction has finished).
//
// Header only; nothing here is thread-safe.

#ifndef BENCH_BENCH_SUPPORT_H_
#define BENCH_BENCH_SUPPORT_H_

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

// Stops the program with a message.
[[noreturn]] inline void Fail(std::string_view what) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(what.size()), what.data());
  std::exit(1);
}

// A new folder /tmp/<prefix>_XXXXXX, removed with its content when the
// object is destroyed. Not copyable.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix) {
    std::string pattern = "/tmp/" + std::string(prefix) + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a folder in /tmp");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // The path of name inside the folder.
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// The program's own temporary folder, /tmp/<prefix>_XXXXXX, made on the
// first call (every later call gets that folder, whatever its prefix) and
// removed when the program ends, by std::exit too. Call it before building
// anything held by another function-local static that uses the folder, so
// that the folder is made first and removed last.
inline TempFolder& ProgramFolder(std::string_view prefix) {
  static TempFolder folder(prefix);
  return folder;
}

// Stops the program unless both sides gave the same answer to the query.
inline void CheckSame(std::string_view what, std::string_view query, const std::string& ours,
                      const std::string& peer) {
  if (ours == peer) return;
  Fail(std::string(what) + ": the two sides answer " + std::string(query) +
       " differently\n  ours: " + ours + "\n  peer: " + peer);
}

// The same for answers that are lists (hits, rows): the counts and every
// element must agree; the message names the first difference.
inline void CheckSame(std::string_view what, std::string_view query,
                      const std::vector<std::string>& ours, const std::vector<std::string>& peer) {
  if (ours == peer) return;
  std::string message = std::string(what) + ": the two sides answer " + std::string(query) +
                        " differently (" + std::to_string(ours.size()) + " against " +
                        std::to_string(peer.size()) + " answers)";
  for (size_t i = 0; i < ours.size() || i < peer.size(); ++i) {
    const std::string a = i < ours.size() ? ours[i] : "(none)";
    const std::string b = i < peer.size() ? peer[i] : "(none)";
    if (a != b) {
      message += "\n  first difference at " + std::to_string(i) + ": ours " + a + ", peer " + b;
      break;
    }
  }
  Fail(message);
}

// The read system calls (read, pread and the like) the process has made so
// far, as the kernel counts them ("syscr" of /proc/self/io), or -1 where it
// does not tell. Asking makes one read call, which the next ask counts.
inline int64_t ReadCalls() {
  const int fd = open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[512];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return -1;
  text[n] = '\0';
  const char* field = std::strstr(text, "syscr: ");
  return field != nullptr ? std::strtoll(field + 7, nullptr, 10) : -1;
}

// The read system calls made between Start() and Stop(), without those of
// the two asks; -1 where the kernel does not tell.
class ReadCallCount {
 public:
  void Start() {
    const int64_t first = ReadCalls();
    asking_ = ReadCalls() - first;  // an ask in a row after another
    start_ = ReadCalls();
  }
  int64_t Stop() const {
    const int64_t end = ReadCalls();
    return start_ < 0 || end < 0 ? -1 : end - start_ - asking_;
  }

 private:
  int64_t asking_ = 0;
  int64_t start_ = -1;
};

// The main of a program whose answer check runs before any timing: reads
// the flags, runs check (which stops the program on a difference), then the
// benchmarks the flags select.
template <typename Check>
int CheckThenRun(int argc, char** argv, Check check) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  check();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench

#endif  // BENCH_BENCH_SUPPORT_H_
