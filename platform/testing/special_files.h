// Test support for files that are not regular files: a FIFO, a folder or a
// link to a device put where a reader expects a file, and a watchdog that
// turns a reader stuck on a FIFO into a failed test instead of a hung one.
//
//   ASSERT_TRUE(platform_test::makeSpecialFile(path, SpecialFile::kFifo));
//   platform_test::FifoWatchdog watchdog({path});
//   ... the call that opens path ...
//   EXPECT_TRUE(watchdog.stop()) << "the call waited on the FIFO";

#ifndef PLATFORM_TESTING_SPECIAL_FILES_H_
#define PLATFORM_TESTING_SPECIAL_FILES_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform_test {

enum class SpecialFile { kFifo, kFolder, kDevice };

inline constexpr SpecialFile kEverySpecialFile[] = {SpecialFile::kFifo, SpecialFile::kFolder,
                                                     SpecialFile::kDevice};

inline const char* specialFileName(SpecialFile kind) {
  switch (kind) {
    case SpecialFile::kFifo:
      return "a FIFO";
    case SpecialFile::kFolder:
      return "a folder";
    case SpecialFile::kDevice:
      return "a link to /dev/zero";
  }
  return "?";
}

// Removes the file, link or empty folder at path, if any.
inline void removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) ::rmdir(path.c_str());
}

// Replaces the file, link or empty folder at path (if any) with a special
// file of kind: a FIFO, an empty folder, or a symbolic link to the device
// /dev/zero (endless zeros for a reader that reads it as a file).
inline bool makeSpecialFile(const std::string& path, SpecialFile kind) {
  removeFile(path);
  switch (kind) {
    case SpecialFile::kFifo:
      return ::mkfifo(path.c_str(), 0644) == 0;
    case SpecialFile::kFolder:
      return ::mkdir(path.c_str(), 0755) == 0;
    case SpecialFile::kDevice:
      return ::symlink("/dev/zero", path.c_str()) == 0;
  }
  return false;
}

// Watches a call that must not wait on the FIFOs it is given. When the call
// has not ended after `seconds`, the watchdog notes it and from then on
// opens and closes the writing end of each FIFO every 50 ms: a reader
// blocked in its open wakes up and reads the end of the file, so the call
// can end and the test fails rather than hangs.
class FifoWatchdog {
 public:
  explicit FifoWatchdog(std::vector<std::string> fifos, double seconds = 5)
      : fifos_(std::move(fifos)),
        thread_([this, seconds] { watch(std::chrono::duration<double>(seconds)); }) {}
  ~FifoWatchdog() { stop(); }
  FifoWatchdog(const FifoWatchdog&) = delete;
  FifoWatchdog& operator=(const FifoWatchdog&) = delete;

  // Ends the watch; true when the call ended before the watchdog stepped in.
  bool stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    return !fired_.load();
  }

 private:
  void watch(std::chrono::duration<double> seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, seconds, [this] { return stopped_; })) return;
    fired_.store(true);
    while (!stopped_) {
      for (const std::string& fifo : fifos_) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }
      wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopped_; });
    }
  }

  const std::vector<std::string> fifos_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

}  // namespace platform_test

#endif  // PLATFORM_TESTING_SPECIAL_FILES_H_
