#include "platform/sqlite_files.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

constexpr char kVfsName[] = "callerid-regular-files";

// SQLite's default VFS on Unix opens every file through one replaceable
// "open" call. Ours stands in its place for the whole process but acts only
// while this thread is inside a call that our VFS makes into the default
// one (an open, or the first mapping of a "-shm" file); every other caller
// gets the plain open it had.
using OpenCall = int (*)(const char*, int, int);
OpenCall g_plainOpen = nullptr;  // both set once, before the VFS is registered
sqlite3_vfs* g_defaultVfs = nullptr;
thread_local int t_ourCalls = 0;

class OurCall {
 public:
  OurCall() { ++t_ourCalls; }
  ~OurCall() { --t_ourCalls; }
  OurCall(const OurCall&) = delete;
  OurCall& operator=(const OurCall&) = delete;
};

int openRegularOnly(const char* path, int flags, int mode) {
  // SQLite keeps descriptors 0 to 2 away from databases by opening
  // "/dev/null" on them when they are free; that is its own, not a file of
  // the database.
  if (t_ourCalls == 0 || std::strcmp(path, "/dev/null") == 0) {
    return g_plainOpen(path, flags, mode);
  }
  // As openRegularFile: something that is there and not a regular file is
  // never opened; what is opened is opened without waiting and looked at
  // again, for a file put in place in between. A file that is not there may
  // be created (the flags say). O_NONBLOCK stays set: a regular file's
  // reads, writes and locks do not heed it.
  struct stat st;
  if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  const int fd = g_plainOpen(path, flags | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) return fd;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
  ::close(fd);
  errno = EINVAL;
  return -1;
}

// Whether the default VFS still opens through openRegularOnly (another
// user of the process may have put the plain open back since).
bool openIsOurs() {
  sqlite3_vfs* const vfs = g_defaultVfs;
  return vfs->iVersion >= 3 && vfs->xGetSystemCall != nullptr &&
         vfs->xGetSystemCall(vfs, "open") ==
             reinterpret_cast<sqlite3_syscall_ptr>(&openRegularOnly);
}

// A file of ours holds the default VFS's file right behind it.
struct File {
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }
const sqlite3_io_methods& methods(sqlite3_file* file) { return *real(file)->pMethods; }

int fileClose(sqlite3_file* f) { return methods(f).xClose(real(f)); }
int fileRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return methods(f).xRead(real(f), buffer, amount, offset);
}
int fileWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  return methods(f).xWrite(real(f), buffer, amount, offset);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
  return methods(f).xTruncate(real(f), size);
}
int fileSync(sqlite3_file* f, int flags) { return methods(f).xSync(real(f), flags); }
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return methods(f).xFileSize(real(f), size); }
int fileLock(sqlite3_file* f, int level) { return methods(f).xLock(real(f), level); }
int fileUnlock(sqlite3_file* f, int level) { return methods(f).xUnlock(real(f), level); }
int fileCheckReservedLock(sqlite3_file* f, int* out) {
  return methods(f).xCheckReservedLock(real(f), out);
}
int fileControl(sqlite3_file* f, int op, void* arg) {
  return methods(f).xFileControl(real(f), op, arg);
}
int fileSectorSize(sqlite3_file* f) { return methods(f).xSectorSize(real(f)); }
int fileDeviceCharacteristics(sqlite3_file* f) {
  return methods(f).xDeviceCharacteristics(real(f));
}
int fileShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  // The first mapping opens the "-shm" file.
  if (!openIsOurs()) return SQLITE_IOERR_SHMOPEN;
  OurCall call;
  return methods(f).xShmMap(real(f), region, size, extend, out);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return methods(f).xShmLock(real(f), offset, n, flags);
}
void fileShmBarrier(sqlite3_file* f) { methods(f).xShmBarrier(real(f)); }
int fileShmUnmap(sqlite3_file* f, int deleteFlag) {
  return methods(f).xShmUnmap(real(f), deleteFlag);
}
int fileFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return methods(f).xFetch(real(f), offset, amount, out);
}
int fileUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  return methods(f).xUnfetch(real(f), offset, page);
}

// The same calls, at each version of the method table: a file of ours
// offers what the default VFS's file offers.
constexpr sqlite3_io_methods methodsOfVersion(int version) {
  return {version,         fileClose,          fileRead,
          fileWrite,       fileTruncate,       fileSync,
          fileSize,        fileLock,           fileUnlock,
          fileCheckReservedLock, fileControl,  fileSectorSize,
          fileDeviceCharacteristics,
          version >= 2 ? fileShmMap : nullptr,
          version >= 2 ? fileShmLock : nullptr,
          version >= 2 ? fileShmBarrier : nullptr,
          version >= 2 ? fileShmUnmap : nullptr,
          version >= 3 ? fileFetch : nullptr,
          version >= 3 ? fileUnfetch : nullptr};
}
constexpr sqlite3_io_methods kMethods[] = {methodsOfVersion(1), methodsOfVersion(2),
                                           methodsOfVersion(3)};

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  sqlite3_vfs* const underlying = g_defaultVfs;
  File* const ours = reinterpret_cast<File*>(file);
  ours->base.pMethods = nullptr;
  ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
  if (!openIsOurs()) return SQLITE_CANTOPEN;
  int rc;
  {
    OurCall call;
    rc = underlying->xOpen(underlying, name, ours->real, flags, outFlags);
  }
  const sqlite3_io_methods* opened = ours->real->pMethods;
  if (opened != nullptr) {
    const int version = opened->iVersion < 1 ? 1 : opened->iVersion > 3 ? 3 : opened->iVersion;
    ours->base.pMethods = &kMethods[version - 1];
  }
  return rc;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) {
  return g_defaultVfs->xDelete(g_defaultVfs, name, syncDir);
}
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_defaultVfs->xAccess(g_defaultVfs, name, flags, out);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return g_defaultVfs->xFullPathname(g_defaultVfs, name, size, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name) {
  return g_defaultVfs->xDlOpen(g_defaultVfs, name);
}
void vfsDlError(sqlite3_vfs*, int size, char* out) {
  g_defaultVfs->xDlError(g_defaultVfs, size, out);
}
void (*vfsDlSym(sqlite3_vfs*, void* library, const char* symbol))(void) {
  return g_defaultVfs->xDlSym(g_defaultVfs, library, symbol);
}
void vfsDlClose(sqlite3_vfs*, void* library) { g_defaultVfs->xDlClose(g_defaultVfs, library); }
int vfsRandomness(sqlite3_vfs*, int size, char* out) {
  return g_defaultVfs->xRandomness(g_defaultVfs, size, out);
}
int vfsSleep(sqlite3_vfs*, int microseconds) {
  return g_defaultVfs->xSleep(g_defaultVfs, microseconds);
}
int vfsCurrentTime(sqlite3_vfs*, double* out) {
  return g_defaultVfs->xCurrentTime(g_defaultVfs, out);
}
int vfsGetLastError(sqlite3_vfs*, int size, char* out) {
  return g_defaultVfs->xGetLastError(g_defaultVfs, size, out);
}
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return g_defaultVfs->xCurrentTimeInt64(g_defaultVfs, out);
}

}  // namespace

const char* regularFileSqliteVfs() {
  static const char* const name = [] {
    sqlite3_initialize();
    // Another copy of this code in the process may have set it up already.
    if (sqlite3_vfs_find(kVfsName) != nullptr) return kVfsName;
    static sqlite3_vfs vfs;
    sqlite3_vfs* const underlying = sqlite3_vfs_find(nullptr);
    if (underlying == nullptr) return kVfsName;  // not registered: every open fails
    g_defaultVfs = underlying;
    if (underlying->iVersion >= 3 && underlying->xGetSystemCall != nullptr &&
        underlying->xSetSystemCall != nullptr) {
      const sqlite3_syscall_ptr plain = underlying->xGetSystemCall(underlying, "open");
      if (plain != nullptr) {
        g_plainOpen = reinterpret_cast<OpenCall>(plain);
        underlying->xSetSystemCall(underlying, "open",
                                   reinterpret_cast<sqlite3_syscall_ptr>(&openRegularOnly));
      }
    }
    vfs.iVersion = underlying->iVersion < 2 ? underlying->iVersion : 2;
    vfs.szOsFile = static_cast<int>(sizeof(File)) + underlying->szOsFile;
    vfs.mxPathname = underlying->mxPathname;
    vfs.zName = kVfsName;
    vfs.xOpen = vfsOpen;
    vfs.xDelete = vfsDelete;
    vfs.xAccess = vfsAccess;
    vfs.xFullPathname = vfsFullPathname;
    vfs.xDlOpen = vfsDlOpen;
    vfs.xDlError = vfsDlError;
    vfs.xDlSym = vfsDlSym;
    vfs.xDlClose = vfsDlClose;
    vfs.xRandomness = vfsRandomness;
    vfs.xSleep = vfsSleep;
    vfs.xCurrentTime = vfsCurrentTime;
    vfs.xGetLastError = vfsGetLastError;
    vfs.xCurrentTimeInt64 = underlying->iVersion >= 2 ? vfsCurrentTimeInt64 : nullptr;
    sqlite3_vfs_register(&vfs, 0);
    return kVfsName;
  }();
  return name;
}

}  // namespace platform
