/*
 * Guards the synchronous HTTP send: on the main thread the call is logged and refused with an
 * exception, and on any other thread it goes straight to perform_url_request.
 */
#include "transport/network_utility.h"

#include "platform/exception.h"
#include "platform/log.h"
#include "platform/run_loop.h"
#include "transport/url_connection.h"

namespace tamarin {

std::optional<std::string> NetworkUtility::send_safe_synchronous_request(
    const UrlRequest& request, UrlAnswer& answer, std::string& error) {
  if (platform::isMainThread()) {
    platform::logLine("ERROR! Execute sendSynchronousRequest in main thread.");
    // The log line is written before the throw, so the refusal is recorded even when a caller
    // catches the exception.
    throw platform::Exception(kMainThreadExceptionName, kMainThreadExceptionReason);
  }
  return perform_url_request(request, answer, error);
}

}  // namespace tamarin
