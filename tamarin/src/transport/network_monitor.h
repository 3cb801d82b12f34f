// The network-status monitor: whether the internet can be reached, and
// whether through Wi-Fi (or a wired link) or the mobile network. One
// monitor is shared by the whole process (sharedNetworkMonitor); its
// status is read afresh from its source at every query, on any thread.
//
// On Linux the system source looks at the default routes: one through an
// interface that is up decides; a wireless interface gives Wi-Fi, a WWAN
// or PPP interface the mobile network, any other (wired) interface counts
// as Wi-Fi; no default route: not reachable. Tests set a source of their
// own.

#ifndef TAMARIN_TRANSPORT_NETWORK_MONITOR_H_
#define TAMARIN_TRANSPORT_NETWORK_MONITOR_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace tamarin {

enum class ConnectivityStatus : int32_t {
  kNotReachable = 0,
  kReachableViaWwan = 1,  // the mobile network
  kReachableViaWifi = 2,
};

// Where a monitor reads the status. Implementations answer at once and
// may be asked from several threads at the same time.
class NetworkStatusSource {
 public:
  NetworkStatusSource() = default;
  NetworkStatusSource(const NetworkStatusSource&) = delete;
  NetworkStatusSource& operator=(const NetworkStatusSource&) = delete;
  virtual ~NetworkStatusSource() = default;

  virtual ConnectivityStatus current_status() const = 0;
};

// The system's state, from the route tables in <root>/proc/net and the
// interfaces in <root>/sys/class/net; root is "/" on a device, a folder
// of made-up files in tests. Unreadable or damaged files count as no
// route.
class SystemNetworkStatus : public NetworkStatusSource {
 public:
  explicit SystemNetworkStatus(std::string root = "/");
  ConnectivityStatus current_status() const override;

 private:
  const std::string root_;
};

// Always answers the status it was given.
class FixedNetworkStatus : public NetworkStatusSource {
 public:
  explicit FixedNetworkStatus(ConnectivityStatus status) : status_(status) {}
  ConnectivityStatus current_status() const override { return status_; }

 private:
  const ConnectivityStatus status_;
};

class NetworkMonitor {
 public:
  // REQUIRES: source is not null.
  explicit NetworkMonitor(std::shared_ptr<const NetworkStatusSource> source);
  NetworkMonitor(const NetworkMonitor&) = delete;
  NetworkMonitor& operator=(const NetworkMonitor&) = delete;

  // The process's monitor over SystemNetworkStatus, made and started on
  // the first call (one only, whichever threads ask at once); never
  // destroyed.
  static NetworkMonitor& sharedNetworkMonitor();
  // Starts the shared monitor's change notifier (making the monitor first
  // when needed).
  static void startNotify();

  // The status now, from the source.
  ConnectivityStatus current_status() const;

  // Replaces the source; queries already running finish with the old one.
  // REQUIRES: source is not null.
  void set_source(std::shared_ptr<const NetworkStatusSource> source);

  // Marks the change notifier started. Nothing in the client listens for
  // changes: every query reads the current state, so no notification is
  // delivered.
  void start_notifier() { notifying_.store(true); }
  bool is_notifying() const { return notifying_.load(); }

 private:
  mutable std::mutex mutex_;  // guards source_ (held only to copy it)
  std::shared_ptr<const NetworkStatusSource> source_;
  std::atomic<bool> notifying_{false};
};

}  // namespace tamarin

#endif  // TAMARIN_TRANSPORT_NETWORK_MONITOR_H_
