/*
 * Holds one process-wide root folder behind a mutex; the setter normalizes it and resolvePath puts
 * it in front of fixed platform paths.
 */
#include "platform/root.h"

#include <mutex>

namespace platform {

namespace {

struct Root {
  std::mutex mutex;
  std::string folder;
};

Root& root() {
  static Root* r = new Root;  // Read by threads that may outlive main.
  return *r;
}

}  // namespace

void setRootFolder(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  // Example: "/tmp/r//" becomes "/tmp/r", while "/" stops the loop at size 1 and becomes "",
  // meaning no root.
  if (folder == "/") folder = "";
  Root& r = root();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.folder.assign(folder);
}

std::string rootFolder() {
  Root& r = root();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.folder;
}

std::string resolvePath(std::string_view platformPath) {
  std::string out = rootFolder();
  out.append(platformPath);
  return out;
}

}  // namespace platform
