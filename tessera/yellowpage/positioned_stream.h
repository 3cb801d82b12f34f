// A read-only stdio stream over the descriptor of a caller's stream, read
// with positioned reads (pread) at a position of its own.
//
// The city readers read the host's data files through such streams: a seek
// is a change of that position (no system call), the caller's stream and its
// position are never touched, and the stream has no descriptor of its own,
// so the dictionary library's write-back at closing (an fsync of the
// descriptor) has nothing to synchronise for these read-only files. A
// source without a descriptor (a memory stream, for instance) gets no
// positioned stream.
//
// The stream keeps aligned blocks of the file, each filled by one pread and
// handed out again until it is refilled. Their memory comes from a
// BlockPool: one shared by several streams (the cities of one lookup), or
// one of the stream's own. A block belongs to one stream and only ever holds
// bytes that stream read from its own file; memory passes between streams,
// never bytes.
//
// Reads past the end of the file, or of a file cut short meanwhile, are
// short reads as with any stream. Closing the stream leaves the source open.

#ifndef TESSERA_YELLOWPAGE_POSITIONED_STREAM_H_
#define TESSERA_YELLOWPAGE_POSITIONED_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace tessera {

// Bytes of one block.
inline constexpr size_t kPositionedBlockSize = 8192;

// Block memory for positioned streams: at most `capacity` blocks, the least
// recently used block of any stream refilled first. Blocks are allocated
// when first needed, and all of them are freed when the last stream using
// the pool is closed, so a pool holds no memory between two uses.
// Not copyable. One thread at a time: the pool and the streams that use it
// have no lock.
class BlockPool {
 public:
  // REQUIRES: capacity >= 1.
  explicit BlockPool(int capacity);
  // REQUIRES: no open stream uses the pool.
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // Block memory held now, in bytes (0 while no stream uses the pool).
  size_t heldBytes() const;
  // Open streams that use the pool.
  int streams() const { return streams_; }

  // For the streams (positioned_stream.cc).
  struct Block {
    const void* owner = nullptr;  // the stream whose bytes it holds
    int64_t start = -1;           // file offset, -1 while empty
    size_t length = 0;            // bytes the pread gave
    uint64_t used = 0;            // last use, for the choice of a block to refill
    char* data = nullptr;
  };
  void Attach() { ++streams_; }
  // The last stream's detaching frees every block.
  void Detach(const void* owner);
  // The block of `owner` at `start`, or null.
  Block* Find(const void* owner, int64_t start);
  // A block for `owner` to fill (its start -1): a free one, else the least
  // recently used; null when no memory is left.
  Block* Claim(const void* owner);
  void Touch(Block* block) { block->used = ++clock_; }

 private:
  std::vector<Block> blocks_;
  uint64_t clock_ = 0;
  int streams_ = 0;
};

// A new stream (close it with fclose) reading source's descriptor from
// offset 0, or null when source is null, has no descriptor or the stream
// cannot be made. `size` is the file's size when the caller knows it (it
// opened the file and looked), else -1: then a seek to the end asks the
// file. With a null pool the stream gets a pool of its own.
// REQUIRES: a given pool outlives the stream.
FILE* OpenPositionedStream(FILE* source, int64_t size = -1, BlockPool* pool = nullptr);

}  // namespace tessera

#endif  // TESSERA_YELLOWPAGE_POSITIONED_STREAM_H_
