/*
 * Builds platform exceptions, with or without the stack of the place where they are made. The
 * first call of setUncaughtExceptionHandler also installs a process-wide terminate handler. When
 * an exception escapes, that terminate handler passes it to the stored handler, then chains to the
 * terminate handler it replaced and aborts. The handler lives in an atomic. Installation is
 * guarded by call_once plus a flag, so later setter calls are one atomic store.
 */
#include "platform/exception.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/signals.h"

namespace platform {

namespace {

// Null makes onTerminate skip straight to the previous terminate handler.
std::atomic<UncaughtExceptionHandler> gHandler{nullptr};
// Written once inside call_once and only read afterwards, by onTerminate.
std::terminate_handler gPrevious = nullptr;
std::once_flag gInstalled;
// Set once the terminate handler is in place: later calls of
// setUncaughtExceptionHandler only store the handler.
std::atomic<bool> gTerminateHandlerSet{false};

[[noreturn]] void onTerminate() {
  const UncaughtExceptionHandler handler = gHandler.load();
  if (handler != nullptr) {
    // Terminate without an active exception skips the handler.
    if (std::exception_ptr current = std::current_exception()) {
      try {
        // Rethrowing sorts the exception by type into the catch clauses below.
        std::rethrow_exception(current);
      } catch (const Exception& e) {
        handler(e);
      } catch (const std::exception& e) {
        // Wrapped without a stack: a stack taken here would be the terminate path's, not the throw
        // site's.
        handler(Exception::withoutCallStack("std::exception", String(e.what())));
      } catch (...) {
        handler(Exception::withoutCallStack("unknown exception", String("")));
      }
    }
  }
  // The previous handler may not return; abort keeps this function noreturn either way.
  if (gPrevious != nullptr) gPrevious();
  std::abort();
}

}  // namespace

Exception::Exception(const String& name, const String& reason, ValueDict userInfo)
    : name_(name), reason_(reason), userInfo_(std::move(userInfo)), callStack_(backtraceSymbols()) {}

// The NoStack tag picks this overload, which leaves callStack_ empty.
Exception::Exception(NoStack, const String& name, const String& reason, ValueDict userInfo)
    : name_(name), reason_(reason), userInfo_(std::move(userInfo)) {}

Exception Exception::withoutCallStack(const String& name, const String& reason,
                                      ValueDict userInfo) {
  return Exception(NoStack{}, name, reason, std::move(userInfo));
}

void setUncaughtExceptionHandler(UncaughtExceptionHandler handler) {
  // The acquire load pairs with the release store below, so the fast path sees gPrevious set.
  if (!gTerminateHandlerSet.load(std::memory_order_acquire)) {
    std::call_once(gInstalled, [] { gPrevious = std::set_terminate(onTerminate); });
    gTerminateHandlerSet.store(true, std::memory_order_release);
  }
  // Stored on every call, the first one included, after the install.
  gHandler.store(handler);
}

UncaughtExceptionHandler uncaughtExceptionHandler() { return gHandler.load(); }

}  // namespace platform
