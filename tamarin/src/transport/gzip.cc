#include "transport/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace tamarin {
namespace {

constexpr size_t kDeflateStep = 16384;
constexpr int kAutoWindowBits = 47;  // 32 KB window, gzip or zlib header

Bytef* bytes_of(std::string_view data) {
  // zlib takes a non-const input pointer and does not write through it.
  return reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
}

}  // namespace

std::optional<std::string> gzipDeflate(std::string_view data) {
  if (data.empty()) return std::string();
  if (data.size() > UINT_MAX) return std::nullopt;  // one zlib call's input
  // A window no larger than the data, and a hash table to match, compress
  // the same; the gzip member does not record the window size.
  int window = 10;
  while (window < 15 && (size_t{1} << window) < data.size()) ++window;
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window + 16 /* gzip wrapper */, window - 7,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::nullopt;
  }
  stream.next_in = bytes_of(data);
  stream.avail_in = static_cast<uInt>(data.size());
  std::string out(kDeflateStep, '\0');
  int result = Z_OK;
  do {
    if (stream.total_out >= out.size()) out.resize(out.size() + kDeflateStep);
    stream.next_out = reinterpret_cast<Bytef*>(out.data()) + stream.total_out;
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    result = deflate(&stream, Z_FINISH);
  } while (stream.avail_out == 0 && result != Z_STREAM_ERROR);
  const size_t produced = stream.total_out;
  deflateEnd(&stream);
  if (result != Z_STREAM_END) return std::nullopt;
  out.resize(produced);
  return out;
}

std::optional<std::string> gzipInflate(std::string_view data, size_t max_output) {
  if (data.empty()) return std::string();
  if (data.size() > UINT_MAX) return std::nullopt;
  const size_t step = std::max<size_t>(data.size() / 2, 1);
  std::string out(std::min(data.size() + data.size() / 2, max_output), '\0');
  z_stream stream{};
  stream.next_in = bytes_of(data);
  stream.avail_in = static_cast<uInt>(data.size());
  if (inflateInit2(&stream, kAutoWindowBits) != Z_OK) return std::nullopt;
  bool ended = false;
  while (!ended) {
    if (stream.total_out >= out.size()) {
      if (out.size() >= max_output) break;
      out.resize(std::min(out.size() + step, max_output));
    }
    stream.next_out = reinterpret_cast<Bytef*>(out.data()) + stream.total_out;
    stream.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - stream.total_out, UINT_MAX));
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    if (result == Z_STREAM_END) {
      ended = true;
    } else if (result != Z_OK) {
      break;
    }
  }
  const size_t produced = stream.total_out;
  if (inflateEnd(&stream) != Z_OK || !ended) return std::nullopt;
  out.resize(produced);
  return out;
}

}  // namespace tamarin
