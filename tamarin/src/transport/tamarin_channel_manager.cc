/*
 * Serves two channels fixed at construction and sharing the same options: the plain one (use_https
 * 0) and the TLS one (use_https 1). Each call to get_network_type asks the given monitor, or the
 * shared one when none was given, and maps its status to a network type.
 */
#include "transport/tamarin_channel_manager.h"

namespace tamarin {

NetworkType network_type_for_status(ConnectivityStatus status) {
  switch (status) {
    case ConnectivityStatus::kNotReachable:
      return NetworkType::kNone;
    case ConnectivityStatus::kReachableViaWwan:
      return NetworkType::kMobile;
    case ConnectivityStatus::kReachableViaWifi:
      return NetworkType::kWifi;
  }
  // Reached only for a status outside the three named enumerators, such as a value cast from an
  // integer.
  return NetworkType::kUndetermined;
}

TamarinChannelManager::TamarinChannelManager(const SenderOptions& options,
                                             NetworkMonitor* monitor)
    : http_channel_(std::make_unique<TamarinHttpChannel>(0, options)),
      https_channel_(std::make_unique<TamarinHttpChannel>(1, options)),
      monitor_(monitor) {}

TamarinChannelManager::~TamarinChannelManager() = default;

IChannel* TamarinChannelManager::get_channel(ChannelType type) {
  switch (type) {
    case ChannelType::kHttp:
      return http_channel_.get();
    case ChannelType::kHttps:
      return https_channel_.get();
  }
  // Reached only for a ChannelType outside the two named enumerators.
  return nullptr;
}

// The channels are owned by the unique_ptr fields and are freed only with the manager.
void TamarinChannelManager::destroy_channel(ChannelType) {}

NetworkType TamarinChannelManager::get_network_type() {
  NetworkMonitor& monitor =
      monitor_ != nullptr ? *monitor_ : NetworkMonitor::sharedNetworkMonitor();
  return network_type_for_status(monitor.current_status());
}

}  // namespace tamarin
