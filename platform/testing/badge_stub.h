// Test support: the stub badge services library (badge_stub.c), placed
// under the root folder at the UIKit and SpringBoardServices framework
// paths, with the calls it has recorded.
//
//   platform::setRootFolder(scratch);        // first
//   platform_test::BadgeStub stub;           // both frameworks
//   ... the code under test mirrors a badge ...
//   EXPECT_EQ(stub.calls()[0].badge, 3);
//
// The stub stays loaded while the BadgeStub lives, so its record survives
// the code under test opening and closing the frameworks. The path of the
// built stub comes from the build (PLATFORM_BADGE_STUB_PATH).

#ifndef PLATFORM_TESTING_BADGE_STUB_H_
#define PLATFORM_TESTING_BADGE_STUB_H_

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "platform/root.h"

namespace platform_test {

struct BadgeCall {
  uint32_t port;
  std::string bundleIdentifier;
  int32_t badge;
};

class BadgeStub {
 public:
  // The port that the stub's SBSSpringBoardServerPort answers.
  static constexpr uint32_t kServerPort = 0x5B5;

  // Places the stub at the framework paths asked for and loads it.
  explicit BadgeStub(bool uikit = true, bool springBoardServices = true) {
    ok_ = (!uikit || place(platform::kUIKitPath)) &&
          (!springBoardServices || place(platform::kSpringBoardServicesPath));
    library_ = platform::DynamicLibrary::openFile(PLATFORM_BADGE_STUB_PATH);
    ok_ = ok_ && library_ != nullptr;
    if (ok_) reset();
  }
  BadgeStub(const BadgeStub&) = delete;
  BadgeStub& operator=(const BadgeStub&) = delete;

  bool ok() const { return ok_; }

  int serverPortCalls() const {
    auto f = library_->symbol<int (*)()>("badge_stub_port_calls");
    return f != nullptr ? f() : -1;
  }

  std::vector<BadgeCall> calls() const {
    std::vector<BadgeCall> out;
    auto count = library_->symbol<int (*)()>("badge_stub_call_count");
    auto call = library_->symbol<int (*)(int, uint32_t*, char*, size_t, int32_t*)>(
        "badge_stub_call");
    if (count == nullptr || call == nullptr) return out;
    for (int i = 0, n = count(); i < n; ++i) {
      BadgeCall c{};
      char id[128];
      if (call(i, &c.port, id, sizeof id, &c.badge) != 0) {
        c.bundleIdentifier = id;
        out.push_back(c);
      }
    }
    return out;
  }

  void reset() const {
    auto f = library_->symbol<void (*)()>("badge_stub_reset");
    if (f != nullptr) f();
  }

 private:
  static bool place(const char* platformPath) {
    const std::string path = platform::resolvePath(platformPath);
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!platform::makeDirectories(folder)) return false;
    ::unlink(path.c_str());
    return ::symlink(PLATFORM_BADGE_STUB_PATH, path.c_str()) == 0;
  }

  bool ok_ = false;
  std::unique_ptr<platform::DynamicLibrary> library_;
};

}  // namespace platform_test

#endif  // PLATFORM_TESTING_BADGE_STUB_H_
