// lifecycle_mutex<Owner>(): the mutex that serialises initialize and
// deinitialize of Owner's process-wide object. Each owner type has its own
// (the runner's initialize makes the telecom cache while it holds its own),
// made on first use and never destroyed.

#ifndef TAMARIN_UTIL_LIFECYCLE_MUTEX_H_
#define TAMARIN_UTIL_LIFECYCLE_MUTEX_H_

#include <mutex>

namespace tamarin {

template <typename Owner>
std::mutex& lifecycle_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace tamarin

#endif  // TAMARIN_UTIL_LIFECYCLE_MUTEX_H_
