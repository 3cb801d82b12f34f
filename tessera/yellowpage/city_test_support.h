// Test helpers: a city database built by the city builder into a temporary
// folder and opened as the host layer opens it (read-only stdio handles).

#ifndef TESSERA_YELLOWPAGE_CITY_TEST_SUPPORT_H_
#define TESSERA_YELLOWPAGE_CITY_TEST_SUPPORT_H_

#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "city_builder/city_builder.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator statistics (GCC ships no header for them).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#include "tessera/yellowpage/file_description.h"

namespace tessera_test {

using city_tools::CityListing;
using city_tools::NumberEntry;
using city_tools::Shop;

// A temporary folder removed with its files.
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/city_test_XXXXXX";
    const char* made = mkdtemp(tmpl);
    path_ = made != nullptr ? made : "";
  }
  ~ScratchDir() {
    if (!path_.empty()) (void)!system(("rm -rf '" + path_ + "'").c_str());
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The files of one city, written and opened read-only.
class City {
 public:
  explicit City(const CityListing& listing) {
    ok_ = city_tools::BuildCity(listing, &built_, &error_) &&
          city_tools::WriteCity(built_, dir_.path(), &error_);
    if (!ok_) return;
    for (const auto& entry : built_.files) Open(entry.first);
  }
  ~City() {
    for (auto& entry : handles_) std::fclose(entry.second);
  }
  City(const City&) = delete;
  City& operator=(const City&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const city_tools::CityFiles& built() const { return built_; }

  // The open handle of a file, or null when the city has no such file.
  FILE* file(const std::string& name) const {
    auto it = handles_.find(name);
    return it == handles_.end() ? nullptr : it->second;
  }
  // Where a file of the city lies.
  std::string path(const std::string& name) const { return dir_.File(name); }
  // Replaces a file's bytes and reopens it.
  void Replace(const std::string& name, const std::vector<uint8_t>& bytes) {
    Drop(name);
    FILE* f = std::fopen(dir_.File(name).c_str(), "wb");
    if (f == nullptr) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    Open(name);
  }
  // Closes a file, so that the city lacks it.
  void Drop(const std::string& name) {
    auto it = handles_.find(name);
    if (it == handles_.end()) return;
    std::fclose(it->second);
    handles_.erase(it);
  }
  // Cuts a file to `size` bytes while its handle stays open.
  void Truncate(const std::string& name, long size) {
    if (truncate(dir_.File(name).c_str(), size) != 0) ok_ = false;
  }

  tessera::FileDescription Description(int type = 0) const {
    tessera::FileDescription d;
    d.databaseType = type;
    d.priority = file(city_tools::kPriorityFile);
    d.data = file(city_tools::kDataFile);
    d.index = file(city_tools::kIndexFile);
    d.table = file(city_tools::kTableFile);
    d.number = file(city_tools::kNumberFile);
    d.dataUpdate = file(city_tools::kDataUpdateFile);
    d.indexUpdate = file(city_tools::kIndexUpdateFile);
    d.tableUpdate = file(city_tools::kTableUpdateFile);
    d.numberUpdate = file(city_tools::kNumberUpdateFile);
    d.vip = file(city_tools::kVipFile);
    return d;
  }

  // The sizes of the open files, as a host that looked at them gives them.
  tessera::FileSizes Sizes() const {
    auto size = [this](const char* name) -> int64_t {
      return file(name) == nullptr ? -1 : static_cast<int64_t>(built_.files.at(name).size());
    };
    tessera::FileSizes s;
    s.data = size(city_tools::kDataFile);
    s.index = size(city_tools::kIndexFile);
    s.table = size(city_tools::kTableFile);
    s.number = size(city_tools::kNumberFile);
    s.dataUpdate = size(city_tools::kDataUpdateFile);
    s.indexUpdate = size(city_tools::kIndexUpdateFile);
    s.tableUpdate = size(city_tools::kTableUpdateFile);
    s.numberUpdate = size(city_tools::kNumberUpdateFile);
    return s;
  }

  // The reader's file set, as the manager builds it.
  tessera::YSFile Files(bool callerMode, int fileId = 1, int type = 0) const {
    const tessera::FileDescription d = Description(type);
    tessera::YSFile ys;
    ys.data = d.data;
    ys.index = callerMode ? nullptr : d.index;
    ys.table = d.table;
    ys.indexUpdate = d.indexUpdate;
    ys.dataUpdate = d.dataUpdate;
    ys.tableUpdate = d.tableUpdate;
    ys.number = d.number;
    ys.numberUpdate = d.numberUpdate;
    ys.vip = callerMode ? d.vip : nullptr;
    ys.databaseType = type;
    ys.fileId = fileId;
    return ys;
  }

 private:
  void Open(const std::string& name) {
    FILE* f = std::fopen(dir_.File(name).c_str(), "rb");
    if (f != nullptr) handles_[name] = f;
  }

  ScratchDir dir_;
  bool ok_ = false;
  std::string error_;
  city_tools::CityFiles built_;
  std::map<std::string, FILE*> handles_;
};

// A read-only stream over a file that fails once a run of consecutive
// reads from one place passes `limit` bytes: page reads pass, reading the
// whole image at once does not, as on a device that drops long transfers.
struct LimitedStream {
  FILE* file;
  long limit;
  long runStart;
  long next;
  char buffer[512];
};

inline FILE* OpenLimited(const std::string& path, long limit) {
  auto* s = new LimitedStream{std::fopen(path.c_str(), "rb"), limit, 0, -1, {}};
  cookie_io_functions_t io{};
  io.read = [](void* c, char* buf, size_t size) -> ssize_t {
    auto* s = static_cast<LimitedStream*>(c);
    const long at = std::ftell(s->file);
    if (at != s->next) s->runStart = at;
    if (at + static_cast<long>(size) - s->runStart > s->limit) return -1;
    const size_t got = std::fread(buf, 1, size, s->file);
    s->next = at + static_cast<long>(got);
    return static_cast<ssize_t>(got);
  };
  io.seek = [](void* c, off64_t* offset, int whence) -> int {
    auto* s = static_cast<LimitedStream*>(c);
    if (std::fseek(s->file, *offset, whence) != 0) return -1;
    *offset = std::ftell(s->file);
    return 0;
  };
  io.close = [](void* c) -> int {
    auto* s = static_cast<LimitedStream*>(c);
    std::fclose(s->file);
    delete s;
    return 0;
  };
  FILE* f = fopencookie(s, "rb", io);
  if (f != nullptr) setvbuf(f, s->buffer, _IOFBF, sizeof s->buffer);
  return f;
}

// A small deterministic generator (xorshift64) for damaged variants and
// read patterns.
struct XorShift {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint64_t operator()() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

// Bytes the allocator holds for the process now (malloc'd and not freed),
// by the sanitizer's allocator when one is in use. glibc's figure also
// counts the blocks each thread keeps aside for reuse after freeing them
// (its tcache): measure work run by RunOnItsOwnThread, whose cache is given
// back when the thread ends.
inline size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// Runs work on a thread of its own and waits for it to end; AllocatedBytes()
// then differs from before only by what work kept, in every build. (A
// pthread: the calling thread allocates nothing for it. The first such
// thread also makes the allocator's arena and stack that later ones reuse:
// run one before the first count.)
template <class Work>
void RunOnItsOwnThread(Work& work) {
  pthread_t thread;
  void* (*const run)(void*) = [](void* w) -> void* {
    (*static_cast<Work*>(w))();
    return nullptr;
  };
  if (pthread_create(&thread, nullptr, run, &work) != 0) std::abort();
  pthread_join(thread, nullptr);
}

inline Shop MakeShop(uint64_t id, const std::string& name, const std::string& shortName,
                     std::vector<std::string> phones, uint8_t form = 0, uint64_t main = 0) {
  Shop s;
  s.id = id;
  s.name = name;
  s.short_name = shortName;
  s.phones = std::move(phones);
  s.form = form;
  s.main_shop_id = main;
  return s;
}

inline NumberEntry MakeNumber(const std::string& number, const std::string& name,
                              const std::string& mark = "", const std::string& subclass = "",
                              const std::string& vip = "") {
  NumberEntry e;
  e.number = number;
  e.name = name;
  e.mark = mark;
  e.subclass = subclass;
  e.vip = vip;
  return e;
}

}  // namespace tessera_test

#endif  // TESSERA_YELLOWPAGE_CITY_TEST_SUPPORT_H_
