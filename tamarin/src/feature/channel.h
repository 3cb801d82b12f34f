// IChannel and IChannelManager: how a feature's request reaches its
// endpoint, kept behind interfaces so that the feature framework does not
// depend on the platform's networking. The transport implements them
// (transport/tamarin_channel_manager.h).

#ifndef TAMARIN_FEATURE_CHANNEL_H_
#define TAMARIN_FEATURE_CHANNEL_H_

#include <cstdint>

#include "feature/channel_type.h"
#include "feature/envelope.h"

namespace tamarin {

// The outcome of one send.
enum class SendResult : int32_t {
  kOk = 0,           // HTTP 200
  kFailed = 1,       // any other status, 0 (no HTTP answer) included
  kTimeout = 2,      // 408: the server's, or the sender's own give-up
  kServerError = 3,  // 500 to 599
};

// The kind of network the device is on.
enum class NetworkType : int32_t {
  kUndetermined = 0,
  kNone = 1,
  kMobile = 2,
  kWifi = 3,
};

// The SendResult of an HTTP status.
SendResult send_result_for_status(int64_t status);

class IChannel {
 public:
  IChannel() = default;
  IChannel(const IChannel&) = delete;
  IChannel& operator=(const IChannel&) = delete;
  virtual ~IChannel() = default;

  // Carries out one exchange of request, writing the answer into response;
  // blocks the calling thread until it is over. Safe to call from several
  // threads at once.
  // REQUIRES: request and response are not null.
  virtual SendResult send(IRequest* request, IResponse* response) const = 0;
};

class IChannelManager {
 public:
  IChannelManager() = default;
  IChannelManager(const IChannelManager&) = delete;
  IChannelManager& operator=(const IChannelManager&) = delete;
  virtual ~IChannelManager() = default;

  // The channel of type, owned by the manager; null for an unknown type.
  virtual IChannel* get_channel(ChannelType type) = 0;
  virtual void destroy_channel(ChannelType type) = 0;
  // The network the device is on now; asked afresh on every call.
  virtual NetworkType get_network_type() = 0;
};

}  // namespace tamarin

#endif  // TAMARIN_FEATURE_CHANNEL_H_
