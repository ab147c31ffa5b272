#pragma once
// The one record of shared, mutable application state. Each cell is shared on its
// own, so a worker thread can hold one cell without the whole record.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "state/settings.h"

namespace mewrix::state {

// A value behind its own lock.
template <class T>
class Guarded {
 public:
  explicit Guarded(T v) : value_(std::move(v)) {}
  T get() const {
    std::lock_guard<std::mutex> g(mu_);
    return value_;
  }
  void set(T v) {
    std::lock_guard<std::mutex> g(mu_);
    value_ = std::move(v);
  }
  // Runs `fn(value&)` with the lock held and returns its result.
  template <class Fn>
  auto with(Fn&& fn) {
    std::lock_guard<std::mutex> g(mu_);
    return fn(value_);
  }
  std::mutex& mutex() { return mu_; }
  T& unsafe_ref() { return value_; }  // only with mutex() held

 private:
  mutable std::mutex mu_;
  T value_;
};

using Rect4 = std::array<double, 4>;  // left, top, right, bottom as window fractions

struct TailPickerBounds {
  Rect4 toolbar{};
  Rect4 keyboard{};
  Rect4 closeButton{};
};

using Flag = std::shared_ptr<std::atomic<bool>>;

struct AppState {
  std::shared_ptr<Guarded<AppSettings>> settings;
  Flag menu_open;
  std::shared_ptr<Guarded<std::optional<TailPickerBounds>>> tail_picker_bounds;
  Flag menu_building;
  Flag live_window_building;
  std::shared_ptr<std::atomic<std::uint64_t>> menu_generation;
  std::shared_ptr<Guarded<std::chrono::steady_clock::time_point>> last_menu_toggle;
  Flag dragging;
  Flag mcp_enabled;
  Flag update_banner_open;
  Flag paused;
  std::shared_ptr<Guarded<std::string>> peek_edge;
  std::shared_ptr<Guarded<std::string>> peek_preview_edge;
};

// Builds the state from the loaded settings: flags false, peek edges "none",
// no tail-picker bounds, `mcp_enabled` = `mcpEnabled`, last menu toggle 10 s ago.
std::shared_ptr<AppState> make_app_state(const AppSettings& loaded);

// Process-wide flags of the core.
extern std::atomic<bool> QUITTING;
// The last drag the cursor watcher started has already snapped to its edge; the
// page's drag end takes it instead of snapping again.
extern std::atomic<bool> NATIVE_SNAP_DONE;
extern std::atomic<std::uint64_t> LAST_MEMORY_TRIM_MS;

}  // namespace mewrix::state
