// The call screens of the simulated device: SpringBoard's call alerts (the
// iOS 7 alert through its controller, and the older alert display) and the
// phone application's in-call screen with its calls. Each process rings a
// few calls; after each the add-on's updates run (the main loop runs
// meanwhile), and the simulator prints every text the screen draws, where
// the caller information came from, and the dialer's caller cache.

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/plist.h"
#include "platform/runtime.h"
#include "platform/threads.h"
#include "tweak/sim/call_limit.h"
#include "tweak/sim/device.h"
#include "tweak/sim/host_process.h"

namespace sim {

namespace {

constexpr char kUpdateSelector[] = "updateLCDWithName:label:breakPoint:";

struct Device {
  DialerContainer dialer;
  std::vector<std::string> shownCache;
  bool shown = false;
};

Device& device() {
  static auto* d = new Device;
  return *d;
}

bool findDialer(const SimContext&) {
  if (findDialerContainer(&device().dialer)) return true;
  std::fprintf(stderr, "callerid_host: the device has no dialer container\n");
  return false;
}

// The screen's drawing method: prints what the screen shows now.
platform::Imp drawAlert(const char* screen) {
  return [screen](const platform::Id& self, platform::Sel, platform::Args args) {
    self->setProperty("callerName", args[0]);
    self->setProperty("incomingCallerLabel", args[1]);
    showChange("%@ shows \"%@\", label \"%@\"", screen, args[0], args[1]);
    return platform::Value();
  };
}

// What the activations asked for during the last call came to, as the
// add-on's log tells: each one sent ends with "activation TYPE: ANSWER"
// (answer 0 when the service activated the installation); one asked for
// soon after a success is not sent.
void showActivations(const platform::LogCapture& log) {
  size_t activated = 0;
  size_t failed = 0;
  for (const std::string& line : log.lines()) {
    for (const char* type : {"new", "renew", "upgrade"}) {
      const std::string prefix = platform::format("activation %@: ", type);
      if (line.size() <= prefix.size() || line.compare(0, prefix.size(), prefix) != 0) continue;
      if (line.compare(prefix.size(), std::string::npos, "0") == 0) {
        ++activated;
      } else {
        ++failed;
      }
    }
  }
  if (activated > 0) showChange("the installation was activated with the cloud service first");
  if (failed > 0) {
    showChange("the activation with the cloud service failed: the installation is not activated");
  }
  if (log.contains("activated less than")) {
    showChange("an activation was asked for soon after a successful one: none was sent");
  }
}

// Where the caller information of the last call came from, as the
// add-on's log tells (an older alert's re-entered update asks once more),
// and whether the caller cache took it: an answer counts as stored only
// when every store the add-on began during the call logged its success
// (the add-on logs a store that wrote no row as a failed one).
void showSource(const platform::LogCapture& log) {
  if (log.contains("the network cannot be reached")) {
    showChange("the network cannot be reached: the online lookup is skipped");
  }
  showActivations(log);
  // The caller cache and the list of offline cities are in the dialer's
  // database. A read that failed there (the cache's lookup, the city list)
  // and a store the cache refused have log lines of their own: a write
  // refused after the reads worked is not told as a database that cannot
  // be read.
  const bool readFailed = log.contains("Failed to open database.") ||
                          log.contains("the read of the dialer's database failed (code");
  if (readFailed) showChange("the add-on cannot read the dialer's database");
  const size_t stores = log.count("+[DatabaseEngine addData:]");
  const size_t taken = log.count("excute ADD CALLER update");
  const bool stored = stores > 0 && taken == stores;
  if (taken < stores) {
    showChange(log.contains("the caller cache took no row")
                   ? "the caller cache did not take the answer: its insert wrote no row"
                   : "the caller cache did not take the answer");
  }
  const char* const storeText =
      stored ? "stored in the caller cache" : "shown but not stored in the caller cache";
  if (log.contains("found item in the cloud service.")) {
    showChange("caller information from the cloud service, %@", storeText);
    return;
  }
  if (log.contains("+[TamarinEngine fillNumberInfo:]") &&
      !log.contains("the cloud service does not know the number") &&
      !log.contains("the network cannot be reached")) {
    showChange("the online lookup failed: no answer from the cloud service");
  }
  if (log.contains("the cloud service does not know the number")) {
    showChange("the cloud service does not know the number");
  }
  if (log.contains("found item in tessera.")) {
    showChange("caller information from the offline city databases, %@", storeText);
  }
  if (log.contains("found item in database.")) {
    showChange("caller information from the caller cache");
  }
  if (log.contains("found item")) return;
  if (readFailed) {
    showChange("no answer from the sources it could read: the region stays");
  } else if (log.contains("-[NumberInfoModel loadCallerId]")) {
    showChange("no source knows the number: the region stays");
  } else {
    showChange("no caller-information lookup: the screen shows a name, not the bare number");
  }
}

// The dialer's caller cache, when it changed since it was last shown.
void showCallerCache() {
  const auto rows = readCallerCache(device().dialer.database());
  if (!rows) {
    showChange("the caller cache cannot be read");
    return;
  }
  std::vector<std::string> lines;
  for (const CallerRow& row : *rows) {
    lines.push_back(platform::format("  %@  \"%@\"  %@  level %lld  data time %@", row.number,
                                     row.name, row.callerType, row.cacheLevel, row.versionTime));
  }
  if (device().shown && lines == device().shownCache) {
    showChange("caller cache unchanged (%zu rows)", lines.size());
    return;
  }
  showChange("caller cache: %zu rows", lines.size());
  for (const std::string& line : lines) showChange(line);
  device().shownCache = lines;
  device().shown = true;
}

// Runs ring (which shows the call), then the main loop until the add-on's
// updates of the call have ended.
template <typename Ring>
bool call(const std::string& event, Ring ring) {
  showEvent(event);
  platform::LogCapture log;
  ring();
  if (!platform::waitForDetachedThreads(callLimitSeconds())) return false;
  showSource(log);
  showCallerCache();
  return true;
}

// --- SpringBoard, the iOS 7 call alert ----------------------------------

bool defineFullAlert(const SimContext& context) {
  if (!findDialer(context)) return false;
  platform::ClassPtr adapter = defineHostClass("SBUIFullscreenAlertAdapter");
  addHostMethod(adapter, "initWithAlertController:",
                [](const platform::Id& self, platform::Sel, platform::Args args) {
                  self->setProperty("alertController", args[0]);
                  return platform::Value(self);
                });
  platform::ClassPtr controller = defineHostClass("SimIncomingCallController");
  for (const char* property : {"callerName", "incomingCallerLabel", "incomingCallNumber"}) {
    controller->addProperty(property);
  }
  addHostMethod(controller, "callerNameBreakPoint",
                [](const platform::Id&, platform::Sel, platform::Args) {
                  return platform::Value(0);
                });
  addHostMethod(controller, kUpdateSelector, drawAlert("the call alert"));
  return true;
}

void ringFullAlert(const char* name, const char* label, const char* number) {
  platform::Id controller = platform::lookUpClass("SimIncomingCallController")->createInstance();
  controller->setProperty("callerName", name);
  controller->setProperty("incomingCallerLabel", label);
  controller->setProperty("incomingCallNumber", number);
  showChange("the call alert shows \"%@\", label \"%@\"", name, label);
  platform::Id adapter = platform::lookUpClass("SBUIFullscreenAlertAdapter")->createInstance();
  platform::send(adapter, "initWithAlertController:", controller);
}

int raiseFullAlertCalls(const SimContext&) {
  showCallerCache();
  const bool ok =
      call("an incoming call from 13800138000, a number no contact holds",
           [] { ringFullAlert("13800138000", "mobile", "13800138000"); }) &&
      call("the same number calls again",
           [] { ringFullAlert("13800138000", "mobile", "13800138000"); }) &&
      call("a call from the contact Alice (13912345678)",
           [] { ringFullAlert("Alice", "mobile", "13912345678"); }) &&
      call("a call from 13700137000, a number no source knows",
           [] { ringFullAlert("13700137000", "mobile", "13700137000"); });
  return ok ? 0 : 1;
}

// --- SpringBoard, the iOS 7 call alert with the online lookup -------------

// The dialer's settings of the online lookup: the switch and where the
// cloud service is.
constexpr char kOnlineKey[] = "ZINTRA_SETTING_USE_NETWORK_CLEAR_VIEW";
constexpr char kServiceHostKey[] = "ZINTRA_SETTING_CLOUD_SERVICE_HOST";
constexpr char kServicePortKey[] = "ZINTRA_SETTING_CLOUD_SERVICE_PORT";
constexpr char kCookieKey[] = "ZINTRA_SETTING_PREFIX_TAMARIN_SETTING_PREFIX_preesoh_ia_gvafuv";

// The user switches the online lookup on in the dialer, which stores the
// service's address with it.
bool defineCloudAlert(const SimContext& context) {
  const size_t colon = context.service.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    std::fprintf(stderr, "callerid_host: cloudcall needs --service HOST:PORT\n");
    return false;
  }
  const std::string host = context.service.substr(0, colon);
  const int64_t port = std::atoll(context.service.c_str() + colon + 1);
  if (!defineFullAlert(context)) return false;
  const std::string settings = device().dialer.settings();
  if (!platform::updatePlistValue(settings, kOnlineKey, platform::Value(true)) ||
      !platform::updatePlistValue(settings, kServiceHostKey, platform::Value(host)) ||
      !platform::updatePlistValue(settings, kServicePortKey, platform::Value(port))) {
    std::fprintf(stderr, "callerid_host: cannot write the dialer's settings\n");
    return false;
  }
  showChange("the dialer's online lookup is on, with the cloud service at %@:%lld", host, port);
  return true;
}

int raiseCloudCalls(const SimContext&) {
  showCallerCache();
  const bool ok =
      call("an incoming call from 13800138006, a number only the cloud service knows",
           [] { ringFullAlert("13800138006", "mobile", "13800138006"); }) &&
      call("a call from 13800138000, which the cloud service does not know",
           [] { ringFullAlert("13800138000", "mobile", "13800138000"); }) &&
      call("13800138006 calls again; the cloud service no longer answers for it",
           [] { ringFullAlert("13800138006", "mobile", "13800138006"); });
  const platform::Value cookie = platform::readPlistValue(device().dialer.settings(), kCookieKey);
  showChange(cookie.isNil() ? "the dialer's settings hold no cloud session cookie"
                            : "the dialer's settings keep the cloud session cookie (not shown)");
  return ok ? 0 : 1;
}

// --- SpringBoard, the older call alert ------------------------------------

bool defineOldAlert(const SimContext& context) {
  if (!findDialer(context)) return false;
  platform::ClassPtr display = defineHostClass("SBCallAlertDisplay");
  addHostMethod(display, kUpdateSelector, drawAlert("the call alert"));
  return true;
}

int raiseOldAlertCalls(const SimContext&) {
  showCallerCache();
  const bool ok = call("an incoming call from 13800138004 on the older call alert", [] {
    platform::Id display = platform::lookUpClass("SBCallAlertDisplay")->createInstance();
    platform::send(display, kUpdateSelector, "13800138004", "mobile", 0);
  });
  return ok ? 0 : 1;
}

// --- The phone application's in-call screen --------------------------------

bool definePhone(const SimContext& context) {
  if (!findDialer(context)) return false;
  platform::ClassPtr call = defineHostClass("PhoneCall");
  call->addProperty("number");
  addHostMethod(call, "initWithCall:", [](const platform::Id& self, platform::Sel,
                                          platform::Args args) {
    self->setProperty("number", args[0]);
    showChange("a call object for %@", args[0]);
    return platform::Value(self);
  });
  platform::ClassPtr view = defineHostClass("InCallLCDView");
  view->addProperty("label");
  addHostMethod(view, "setText:", [](const platform::Id& self, platform::Sel,
                                     platform::Args args) {
    self->setProperty("text", args[0]);
    showChange("the in-call screen shows \"%@\"", args[0]);
    return platform::Value();
  });
  return true;
}

int raiseInCallCalls(const SimContext&) {
  showCallerCache();
  const bool ok = call("a call with 13800138001: the phone shows its number on the in-call screen",
                       [] {
                         platform::Id c = platform::lookUpClass("PhoneCall")->createInstance();
                         platform::send(c, "initWithCall:", "13800138001");
                         platform::Id view =
                             platform::lookUpClass("InCallLCDView")->createInstance();
                         platform::send(view, "setText:", "138 0013 8001");
                       });
  return ok ? 0 : 1;
}

}  // namespace

const HostProcess kSpringBoardCalls = {
    "call",
    "SpringBoard",
    "com.apple.springboard",
    "SpringBoard: incoming calls on the call alert, with region and caller ID",
    defineFullAlert,
    raiseFullAlertCalls,
};

const HostProcess kSpringBoardCloudCalls = {
    "cloudcall",
    "SpringBoard",
    "com.apple.springboard",
    "SpringBoard: incoming calls with the online lookup on (--service)",
    defineCloudAlert,
    raiseCloudCalls,
};

const HostProcess kSpringBoardOldCalls = {
    "oldcall",
    "SpringBoard",
    "com.apple.springboard",
    "SpringBoard: an incoming call on the older call alert",
    defineOldAlert,
    raiseOldAlertCalls,
};

const HostProcess kPhoneInCall = {
    "incall",
    "MobilePhone",
    "com.apple.mobilephone",
    "the phone application: a call on the in-call screen",
    definePhone,
    raiseInCallCalls,
};

}  // namespace sim
