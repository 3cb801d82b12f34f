#include "tessera/yellowpage/positioned_stream.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

namespace tessera {

namespace {

// The dictionary library reads 256-byte pages at scattered places; stdio
// drops its buffer at every seek of a cookie stream. So the stream keeps a
// few aligned blocks of the file itself, each filled by one pread and handed
// out again until it is the least recently used.
constexpr size_t kBlockSize = 16384;
constexpr int kBlocks = 32;
// Free blocks kept for the next streams: 3 MiB, what the streams of five
// large cities hold during one lookup that no city answers.
constexpr size_t kStockBlocks = 192;
constexpr size_t kStdioBuffer = 1024;

// Free block memory kept between streams. A stream opened for one lookup
// would otherwise take fresh memory for its blocks, which a process whose
// allocator gave the memory back to the system then faults in page by page
// (a page fault can cost several times the pread that fills the block).
// Only the memory is handed on: a stream fills every block it uses by its
// own pread, so no stream ever sees bytes read for another.
class BlockStock {
 public:
  // Room for the whole stock up front: giving a block back never allocates.
  BlockStock() { free_.reserve(kStockBlocks); }

  // A block's memory: from the stock, else newly allocated; null when no
  // memory is left.
  char* Take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        char* block = free_.back();
        free_.pop_back();
        return block;
      }
    }
    return new (std::nothrow) char[kBlockSize];
  }
  // Gives a block's memory back (null is ignored); past the bound it is freed.
  void Give(char* block) {
    if (block == nullptr) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (free_.size() < kStockBlocks) {
        free_.push_back(block);
        return;
      }
    }
    delete[] block;
  }

 private:
  std::mutex mutex_;
  std::vector<char*> free_;
};

// The process's stock. It is never destroyed, so a stream closed while the
// process exits still has somewhere to give its blocks.
BlockStock& Stock() {
  static BlockStock* const stock = new BlockStock;
  return *stock;
}

struct Block {
  off64_t start = -1;   // file offset of the block, -1 while empty
  size_t length = 0;    // bytes the pread gave (less at the end of the file)
  uint64_t used = 0;    // last use, for the choice of the block to refill
  char* data = nullptr;
};

struct Positioned {
  explicit Positioned(int descriptor) : fd(descriptor) {}
  Positioned(const Positioned&) = delete;
  Positioned& operator=(const Positioned&) = delete;

  int fd;
  off64_t position = 0;
  uint64_t clock = 0;
  Block blocks[kBlocks];
  char stdioBuffer[kStdioBuffer];

  ~Positioned() {
    for (Block& b : blocks) Stock().Give(b.data);
  }

  // The block holding `start`, read now if it is not held. Null on a read
  // error or when no memory is left for a block.
  Block* Fetch(off64_t start) {
    Block* victim = &blocks[0];
    for (Block& b : blocks) {
      if (b.start == start) {
        b.used = ++clock;
        return &b;
      }
      if (b.used < victim->used) victim = &b;
    }
    if (victim->data == nullptr) {
      victim->data = Stock().Take();
      if (victim->data == nullptr) return nullptr;
    }
    victim->start = -1;
    size_t filled = 0;
    while (filled < kBlockSize) {
      const ssize_t got = pread(fd, victim->data + filled, kBlockSize - filled,
                                start + static_cast<off64_t>(filled));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return nullptr;
      if (got == 0) break;
      filled += static_cast<size_t>(got);
    }
    victim->start = start;
    victim->length = filled;
    victim->used = ++clock;
    return victim;
  }
};

ssize_t Read(void* cookie, char* buffer, size_t size) {
  auto* p = static_cast<Positioned*>(cookie);
  const off64_t start = p->position - p->position % static_cast<off64_t>(kBlockSize);
  Block* block = p->Fetch(start);
  if (block == nullptr) return -1;
  const size_t offset = static_cast<size_t>(p->position - start);
  if (offset >= block->length) return 0;  // the end of the file
  size_t n = block->length - offset;
  if (n > size) n = size;
  std::memcpy(buffer, block->data + offset, n);
  p->position += static_cast<off64_t>(n);
  return static_cast<ssize_t>(n);
}

int Seek(void* cookie, off64_t* offset, int whence) {
  auto* p = static_cast<Positioned*>(cookie);
  off64_t base = 0;
  if (whence == SEEK_CUR) {
    base = p->position;
  } else if (whence == SEEK_END) {
    // The size, without moving the descriptor's own offset.
    struct stat64 info;
    if (fstat64(p->fd, &info) != 0) return -1;
    base = info.st_size;
  } else if (whence != SEEK_SET) {
    return -1;
  }
  if ((*offset > 0 && base > std::numeric_limits<off64_t>::max() - *offset) ||
      base + *offset < 0) {
    errno = EINVAL;
    return -1;
  }
  p->position = base + *offset;
  *offset = p->position;
  return 0;
}

int Close(void* cookie) {
  delete static_cast<Positioned*>(cookie);
  return 0;
}

}  // namespace

FILE* OpenPositionedStream(FILE* source) {
  if (source == nullptr) return nullptr;
  const int fd = fileno(source);
  if (fd < 0) return nullptr;
  auto* cookie = new (std::nothrow) Positioned(fd);
  if (cookie == nullptr) return nullptr;
  cookie_io_functions_t io{};
  io.read = Read;
  io.seek = Seek;
  io.close = Close;
  FILE* stream = fopencookie(cookie, "rb", io);
  if (stream == nullptr) {
    delete cookie;
    return nullptr;
  }
  setvbuf(stream, cookie->stdioBuffer, _IOFBF, sizeof cookie->stdioBuffer);
  return stream;
}

}  // namespace tessera
