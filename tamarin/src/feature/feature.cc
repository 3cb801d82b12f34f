#include "feature/feature.h"

#include <cassert>

#include "feature/channel.h"
#include "feature/feature_runner.h"
#include "feature/http_envelope.h"

namespace tamarin {

Feature::Feature(int64_t id) : id_(id) {}

Feature::~Feature() = default;

void Feature::execute() {
  prepare();
  void (Feature::*const steps[])() = {&Feature::validate, &Feature::marshal, &Feature::send,
                                       &Feature::unmarshal, &Feature::process};
  for (auto step : steps) {
    if (status_ != FeatureStatus::kRunning) return;
    (this->*step)();
  }
  if (status_ == FeatureStatus::kRunning) status_ = FeatureStatus::kSucceeded;
}

void Feature::cancel() {
  status_ = FeatureStatus::kCancelled;
  on_cancel();
}

void Feature::reset() {
  status_ = FeatureStatus::kIdle;
  on_reset();
}

void Feature::prepare() {
  status_ = FeatureStatus::kRunning;
  assert(request_ != nullptr && "request_");
  assert(response_ != nullptr && "response_");
  if (request_ != nullptr) request_->get_message_string().clear();
  if (response_ != nullptr) {
    response_->set_message_string(std::string());
    // The sender writes a cookie only when an answer carries one: an
    // earlier run's cookie must not pass for this run's. The status code is
    // kept; every exchange writes its own.
    if (auto* http = dynamic_cast<HttpResponse*>(response_.get())) {
      http->set_cookie(std::string());
    }
  }
}

void Feature::marshal() {
  assert(request_ != nullptr && "request_");
  if (request_ == nullptr) {
    status_ = FeatureStatus::kFailed;
    return;
  }
  request_->marshal_by();  // a refused message goes out as the marshaller left it
}

void Feature::send() {
  IChannel* channel = FeatureRunner::instance().get_channel(get_channel_type());
  assert(channel != nullptr && "channel");
  if (channel == nullptr || request_ == nullptr || response_ == nullptr) {
    status_ = FeatureStatus::kFailed;
    return;
  }
  SendResult result = SendResult::kTimeout;  // so that the first pass sends
  while (result == SendResult::kTimeout) {
    if (retry_count_ >= get_max_retry_time()) {
      status_ = FeatureStatus::kNetworkFailure;
      return;
    }
    ++retry_count_;
    result = channel->send(request_.get(), response_.get());
  }
  if (result == SendResult::kOk) return;
  status_ = result == SendResult::kServerError ? FeatureStatus::kNetworkFailure
                                               : FeatureStatus::kFailed;
}

void Feature::unmarshal() {
  assert(response_ != nullptr && "response_");
  if (response_ == nullptr || !response_->is_valid()) {
    status_ = FeatureStatus::kFailed;
    return;
  }
  // A 200 answer that cannot be read is no answer: taking the message's
  // earlier values for it would report a failure as a success.
  if (!response_->unmarshal_by()) status_ = FeatureStatus::kFailed;
}

}  // namespace tamarin
