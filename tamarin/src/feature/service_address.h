// ServiceAddress: where the maker's cloud service is reached. Every route
// of the service ("/auth/activate", "/yellowpage/info") goes to the same
// host and port over plain HTTP; the host is a setting of the product
// build, and the host layer and tests pass their own.

#ifndef TAMARIN_FEATURE_SERVICE_ADDRESS_H_
#define TAMARIN_FEATURE_SERVICE_ADDRESS_H_

#include <cstdint>
#include <string>

namespace tamarin {

// A name that never resolves: a build that sets no service host sends
// nothing anywhere.
inline constexpr char kDefaultServiceHost[] = "service.linkbook.invalid";
inline constexpr int64_t kDefaultServicePort = 80;

struct ServiceAddress {
  std::string host = kDefaultServiceHost;
  int64_t port = kDefaultServicePort;
};

}  // namespace tamarin

#endif  // TAMARIN_FEATURE_SERVICE_ADDRESS_H_
