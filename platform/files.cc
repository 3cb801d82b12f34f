#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace platform {

namespace {

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string parentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int FileDescriptor::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool FileDescriptor::close() { return ::close(release()) == 0; }

FileKind fileKind(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return FileKind::kNone;
  return S_ISREG(st.st_mode) ? FileKind::kRegular : FileKind::kSpecial;
}

FileDescriptor openRegularFile(const std::string& path, int64_t* size, LastLink lastLink) {
  // The kind is looked at before the open, so that a device is never
  // opened at all, and again on the open descriptor, for a file replaced
  // in between.
  const bool follow = lastLink == LastLink::kFollow;
  struct stat st;
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
    return FileDescriptor();
  }
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
    return FileDescriptor();
  }
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY |
                                             (follow ? 0 : O_NOFOLLOW)));
  if (!fd.valid()) return fd;
  // O_NONBLOCK stays set: it changes nothing for a regular file, and
  // clearing it would cost two more system calls for every file a call opens.
  int error = 0;
  if (::fstat(fd.get(), &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = EINVAL;
  }
  if (error == 0) {
    if (size != nullptr) *size = static_cast<int64_t>(st.st_size);
    return fd;
  }
  fd.close();
  errno = error;
  return FileDescriptor();
}

std::FILE* openRegularFileStream(const std::string& path, int64_t* size, LastLink lastLink) {
  FileDescriptor fd = openRegularFile(path, size, lastLink);
  if (!fd.valid()) return nullptr;
  std::FILE* stream = ::fdopen(fd.get(), "r");
  if (stream == nullptr) {
    const int error = errno;
    fd.close();
    errno = error;
    return nullptr;
  }
  fd.release();
  return stream;
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isReadableFile(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

std::vector<std::string> listDirectory(const std::string& folder) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (dir == nullptr) return names;
  while (const struct dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> readFileBytes(const std::string& path, size_t maxBytes) {
  int64_t size = 0;
  const FileDescriptor fd = openRegularFile(path, &size);
  if (!fd.valid()) return std::nullopt;
  if (static_cast<uint64_t>(size) > maxBytes) return std::nullopt;
  std::string bytes;
  bytes.reserve(static_cast<size_t>(size));
  // The file may grow while it is read: a file that grows past the limit
  // is refused.
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (static_cast<size_t>(n) > maxBytes - bytes.size()) return std::nullopt;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes) {
  struct stat old;
  const bool existed = ::stat(path.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) return false;
  const std::string folder = parentOf(path);
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = folder + "/." + base + ".XXXXXX";
  FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return false;
  bool ok = writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
  if (ok) ok = ::fchmod(fd.get(), existed ? (old.st_mode & 07777) : 0644) == 0;
  if (ok && existed) {
    struct stat made;
    ok = ::fstat(fd.get(), &made) == 0;
    if (ok && (made.st_uid != old.st_uid || made.st_gid != old.st_gid)) {
      ok = ::fchown(fd.get(), old.st_uid, old.st_gid) == 0;
      // Changing the owner may clear set-id bits: set the mode again.
      if (ok) ok = ::fchmod(fd.get(), old.st_mode & 07777) == 0;
    }
  }
  ok = fd.close() && ok;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable; a failure here loses nothing visible.
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) (void)::fsync(dir.get());
  return true;
}

bool makeDirectories(const std::string& folder, mode_t mode) {
  if (folder.empty()) return false;
  if (isDirectory(folder)) return true;
  const std::string parent = parentOf(folder);
  if (parent != folder && !makeDirectories(parent, mode)) return false;
  return ::mkdir(folder.c_str(), mode) == 0 || (errno == EEXIST && isDirectory(folder));
}

bool setExtendedAttribute(const std::string& path, const std::string& name,
                          std::string_view value) {
  const bool hasNamespace = name.rfind("user.", 0) == 0 || name.rfind("trusted.", 0) == 0 ||
                            name.rfind("security.", 0) == 0 || name.rfind("system.", 0) == 0;
  const std::string linuxName = hasNamespace ? name : "user." + name;
  return ::setxattr(path.c_str(), linuxName.c_str(), value.data(), value.size(), 0) == 0;
}

}  // namespace platform
