// Test doubles of the host interfaces and the channel manager, for tests
// that initialise the feature runner.

#ifndef TAMARIN_FEATURE_FEATURE_TEST_SUPPORT_H_
#define TAMARIN_FEATURE_FEATURE_TEST_SUPPORT_H_

#include <map>
#include <mutex>
#include <string>

#include "feature/channel.h"
#include "feature/host_interfaces.h"

namespace tamarin::test_support {

// A settings store in memory.
class MemorySetting : public ISetting {
 public:
  void setString(const std::string& key, const std::string& value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    values_[key] = value;
  }
  std::string getString(const std::string& key) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = values_.find(key);
    return found == values_.end() ? std::string() : found->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> values_;
};

// A channel manager without channels, on the network it is told.
class NoChannels : public IChannelManager {
 public:
  IChannel* get_channel(ChannelType) override { return nullptr; }
  void destroy_channel(ChannelType) override {}
  NetworkType get_network_type() override { return network; }
  NetworkType network = NetworkType::kWifi;
};

}  // namespace tamarin::test_support

#endif  // TAMARIN_FEATURE_FEATURE_TEST_SUPPORT_H_
