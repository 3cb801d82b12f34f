// Feature: one unit of work of the cloud client, one question put to a
// remote endpoint and the handling of its answer. A feature owns a request
// envelope and a response envelope, which its concrete constructor makes,
// and carries the work through six steps on the calling thread:
//
//   prepare, validate, marshal, send, unmarshal, process
//
// Each step after prepare runs only while the status is still kRunning;
// the first step that leaves another status ends the run with it, and a
// run that passes process ends as kSucceeded. The caller reads the outcome
// with get_status(); kRetryNow and kRetryLater ask it to run the same
// object again (at once, or later).
//
// A 200 answer whose text the response's marshaller cannot read (empty,
// malformed, a value of the wrong type, more than reading it may cost)
// ends the run as kFailed in unmarshal, as does a response that is not
// valid: process never sees such an answer.
//
// The send budget belongs to the object, not to the run: one object sends
// at most get_max_retry_time() times over its whole life, each further
// send only after a time-out, and a run that starts with the budget spent
// ends as kNetworkFailure without sending.
//
// A run leaves the request message as it is, and the response message
// holds the earlier answer until the new answer is read; from then on it
// holds the new answer only (lists included, and fields the new answer
// leaves out back at their defaults), while an answer that cannot be read
// leaves it as it was. A run does clear the text of both envelopes and,
// for HTTP answers, the "Set-Cookie" value of the last exchange, so that
// no earlier cookie is taken for the new answer's; the HTTP status code of
// the last exchange stays until the next exchange writes its own.
//
// One thread runs a feature at a time; the framework takes no lock.
// REQUIRES: the feature runner is initialised before a feature is made.

#ifndef TAMARIN_FEATURE_FEATURE_H_
#define TAMARIN_FEATURE_FEATURE_H_

#include <cstdint>
#include <memory>

#include "feature/channel_type.h"
#include "feature/envelope.h"

namespace tamarin {

enum class FeatureStatus : int32_t {
  kIdle = 0,            // never run, or reset
  kRunning = 1,
  kSucceeded = 2,
  kFailed = 3,
  kNetworkFailure = 4,  // time-outs beyond the budget, a server error
  kCancelled = 5,
  kRetryNow = 6,        // run the same object again at once
  kRetryLater = 7,      // run the same object again later
};

class Feature {
 public:
  // The base of every send budget.
  static constexpr int64_t kMaxRetryTime = 3;

  explicit Feature(int64_t id);
  Feature(const Feature&) = delete;
  Feature& operator=(const Feature&) = delete;
  virtual ~Feature();

  // Whether the feature may run only on Wi-Fi (the runner cancels it
  // otherwise).
  virtual bool should_skip_if_no_wifi() const { return false; }
  virtual ChannelType get_channel_type() const = 0;
  // How many sends the object may make over its life.
  virtual int64_t get_max_retry_time() const { return kMaxRetryTime; }

  // Runs the steps on the calling thread; read the outcome with
  // get_status().
  void execute();
  // Sets kCancelled (then on_cancel); stops no run in progress.
  void cancel();
  // Sets kIdle (then on_reset); nothing else is reset.
  void reset();

  FeatureStatus get_status() const { return status_; }
  int64_t get_id() const { return id_; }
  // How many sends the object has made.
  int64_t get_retry_count() const { return retry_count_; }
  // The envelopes stay owned by the feature. Fill the request message
  // before a run; read the answer message after it.
  IRequest* get_request() const { return request_.get(); }
  IResponse* get_response() const { return response_.get(); }

 protected:
  virtual void prepare();
  virtual void validate() {}
  virtual void marshal();
  virtual void send();
  virtual void unmarshal();
  virtual void process() {}
  virtual void on_reset() {}
  virtual void on_cancel() {}

  void set_status(FeatureStatus status) { status_ = status; }

  // Set by the concrete constructor.
  std::unique_ptr<IRequest> request_;
  std::unique_ptr<IResponse> response_;

 private:
  const int64_t id_;
  FeatureStatus status_ = FeatureStatus::kIdle;
  int64_t retry_count_ = 0;
};

}  // namespace tamarin

#endif  // TAMARIN_FEATURE_FEATURE_H_
