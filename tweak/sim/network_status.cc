// network_status: whether the add-on's network-status monitor sees a
// network on this machine, so the simulator's tests decide from the machine,
// by the same rule, whether the online lookup can run.
//
// Usage: network_status
//          prints "not reachable", "reachable via Wi-Fi" (a wired link
//          counts as Wi-Fi) or "reachable via the mobile network": what
//          the monitor's system source (a default route through an
//          interface that is up) answers now
// The answer is 0 (2 for any argument).

#include <cstdio>

#include "transport/network_monitor.h"

int main(int argc, char**) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: network_status\n");
    return 2;
  }
  switch (tamarin::SystemNetworkStatus().current_status()) {
    case tamarin::ConnectivityStatus::kNotReachable:
      std::printf("not reachable\n");
      break;
    case tamarin::ConnectivityStatus::kReachableViaWifi:
      std::printf("reachable via Wi-Fi\n");
      break;
    case tamarin::ConnectivityStatus::kReachableViaWwan:
      std::printf("reachable via the mobile network\n");
      break;
  }
  return 0;
}
