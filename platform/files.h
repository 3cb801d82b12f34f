// Files and folders, as the host layer uses them.
//
// Paths are real paths (resolve fixed platform paths with resolvePath
// first). Every call answers a failure as false / empty / nullopt and sets
// nothing else; none throws. Any thread may call.

#ifndef PLATFORM_FILES_H_
#define PLATFORM_FILES_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Whether something exists at path (following symbolic links).
bool fileExists(const std::string& path);
// Whether path names a folder (following symbolic links).
bool isDirectory(const std::string& path);
// Whether this process may read path (an access test, not an open).
bool isReadableFile(const std::string& path);

// What stands at path, following symbolic links.
enum class FileKind {
  kNone,     // nothing can be found (missing, a dangling link, no search access)
  kRegular,  // a regular file
  kSpecial,  // a folder, FIFO, device or socket
};
FileKind fileKind(const std::string& path);

// An open descriptor, closed when its owner goes. Movable, not copyable.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Hands the descriptor over; the owner no longer closes it.
  int release();
  // Closes now; false when close reports an error.
  bool close();

 private:
  int fd_ = -1;
};

// Opens a file that comes from outside (settings, defaults, data files,
// string tables) for reading. Only a regular file is opened: a folder,
// FIFO, device or socket at path is refused without being opened, and the
// open itself never waits (non-blocking, close-on-exec, no controlling
// terminal), so nothing placed at path can block the caller or be read as
// a file. The descriptor keeps O_NONBLOCK, which a regular file's reads
// do not heed.
// With LastLink::kRefuse a symbolic link at path itself is not followed
// (the folders above it still are): the open fails with ELOOP.
// On failure the descriptor is invalid and errno is ENOENT when nothing is
// at path, EINVAL when something other than a regular file is, else the
// error of the look or the open. On success a given *size receives the
// file's size in bytes, from the look at the open descriptor.
enum class LastLink { kFollow, kRefuse };
FileDescriptor openRegularFile(const std::string& path, int64_t* size = nullptr,
                               LastLink lastLink = LastLink::kFollow);

// The same as a read-only stdio stream ("r"); null on failure, errno as
// above. The caller closes the stream with fclose.
std::FILE* openRegularFileStream(const std::string& path, int64_t* size = nullptr,
                                 LastLink lastLink = LastLink::kFollow);

// Hands an open descriptor to a read-only stdio stream ("r"), which the
// caller closes with fclose. Null when fd is invalid (errno untouched) or
// the stream cannot be made (fd is closed, errno from fdopen).
std::FILE* readStream(FileDescriptor fd);

// The folder that holds path, as text: what stands before its last '/'
// ("/" for "/name", "." for a bare name).
std::string parentFolder(const std::string& path);

// Whether the resolved path is folder or lies beneath it, compared as text
// (give both with every symbolic link resolved).
bool liesInside(const std::string& path, const std::string& folder);

// path as a log line shows it: a NUL byte as "\0" and a backslash as
// "\\", every other byte as it is: no raw NUL reaches the log, and two
// paths never show as one text. For logs only: the text shown names no
// file.
std::string shownPath(std::string_view path);

namespace files_internal {
struct FolderNode;
}  // namespace files_internal

// A folder held open by descriptor, reached by a walk that a swap of a
// folder cannot turn aside: each component of a path is looked at in the
// folder held before it, by descriptor, and never followed when it is a
// symbolic link; the link's target is walked in its place (an absolute one
// from "/"), and ".." goes back to the folder the walk came through. A name
// looked at is never opened again by a longer path that a rename or a new
// link could send elsewhere in between.
//
// path() is where the folder was when it was reached, every link resolved.
// A walk may pass through folders anywhere; only the folders are held
// (O_PATH, nothing is read from them) and a file is opened only once its
// own resolved path is known. A walk follows at most 40 links (ELOOP past
// that). A path holding a NUL byte names no file (the kernel would read a
// name only up to the NUL, "..\0x" as ".."): open, openFolder and
// openRegularFile refuse it with EINVAL before anything is looked at.
//
// Descriptors: a ResolvedFolder holds one, shared by its copies and closed
// with the last copy; a walk holds at most three more at once, whatever the
// depth of the path, since it keeps of the folders it has passed only their
// identity (device and inode), no descriptor. ".." is reached through the
// parent entry of the folder held and taken only when it is the very folder
// the walk came through; when it is not (a folder held was moved elsewhere
// since the walk passed), the walk fails with ENOENT. A walk has no depth
// limit: its cost grows with the length of the path, and it uses no more
// stack for a deep path than for a short one, nor does a folder it reached
// when released.
class ResolvedFolder {
 public:
  ResolvedFolder() = default;

  // The folder at path; a relative path is taken after the working
  // folder's resolved path (as the kernel gives it), so that it reaches
  // the same folder as its absolute form, ".." and links alike. Invalid
  // with errno set when path is empty or holds NUL (EINVAL), the working
  // folder has no path (it was removed: ENOENT), nothing is there
  // (ENOENT), something other than a folder is (ENOTDIR), or the walk fails
  // otherwise.
  static ResolvedFolder open(const std::string& path);

  bool valid() const { return node_ != nullptr; }
  // REQUIRES: valid().
  const std::string& path() const;

  // The folder at path below this one (from "/" when path is absolute),
  // with errors as open. REQUIRES: valid().
  ResolvedFolder openFolder(std::string_view path) const;

  // The regular file at path below this one (from "/" when path is
  // absolute), opened as openRegularFile opens one (only a regular file,
  // a non-blocking, close-on-exec open checked again on the descriptor)
  // and only when the file's resolved path lies inside the resolved folder
  // boundary. On failure the descriptor is invalid and errno is EXDEV when
  // the file lies outside boundary (it is not opened), ENOENT when nothing
  // is there (a dangling link too), EINVAL when something other than a
  // regular file is, else the error of the walk, the look or the open. A
  // given *size receives the size of the file opened. REQUIRES: valid().
  FileDescriptor openRegularFile(std::string_view path, const std::string& boundary,
                                 int64_t* size = nullptr) const;

 private:
  using Node = files_internal::FolderNode;
  explicit ResolvedFolder(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// The names of the entries of folder, without "." and "..", sorted by
// byte value, so that "the first entry in listing order" is the same on
// every file system. Empty when the folder cannot be read.
std::vector<std::string> listDirectory(const std::string& folder);

// The whole contents of a regular file of at most maxBytes bytes, opened
// with openRegularFile; nullopt when it cannot be read, is larger, or is not
// a regular file.
std::optional<std::string> readFileBytes(const std::string& path, size_t maxBytes);

// Replaces (or creates) the file at path with bytes, atomically: the bytes
// go to a new file in the same folder, which is flushed, given the old
// file's mode and owner (a new file gets mode 0644) and renamed over path.
// A reader sees the old or the new contents, never a mix. On failure the
// old file is left as it was, the temporary file is removed and false is
// answered (also when the old owner cannot be kept).
bool writeFileAtomically(const std::string& path, std::string_view bytes);

// Creates folder and its missing parents with mode (less the umask); true
// when the folder exists afterwards.
bool makeDirectories(const std::string& folder, mode_t mode = 0755);

// Sets the extended attribute name of path to value. A platform name
// without a Linux namespace ("com.apple.MobileBackup") is kept in the user
// namespace ("user.com.apple.MobileBackup").
bool setExtendedAttribute(const std::string& path, const std::string& name,
                          std::string_view value);

}  // namespace platform

#endif  // PLATFORM_FILES_H_
