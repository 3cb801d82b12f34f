// The file set of one city database, as handed over by the host layer
// (FileDescription, with the FileSizes it found when it may give them) and
// by the manager to a reader (YSFile). Handles are stdio streams opened
// read-only by the caller, who keeps and closes them; null means the file is
// absent.

#ifndef TESSERA_YELLOWPAGE_FILE_DESCRIPTION_H_
#define TESSERA_YELLOWPAGE_FILE_DESCRIPTION_H_

#include <cstdint>
#include <cstdio>

namespace tessera {

struct FileDescription {
  FileDescription() = default;

  int databaseType = 0;  // 1: country database (asked first); hosts pass 0
  FILE* priority = nullptr;
  FILE* data = nullptr;
  FILE* index = nullptr;
  FILE* table = nullptr;
  FILE* number = nullptr;
  FILE* dataUpdate = nullptr;
  FILE* indexUpdate = nullptr;
  FILE* tableUpdate = nullptr;
  FILE* numberUpdate = nullptr;
  FILE* vip = nullptr;
};

// The sizes of a FileDescription's files as the caller found them when it
// opened them, in bytes; -1 where it did not look (the reader then asks the
// file). A size must be the size of the file the handle is open on.
struct FileSizes {
  int64_t data = -1;
  int64_t index = -1;
  int64_t table = -1;
  int64_t number = -1;
  int64_t dataUpdate = -1;
  int64_t indexUpdate = -1;
  int64_t tableUpdate = -1;
  int64_t numberUpdate = -1;
};

struct YSFile {
  FILE* data = nullptr;
  FILE* index = nullptr;  // null in caller-ID mode
  FILE* table = nullptr;
  FILE* indexUpdate = nullptr;
  FILE* dataUpdate = nullptr;
  FILE* tableUpdate = nullptr;
  FILE* number = nullptr;
  FILE* numberUpdate = nullptr;
  void* spare = nullptr;  // unused
  FILE* vip = nullptr;    // caller-ID mode only; the reader does not read it
  int databaseType = 0;
  int fileId = 0;
};

}  // namespace tessera

#endif  // TESSERA_YELLOWPAGE_FILE_DESCRIPTION_H_
