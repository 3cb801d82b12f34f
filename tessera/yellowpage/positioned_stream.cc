#include "tessera/yellowpage/positioned_stream.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

namespace tessera {

namespace {

// Blocks of a stream that has no shared pool.
constexpr int kOwnPoolBlocks = 32;
// The dictionary library reads pages of 256 bytes at scattered places, and
// stdio drops its buffer at every seek of a cookie stream: a larger buffer
// would only copy more.
constexpr size_t kStdioBuffer = 256;

struct Positioned {
  Positioned(int descriptor, int64_t knownSize, BlockPool* shared)
      : fd(descriptor), size(knownSize), pool(shared) {
    if (pool == nullptr) pool = &own.emplace(kOwnPoolBlocks);
    pool->Attach();
  }
  ~Positioned() { pool->Detach(this); }
  Positioned(const Positioned&) = delete;
  Positioned& operator=(const Positioned&) = delete;

  int fd;
  int64_t size;  // -1 until known
  off64_t position = 0;
  std::optional<BlockPool> own;  // made only for a stream without a shared pool
  BlockPool* pool;
  // The block of the last read, looked at first (reads mostly stay in it);
  // it may have gone to another stream since.
  BlockPool::Block* last = nullptr;
  char stdioBuffer[kStdioBuffer];

  // The block holding `start`, read now if this stream does not hold it.
  // Null on a read error or when no memory is left for a block.
  BlockPool::Block* Fetch(off64_t start) {
    BlockPool::Block* block = last;
    if (block == nullptr || block->owner != this || block->start != start) {
      block = pool->Find(this, start);
    }
    if (block != nullptr) {
      pool->Touch(block);
      last = block;
      return block;
    }
    block = pool->Claim(this);
    if (block == nullptr) return nullptr;
    size_t filled = 0;
    while (filled < kPositionedBlockSize) {
      const ssize_t got = pread(fd, block->data + filled, kPositionedBlockSize - filled,
                                start + static_cast<off64_t>(filled));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return nullptr;
      if (got == 0) break;
      filled += static_cast<size_t>(got);
    }
    block->start = start;
    block->length = filled;
    pool->Touch(block);
    last = block;
    return block;
  }
};

ssize_t Read(void* cookie, char* buffer, size_t size) {
  auto* p = static_cast<Positioned*>(cookie);
  const off64_t start = p->position - p->position % static_cast<off64_t>(kPositionedBlockSize);
  BlockPool::Block* block = p->Fetch(start);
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
    // The size, without moving the descriptor's own offset; asked of the
    // file once, unless the caller gave it.
    if (p->size < 0) {
      struct stat64 info;
      if (fstat64(p->fd, &info) != 0) return -1;
      p->size = info.st_size;
    }
    base = p->size;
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

BlockPool::BlockPool(int capacity) : blocks_(static_cast<size_t>(capacity > 0 ? capacity : 1)) {}

BlockPool::~BlockPool() {
  for (Block& b : blocks_) delete[] b.data;
}

size_t BlockPool::heldBytes() const {
  size_t held = 0;
  for (const Block& b : blocks_) {
    if (b.data != nullptr) held += kPositionedBlockSize;
  }
  return held;
}

void BlockPool::Detach(const void* owner) {
  --streams_;
  for (Block& b : blocks_) {
    if (streams_ == 0) {
      delete[] b.data;
      b = Block();
    } else if (b.owner == owner) {
      // Free for the next claim, before any block still in use.
      b.owner = nullptr;
      b.start = -1;
      b.length = 0;
      b.used = 0;
    }
  }
}

BlockPool::Block* BlockPool::Find(const void* owner, int64_t start) {
  for (Block& b : blocks_) {
    if (b.start == start && b.owner == owner) return &b;
  }
  return nullptr;
}

BlockPool::Block* BlockPool::Claim(const void* owner) {
  // A block without an owner first (its memory, if any, is reused), else
  // the least recently used.
  Block* victim = &blocks_[0];
  for (Block& b : blocks_) {
    if (b.owner == nullptr) {
      victim = &b;
      if (b.data != nullptr) break;
    } else if (victim->owner != nullptr && b.used < victim->used) {
      victim = &b;
    }
  }
  if (victim->data == nullptr) {
    victim->data = new (std::nothrow) char[kPositionedBlockSize];
    if (victim->data == nullptr) return nullptr;
  }
  victim->owner = owner;
  victim->start = -1;
  victim->length = 0;
  return victim;
}

FILE* OpenPositionedStream(FILE* source, int64_t size, BlockPool* pool) {
  if (source == nullptr) return nullptr;
  const int fd = fileno(source);
  if (fd < 0) return nullptr;
  auto* cookie = new (std::nothrow) Positioned(fd, size < 0 ? -1 : size, pool);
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
