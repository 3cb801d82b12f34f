// TamarinEngine: binds the cloud client to the host layer. It starts the
// client once per process, runs features with the host's retry policy,
// answers the online step of the caller-information chain, and activates
// the installation with the maker's service when a feature asks for it.
//
// The client starts on the first use of any operation: the feature runner
// with the transport's channels, the host's settings store and event
// handler (tamarin_bindings.h) and no data directory (so the telecom
// answer cache is never used). A process that never looks up online never
// starts it.
//
// Where the service is: the dialer's settings ZINTRA_SETTING_CLOUD_SERVICE_HOST
// (text) and ZINTRA_SETTING_CLOUD_SERVICE_PORT (a number or decimal text),
// read afresh for every feature; without them the service address is the
// client's default, a name that never resolves.
//
// Every operation runs on its caller's thread (a call-screen updater's) and
// blocks it for the exchanges and any retry waits (300 s of clock time for
// each "retry later"). Lookups take no lock and may run at once on several
// threads. Activations are serialised by a class lock held for the whole
// activation; one that succeeded less than 30 s before answers a later
// request at once without sending, and an activation asked for while one
// runs on the same thread (the service answered the activation itself
// with "no session") answers NO.

#ifndef TWEAK_TAMARIN_ENGINE_H_
#define TWEAK_TAMARIN_ENGINE_H_

#include <cstdint>

#include "feature/feature.h"
#include "feature/service_address.h"
#include "tweak/number_info_model.h"

namespace tweak {

// The dialer's settings that say where the cloud service is.
inline constexpr char kCloudServiceHostKey[] = "ZINTRA_SETTING_CLOUD_SERVICE_HOST";
inline constexpr char kCloudServicePortKey[] = "ZINTRA_SETTING_CLOUD_SERVICE_PORT";

class TamarinEngine {
 public:
  TamarinEngine() = delete;

  // Answers of executeFeature.
  static constexpr int32_t kFeatureSucceeded = 0;
  static constexpr int32_t kFeatureNoNetwork = 1;  // no network, or a network failure
  static constexpr int32_t kFeatureFailed = 2;

  // Activation types, sent as "new", "renew" and "upgrade".
  static constexpr int32_t kActivateNew = 0;
  static constexpr int32_t kActivateRenew = 1;
  static constexpr int32_t kActivateUpgrade = 2;

  // Fixed values of every activation.
  static constexpr char kAppName[] = "halvex.linkbook.ios.public.zintra";
  static constexpr char kAppVersion[] = "4580";
  // How long after a successful activation a request for another one is
  // answered YES without sending (clock seconds).
  static constexpr double kActivationWindowSeconds = 30.0;
  // The wait before a feature that asked to be retried later runs again.
  static constexpr double kRetryLaterSeconds = 300.0;

  // The one-time start of the cloud client; every operation below runs it
  // first, and concurrent first callers wait for it.
  static void initialize();

  // Runs feature until it ends, with the host's policy: no network (the
  // shared network-status monitor) answers kFeatureNoNetwork without
  // running; "retry now" runs the same object again at once and "retry
  // later" after kRetryLaterSeconds, each time from the network test. The
  // object's send budget ends such a chain. Succeeded gives
  // kFeatureSucceeded, a network failure kFeatureNoNetwork, anything else
  // kFeatureFailed.
  // REQUIRES: feature is not null and was made after initialize.
  static int32_t executeFeature(tamarin::Feature* feature);

  // The online lookup: true at once when record.isCallerId is set;
  // otherwise asks the service for record.normalizedNumber and fills the
  // record from the answer's first entry about that number: one whose
  // phone, normalised as the record's number is, equals it, or one without
  // a phone. It sets isCallerId, verified (verify_type "verified"),
  // classify, markCount, name (shop_name), cacheLevel (kCacheLevelCloud)
  // and versionTime (now, in decimal seconds), and answers true. Entries
  // about other numbers are never used; without an entry about the number,
  // and on any failure, the record stays as it was and the answer is false.
  static bool fillNumberInfo(NumberInfoModel& record);

  // Activates the installation with the service ("new", "renew" or
  // "upgrade" for the types above) under the class lock; YES when the
  // service accepted it, or at once when an activation succeeded less than
  // kActivationWindowSeconds ago (any type). NO for any other type, for a
  // refused or failed activation, and for one asked for while an activation
  // runs on this thread. The identifier sent is the dialer's setting
  // ACTIVATE_IDENTIFIER.
  static bool activateWithType(int32_t type);

  // Asked by the client to upload the call history: logs and answers YES;
  // nothing is sent.
  static bool uploadCallHistory();

  // Where the service is, from the dialer's settings (see above).
  static tamarin::ServiceAddress serviceAddress();

  // Test control: stops the client (the next operation starts it again)
  // and forgets the last successful activation.
  // REQUIRES: no operation is running on any thread.
  static void resetForTesting();
};

}  // namespace tweak

#endif  // TWEAK_TAMARIN_ENGINE_H_
