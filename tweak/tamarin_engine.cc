/*
 * Runs the cloud client's features for the host. initialize creates the channel manager, the
 * setting store and the event handler once and hands them to FeatureRunner; every public entry
 * point calls initialize first. executeFeature loops on the runner's status: it checks the shared
 * network monitor before each attempt, retries either at once or after kRetryLaterSeconds, and
 * maps the outcome to a kFeature code. fillNumberInfo and activateWithType build features
 * addressed by serviceAddress, which reads host and port from the dialer's settings and keeps the
 * defaults for any value that does not fit. activateWithType runs activations one at a time under
 * a process-wide lock, skips one that falls within kActivationWindowSeconds of the last success,
 * and refuses to nest on one thread.
 */
#include "tweak/tamarin_engine.h"

#include <atomic>
#include <mutex>
#include <string>

#include "feature/feature_runner.h"
#include "features/activate_feature.h"
#include "features/yellowpage_info_feature.h"
#include "platform/clock.h"
#include "platform/cstring_utils.h"
#include "platform/log.h"
#include "platform/value.h"
#include "transport/network_monitor.h"
#include "transport/tamarin_channel_manager.h"
#include "tweak/lm_dialer_zintra.h"
#include "tweak/number_util.h"
#include "tweak/tamarin_bindings.h"
#include "tweak/zintra_setting_utility.h"

namespace tweak {

namespace {

// The client's host objects, made by the first start and never destroyed:
// detached exchanges may still reach them while the process exits.
struct Client {
  // Guards the check-and-start in initialize and the reset in resetForTesting.
  std::mutex startLock;  // held by the one-time start
  // Read with acquire outside the lock as the fast path, and stored with release only after
  // FeatureRunner::initialize returns, so a thread that sees true also sees the runner set up.
  std::atomic<bool> started{false};
  // These three are created only while channels is null, so they are made once and reused after a
  // reset.
  tamarin::TamarinChannelManager* channels = nullptr;
  TamarinSetting* setting = nullptr;
  TamarinEventHandler* handler = nullptr;
};

Client& client() {
  static auto* c = new Client;
  return *c;
}

// The class lock of the activation and the time (whole seconds) at which
// the last successful activation ended, 0 before any.
struct Activation {
  std::mutex lock;
  int64_t lastSuccessTime = 0;
};

Activation& activation() {
  static auto* a = new Activation;
  return *a;
}

// Set while this thread runs an activation: the service may answer the
// activation itself with "no session", and the activation it then asks
// for must not start another one inside it.
thread_local bool tActivating = false;

// Sets tActivating for one activation and clears it on every way out of the scope, including an
// exception.
class ActivatingScope {
 public:
  ActivatingScope() { tActivating = true; }
  ~ActivatingScope() { tActivating = false; }
  ActivatingScope(const ActivatingScope&) = delete;
  ActivatingScope& operator=(const ActivatingScope&) = delete;
};

// Maps the three activation constants to the request's activate_type text; null for any other
// value, which activateWithType refuses before anything is sent.
const char* activationTypeText(int32_t type) {
  switch (type) {
    case TamarinEngine::kActivateNew:
      return "new";
    case TamarinEngine::kActivateRenew:
      return "renew";
    case TamarinEngine::kActivateUpgrade:
      return "upgrade";
    default:
      return nullptr;
  }
}

// A host name of letters, digits, dots and hyphens: nothing in it can turn
// into another part of the request's URL.
bool isPlainHostName(const std::string& host) {
  // An empty host is refused, so the default host stays.
  if (host.empty()) return false;
  for (const char ch : host) {
    const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                       (ch >= '0' && ch <= '9') || ch == '.' || ch == '-';
    if (!plain) return false;
  }
  return true;
}

// The first entry of answer that is about number (a normalised number):
// its phone, normalised as the record's number was, is number; an entry
// without a phone answers the one number asked. Null when none is.
const tamarin::CallerInfoMessage* entryForNumber(
    const tamarin::YellowpageInfoResponseMessage& answer, const platform::String& number) {
  const std::string& asked = number.utf8();
  for (const auto& entry : answer.res) {
    if (!entry) continue;
    // An entry without a phone, or whose phone is exactly the asked text, matches without being
    // normalised.
    if (entry->phone.empty() || entry->phone == asked) return entry.get();
    // With an empty asked number no phone is normalised, so only an entry without a phone can
    // match.
    if (asked.empty()) continue;
    const platform::String phone = platform::CStringUtils::cstr2nsstr(entry->phone);
    // Otherwise the entry's phone is normalised the same way as the record's number, and the two
    // are compared as UTF-8.
    if (NumberUtil::getNormalizedNumberAccordingNetwork(phone).utf8() == asked) return entry.get();
  }
  return nullptr;
}

}  // namespace

void TamarinEngine::initialize() {
  Client& c = client();
  // Once the client has started, this check returns without locking; the second check under the
  // lock stops two threads that both saw false from starting the runner twice.
  if (c.started.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(c.startLock);
  if (c.started.load(std::memory_order_relaxed)) return;
  platform::log("%s", "+[TamarinEngine initialize]");
  if (c.channels == nullptr) {
    c.channels = new tamarin::TamarinChannelManager();
    c.setting = new TamarinSetting;
    c.handler = new TamarinEventHandler;
  }
  tamarin::FeatureRunner::initialize(c.channels, c.setting, c.handler, "");
  c.started.store(true, std::memory_order_release);
}

tamarin::ServiceAddress TamarinEngine::serviceAddress() {
  tamarin::ServiceAddress address;
  const platform::Value host = LMDialerZintra::querySetting(kCloudServiceHostKey);
  if (!host.isNil()) {
    // decimalText lets a host stored as a number be read as text, which must then pass
    // isPlainHostName.
    const std::string text = platform::CStringUtils::nsstr2cstr(host.decimalText());
    if (isPlainHostName(text)) {
      address.host = text;
    } else {
      platform::log("the cloud service host %@ is not a host name: the default is used", host);
    }
  }
  const platform::Value port = LMDialerZintra::querySetting(kCloudServicePortKey);
  if (!port.isNil()) {
    const platform::String text = port.decimalText();
    const int64_t number = port.longLongValue();
    // The port must lie in 1..65535 and its text must equal the decimal form of its number: 8080
    // and "65535" pass, while leading zeros, signs or trailing text such as "80a" keep the
    // default, and so do 0 and 65536.
    if (number > 0 && number <= 65535 && text.utf8() == std::to_string(number)) {
      address.port = number;
    } else {
      platform::log("the cloud service port %@ is not a port: the default is used", port);
    }
  }
  return address;
}

int32_t TamarinEngine::executeFeature(tamarin::Feature* feature) {
  initialize();
  for (;;) {
    // The monitor is checked before every attempt, retries included, so losing the network during
    // a wait ends the loop with kFeatureNoNetwork.
    if (tamarin::NetworkMonitor::sharedNetworkMonitor().current_status() ==
        tamarin::ConnectivityStatus::kNotReachable) {
      platform::log("the network cannot be reached: the feature is not run");
      return kFeatureNoNetwork;
    }
    switch (tamarin::FeatureRunner::instance().execute_feature(feature)) {
      case tamarin::FeatureStatus::kSucceeded:
        return kFeatureSucceeded;
      case tamarin::FeatureStatus::kNetworkFailure:
        platform::log("the feature ended with a network failure");
        return kFeatureNoNetwork;
      // kRetryNow loops again with no delay and no count of attempts.
      case tamarin::FeatureStatus::kRetryNow:
        platform::log("the feature runs again now");
        continue;
      case tamarin::FeatureStatus::kRetryLater:
        platform::log("the feature runs again in %d seconds", static_cast<int>(kRetryLaterSeconds));
        // Blocks the calling thread for kRetryLaterSeconds before the next attempt.
        platform::sleepFor(kRetryLaterSeconds);
        continue;
      // Any other runner status counts as a failure.
      default:
        platform::log("the feature failed");
        return kFeatureFailed;
    }
  }
}

bool TamarinEngine::fillNumberInfo(NumberInfoModel& record) {
  initialize();
  platform::log("%s", "+[TamarinEngine fillNumberInfo:]");
  // A record that is already a caller ID answers true without a lookup.
  if (record.isCallerId) return true;

  tamarin::YellowpageInfoFeature feature(serviceAddress());
  feature.request_message().phone.push_back(
      platform::CStringUtils::nsstr2cstr(record.normalizedNumber));
  bool found = false;
  // The record changes only when the feature succeeds and an entry matches; otherwise printInfo
  // still runs and the answer is false.
  if (executeFeature(&feature) == kFeatureSucceeded) {
    if (const tamarin::CallerInfoMessage* entry =
            entryForNumber(feature.response_message(), record.normalizedNumber)) {
      const tamarin::CallerInfoMessage& info = *entry;
      record.isCallerId = true;
      record.verified = info.verify_type == "verified";
      record.classify = platform::CStringUtils::cstr2nsstr(info.classify_type);
      // Going through uint32_t keeps the low 32 bits, read as signed: 4294967295 becomes -1.
      record.markCount = static_cast<int32_t>(static_cast<uint32_t>(info.mark_count));
      record.name = platform::CStringUtils::cstr2nsstr(info.shop_name);
      record.cacheLevel = kCacheLevelCloud;
      // The version time is the current Unix time in whole seconds, written as decimal text.
      record.versionTime = platform::String(std::to_string(platform::unixSeconds()));
      found = true;
      platform::log("found item in the cloud service.");
    } else {
      platform::log("the cloud service does not know the number");
    }
  }
  record.printInfo();
  return found;
}

bool TamarinEngine::activateWithType(int32_t type) {
  initialize();
  platform::log("%s", "+[TamarinEngine activateWithType:]");
  // This is checked before the lock is taken because the thread running the outer activation
  // already holds the non-recursive activation().lock and would block on itself.
  if (tActivating) {
    platform::log("an activation is already running on this thread: this one answers NO");
    return false;
  }
  const platform::Value identifier = LMDialerZintra::querySetting(kActivateIdentifierKey);

  Activation& a = activation();
  // The lock is held through the whole send, so concurrent activations run one after another and
  // each sees the success time left by the one before.
  std::lock_guard<std::mutex> lock(a.lock);
  // With lastSuccessTime 0 the difference is the whole current time, so the first activation is
  // sent; within the window the answer is true and nothing is sent.
  if (platform::unixTime() - static_cast<double>(a.lastSuccessTime) < kActivationWindowSeconds) {
    platform::log("activated less than %d seconds ago: nothing is sent",
                  static_cast<int>(kActivationWindowSeconds));
    return true;
  }
  // The type is checked only after the window, so an unknown type answers true while inside the
  // window.
  const char* typeText = activationTypeText(type);
  if (typeText == nullptr) {
    platform::log("unknown activation type %d: nothing is sent", type);
    return false;
  }

  // Set just before sending, so an activation asked for from inside executeFeature meets the
  // tActivating check.
  const ActivatingScope activating;
  tamarin::ActivateFeature feature(serviceAddress());
  tamarin::ActivateRequestMessage& message = feature.request_message();
  message.activate_type = typeText;
  message.app_name = kAppName;
  message.app_version = kAppVersion;
  message.identifier = platform::CStringUtils::nsstr2cstr(identifier.decimalText());
  const int32_t answer = executeFeature(&feature);
  // Only a success moves the window; after a failure the next call sends again.
  if (answer == kFeatureSucceeded) a.lastSuccessTime = platform::unixSeconds();
  platform::log("activation %s: %d", typeText, answer);
  return answer == kFeatureSucceeded;
}

// Starts the client and logs, then answers true without sending any history.
bool TamarinEngine::uploadCallHistory() {
  initialize();
  platform::log("%s", "+[TamarinEngine uploadCallHistory]");
  return true;
}

void TamarinEngine::resetForTesting() {
  Client& c = client();
  {
    std::lock_guard<std::mutex> lock(c.startLock);
    // The runner is deinitialised only if it had started, and started is cleared under the same
    // lock, so the next initialize starts it again.
    if (c.started.load(std::memory_order_relaxed)) tamarin::FeatureRunner::deinitialize();
    c.started.store(false, std::memory_order_release);
  }
  Activation& a = activation();
  std::lock_guard<std::mutex> lock(a.lock);
  // Zeroing the time lets the next activation be sent even within the window.
  a.lastSuccessTime = 0;
}

}  // namespace tweak
