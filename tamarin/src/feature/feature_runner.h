// FeatureRunner: the process-wide object through which features, envelopes
// and marshallers reach the channels, the marshallers, the host's settings
// store and its event handler. The host creates it once with initialize;
// everything else finds it with get_inst.
//
// The runner owns its marshaller registry, and nothing else: the channel
// manager, the settings store and the event handler belong to the host and
// must outlive it. After initialize its fields do not change, so any
// thread may use it without a lock.

#ifndef TAMARIN_FEATURE_FEATURE_RUNNER_H_
#define TAMARIN_FEATURE_FEATURE_RUNNER_H_

#include <atomic>
#include <cstdint>
#include <string>

#include "feature/channel.h"
#include "feature/host_interfaces.h"
#include "marshaller/marshaller_manager.h"

namespace tamarin {

class FeatureRunner {
 public:
  FeatureRunner(const FeatureRunner&) = delete;
  FeatureRunner& operator=(const FeatureRunner&) = delete;

  // Creates the runner when there is none yet and sets the feature-id
  // counter to 0; a later call changes nothing. event_handler may be null.
  // REQUIRES: channel_manager and setting are not null.
  static void initialize(IChannelManager* channel_manager, ISetting* setting,
                         IEventHandler* event_handler, const std::string& data_dir);
  // The runner, or null before initialize.
  static FeatureRunner* get_inst();
  // Deletes the runner (its marshallers with it).
  // REQUIRES: no other thread is using it.
  static void deinitialize();
  // A new feature id: 1 for the first call after initialize, then 2, ...
  // Any thread may call it.
  static int64_t generate_feature_id();

  // The channel manager's channel of type; null for an unknown type.
  IChannel* get_channel(ChannelType type);
  // The marshaller of type; null for an unknown type.
  IMarshaller* get_marshaller(MarshallerType type);

  IChannelManager* channel_manager() const { return channel_manager_; }
  ISetting* setting() const { return setting_; }
  // May be null.
  IEventHandler* event_handler() const { return event_handler_; }
  const std::string& data_dir() const { return data_dir_; }

 private:
  FeatureRunner(IChannelManager* channel_manager, ISetting* setting,
                IEventHandler* event_handler, std::string data_dir);
  ~FeatureRunner() = default;

  IChannelManager* const channel_manager_;
  MarshallerManager marshallers_;
  ISetting* const setting_;
  IEventHandler* const event_handler_;
  const std::string data_dir_;

  static std::atomic<FeatureRunner*> g_instance_;
  static std::atomic<int64_t> g_feature_count_;
};

}  // namespace tamarin

#endif  // TAMARIN_FEATURE_FEATURE_RUNNER_H_
