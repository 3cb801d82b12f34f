// The two interfaces the host implements for the cloud client: its string
// settings store and its event handler, which carries out what a feature
// needs done first (an activation, an upload of the call history).

#ifndef TAMARIN_FEATURE_HOST_INTERFACES_H_
#define TAMARIN_FEATURE_HOST_INTERFACES_H_

#include <cstdint>
#include <string>

namespace tamarin {

// Shared by every thread of the process: implementations serialise access.
class ISetting {
 public:
  ISetting() = default;
  ISetting(const ISetting&) = delete;
  ISetting& operator=(const ISetting&) = delete;
  virtual ~ISetting() = default;

  virtual void setString(const std::string& key, const std::string& value) = 0;
  // The stored value, or an empty string when there is none.
  virtual std::string getString(const std::string& key) = 0;
};

// What a feature asks the host to do before it can go on.
enum class RequiredFeatureType : int32_t {
  kActivate = 0,      // activate anew: no service cookie is stored
  kRenew = 1,         // renew: the service refused the stored cookie
  kUploadCalllog = 2,  // upload the call history
  kTelecomAdded = 3,  // a telecom answer was added to a caller-information result
};

class IEventHandler {
 public:
  IEventHandler() = default;
  IEventHandler(const IEventHandler&) = delete;
  IEventHandler& operator=(const IEventHandler&) = delete;
  virtual ~IEventHandler() = default;

  // Carries out what type names, synchronously on the calling thread; true
  // when it was done.
  virtual bool execute_feature(RequiredFeatureType type) = 0;
};

}  // namespace tamarin

#endif  // TAMARIN_FEATURE_HOST_INTERFACES_H_
