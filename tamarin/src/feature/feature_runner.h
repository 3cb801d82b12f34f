// FeatureRunner: the process-wide object through which features, envelopes
// and marshallers reach the channels, the marshallers, the host's settings
// store and its event handler. The host creates it once with initialize,
// which also loads the area-code table (PhoneNumberUtil) and opens the
// telecom answer cache in the data directory (TelecomDatabase); everything
// else finds it with get_inst. It runs features through execute_feature,
// where a feature that needs Wi-Fi is cancelled on any other network.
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
#include "feature/feature.h"
#include "feature/host_interfaces.h"
#include "marshaller/marshaller_manager.h"

namespace tamarin {

class FeatureRunner {
 public:
  FeatureRunner(const FeatureRunner&) = delete;
  FeatureRunner& operator=(const FeatureRunner&) = delete;

  // Creates the runner when there is none yet, loads the area-code table,
  // opens the telecom answer cache in data_dir (none when it is empty) and
  // sets the feature-id counter to 0; a later call changes nothing.
  // event_handler may be null.
  // REQUIRES: channel_manager and setting are not null.
  static void initialize(IChannelManager* channel_manager, ISetting* setting,
                         IEventHandler* event_handler, const std::string& data_dir);
  // The runner, or null before initialize.
  static FeatureRunner* get_inst();
  // The runner. Stops the process with a message when initialize has not
  // run: features, envelopes and marshallers use it without testing.
  static FeatureRunner& instance();
  // Closes the telecom answer cache and deletes the runner (its
  // marshallers with it).
  // REQUIRES: no other thread is using it.
  static void deinitialize();
  // A new feature id: 1 for the first call after initialize, then 2, ...
  // Any thread may call it.
  static int64_t generate_feature_id();

  // Runs feature on the calling thread and answers its status. A feature
  // that should be skipped without Wi-Fi is cancelled (kCancelled, no step
  // run) unless the network type is Wi-Fi; the network type is asked only
  // for such features. Retries are left to the caller.
  // REQUIRES: feature is not null.
  FeatureStatus execute_feature(Feature* feature);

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
