// What the transport needs of the platform: the main-thread test, detached
// threads, the log and the exception that refuses a synchronous request on
// the main thread.

#ifndef TAMARIN_TRANSPORT_PLATFORM_BRIDGE_H_
#define TAMARIN_TRANSPORT_PLATFORM_BRIDGE_H_

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tamarin::platform_bridge {

// Whether the calling thread is the process's main (first) thread.
bool is_main_thread();

// Starts body on a new detached thread; false when none can be started.
bool detach_thread(std::function<void()> body);

// Waits until every thread started by detach_thread has ended, at most
// timeout_seconds; answers whether they have.
bool wait_for_detached_threads(double timeout_seconds);

// Logs one line as it stands.
void log_line(std::string_view line);

// The exception with a name and a reason that the platform raises.
class NamedException : public std::runtime_error {
 public:
  NamedException(std::string name, const std::string& reason)
      : std::runtime_error(reason), name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  std::string reason() const { return what(); }

 private:
  std::string name_;
};

}  // namespace tamarin::platform_bridge

#endif  // TAMARIN_TRANSPORT_PLATFORM_BRIDGE_H_
