// The two ways a request can travel, and the two HTTP methods the client
// uses.

#ifndef TAMARIN_FEATURE_CHANNEL_TYPE_H_
#define TAMARIN_FEATURE_CHANNEL_TYPE_H_

#include <cstdint>

namespace tamarin {

enum class ChannelType : int32_t {
  kHttp = 0,   // plain HTTP
  kHttps = 1,  // HTTP over TLS
};

enum class HttpMethod : int32_t {
  kGet = 0,
  kPost = 1,
};

}  // namespace tamarin

#endif  // TAMARIN_FEATURE_CHANNEL_TYPE_H_
