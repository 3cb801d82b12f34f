// LMFeature: the base of every feature of the maker's cloud service. It
// adds to Feature the service's session cookie and its result codes:
//
// - validate: a feature that require_token()s and finds no cookie stored
//   handles the code 1001 itself, before anything is sent;
// - process: the "Set-Cookie" value of a 200 answer, when it can serve as
//   the session cookie (is_service_cookie: not empty, at most 4 KiB of
//   text without control characters), is stored in the runner's settings
//   store under kServiceCookieKey (whatever the code); any other value
//   leaves the stored cookie as it was. Then a non-zero error_code of the
//   answer message is handled by process_error_code:
//
//     1000 failed; 1001 asks the event handler to activate (kActivate when
//     no cookie is stored, kRenew when one is) and retries now when a
//     cookie is stored afterwards, else failed; 1002 retry now; 1003 asks
//     the handler to upload the call history and retries later when it
//     did, else failed; 1004 retry later; any other code failed.
//
// Service features go over plain HTTP and run on any network. Their
// envelopes are an LMHttpRequest and an LMHttpResponse whose message is an
// LMResponseMessage. Nothing here is logged (the cookie above all).

#ifndef TAMARIN_FEATURE_LM_FEATURE_H_
#define TAMARIN_FEATURE_LM_FEATURE_H_

#include <cstdint>

#include "feature/feature.h"

namespace tamarin {

// The service's result codes; 0 is success.
inline constexpr int64_t kServiceCodeFailed = 1000;
inline constexpr int64_t kServiceCodeNoSession = 1001;
inline constexpr int64_t kServiceCodeRetryNow = 1002;
inline constexpr int64_t kServiceCodeUploadCalllog = 1003;
inline constexpr int64_t kServiceCodeRetryLater = 1004;

class LMFeature : public Feature {
 public:
  // Takes a new id from FeatureRunner::generate_feature_id.
  LMFeature();

  ChannelType get_channel_type() const override { return ChannelType::kHttp; }
  // Whether a request needs a stored cookie: true.
  virtual bool require_token() const { return true; }
  // Sets the status for a service code as the table above gives it; the
  // event handler, when asked, runs on this thread.
  virtual void process_error_code(int64_t code);

 protected:
  void validate() override;
  // A subclass that overrides it calls this one first.
  void process() override;

 private:
  // The request's cookie (the stored one, read afresh); empty when the
  // request is not a service request.
  std::string stored_cookie() const;
};

}  // namespace tamarin

#endif  // TAMARIN_FEATURE_LM_FEATURE_H_
