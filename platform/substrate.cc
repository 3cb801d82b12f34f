/*
 * Passes the hook to the class's exchangeMethod after checking for an empty hook and a null class;
 * each refusal clears *old and logs one line naming the selector.
 */
#include "platform/substrate.h"

#include <utility>

#include "platform/log.h"

void MSHookMessageEx(const platform::ClassPtr& cls, platform::Sel sel, platform::Imp hook,
                     platform::Imp* old) {
  if (!hook) {
    *old = platform::Imp();
    platform::log("MSHookMessageEx: no replacement for %s", sel.name());
    return;
  }
  if (cls == nullptr) {
    *old = platform::Imp();
    platform::log("MSHookMessageEx: no class for %s", sel.name());
    return;
  }
  if (!cls->exchangeMethod(sel, std::move(hook), old)) {
    *old = platform::Imp();
    platform::log("MSHookMessageEx: %s does not implement %s", cls->name(), sel.name());
  }
}
