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
#include <optional>
#include <string>
#include <string_view>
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
