#pragma once
// The application shell: windows with web views by label ("main", "menu", "live"),
// pages served from the executable, named commands from pages, named events to
// pages and native listeners, and the main thread.
//
// Events go to every web view first, then to the native listeners of that name,
// in the order they were emitted. Payloads are JSON texts.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace mewrix::platform {

class Shell {
 public:
  using ListenerId = std::uint64_t;
  using Listener = std::function<void(const std::string& payload)>;

  virtual ~Shell() = default;

  // Delivers `payload` (a JSON text) as event `event` to all web views and then to
  // all native listeners of that name. Error text when the event name is invalid
  // or delivery cannot start.
  virtual Status emit(std::string_view event, std::string payload) = 0;

  // Native listener for one event name; called on the emitting thread.
  virtual ListenerId listen(std::string event, Listener listener) = 0;
  virtual void unlisten(ListenerId id) = 0;

  // Runs `fn` on the main thread: inline when called there, else queued.
  virtual void run_on_main(std::function<void()> fn) = 0;
};

// Event names: ASCII letters, digits and "-", "/", ":", "_", not empty.
bool is_valid_event_name(std::string_view name);

}  // namespace mewrix::platform
