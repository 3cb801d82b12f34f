// Test support for races on a path: a thread that swaps two entries of the
// file system (say a folder and a symbolic link) atomically, again and
// again, while the test opens paths through them.
//
//   platform_test::EntrySwapper swapper(docs + "/store", docs + "/store.link");
//   for (int i = 0; i < 5000; ++i) { ... opens through docs/store ... }
//   ASSERT_TRUE(swapper.stop()) << swapper.error();
//   // each entry is back where it was

#ifndef PLATFORM_TESTING_ENTRY_SWAPPER_H_
#define PLATFORM_TESTING_ENTRY_SWAPPER_H_

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>

namespace platform_test {

class EntrySwapper {
 public:
  // Starts swapping a and b (renameat2 with RENAME_EXCHANGE).
  EntrySwapper(std::string a, std::string b)
      : a_(std::move(a)), b_(std::move(b)), thread_([this] { run(); }) {}
  ~EntrySwapper() { stop(); }
  EntrySwapper(const EntrySwapper&) = delete;
  EntrySwapper& operator=(const EntrySwapper&) = delete;

  // Stops the thread after at least one swap (or its first failure) and
  // puts both entries back where they were. True when every swap worked.
  bool stop() {
    if (thread_.joinable()) {
      while (swaps_.load() == 0 && error_.load() == 0) std::this_thread::yield();
      stop_.store(true);
      thread_.join();
      if (swaps_.load() % 2 != 0 && !swap()) error_.store(errno);
    }
    return error_.load() == 0;
  }

  // The error of the first swap that failed, as text.
  std::string error() const { return ::strerror(error_.load()); }

 private:
  bool swap() const {
    return ::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0;
  }

  void run() {
    while (!stop_.load()) {
      if (!swap()) {
        error_.store(errno);
        return;
      }
      swaps_.fetch_add(1);
    }
  }

  const std::string a_;
  const std::string b_;
  std::atomic<bool> stop_{false};
  std::atomic<long> swaps_{0};
  std::atomic<int> error_{0};
  std::thread thread_;
};

}  // namespace platform_test

#endif  // PLATFORM_TESTING_ENTRY_SWAPPER_H_
