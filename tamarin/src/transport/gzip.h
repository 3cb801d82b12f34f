// gzip compression of request bodies, and the matching decompression.

#ifndef TAMARIN_TRANSPORT_GZIP_H_
#define TAMARIN_TRANSPORT_GZIP_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tamarin {

// One gzip member holding data (default level; the window, up to 32 KB,
// and the hash table sized to the data); empty data gives empty output.
// Missing when zlib fails.
std::optional<std::string> gzipDeflate(std::string_view data);

// The bytes of a gzip or zlib stream (the header tells which); empty data
// gives empty output. Missing when the stream is damaged, ends early, or
// would expand to more than max_output bytes.
std::optional<std::string> gzipInflate(std::string_view data,
                                        size_t max_output = size_t{64} << 20);

}  // namespace tamarin

#endif  // TAMARIN_TRANSPORT_GZIP_H_
