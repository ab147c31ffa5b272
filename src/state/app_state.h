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

// Where a change of the live record came from.
enum class CommitOrigin {
  Program,  // made and saved by this process
  File,     // read from settings.json after someone else changed it
};

// One change of the live record: the record before and after it.
struct SettingsCommit {
  AppSettings old, next;
  CommitOrigin origin = CommitOrigin::Program;
  // The start-at-log-in entry already says `next.autostart` (the tray writes it
  // before it changes the record).
  bool autostart_written = false;
};

// The commits of the live record, handed in commit order to the one step that
// applies them to the rest of the program. Commits are queued under the record's
// lock and applied on the thread `set_applier` names, one at a time: a change
// made while one is applied (a window that closes and clears its flags) waits
// for that one to finish.
class SettingsCommits {
 public:
  using Applier = std::function<void(const SettingsCommit&)>;
  using Runner = std::function<void(std::function<void()>)>;
  // `apply` receives every commit; `run` runs a function on the applying thread
  // (at once when called there). Without an applier commits are dropped.
  void set_applier(Applier apply, Runner run);
  // Queues a commit; call with the record's lock held so the queue keeps its order.
  void push(SettingsCommit c);
  // Applies what waits, on the applying thread; call after the record's lock is released.
  void deliver();
  // Commits applied so far.
  std::uint64_t applied() const { return applied_.load(); }

 private:
  void drain();
  std::mutex mu_;
  std::vector<SettingsCommit> waiting_;
  Applier apply_;
  Runner run_;
  bool draining_ = false;
  std::atomic<std::uint64_t> applied_{0};
};

struct AppState {
  std::shared_ptr<Guarded<AppSettings>> settings;
  std::shared_ptr<SettingsCommits> commits;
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
  // The program is ending: windows closed from here on are not the user's doing.
  Flag quitting;
};

// The one writer of the live settings record. With the record's lock and the
// file's lock held, runs `fn` on a copy of the live record; when `fn` returns
// true the copy is saved, and only once it is saved does it become the live
// record. Returns the live record afterwards (the unchanged one when `fn` returned
// false), or the save error with the live record left as it was: the running
// program and settings.json never disagree silently.
// The commit goes to the applier (see SettingsCommits) once it is saved.
Result<AppSettings> change_settings(AppState& st, const std::function<bool(AppSettings&)>& fn,
                                    bool autostart_written = false);

// Makes `next` (read from settings.json) the live record without saving it, and
// hands the change to the applier as coming from the file.
void adopt_file_settings(AppState& st, const std::function<AppSettings(const AppSettings& live)>& read);

// Whether the record keeps the pet off the desktop: OBS only (`obsEnabled` and
// `obsHidePet`) or the live window only (`liveCaptureEnabled` and `liveHidePet`).
bool pet_hidden(const AppSettings& s);

// The text a user is shown when a settings save failed.
std::string settings_save_failed_text(const std::string& error);

// For a change nobody waits an answer for (a tray action, a moved window): a
// failed save becomes a notice in the pet and a line on the standard error stream.
void tell_failed_save(AppState& st, const Result<AppSettings>& saved);

// Builds the state from the loaded settings: flags false, peek edges "none",
// no tail-picker bounds, `mcp_enabled` = `mcpEnabled`, last menu toggle 10 s ago.
std::shared_ptr<AppState> make_app_state(const AppSettings& loaded);

}  // namespace mewrix::state
