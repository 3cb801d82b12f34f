// The platform stand-in: the Linux layer that takes the place of the phone
// platform under the host integration (tweak/) and the cloud client's
// platform-side sender.
//
// Naming. Everything lives in namespace `platform`: types are upper camel
// case (`String`, `Value`, `PlistDocument`), functions and members lower
// camel case (`isMainThread`, `runOnMainAndWait`, `intValue`), constants
// `kName`. Two names keep the spelling the host layer is written against:
// the method-replacement call `MSHookMessageEx` (global namespace) and the
// converter class `platform::CStringUtils` with its lower-case operations.
// Files are snake case, one concept each; this header includes them all.
//
// Conventions.
// - A platform string (`String`) is UTF-8 text that may be missing; missing
//   is distinct from empty, as the host layer expects.
// - Failures are return values (false, missing, nil); nothing throws.
// - Every fixed absolute path of the phone platform goes through
//   `resolvePath` (root.h), so tests and the simulated host run under a
//   folder laid out like the device.
// - Waits go through the clock (clock.h), whose waits tests can scale.
// - Process-wide state (classes, the main queue, the log capture, the root
//   folder, the clock) is thread-safe; functions named `...ForTesting` or
//   documented as test controls are meant for tests and the simulated host.

#ifndef PLATFORM_PLATFORM_H_
#define PLATFORM_PLATFORM_H_

#include "platform/clock.h"
#include "platform/cstring_utils.h"
#include "platform/dynamic_library.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/localized.h"
#include "platform/log.h"
#include "platform/platform_string.h"
#include "platform/plist.h"
#include "platform/process.h"
#include "platform/root.h"
#include "platform/run_loop.h"
#include "platform/runtime.h"
#include "platform/signals.h"
#include "platform/substrate.h"
#include "platform/threads.h"
#include "platform/user_defaults.h"
#include "platform/value.h"

#endif  // PLATFORM_PLATFORM_H_
