// SpringBoard's process: its application icons with their badges, and the
// badge server that the badge services (badge_services.cc) reach. Events: a
// missed call sets the phone application's badge, other badges change, the
// badge is cleared.

#include <map>
#include <string>

#include "platform/runtime.h"
#include "tweak/sim/host_process.h"

namespace sim {

namespace {

// Simulates SpringBoard's side of application badges. defineClasses registers SBIcon, which keeps
// a badge property and logs each change, the SBApplicationIcon subclass, which adds a bundle
// identifier, and a SimBadgeServer class method that finds an icon by bundle identifier and
// forwards setBadge: to it. defineClasses also creates one application icon for each of the three
// bundle constants and puts it in the process-wide icon map. raiseEvents uses those icons: it sets
// badges through setBadge, which uses map::at and throws for a bundle that has no icon, then reads
// each badge back through badgeValue.
constexpr char kPhone[] = "com.apple.mobilephone";
constexpr char kDialer[] = "com.halvex.Contacts";
constexpr char kMessages[] = "com.apple.MobileSMS";

// The process's icons, keyed by bundle identifier; storing an icon under an existing identifier
// replaces the earlier one.
struct SpringBoard {
  std::map<std::string, platform::Id> icons;  // by bundle identifier
};

// Made on first use and never deleted, so the map outlives every host method that reaches it.
SpringBoard& springBoard() {
  static auto* s = new SpringBoard;
  return *s;
}

bool defineClasses(const SimContext&) {
  // SBIcon holds the badge; SBApplicationIcon adds the application.
  platform::ClassPtr icon = defineHostClass("SBIcon");
  addHostMethod(icon, "setBadge:", [](const platform::Id& self, platform::Sel,
                                      platform::Args args) {
    // The old badge is read before the write so the change line can show both values; an icon that
    // was never badged has nil there, and the line shows it as 0.
    const platform::Value old = self->property("badge");
    self->setProperty("badge", args[0]);
    showChange("icon %@ badge %@ -> %@", self->property("applicationBundleID"),
               old.isNil() ? platform::Value(0) : old, args[0]);
    return platform::Value();
  });
  addHostMethod(icon, "badgeValue", [](const platform::Id& self, platform::Sel, platform::Args) {
    return platform::Value(self->property("badge").intValue());
  });
  platform::ClassPtr applicationIcon = defineHostClass("SBApplicationIcon", icon);
  applicationIcon->addProperty("applicationBundleID");

  // The server behind the badge services: sets an application's badge.
  platform::ClassPtr server = defineHostClass("SimBadgeServer");
  // Registered on the metaclass, so callers send the message to the class itself; a bundle
  // identifier with no icon is ignored rather than failing.
  addHostMethod(server->metaclass(), "setBadge:forBundleIdentifier:",
                [](const platform::Id&, platform::Sel, platform::Args args) {
                  const auto found = springBoard().icons.find(args[1].stringValue().utf8());
                  if (found != springBoard().icons.end()) {
                    platform::send(found->second, "setBadge:", args[0]);
                  }
                  return platform::Value();
                });

  for (const char* bundle : {kPhone, kDialer, kMessages}) {
    platform::Id object = applicationIcon->createInstance();
    object->setProperty("applicationBundleID", bundle);
    springBoard().icons[bundle] = object;
  }
  return true;
}

void setBadge(const char* bundle, int badge) {
  platform::send(springBoard().icons.at(bundle), "setBadge:", badge);
}

int raiseEvents(const SimContext&) {
  showEvent("a missed call: the phone application's badge becomes 3");
  setBadge(kPhone, 3);
  showEvent("a message arrives: the messages badge becomes 5 (another application)");
  setBadge(kMessages, 5);
  showEvent("the user opens the recent calls: the phone badge is cleared");
  setBadge(kPhone, 0);
  showEvent("another missed call: the phone badge becomes 1");
  setBadge(kPhone, 1);

  showEvent("the badges now");
  // std::map iterates in bundle-identifier order, so the listing order does not follow the order
  // of the events; after them the phone badge reads 1 and the messages badge 5.
  for (const auto& [bundle, object] : springBoard().icons) {
    showChange("icon %@ badge %@", bundle, platform::send(object, "badgeValue"));
  }
  return 0;
}

}  // namespace

const HostProcess kSpringBoardBadges = {
    "badge",
    "SpringBoard",
    "com.apple.springboard",
    "SpringBoard: the phone application's badge mirrored onto the dialer",
    defineClasses,
    raiseEvents,
};

}  // namespace sim
