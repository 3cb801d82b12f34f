// SenderOptions: the settings of the HTTP channels and their sender. The
// defaults are those of the device; tests point the TLS port and the
// trusted certificates at a stand-in server and shorten the wait.

#ifndef TAMARIN_TRANSPORT_SENDER_OPTIONS_H_
#define TAMARIN_TRANSPORT_SENDER_OPTIONS_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tamarin {

// The ports of the endpoints when nothing else is set.
inline constexpr int64_t kDefaultHttpPort = 80;
inline constexpr int64_t kDefaultHttpsPort = 443;

struct SenderOptions {
  // Every TLS exchange goes to this port, whatever the request says.
  int64_t tls_port = kDefaultHttpsPort;
  // A PEM file of the certificates to trust; empty: the system's store.
  // Verification is always on.
  std::string ca_file;
  // How long the calling thread waits for the answer before it reports
  // 408 and leaves the exchange behind.
  std::chrono::milliseconds wait{30000};
  // How long the exchange itself may take before it gives up; that also
  // reports 408, so a server that never answers is a time-out whichever
  // of the two ends first.
  std::chrono::milliseconds exchange_timeout{30000};
  // A longer decoded answer body (or "Set-Cookie" text) gives status 0.
  size_t max_answer_bytes = size_t{4} << 20;
};

}  // namespace tamarin

#endif  // TAMARIN_TRANSPORT_SENDER_OPTIONS_H_
