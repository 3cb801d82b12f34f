// Run-time symbol lookup in shared libraries named by platform paths.
//
//   auto uikit = platform::DynamicLibrary::open(platform::kUIKitPath);
//   auto port = uikit ? uikit->symbol<platform::SBSSpringBoardServerPortFn>(
//                           "SBSSpringBoardServerPort") : nullptr;
//
// The library is opened with lazy binding and closed when the object ends.
// In tests the two frameworks below are served by a stub library that the
// tests build (platform/testing/badge_stub.h) and place under the root
// folder.

#ifndef PLATFORM_DYNAMIC_LIBRARY_H_
#define PLATFORM_DYNAMIC_LIBRARY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The frameworks whose functions the badge mirror looks up.
inline constexpr char kUIKitPath[] = "/System/Library/Frameworks/UIKit.framework/UIKit";
inline constexpr char kSpringBoardServicesPath[] =
    "/System/Library/PrivateFrameworks/SpringBoardServices.framework/SpringBoardServices";

// SBSSpringBoardServerPort() -> the home screen's server port.
using SBSSpringBoardServerPortFn = uint32_t (*)();
// SBSetApplicationBadgeNumber(port, bundle identifier, badge number).
using SBSetApplicationBadgeNumberFn = int32_t (*)(uint32_t port, const char* bundleIdentifier,
                                                  int32_t badge);

class DynamicLibrary {
 public:
  // Opens the library at the fixed platform path (resolved under the root
  // folder) with lazy binding; null when it cannot be opened.
  static std::unique_ptr<DynamicLibrary> open(std::string_view platformPath);
  // Opens the library at a real path.
  static std::unique_ptr<DynamicLibrary> openFile(const std::string& path);

  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // The address of the symbol name; null when the library has none.
  void* symbolAddress(const char* name) const;
  // The symbol as a function pointer of type F.
  template <typename F>
  F symbol(const char* name) const {
    return reinterpret_cast<F>(symbolAddress(name));
  }

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace platform

#endif  // PLATFORM_DYNAMIC_LIBRARY_H_
