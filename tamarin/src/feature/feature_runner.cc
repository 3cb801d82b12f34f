/*
 * Keeps the single runner behind an atomic pointer, next to an atomic feature-id counter.
 * initialize and deinitialize hold a lifecycle mutex, so creation, helper setup and deletion
 * happen one at a time. get_inst reads the pointer with acquire order, so it sees a fully built
 * runner. execute_feature applies the Wi-Fi gate before the feature runs its steps.
 */
#include "feature/feature_runner.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "telecom/telecom_database.h"
#include "util/lifecycle_mutex.h"
#include "util/phone_number_util.h"

namespace tamarin {

std::atomic<FeatureRunner*> FeatureRunner::g_instance_{nullptr};
std::atomic<int64_t> FeatureRunner::g_feature_count_{0};

FeatureRunner::FeatureRunner(IChannelManager* channel_manager, ISetting* setting,
                             IEventHandler* event_handler, std::string data_dir)
    : channel_manager_(channel_manager),
      setting_(setting),
      event_handler_(event_handler),
      data_dir_(std::move(data_dir)) {}

void FeatureRunner::initialize(IChannelManager* channel_manager, ISetting* setting,
                               IEventHandler* event_handler, const std::string& data_dir) {
  assert(channel_manager != nullptr && setting != nullptr);
  std::lock_guard<std::mutex> lock(lifecycle_mutex<FeatureRunner>());
  if (g_instance_.load(std::memory_order_acquire) != nullptr) return;
  g_instance_.store(new FeatureRunner(channel_manager, setting, event_handler, data_dir),
                    std::memory_order_release);
  PhoneNumberUtil::initialize();
  TelecomDatabase::initialize(data_dir);
  // Each new runner restarts the counter, so after deinitialize and initialize the ids begin at 1
  // again.
  g_feature_count_.store(0);
}

FeatureRunner* FeatureRunner::get_inst() { return g_instance_.load(std::memory_order_acquire); }

FeatureRunner& FeatureRunner::instance() {
  FeatureRunner* runner = get_inst();
  if (runner == nullptr) {
    std::fputs("tamarin: the feature runner is used before FeatureRunner::initialize\n", stderr);
    std::abort();
  }
  return *runner;
}

void FeatureRunner::deinitialize() {
  std::lock_guard<std::mutex> lock(lifecycle_mutex<FeatureRunner>());
  TelecomDatabase::deinitialize();
  // exchange clears the pointer and returns the old runner in one step; when there is no runner,
  // deleting null does nothing.
  delete g_instance_.exchange(nullptr, std::memory_order_acq_rel);
}

// fetch_add returns the value from before the increment, so right after a reset the call gives 0 +
// 1 = 1.
int64_t FeatureRunner::generate_feature_id() { return g_feature_count_.fetch_add(1) + 1; }

FeatureStatus FeatureRunner::execute_feature(Feature* feature) {
  assert(feature != nullptr);
  if (feature->should_skip_if_no_wifi() &&
      channel_manager_->get_network_type() != NetworkType::kWifi) {
    feature->cancel();
    return FeatureStatus::kCancelled;
  }
  feature->execute();
  return feature->get_status();
}

IChannel* FeatureRunner::get_channel(ChannelType type) {
  return channel_manager_->get_channel(type);
}

IMarshaller* FeatureRunner::get_marshaller(MarshallerType type) {
  return marshallers_.get_marshaller(type);
}

}  // namespace tamarin
