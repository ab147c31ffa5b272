#pragma once
// The one record of shared, mutable application state. Each cell is shared on its
// own, so a worker thread can hold one cell without the whole record.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

// Messages for the user that the pet shows as a toast: a save that failed after a
// tray action, a settings file that had to be kept aside. They wait until the pet
// page takes them, so one posted before the page listens is shown all the same,
// and each is shown once.
class Notices {
 public:
  // Keeps `text` and then calls the announcer (outside the lock).
  void post(std::string text);
  // The waiting messages, oldest first; the list is empty afterwards.
  std::vector<std::string> take();
  // Tells the pages that messages wait (set by the setup step).
  void set_announcer(std::function<void()> announce);

 private:
  std::mutex mu_;
  std::vector<std::string> waiting_;
  std::function<void()> announce_;
};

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
  std::shared_ptr<Notices> notices;
};

// The one writer of the live settings record. With the record's lock and the
// file's lock held, runs `fn` on a copy of the live record; when `fn` returns
// true the copy is saved, and only once it is saved does it become the live
// record. Returns the live record afterwards (the unchanged one when `fn` returned
// false), or the save error with the live record left as it was: the running
// program and settings.json never disagree silently.
Result<AppSettings> change_settings(AppState& st, const std::function<bool(AppSettings&)>& fn);

// The text a user is shown when a settings save failed.
std::string settings_save_failed_text(const std::string& error);

// For a change nobody waits an answer for (a tray action, a moved window): a
// failed save becomes a notice in the pet and a line on the standard error stream.
void tell_failed_save(AppState& st, const Result<AppSettings>& saved);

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
