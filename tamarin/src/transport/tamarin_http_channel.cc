/*
 * Each send casts the abstract request and response down to their HTTP types, lets a new
 * HttpSender run the exchange and fill the response, and turns the response's status into the
 * SendResult.
 */
#include "transport/tamarin_http_channel.h"

#include <cassert>
#include <utility>

#include "transport/http_sender.h"

namespace tamarin {

TamarinHttpChannel::TamarinHttpChannel(int8_t use_https, SenderOptions options)
    : use_https_(use_https), options_(std::move(options)) {}

TamarinHttpChannel::~TamarinHttpChannel() = default;

SendResult TamarinHttpChannel::send(IRequest* request, IResponse* response) const {
  auto* http_request = dynamic_cast<HttpRequest*>(request);
  auto* http_response = dynamic_cast<HttpResponse*>(response);
  assert(http_request != nullptr && http_response != nullptr);
  // Release builds drop the assert, so this check returns kFailed instead of dereferencing a null
  // pointer.
  if (http_request == nullptr || http_response == nullptr) return SendResult::kFailed;
  {
    HttpSender sender(*http_request, http_response, use_https_ != 0, options_);
    sender.send_request();
  }
  const SendResult result = send_result_for_status(http_response->get_status_code());
  // Only a kOk result marks the response valid; every other result leaves the flag as it was.
  if (result == SendResult::kOk) http_response->set_valid(true);
  return result;
}

}  // namespace tamarin
