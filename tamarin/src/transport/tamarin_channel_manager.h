// TamarinChannelManager: the transport's channel manager. It holds a plain
// HTTP channel and a TLS channel for its whole life, and reports the
// network type from a network-status monitor (the shared one unless told
// otherwise), asked afresh on every call. Not changed after construction:
// any thread may use it.

#ifndef TAMARIN_TRANSPORT_TAMARIN_CHANNEL_MANAGER_H_
#define TAMARIN_TRANSPORT_TAMARIN_CHANNEL_MANAGER_H_

#include <memory>

#include "feature/channel.h"
#include "transport/network_monitor.h"
#include "transport/sender_options.h"
#include "transport/tamarin_http_channel.h"

namespace tamarin {

// The NetworkType of a monitor status.
NetworkType network_type_for_status(ConnectivityStatus status);

class TamarinChannelManager : public IChannelManager {
 public:
  // monitor null: the shared monitor (NetworkMonitor::sharedNetworkMonitor),
  // first made when the network type is first asked.
  // REQUIRES: monitor, when given, outlives the manager.
  explicit TamarinChannelManager(const SenderOptions& options = {},
                                 NetworkMonitor* monitor = nullptr);
  ~TamarinChannelManager() override;

  // kHttp: the plain channel; kHttps: the TLS channel; anything else: null.
  IChannel* get_channel(ChannelType type) override;
  // Does nothing: the channels live as long as the manager.
  void destroy_channel(ChannelType type) override;
  NetworkType get_network_type() override;

 private:
  // Made in this order; the TLS channel goes first.
  std::unique_ptr<TamarinHttpChannel> http_channel_;
  std::unique_ptr<TamarinHttpChannel> https_channel_;
  NetworkMonitor* monitor_;  // null: the shared one
};

}  // namespace tamarin

#endif  // TAMARIN_TRANSPORT_TAMARIN_CHANNEL_MANAGER_H_
