#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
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
  return readStream(openRegularFile(path, size, lastLink));
}

std::FILE* readStream(FileDescriptor fd) {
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

std::string parentFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool liesInside(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

std::string shownPath(std::string_view path) {
  std::string shown;
  shown.reserve(path.size());
  for (const char c : path) {
    if (c == '\0') {
      shown += "\\0";
    } else if (c == '\\') {
      shown += "\\\\";
    } else {
      shown += c;
    }
  }
  return shown;
}

namespace files_internal {

// The identity of a folder, to know it again.
struct FolderId {
  dev_t device;
  ino_t inode;
};

// A folder held: its descriptor, its resolved path and its trail, the
// identities of the folders from "/" down to it (itself last), which ".."
// is checked against. The trail is a plain list: a node of any depth is
// copied and released in one step, without recursion.
struct FolderNode {
  FileDescriptor fd;
  std::string path;
  std::vector<FolderId> trail;
};

}  // namespace files_internal

namespace {

using files_internal::FolderId;
using files_internal::FolderNode;
using NodePtr = std::shared_ptr<const FolderNode>;

// As many links as the kernel's own walk follows.
constexpr int kMaxLinks = 40;

// The identity of the folder held by fd; false with errno set when fd
// cannot be looked at.
bool identityOf(int fd, FolderId* id) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  *id = FolderId{st.st_dev, st.st_ino};
  return true;
}

std::string joined(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

// Whether path holds a NUL byte. The kernel reads a name only up to its
// first NUL ("..\0x" as ".."), so such a path names no file.
bool holdsNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// The working folder's resolved path, as the kernel gives it; nullopt with
// errno set when it has none (it was removed, or lies outside the root).
std::optional<std::string> workingFolder() {
  struct Free {
    void operator()(char* p) const { ::free(p); }
  };
  const std::unique_ptr<char, Free> cwd(::getcwd(nullptr, 0));
  if (cwd == nullptr) return std::nullopt;
  if (cwd.get()[0] != '/') {
    errno = ENOENT;
    return std::nullopt;
  }
  return std::string(cwd.get());
}

// Pushes the components of path on pending, the first one last, so that
// they are walked before what is already there.
void pushComponents(std::string_view path, std::vector<std::string>* pending) {
  size_t end = path.size();
  for (;;) {
    const size_t slash = end == 0 ? std::string_view::npos : path.rfind('/', end - 1);
    const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    pending->emplace_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) return;
    end = slash;
  }
}

// A walk from one folder: where it stands, what is left to walk, and how
// many links it has followed. It stands on the start folder through the
// start node's descriptor, and once it has moved, on a descriptor of its
// own; for a moment it also holds the folder it goes to (and a link it
// reads, or "/"): never more than three descriptors besides the start
// node's, whatever the depth of the path. Where it stands is kept as a path
// that grows by "/name" and is cut at its last '/', and a trail of
// identities that grows and shrinks with it, so each step costs what its
// component costs, and nothing of the walk is released recursively.
class Walk {
 public:
  explicit Walk(NodePtr start)
      : start_(std::move(start)), path_(start_->path), trail_(start_->trail) {}

  // Puts path in front of what is left to walk (from "/" when absolute).
  // False with errno set when path holds NUL (EINVAL: it names no file)
  // or "/" cannot be held.
  bool take(std::string_view path) {
    if (holdsNul(path)) {
      errno = EINVAL;
      return false;
    }
    if (!path.empty() && path.front() == '/' && !toTop()) return false;
    pushComponents(path, &pending_);
    return true;
  }

  // Walks every component but the last as a folder (every one when
  // lastIsFolder). Answers the last component's name, empty when the path
  // ends in a folder; nullopt with errno set on failure.
  std::optional<std::string> toLast(bool lastIsFolder) {
    while (!pending_.empty()) {
      std::string name = std::move(pending_.back());
      pending_.pop_back();
      if (name.empty() || name == ".") {
        if (pending_.empty() && !lastIsFolder) return std::string();
        continue;
      }
      if (name == "..") {
        if (!up()) return std::nullopt;
        if (pending_.empty() && !lastIsFolder) return std::string();
        continue;
      }
      if (pending_.empty() && !lastIsFolder) return name;
      if (!enter(name)) return std::nullopt;
    }
    return std::string();
  }

  // Reads the link name in folder (a link held itself with an empty name)
  // and walks its target in its place. False with errno set (EINVAL: name
  // is no link).
  bool followLink(int folder, const char* name) {
    if (++links_ > kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(folder, name, target, sizeof target);
    if (n < 0) return false;
    if (static_cast<size_t>(n) == sizeof target) {
      errno = ENAMETOOLONG;
      return false;
    }
    if (n == 0) {
      errno = ENOENT;
      return false;
    }
    return take(std::string_view(target, static_cast<size_t>(n)));
  }

  // Walks name again after a look that met something else at the open.
  bool retry(std::string name) {
    if (++links_ > kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    pending_.push_back(std::move(name));
    return true;
  }

  // The descriptor of the folder the walk stands on.
  int folder() const { return own_.valid() ? own_.get() : start_->fd.get(); }
  // The resolved path of the folder the walk stands on.
  const std::string& path() const { return path_; }

  // The folder the walk stands on, as a node: the start node itself when
  // the walk has not moved, else a node that takes the walk's descriptor,
  // path and trail. The walk is spent afterwards.
  NodePtr finish() {
    if (!own_.valid()) return start_;
    return std::make_shared<const FolderNode>(
        FolderNode{std::move(own_), std::move(path_), std::move(trail_)});
  }

 private:
  // Goes into the folder name, or walks the link name in its place.
  bool enter(const std::string& name) {
    const int folder = this->folder();
    FileDescriptor fd(
        ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
      if (errno != ENOTDIR && errno != ELOOP) return false;
      // No folder when looked at: what is there now is held (O_PATH opens
      // nothing for reading, not even a FIFO or a device) and then looked
      // at, so the link read is the one held, whatever is swapped in later.
      fd = FileDescriptor(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      struct stat st;
      if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return false;
      if (S_ISLNK(st.st_mode)) return followLink(fd.get(), "");
      if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
      }
    }
    FolderId id;
    if (!identityOf(fd.get(), &id)) return false;
    own_ = std::move(fd);
    if (path_.back() != '/') path_ += '/';
    path_ += name;
    trail_.push_back(id);
    return true;
  }

  // Goes back to the folder the walk came through. It is reached by the
  // parent entry of the folder held, and taken only when it is that very
  // folder (the same device and inode): a folder held that has been moved
  // elsewhere since the walk passed has another parent, and the walk fails
  // (ENOENT) rather than follow it there. ".." of "/" is "/".
  bool up() {
    if (trail_.size() < 2) return true;
    FileDescriptor fd(::openat(folder(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    FolderId id;
    if (!fd.valid() || !identityOf(fd.get(), &id)) return false;
    const FolderId& above = trail_[trail_.size() - 2];
    if (id.device != above.device || id.inode != above.inode) {
      errno = ENOENT;
      return false;
    }
    own_ = std::move(fd);
    trail_.pop_back();
    const size_t slash = path_.rfind('/');
    path_.resize(slash == 0 ? 1 : slash);
    return true;
  }

  // Goes to "/" (at once when the walk stands there).
  bool toTop() {
    if (trail_.size() < 2) return true;
    FileDescriptor fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    FolderId id;
    if (!fd.valid() || !identityOf(fd.get(), &id)) return false;
    own_ = std::move(fd);
    path_.assign(1, '/');
    trail_.assign(1, id);
    return true;
  }

  NodePtr start_;       // the folder the walk started from, held by its node
  FileDescriptor own_;  // the folder the walk stands on, once it has moved
  std::string path_;
  std::vector<FolderId> trail_;
  std::vector<std::string> pending_;  // components still to walk, the next one last
  int links_ = 0;
};

// "/", held, with a trail of itself.
NodePtr topFolder() {
  FileDescriptor fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  FolderId id;
  if (!fd.valid() || !identityOf(fd.get(), &id)) return nullptr;
  return std::make_shared<const FolderNode>(
      FolderNode{std::move(fd), "/", std::vector<FolderId>{id}});
}

}  // namespace

ResolvedFolder ResolvedFolder::open(const std::string& path) {
  if (path.empty() || holdsNul(path)) {
    errno = EINVAL;
    return ResolvedFolder();
  }
  // A relative path is walked from "/" like any other, after the working
  // folder's resolved path.
  std::string absolute;
  if (path.front() != '/') {
    const std::optional<std::string> working = workingFolder();
    if (!working) return ResolvedFolder();
    absolute = joined(*working, path);
  }
  NodePtr top = topFolder();
  if (top == nullptr) return ResolvedFolder();
  return ResolvedFolder(std::move(top)).openFolder(absolute.empty() ? path : absolute);
}

const std::string& ResolvedFolder::path() const { return node_->path; }

ResolvedFolder ResolvedFolder::openFolder(std::string_view path) const {
  Walk walk(node_);
  if (!walk.take(path) || !walk.toLast(true)) return ResolvedFolder();
  return ResolvedFolder(walk.finish());
}

FileDescriptor ResolvedFolder::openRegularFile(std::string_view path, const std::string& boundary,
                                               int64_t* size) const {
  Walk walk(node_);
  if (!walk.take(path)) return FileDescriptor();
  for (;;) {
    const std::optional<std::string> name = walk.toLast(false);
    if (!name) return FileDescriptor();
    if (name->empty()) {
      errno = EINVAL;  // the path names a folder
      return FileDescriptor();
    }
    const int folder = walk.folder();
    struct stat st;
    if (::fstatat(folder, name->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FileDescriptor();
    if (S_ISLNK(st.st_mode)) {
      if (walk.followLink(folder, name->c_str())) continue;
      // No longer a link: look again.
      if (errno == EINVAL && walk.retry(*name)) continue;
      return FileDescriptor();
    }
    if (!liesInside(joined(walk.path(), *name), boundary)) {
      errno = EXDEV;
      return FileDescriptor();
    }
    if (!S_ISREG(st.st_mode)) {
      errno = EINVAL;
      return FileDescriptor();
    }
    // The name is opened in the folder held, and a link put there since the
    // look is not followed: the walk looks at it again.
    FileDescriptor fd(::openat(folder, name->c_str(),
                               O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (!fd.valid()) {
      if (errno == ELOOP && walk.retry(*name)) continue;
      return FileDescriptor();
    }
    if (::fstat(fd.get(), &st) != 0) return FileDescriptor();
    if (!S_ISREG(st.st_mode)) {
      errno = EINVAL;
      return FileDescriptor();
    }
    if (size != nullptr) *size = static_cast<int64_t>(st.st_size);
    return fd;
  }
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
  const std::string folder = parentFolder(path);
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
  const std::string parent = parentFolder(folder);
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
