/*
 * Decides whether the internet can be reached, and how, by reading Linux route tables and
 * interface attributes as plain files under a root folder, and wraps that check in a process-wide
 * monitor whose source can be swapped. SystemNetworkStatus::current_status collects IPv4 then IPv6
 * default routes into one list, keeps those whose interface name is plain and whose flags and
 * operstate say up, picks the lowest metric, and classifies that interface as Wi-Fi, mobile or
 * wired. NetworkMonitor holds its source under a mutex only long enough to copy the shared
 * pointer, so queries run unlocked and a replaced source lives until running queries drop it.
 */
#include "transport/network_monitor.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

namespace tamarin {
namespace {

constexpr unsigned long kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned long kRouteReject = 0x0200;  // RTF_REJECT
constexpr unsigned long kInterfaceUp = 0x1;     // IFF_UP
constexpr long kArpPpp = 512;                   // ARPHRD_PPP
// Caps every file read so a very large file cannot grow memory without bound.
constexpr size_t kMaxFileBytes = size_t{1} << 20;

// One default route: the interface it leaves through and its metric, where a lower metric is
// preferred.
struct DefaultRoute {
  std::string interface;
  unsigned long metric;
};

// The first kMaxFileBytes bytes of path; empty when it cannot be read.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  char chunk[4096];
  while (in && text.size() < kMaxFileBytes) {
    in.read(chunk, sizeof chunk);
    // gcount gives the bytes the last read really delivered, so a short final chunk is appended
    // without garbage.
    text.append(chunk, static_cast<size_t>(in.gcount()));
  }
  // Keeps the result at or under the cap whatever size the chunks came in.
  if (text.size() > kMaxFileBytes) text.resize(kMaxFileBytes);
  return text;
}

bool exists(const std::string& path) {
  std::error_code error;
  // The error_code overload keeps a permission or I/O error from throwing; such a path simply
  // counts as absent.
  return std::filesystem::exists(path, error);
}

std::vector<std::string> fields_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  // Splits on any whitespace, so tab-separated IPv4 rows and space-separated IPv6 rows parse
  // alike, and runs of separators give no empty fields.
  for (std::string field; in >> field;) fields.push_back(std::move(field));
  return fields;
}

// Whole text read as an unsigned number of the base; false for anything
// else.
bool parse_number(const std::string& text, int base, unsigned long& value) {
  if (text.empty() || text.size() > 32) return false;
  char* end = nullptr;
  // errno is cleared so that an ERANGE seen afterwards comes from this call; strtoul accepts a
  // leading '-' and wraps it, hence the separate check on text[0].
  errno = 0;
  value = std::strtoul(text.c_str(), &end, base);
  return errno == 0 && end == text.c_str() + text.size() && text[0] != '-';
}

// A kernel interface name: 1 to 15 bytes, none of them "/", not "." or "..".
bool plain_interface_name(const std::string& name) {
  // Also refuses "lo", so a loopback default route never counts; the "/" and dot checks keep the
  // name from reaching outside sys/class/net once it is joined into a path.
  return !name.empty() && name.size() <= 15 && name.find('/') == std::string::npos &&
         name != "." && name != ".." && name != "lo";
}

// The IPv4 default routes of /proc/net/route: destination and mask 0, up,
// not a reject route.
void ipv4_default_routes(const std::string& text, std::vector<DefaultRoute>& routes) {
  std::istringstream lines(text);
  std::string line;
  // A missing or empty file gives no title line and no rows, so no routes.
  std::getline(lines, line);  // the column titles
  while (std::getline(lines, line)) {
    const std::vector<std::string> f = fields_of(line);
    unsigned long destination, flags, metric, mask;
    // Columns read: 0 interface, 1 destination (hex), 3 flags (hex), 6 metric (decimal), 7 mask
    // (hex); a short or unparsable row is skipped rather than ending the scan.
    if (f.size() < 8 || !parse_number(f[1], 16, destination) ||
        !parse_number(f[3], 16, flags) || !parse_number(f[6], 10, metric) ||
        !parse_number(f[7], 16, mask)) {
      continue;
    }
    // For example, flags 0003 have the up bit and no 0x200, so the row is kept; flags 0201 carry
    // the reject bit, so it is dropped.
    if (destination == 0 && mask == 0 && (flags & kRouteUp) && !(flags & kRouteReject)) {
      routes.push_back({f[0], metric});
    }
  }
}

// The IPv6 default routes of /proc/net/ipv6_route: destination ::/0, up,
// not a reject route.
void ipv6_default_routes(const std::string& text, std::vector<DefaultRoute>& routes) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::vector<std::string> f = fields_of(line);
    unsigned long prefix, metric, flags;
    // This table has no title row; field 0 must be the all-zero destination, then field 1 prefix
    // length, 5 metric, 8 flags and 9 interface, all in hex.
    if (f.size() < 10 || f[0] != std::string(32, '0') || !parse_number(f[1], 16, prefix) ||
        !parse_number(f[5], 16, metric) || !parse_number(f[8], 16, flags)) {
      continue;
    }
    if (prefix == 0 && (flags & kRouteUp) && !(flags & kRouteReject)) {
      routes.push_back({f[9], metric});
    }
  }
}

// sysfs values end in a newline that would make parse_number fail; text without a newline comes
// back whole.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

SystemNetworkStatus::SystemNetworkStatus(std::string root) : root_(std::move(root)) {}

ConnectivityStatus SystemNetworkStatus::current_status() const {
  std::vector<DefaultRoute> routes;
  ipv4_default_routes(read_file(root_ + "/proc/net/route"), routes);
  // IPv4 routes are listed first, so on an equal metric the IPv4 route is the one kept.
  ipv6_default_routes(read_file(root_ + "/proc/net/ipv6_route"), routes);

  // The route the system uses: the lowest metric among the default routes
  // on interfaces that are up (IPv4 first on a tie).
  const DefaultRoute* best = nullptr;
  for (const DefaultRoute& route : routes) {
    if (!plain_interface_name(route.interface)) continue;
    const std::string dir = root_ + "/sys/class/net/" + route.interface;
    unsigned long flags = 0;
    // Base 0 accepts the "0x" prefix sysfs writes: "0x1003" gives 4099, whose low bit is set; an
    // unreadable file gives empty text, which the parser refuses.
    if (!parse_number(first_line(read_file(dir + "/flags")), 0, flags) || !(flags & kInterfaceUp)) {
      continue;
    }
    const std::string state = first_line(read_file(dir + "/operstate"));
    // "unknown" passes as well as "up", so an interface whose flags are up but that reports no
    // operating state still counts.
    if (state != "up" && state != "unknown") continue;
    // Strict < keeps the earlier route on a tie; the pointer stays valid because routes is not
    // changed after this loop starts.
    if (best == nullptr || route.metric < best->metric) best = &route;
  }
  if (best == nullptr) return ConnectivityStatus::kNotReachable;

  const std::string dir = root_ + "/sys/class/net/" + best->interface;
  // A wireless or phy80211 entry marks Wi-Fi before type and uevent are looked at.
  if (exists(dir + "/wireless") || exists(dir + "/phy80211")) {
    return ConnectivityStatus::kReachableViaWifi;
  }
  unsigned long type = 0;
  const bool ppp = parse_number(first_line(read_file(dir + "/type")), 10, type) &&
                   type == static_cast<unsigned long>(kArpPpp);
  const std::string uevent = read_file(dir + "/uevent");
  // DEVTYPE=wwan must be a whole line, at the start or after a newline, so a longer key that
  // merely ends in that text does not match.
  const bool wwan = uevent.starts_with("DEVTYPE=wwan\n") ||
                    uevent.find("\nDEVTYPE=wwan\n") != std::string::npos;
  if (ppp || wwan) return ConnectivityStatus::kReachableViaWwan;
  return ConnectivityStatus::kReachableViaWifi;  // wired counts as Wi-Fi
}

NetworkMonitor::NetworkMonitor(std::shared_ptr<const NetworkStatusSource> source)
    : source_(std::move(source)) {}

NetworkMonitor& NetworkMonitor::sharedNetworkMonitor() {
  // A function-local static is initialized once even when several threads make the first call
  // together; it is never deleted, so it outlives static destruction.
  static NetworkMonitor* const gSharedNetworkMonitor = [] {
    auto* monitor = new NetworkMonitor(std::make_shared<SystemNetworkStatus>());
    monitor->start_notifier();
    return monitor;
  }();
  return *gSharedNetworkMonitor;
}

// Goes through sharedNetworkMonitor, so the first call creates the monitor already started; later
// calls just store true again.
void NetworkMonitor::startNotify() { sharedNetworkMonitor().start_notifier(); }

ConnectivityStatus NetworkMonitor::current_status() const {
  std::shared_ptr<const NetworkStatusSource> source;
  {
    // Lock is held only for the copy; the local shared_ptr keeps the source alive for the whole
    // query even if set_source replaces it meanwhile.
    std::lock_guard<std::mutex> lock(mutex_);
    source = source_;
  }
  return source->current_status();
}

void NetworkMonitor::set_source(std::shared_ptr<const NetworkStatusSource> source) {
  std::lock_guard<std::mutex> lock(mutex_);
  source_.swap(source);  // the old source is released outside the lock
}

}  // namespace tamarin
