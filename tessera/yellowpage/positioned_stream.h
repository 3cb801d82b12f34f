// A read-only stdio stream over the descriptor of a caller's stream, read
// with positioned reads (pread) at a position of its own.
//
// The city readers read the host's data files through such streams: a seek
// is a change of that position (no system call), the stream keeps up to
// thirty-two aligned 16 KiB blocks of the file (each filled by one pread,
// the least recently used refilled first; their memory is taken from and
// given back to a small process-wide stock of free blocks, never their
// bytes), the caller's stream and its position are never touched, and the
// stream has no descriptor of its own, so the dictionary library's
// write-back at closing (an fsync of the descriptor) has nothing to
// synchronise for these read-only files. A source without a descriptor (a
// memory stream, for instance) gets no positioned stream.
//
// Reads past the end of the file, or of a file cut short meanwhile, are
// short reads as with any stream. Closing the stream leaves the source open.

#ifndef TESSERA_YELLOWPAGE_POSITIONED_STREAM_H_
#define TESSERA_YELLOWPAGE_POSITIONED_STREAM_H_

#include <cstdio>

namespace tessera {

// A new stream (close it with fclose) reading source's descriptor from
// offset 0, or null when source is null, has no descriptor or the stream
// cannot be made.
FILE* OpenPositionedStream(FILE* source);

}  // namespace tessera

#endif  // TESSERA_YELLOWPAGE_POSITIONED_STREAM_H_
