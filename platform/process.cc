/*
 * Keeps process-wide facts in one mutex-guarded record: the bundle identifier callers set, an
 * optional system-version override, and a random engine seeded once from std::random_device. Each
 * function locks the record only for its own read or write, so any thread may call them in any
 * order.
 */
#include "platform/process.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>

#include "platform/plist.h"
#include "platform/root.h"

namespace platform {

namespace {

struct ProcessInfo {
  std::mutex mutex;
  String bundleIdentifier;
  std::optional<String> systemVersion;
  std::mt19937_64 random{std::random_device{}()};
};

ProcessInfo& info() {
  // Allocated on first use and never deleted, so the record stays usable while static destructors
  // run.
  static ProcessInfo* p = new ProcessInfo;
  return *p;
}

}  // namespace

String bundleIdentifier() {
  ProcessInfo& p = info();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.bundleIdentifier;
}

void setBundleIdentifier(const String& identifier) {
  ProcessInfo& p = info();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.bundleIdentifier = identifier;
}

String systemVersion() {
  {
    ProcessInfo& p = info();
    std::lock_guard<std::mutex> lock(p.mutex);
    // An override, even an empty string, wins over the file; the plist is read only after the lock
    // is released.
    if (p.systemVersion) return *p.systemVersion;
  }
  return readPlistValue(resolvePath(kSystemVersionFile), "ProductVersion").stringValue();
}

void setSystemVersionForTesting(std::optional<String> version) {
  ProcessInfo& p = info();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.systemVersion = std::move(version);
}

String newUuidString() {
  uint64_t high;
  uint64_t low;
  {
    ProcessInfo& p = info();
    std::lock_guard<std::mutex> lock(p.mutex);
    // The engine is shared state, so both draws happen under the lock.
    high = p.random();
    low = p.random();
  }
  // Version 4 (random), variant 10.
  high = (high & ~0xF000ull) | 0x4000ull;
  // Example: if low's top nibble is F (1111), clearing bits 62–63 gives 0011 and OR-ing 10 gives
  // 1011, so the fourth group starts with B.
  low = (low & ~(3ull << 62)) | (2ull << 62);
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX",
                static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                static_cast<unsigned>(high & 0xFFFF), static_cast<unsigned>(low >> 48),
                static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
  return String(text);
}

}  // namespace platform
