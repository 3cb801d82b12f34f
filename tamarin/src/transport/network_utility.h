// NetworkUtility: the one door to the synchronous HTTP send. A synchronous
// request would freeze the user interface on the main thread, so there it
// is refused with an exception; the sender always calls from its worker.

#ifndef TAMARIN_TRANSPORT_NETWORK_UTILITY_H_
#define TAMARIN_TRANSPORT_NETWORK_UTILITY_H_

#include <optional>
#include <string>

#include "transport/url_request.h"

namespace tamarin {

// The exception's name and reason.
inline constexpr char kMainThreadExceptionName[] = "DEBUG EXCEPTION";
inline constexpr char kMainThreadExceptionReason[] =
    "execute sendSynchronousRequest in main thread.";

class NetworkUtility {
 public:
  NetworkUtility() = delete;

  // Runs request to its end (perform_url_request in url_connection.h) and
  // answers the answer's body, or missing when no complete answer arrived.
  // On the main thread (platform::isMainThread) it logs "ERROR! Execute
  // sendSynchronousRequest in main thread." and throws a platform::Exception
  // named kMainThreadExceptionName with kMainThreadExceptionReason.
  static std::optional<std::string> send_safe_synchronous_request(const UrlRequest& request,
                                                                  UrlAnswer& answer,
                                                                  std::string& error);
};

}  // namespace tamarin

#endif  // TAMARIN_TRANSPORT_NETWORK_UTILITY_H_
