// SQLite's files, opened as safely as openRegularFile opens ours.
//
// SQLite opens its files by path itself: the database, and beside it the
// rollback journal ("-journal"), the write-ahead log ("-wal") and its index
// ("-shm"). Any of them may be replaced by something other than a regular
// file, and SQLite would wait for ever on a FIFO, or read a device as a
// database. Connections opened through the VFS named here get only regular
// files: every file SQLite opens for them is opened non-blocking, its
// descriptor's kind is looked at, and anything but a regular file is
// refused before SQLite uses it, as a file that cannot be opened
// (SQLITE_CANTOPEN). The descriptor SQLite then uses is the one looked at,
// so nothing can be put in its place between the look and the use.
//
//   sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, platform::regularFileSqliteVfs());
//
// Everything else (locking, reads and writes, journals, recovery of a hot
// journal) is SQLite's default VFS's own. Connections of the process that
// do not name this VFS are not touched.

#ifndef PLATFORM_SQLITE_FILES_H_
#define PLATFORM_SQLITE_FILES_H_

namespace platform {

// The name of the VFS, registered on the first call (not as the default).
// Any thread may call. Should SQLite's default VFS not let its open be
// replaced (it does on every Unix build), the VFS opens no file at all.
const char* regularFileSqliteVfs();

}  // namespace platform

#endif  // PLATFORM_SQLITE_FILES_H_
