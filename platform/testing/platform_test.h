// Test support for code that runs on the platform stand-in.
//
// platform_test::PlatformTest is a fixture that gives each test
// - a fresh device root folder (a scratch folder, removed afterwards) set
//   as the platform's root, so fixed platform paths land inside it;
// - an empty host runtime (no classes);
// - a capture of the log (logged()), with the system log switched off;
// and after the test checks that no message met an unknown selector and
// that every detached thread has ended (the main loop runs meanwhile), then
// puts the process-wide platform state back (root, clock, bundle,
// identifiers, system version, the defaults' write hook, the wait of a
// property-list update for its folder's lock).
//
//   class UpdaterTest : public platform_test::PlatformTest {};
//   TEST_F(UpdaterTest, ...) {
//     scaleTime(0.001);                      // waits 1000x faster
//     writeFile("/private/var/mobile/x", "...");
//   }

#ifndef PLATFORM_TESTING_PLATFORM_TEST_H_
#define PLATFORM_TESTING_PLATFORM_TEST_H_

#include <glob.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/localized.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/root.h"
#include "platform/runtime.h"
#include "platform/threads.h"
#include "platform/user_defaults.h"

namespace platform_test {

// A temporary folder, removed with everything in it.
//
// The child process of a death test runs the test again and dies in it, so
// the destructor of a folder it made never runs: such a folder is named
// after the parent process, which removes it with its own.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = inDeathTestChild()
                              ? childPrefix(::getppid()) + "XXXXXX"
                              : std::string("/tmp/platform_test_XXXXXX");
    const char* made = ::mkdtemp(pattern.data());
    path_ = made != nullptr ? made : "";
  }
  ~ScratchFolder() {
    if (!path_.empty()) (void)!std::system(("rm -rf '" + path_ + "'").c_str());
    if (!inDeathTestChild()) removeChildFolders();
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  static bool inDeathTestChild() {
    return !GTEST_FLAG_GET(internal_run_death_test).empty();
  }
  static std::string childPrefix(pid_t parent) {
    return "/tmp/platform_test_child_" + std::to_string(parent) + "_";
  }
  // The folders of this process's death-test children; a shell only when
  // there are some (most tests run none).
  static void removeChildFolders() {
    glob_t found;
    if (::glob((childPrefix(::getpid()) + "*").c_str(), 0, nullptr, &found) == 0) {
      for (size_t i = 0; i < found.gl_pathc; ++i) {
        (void)!std::system(("rm -rf '" + std::string(found.gl_pathv[i]) + "'").c_str());
      }
    }
    ::globfree(&found);
  }

  std::string path_;
};

class PlatformTest : public ::testing::Test {
 protected:
  // Real seconds that TearDown waits for detached threads.
  static constexpr double kThreadWaitSeconds = 60;

  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    platform::setSystemLogEnabled(false);
    platform::resetRuntimeForTesting();
    platform::setRootFolder(scratch_.path());
    log_ = std::make_unique<platform::LogCapture>();
  }

  void TearDown() override {
    EXPECT_TRUE(platform::waitForDetachedThreads(kThreadWaitSeconds))
        << "detached threads still running";
    const std::vector<std::string> unknown = platform::takeUnknownSelectors();
    EXPECT_TRUE(unknown.empty()) << "unknown selector: " << unknown.front();
    timeScale_.reset();
    platform::resetClockForTesting();
    platform::setRootFolder("");
    platform::setMainBundlePath("");
    platform::setPreferredLanguages({"en"});
    platform::setBundleIdentifier(platform::String());
    platform::setSystemVersionForTesting(std::nullopt);
    platform::UserDefaults::setWriteHookForTesting(nullptr);
    platform::setUpdateLockWaitForTesting(platform::kUpdateLockWait);
    platform::resetRuntimeForTesting();
    log_.reset();
  }

  // The scratch folder that stands for the device's "/".
  const std::string& root() const { return scratch_.path(); }
  // The real path of a fixed platform path.
  static std::string devicePath(std::string_view platformPath) {
    return platform::resolvePath(platformPath);
  }
  // Writes bytes to the platform path, creating its folders.
  static bool writeFile(std::string_view platformPath, std::string_view bytes) {
    const std::string path = devicePath(platformPath);
    return platform::makeDirectories(path.substr(0, path.rfind('/'))) &&
           platform::writeFileAtomically(path, bytes);
  }

  platform::LogCapture& logged() { return *log_; }

  // Runs the clock 1/scale times as fast until the test ends.
  void scaleTime(double scale) {
    timeScale_.reset();
    timeScale_ = std::make_unique<platform::ScopedTimeScale>(scale);
  }

 private:
  ScratchFolder scratch_;
  std::unique_ptr<platform::LogCapture> log_;
  std::unique_ptr<platform::ScopedTimeScale> timeScale_;
};

}  // namespace platform_test

#endif  // PLATFORM_TESTING_PLATFORM_TEST_H_
