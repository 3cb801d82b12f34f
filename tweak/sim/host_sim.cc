// callerid_host: plays one host process over a device folder and maps the
// add-on into it as the loader does (see host_process.h).
//
// Usage: callerid_host --device DIR [--addon LIBRARY] [--service HOST:PORT] [--log] MODE
//        callerid_host --help
//   MODE  call     SpringBoard: incoming calls on the call alert, rewritten
//         cloudcall  the same with the online lookup on, against the cloud
//                  service at --service (tweak/sim/cloud_demo.sh starts a
//                  stand-in of it)
//         incall   the phone application: a call on the in-call screen
//         oldcall  SpringBoard: an incoming call on the older call alert
//         dialer   the dialer application: version handshake, call-history copy
//         badge    SpringBoard: the phone application's badge, mirrored
// The device folder is made by tweak/sim/make_sample_device.sh.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/root.h"
#include "platform/run_loop.h"
#include "platform/threads.h"
#include "tweak/sim/host_process.h"

namespace sim {

namespace {

const HostProcess* const kHostProcesses[] = {&kSpringBoardCalls,    &kSpringBoardCloudCalls,
                                             &kPhoneInCall,         &kSpringBoardOldCalls,
                                             &kDialerProcess,       &kSpringBoardBadges};

std::string gProcessName = "host";

struct NotedMethod {
  platform::ClassPtr cls;
  platform::Sel sel;
  const std::type_info* hostType;
};
std::vector<NotedMethod>& notedMethods() {
  static auto* noted = new std::vector<NotedMethod>;
  return *noted;
}
std::vector<platform::ClassPtr>& hostClasses() {
  static auto* classes = new std::vector<platform::ClassPtr>;
  return *classes;
}

bool inheritsFrom(const platform::ClassPtr& cls, const platform::ClassPtr& ancestor) {
  for (platform::ClassPtr c = cls; c != nullptr; c = c->superclass()) {
    if (c == ancestor) return true;
  }
  return false;
}

void printLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Prints the usage to out: stdout when asked for (--help, -h; the answer
// is 0), stderr for a command line it cannot run (2).
int usage(FILE* out, int status) {
  std::fprintf(out,
               "usage: callerid_host --device DIR [--addon LIBRARY] [--service HOST:PORT] [--log]"
               " MODE\n"
               "  --device DIR      the device folder (tweak/sim/make_sample_device.sh)\n"
               "  --addon LIBRARY   the add-on to map (default: the one built with this)\n"
               "  --service H:P     the cloud service of the online lookup (cloudcall)\n"
               "  --log             show the add-on's log lines\n"
               "  --help, -h        show this and end\n"
               "modes:\n");
  for (const HostProcess* p : kHostProcesses) {
    std::fprintf(out, "  %-9s %s\n", p->mode, p->summary);
  }
  return status;
}

int usage() { return usage(stderr, 2); }

}  // namespace

bool findDialerContainer(DialerContainer* out) {
  const std::string root = platform::resolvePath(kApplicationsRoot);
  for (const std::string& entry : platform::listDirectory(root)) {
    DialerContainer candidate{root + "/" + entry};
    if (platform::isDirectory(candidate.appFolder())) {
      *out = candidate;
      return true;
    }
  }
  return false;
}

void showEvent(std::string_view text) { printLine("== " + std::string(text)); }

void showChange(std::string_view text) {
  printLine("   " + gProcessName + ": " + std::string(text));
}

void addHostMethod(const platform::ClassPtr& cls, platform::Sel sel, platform::Imp imp) {
  const std::type_info& type = imp.target_type();
  cls->addMethod(sel, std::move(imp));
  notedMethods().push_back({cls, sel, &type});
}

platform::ClassPtr defineHostClass(std::string_view name, const platform::ClassPtr& superclass) {
  platform::ClassPtr cls = platform::defineClass(name, superclass);
  if (cls != nullptr) hostClasses().push_back(cls);
  return cls;
}

void showReplacedMethods() {
  for (const platform::ClassPtr& hostClass : hostClasses()) {
    for (const platform::ClassPtr& cls : {hostClass->metaclass(), hostClass}) {
      for (const NotedMethod& m : notedMethods()) {
        if (!inheritsFrom(cls, m.cls) || !cls->hasOwnMethod(m.sel)) continue;
        if (cls->lookUpMethod(m.sel).target_type() != *m.hostType) {
          showChange("%@[%@ %@] replaced by the add-on", cls->isMetaclass() ? "+" : "-",
                     cls->name(), m.sel);
        }
      }
    }
  }
}

int run(int argc, char** argv) {
  std::string device;
  std::string addon = CALLERID_ADDON_PATH;
  std::string service;
  bool showLog = false;
  const HostProcess* process = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--device" && i + 1 < argc) {
      device = argv[++i];
    } else if (arg == "--addon" && i + 1 < argc) {
      addon = argv[++i];
    } else if (arg == "--service" && i + 1 < argc) {
      service = argv[++i];
    } else if (arg == "--log") {
      showLog = true;
    } else if (arg == "--help" || arg == "-h") {
      return usage(stdout, 0);
    } else {
      for (const HostProcess* p : kHostProcesses) {
        if (arg == p->mode) process = p;
      }
      if (process == nullptr) return usage();
    }
  }
  if (device.empty() || process == nullptr) return usage();
  if (!platform::isDirectory(device)) {
    std::fprintf(stderr, "callerid_host: no device folder %s\n", device.c_str());
    return 1;
  }

  // The platform of the simulated device: its root, this process's
  // identity; the log goes to standard output only.
  platform::setRootFolder(device);
  platform::setSystemLogEnabled(false);
  if (showLog) platform::setLogEcho(STDOUT_FILENO);
  platform::setBundleIdentifier(process->bundleIdentifier);
  gProcessName = process->processName;
  const SimContext context{device, process->processName, service};

  showEvent(platform::format("%@ (%@) starts on the device %@, system %@", process->processName,
                             process->bundleIdentifier, device, platform::systemVersion()));
  if (!process->defineClasses(context)) return 1;

  showEvent("the loader maps the add-on " + addon.substr(addon.rfind('/') + 1));
  if (::dlopen(addon.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
    std::fprintf(stderr, "callerid_host: cannot map the add-on: %s\n", ::dlerror());
    return 1;
  }
  showReplacedMethods();

  const int status = process->raiseEvents(context);
  // Background work of the add-on (call-screen updates) ends before the
  // process does; the main loop runs meanwhile.
  if (!platform::waitForDetachedThreads(120)) {
    std::fprintf(stderr, "callerid_host: background work did not end\n");
    return 1;
  }
  showEvent(platform::format("%@ ends", process->processName));
  return status;
}

}  // namespace sim

int main(int argc, char** argv) { return sim::run(argc, argv); }
