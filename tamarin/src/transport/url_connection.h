// The synchronous HTTP send under the sender, on libcurl: redirects are
// not followed, TLS certificates and host names are always verified, no
// signal is raised, and curl's cookie engine stays off (the caller sends
// its own "Cookie" header and reads "Set-Cookie" as text). Callers go
// through NetworkUtility, which refuses the main thread.

#ifndef TAMARIN_TRANSPORT_URL_CONNECTION_H_
#define TAMARIN_TRANSPORT_URL_CONNECTION_H_

#include <optional>
#include <string>

#include "transport/url_request.h"

namespace tamarin {

// Runs request to its end and answers the decoded body of a complete HTTP
// answer (empty for an answer without a body), or missing when no complete
// answer arrived; answer gets the status (0 without an answer), whether the
// request's timeout ended it, and the cookie text, error a short reason on
// failure (no URL, header or body content). Thread-safe: each call has a
// connection of its own.
std::optional<std::string> perform_url_request(const UrlRequest& request, UrlAnswer& answer,
                                               std::string& error);

// Initialises libcurl for the process, once; later calls do nothing. Every
// thread may call it.
void url_connection_global_init();

}  // namespace tamarin

#endif  // TAMARIN_TRANSPORT_URL_CONNECTION_H_
