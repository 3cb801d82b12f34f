/*
 * Checks SystemNetworkStatus against made-up file trees and NetworkMonitor under concurrency.
 * FakeSystem writes route tables and per-interface files into a temporary folder that
 * SystemNetworkStatus reads as its root, while route and ipv6_default build rows with the column
 * layout the parser expects. A table of cases covers interface kinds, flags, metrics and damaged
 * input; further tests check fresh reads at each query, a single shared monitor, source swaps
 * under running readers, and how a channel manager maps statuses to network types.
 */
#include "transport/network_monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "test_certificates.h"
#include "transport/tamarin_channel_manager.h"

namespace tamarin {
namespace {

// The parser drops the first line of the IPv4 table, so rows written after this title are the ones
// read.
constexpr char kRouteTitles[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// A made-up system: route tables under proc/net, interfaces under
// sys/class/net, in a temporary folder.
class FakeSystem {
 public:
  // Only proc/net is created here; sys/class/net appears with the first add_interface, so a case
  // without interfaces has no interface folders at all.
  FakeSystem() : root_(stand_in::make_temp_dir("tamarin_net_")) {
    std::filesystem::create_directories(root_ + "/proc/net");
  }
  ~FakeSystem() { stand_in::remove_tree(root_); }

  // An interface: kind "wifi", "wwan", "ppp" or "wired".
  void add_interface(const std::string& name, const std::string& kind, bool up = true) {
    const std::string dir = root_ + "/sys/class/net/" + name;
    std::filesystem::create_directories(dir);
    // The low flags bit decides up: 0x1003 has it, 0x1002 does not. PPP writes operstate "unknown"
    // to exercise that branch, and type 512 matches kArpPpp.
    write(dir + "/flags", up ? "0x1003\n" : "0x1002\n");
    write(dir + "/operstate", kind == "ppp" ? "unknown\n" : up ? "up\n" : "down\n");
    write(dir + "/type", kind == "ppp" ? "512\n" : "1\n");
    // The wwan uevent begins with the DEVTYPE line, so it is found by the starts_with test.
    write(dir + "/uevent", kind == "wwan" ? "DEVTYPE=wwan\nINTERFACE=" + name + "\n"
                                          : "INTERFACE=" + name + "\nIFINDEX=3\n");
    // Only the wifi kind gets a wireless folder; a wired interface has none of the markers and
    // falls through to the Wi-Fi default.
    if (kind == "wifi") std::filesystem::create_directories(dir + "/wireless");
  }
  void set_routes(const std::string& ipv4_rows, const std::string& ipv6_rows = "") {
    // Both tables are rewritten on every call, so an IPv6 row from an earlier call does not
    // linger.
    write(root_ + "/proc/net/route", kRouteTitles + ipv4_rows);
    write(root_ + "/proc/net/ipv6_route", ipv6_rows);
  }
  // A new SystemNetworkStatus per call reads the files afresh, which lets a test change them
  // between queries.
  ConnectivityStatus status() const { return SystemNetworkStatus(root_).current_status(); }

 private:
  static void write(const std::string& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, before any status
    // is read.
    std::ofstream(path) << text;
  }
  std::string root_;
};

// An IPv4 route row.
std::string route(const std::string& iface, const std::string& destination,
                  const std::string& mask, const std::string& flags = "0003",
                  const std::string& metric = "100") {
  // Eleven columns in table order; the metric is written in decimal, as the IPv4 parser reads it
  // in base 10.
  return iface + "\t" + destination + "\t0102A8C0\t" + flags + "\t0\t0\t" + metric + "\t" + mask +
         "\t0\t0\t0\n";
}

std::string ipv6_default(const std::string& iface, const std::string& flags = "00000003",
                         const std::string& metric = "00000400") {
  // Ten fields: destination, prefix 00, source, source prefix, next hop, metric, refcount, use,
  // flags, interface; the default metric is hex 400, that is 1024, and flags 00000003 have the up
  // bit.
  return std::string(32, '0') + " 00 " + std::string(32, '0') + " 00 fe800000000000000000000000000001 " +
         metric + " 00000001 00000000 " + flags + " " + iface + "\n";
}

TEST(SystemNetworkStatus, DefaultRouteAndItsInterfaceDecide) {
  // In "lowest metric wins" the decimal metrics 600 and 50 make wwan0 the route; in "missing
  // interface" eth9 has metric 1 but no sysfs folder, so its flags read as empty and it is passed
  // over; in the IPv6 reject case "lo" is refused by name, and flags 00200200 have the reject bit
  // and no up bit.
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> interfaces;  // name, kind
    std::string ipv4;
    std::string ipv6;
    ConnectivityStatus status;
  } cases[] = {
      {"no tables at all", {}, "", "", ConnectivityStatus::kNotReachable},
      {"wired default route", {{"eth0", "wired"}}, route("eth0", "00000000", "00000000"), "",
       ConnectivityStatus::kReachableViaWifi},
      {"wireless", {{"wlan0", "wifi"}}, route("wlan0", "00000000", "00000000"), "",
       ConnectivityStatus::kReachableViaWifi},
      {"WWAN modem", {{"wwan0", "wwan"}}, route("wwan0", "00000000", "00000000"), "",
       ConnectivityStatus::kReachableViaWwan},
      {"PPP link", {{"ppp0", "ppp"}}, route("ppp0", "00000000", "00000000", "0001"), "",
       ConnectivityStatus::kReachableViaWwan},
      {"only a local network, no default", {{"eth0", "wired"}},
       route("eth0", "0002A8C0", "00FFFFFF", "0001"), "", ConnectivityStatus::kNotReachable},
      {"default route not up", {{"eth0", "wired"}},
       route("eth0", "00000000", "00000000", "0002"), "", ConnectivityStatus::kNotReachable},
      {"reject route", {{"eth0", "wired"}}, route("eth0", "00000000", "00000000", "0201"), "",
       ConnectivityStatus::kNotReachable},
      {"interface unknown to the system", {}, route("eth0", "00000000", "00000000"), "",
       ConnectivityStatus::kNotReachable},
      {"lowest metric wins", {{"eth0", "wired"}, {"wwan0", "wwan"}},
       route("eth0", "00000000", "00000000", "0003", "600") +
           route("wwan0", "00000000", "00000000", "0003", "50"),
       "", ConnectivityStatus::kReachableViaWwan},
      {"a route on a missing interface is passed over", {{"wwan0", "wwan"}, {"eth0", "wired"}},
       route("eth9", "00000000", "00000000", "0003", "1") +
           route("wwan0", "00000000", "00000000", "0003", "50"),
       "", ConnectivityStatus::kReachableViaWwan},
      {"IPv6 only", {{"wlan0", "wifi"}}, "", ipv6_default("wlan0"),
       ConnectivityStatus::kReachableViaWifi},
      {"IPv6 reject route on lo", {}, "", ipv6_default("lo", "00200200", "ffffffff"),
       ConnectivityStatus::kNotReachable},
      {"damaged rows", {{"eth0", "wired"}},
       "eth0\tzz\n" + route("eth0", "0000000G", "00000000") + "eth0 00000000\n" +
           route("../../x", "00000000", "00000000"),
       "garbage\n", ConnectivityStatus::kNotReachable},
  };
  // In "damaged rows" each IPv4 row fails differently: two fields, a non-hex G in the destination,
  // two fields again, and a "/" in the interface name; the IPv6 "garbage" row has one field, so
  // nothing is reachable.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem system;
    for (const auto& [name, kind] : c.interfaces) system.add_interface(name, kind);
    // When both strings are empty no tables are written, so the first case reads missing files as
    // empty text.
    if (!c.ipv4.empty() || !c.ipv6.empty()) system.set_routes(c.ipv4, c.ipv6);
    EXPECT_EQ(system.status(), c.status);
  }

  FakeSystem down;
  // Flags 0x1002 lack the up bit, so a valid default route on eth0 is still passed over.
  down.add_interface("eth0", "wired", false);
  down.set_routes(route("eth0", "00000000", "00000000"));
  EXPECT_EQ(down.status(), ConnectivityStatus::kNotReachable);
}

TEST(SystemNetworkStatus, StatusFollowsTheSystemAtEveryQuery) {
  FakeSystem system;
  system.add_interface("wlan0", "wifi");
  system.add_interface("wwan0", "wwan");
  // Leaves only the title row, so no default route exists.
  system.set_routes("");
  EXPECT_EQ(system.status(), ConnectivityStatus::kNotReachable);
  system.set_routes(route("wwan0", "00000000", "00000000"));
  EXPECT_EQ(system.status(), ConnectivityStatus::kReachableViaWwan);
  system.set_routes(route("wlan0", "00000000", "00000000"));
  EXPECT_EQ(system.status(), ConnectivityStatus::kReachableViaWifi);
}

TEST(SystemNetworkStatus, TheRealSystemAnswersOneOfTheThree) {
  // Reads the host's real files, whose state varies, so only the range of the enum is checked.
  const auto status = static_cast<int32_t>(SystemNetworkStatus().current_status());
  EXPECT_GE(status, 0);
  EXPECT_LE(status, 2);
}

TEST(NetworkMonitor, ConcurrentFirstCallsMakeOneStartedMonitor) {
  std::vector<NetworkMonitor*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (auto& slot : seen) {
    // Eight threads race on the first call; each must get the same address, and that monitor must
    // already be started.
    threads.emplace_back([&slot] { slot = &NetworkMonitor::sharedNetworkMonitor(); });
  }
  for (std::thread& t : threads) t.join();
  for (NetworkMonitor* monitor : seen) EXPECT_EQ(monitor, seen[0]);
  EXPECT_TRUE(seen[0]->is_notifying());
  NetworkMonitor::startNotify();
  // startNotify after creation must not make a second monitor.
  EXPECT_EQ(&NetworkMonitor::sharedNetworkMonitor(), seen[0]);
}

TEST(NetworkMonitor, ConcurrentQueriesWhileTheSourceChanges) {
  NetworkMonitor monitor(std::make_shared<FixedNetworkStatus>(ConnectivityStatus::kReachableViaWifi));
  std::atomic<bool> stop{false};
  std::atomic<int> odd{0};
  std::vector<std::thread> readers;
  // The writer only ever installs NotReachable or Wi-Fi, so any other status seen by a reader
  // counts as odd.
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const ConnectivityStatus status = monitor.current_status();
        if (status != ConnectivityStatus::kReachableViaWifi &&
            status != ConnectivityStatus::kNotReachable) {
          ++odd;
        }
      }
    });
  }
  // 200 swaps while three readers query; each swapped-out source is freed only after the readers
  // holding copies let go.
  for (int i = 0; i < 200; ++i) {
    monitor.set_source(std::make_shared<FixedNetworkStatus>(
        i % 2 ? ConnectivityStatus::kReachableViaWifi : ConnectivityStatus::kNotReachable));
  }
  stop.store(true);
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(odd.load(), 0);
}

TEST(TamarinChannelManager, ChannelsAndNetworkType) {
  NetworkMonitor monitor(std::make_shared<FixedNetworkStatus>(ConnectivityStatus::kReachableViaWifi));
  // The expectations below require distinct non-null HTTP and HTTPS channels, null for type value
  // 2, and the same HTTP channel after destroy_channel.
  TamarinChannelManager manager({}, &monitor);
  IChannel* http = manager.get_channel(ChannelType::kHttp);
  IChannel* https = manager.get_channel(ChannelType::kHttps);
  ASSERT_NE(http, nullptr);
  ASSERT_NE(https, nullptr);
  EXPECT_NE(http, https);
  EXPECT_EQ(manager.get_channel(static_cast<ChannelType>(2)), nullptr);
  manager.destroy_channel(ChannelType::kHttp);  // does nothing
  EXPECT_EQ(manager.get_channel(ChannelType::kHttp), http);

  const struct {
    ConnectivityStatus status;
    NetworkType type;
  } cases[] = {
      {ConnectivityStatus::kReachableViaWifi, NetworkType::kWifi},
      {ConnectivityStatus::kReachableViaWwan, NetworkType::kMobile},
      {ConnectivityStatus::kNotReachable, NetworkType::kNone},
      {static_cast<ConnectivityStatus>(3), NetworkType::kUndetermined},
      {static_cast<ConnectivityStatus>(-1), NetworkType::kUndetermined},
  };
  for (const auto& c : cases) {
    monitor.set_source(std::make_shared<FixedNetworkStatus>(c.status));
    EXPECT_EQ(manager.get_network_type(), c.type);  // asked afresh each time
  }
}

}  // namespace
}  // namespace tamarin
