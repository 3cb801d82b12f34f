/*
 * Wraps a dlopen handle. open resolves a platform path first, and openFile loads it with lazy
 * binding and local symbols, returning null on failure. The destructor closes the handle.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include "platform/root.h"

namespace platform {

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(std::string_view platformPath) {
  return openFile(resolvePath(platformPath));
}

std::unique_ptr<DynamicLibrary> DynamicLibrary::openFile(const std::string& path) {
  void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

DynamicLibrary::~DynamicLibrary() { ::dlclose(handle_); }

void* DynamicLibrary::symbolAddress(const char* name) const { return ::dlsym(handle_, name); }

}  // namespace platform
