// The simulated host: one host process (the dialer, SpringBoard, later the
// phone application and the call screens) played over a device folder.
//
// A process is a table entry: it defines its own classes through the
// platform runtime before the loader maps the add-on, then raises its
// events on the main thread, printing every change of its objects. To add a
// process (an incoming call on SpringBoard's alert, the phone
// application's in-call screen), write its classes and events in a file of
// its own and list it in kHostProcesses (host_sim.cc).
//
// Lines go to standard output: "== <event>" for an event, "   <process>:
// <change>" for what a host object did or became. With --log the add-on's
// log lines are shown between them, as they stand (not indented).

#ifndef TWEAK_SIM_HOST_PROCESS_H_
#define TWEAK_SIM_HOST_PROCESS_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/format.h"
#include "platform/runtime.h"
#include "tweak/sim/device.h"

namespace sim {

struct SimContext {
  std::string device;      // the device root folder
  std::string processName;  // shown in every line
  std::string service;     // the cloud service, "host:port" (--service); may be empty
};

struct HostProcess {
  const char* mode;  // the command-line name
  const char* processName;
  const char* bundleIdentifier;
  const char* summary;  // one line for the usage text
  // Defines the process's own classes; false when the device lacks what
  // the process needs.
  bool (*defineClasses)(const SimContext& context);
  // Raises the events on the main thread; the exit status.
  int (*raiseEvents)(const SimContext& context);
};

extern const HostProcess kDialerProcess;       // dialer_app.cc
extern const HostProcess kSpringBoardBadges;   // springboard.cc
extern const HostProcess kSpringBoardCalls;    // call_screens.cc
extern const HostProcess kSpringBoardOldCalls;  // call_screens.cc
extern const HostProcess kSpringBoardCloudCalls;  // call_screens.cc
extern const HostProcess kPhoneInCall;         // call_screens.cc

// Prints "== text".
void showEvent(std::string_view text);
// Prints "   <process>: text".
void showChange(std::string_view text);

template <typename... A>
void showChange(std::string_view format, const A&... args) {
  showChange(std::string_view(platform::format(format, args...)));
}

// Defines a class of the host, noted so that the simulator can tell which
// of the host's methods the add-on replaced (showReplacedMethods).
platform::ClassPtr defineHostClass(std::string_view name,
                                   const platform::ClassPtr& superclass = nullptr);
// Adds imp as a method of cls (a metaclass for class methods), noted as
// the host's own.
void addHostMethod(const platform::ClassPtr& cls, platform::Sel sel, platform::Imp imp);
// Prints every method of a host class (its own or inherited) that no
// longer runs the host's implementation.
void showReplacedMethods();

// The dialer's container on the device: the first (in listing order) that
// holds its application folder. False when none does.
bool findDialerContainer(DialerContainer* out);

// "YES" / "NO".
inline const char* yesNo(bool b) { return b ? "YES" : "NO"; }

}  // namespace sim

#endif  // TWEAK_SIM_HOST_PROCESS_H_
