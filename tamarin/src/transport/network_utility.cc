#include "transport/network_utility.h"

#include "transport/platform_bridge.h"
#include "transport/url_connection.h"

namespace tamarin {

std::optional<std::string> NetworkUtility::send_safe_synchronous_request(
    const UrlRequest& request, UrlAnswer& answer, std::string& error) {
  if (platform_bridge::is_main_thread()) {
    platform_bridge::log_line("ERROR! Execute sendSynchronousRequest in main thread.");
    throw platform_bridge::NamedException(kMainThreadExceptionName,
                                          kMainThreadExceptionReason);
  }
  return perform_url_request(request, answer, error);
}

}  // namespace tamarin
