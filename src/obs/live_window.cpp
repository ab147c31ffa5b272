#include "obs/live_window.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "state/app_state.h"
#include "state/settings.h"

namespace mewrix::obs {

namespace {

bool live_enabled(const state::AppState& st) { return st.settings->get().liveCaptureEnabled; }

// Turns live capture off in the live record, and `liveHidePet` too when asked,
// and saves the record; none when nothing was on.
std::optional<state::AppSettings> switch_live_off(state::AppState& st, bool hide_flag_too) {
  bool changed = false;
  auto saved = state::change_settings(st, [&](state::AppSettings& s) {
    changed = s.liveCaptureEnabled || (hide_flag_too && s.liveHidePet);
    s.liveCaptureEnabled = false;
    if (hide_flag_too) s.liveHidePet = false;
    return changed;
  });
  if (!saved) {
    state::tell_failed_save(st, saved);
    return std::nullopt;
  }
  if (!changed) return std::nullopt;
  return *saved;
}

// Clears the building flag however the build ends.
struct BuildDone {
  state::Flag flag;
  ~BuildDone() { flag->store(false); }
};

}  // namespace

LiveWindow::LiveWindow(platform::Shell& shell, std::shared_ptr<state::AppState> state, LiveWindowHost host)
    : shell_(shell), state_(std::move(state)), host_(std::move(host)) {}

// Where the window opens: where it was last closed while that lies on the
// screen, else one fixed spot (centred on the primary screen), never where a
// window manager happens to put a new window.
platform::Point LiveWindow::open_place(platform::Size size) const {
  platform::Size screen = shell_.primary_screen_size().value_or(platform::Size{0, 0});
  if (closed_at_ && closed_at_->x >= 0 && closed_at_->y >= 0 && closed_at_->x + size.width <= screen.width &&
      closed_at_->y + size.height <= screen.height)
    return *closed_at_;
  return {std::max(0, (screen.width - size.width) / 2), std::max(0, (screen.height - size.height) / 2)};
}

void LiveWindow::remember_place() {
  if (shell_.has_window(kLiveLabel))
    if (auto p = shell_.window_position(kLiveLabel)) closed_at_ = p;
}

void LiveWindow::reshow(platform::Size size) {
  (void)shell_.set_window_size(kLiveLabel, size, false);
  (void)shell_.unminimize_window(kLiveLabel);
  (void)shell_.show_window(kLiveLabel);
  (void)shell_.focus_window(kLiveLabel);
}

void LiveWindow::sync(bool enabled, const std::string& layout) {
  // Windows belong to the main thread; callers may be anywhere (the settings
  // watcher, a command task).
  shell_.run_on_main([this, enabled, layout] {
    if (!enabled) {
      remember_place();
      if (shell_.has_window(kLiveLabel)) (void)shell_.close_window(kLiveLabel);
      return;
    }
    platform::Size size = host_.window_size(layout);
    if (shell_.has_window(kLiveLabel)) {
      reshow(size);
      return;
    }
    bool expected = false;
    if (!state_->live_window_building->compare_exchange_strong(expected, true)) return;  // a build is under way
    try {
      host_.start_thread([this, layout, size] { run_builder(layout, size); });
    } catch (const std::exception& e) {
      // Without this the flag would stay set and no window could ever be built.
      state_->live_window_building->store(false);
      std::fprintf(stderr, "[mewrix] sync_live_capture_window: failed to build live window: %s\n", e.what());
    }
  });
}

// The builder's own thread only decides; the window is built by the main thread,
// so the caller never waits for the web view and GTK is touched from one thread.
void LiveWindow::run_builder(const std::string& layout, platform::Size size) {
  if (state_->quitting->load() || !live_enabled(*state_)) {
    state_->live_window_building->store(false);
    return;
  }
  shell_.run_on_main([this, layout, size] { build(layout, size); });
}

void LiveWindow::build(const std::string& layout, platform::Size size) {
  BuildDone done{state_->live_window_building};
  if (state_->quitting->load() || !live_enabled(*state_)) return;
  if (shell_.has_window(kLiveLabel)) {
    reshow(size);
    return;
  }
  platform::WindowConfig c;
  c.label = kLiveLabel;
  c.page = kLivePage;
  c.title = kLiveTitle;
  c.width = size.width;
  c.height = size.height;
  c.position = open_place(size);
  c.min_size = kLiveMinSize;
  c.transparent = false;
  c.decorations = false;  // the page's toolbar is the handle
  c.always_on_top = false;
  c.skip_taskbar = false;  // window capture finds it by its title among the task windows
  c.resizable = true;
  c.visible = true;
  c.focus = true;
  if (auto st = shell_.create_window(c); !st) {
    std::fprintf(stderr, "[mewrix] sync_live_capture_window: failed to build live window: %s\n", st.error().c_str());
    // Live capture stays on only with a window: otherwise the pet could stay
    // hidden for a window that is not there.
    if (auto saved = switch_live_off(*state_, false); saved && host_.live_capture_off) host_.live_capture_off(*saved);
    return;
  }
  state::AppSettings now = state_->settings->get();
  if (state_->quitting->load() || !now.liveCaptureEnabled) {
    (void)shell_.close_window(kLiveLabel);
    return;
  }
  if (now.keyboardLayout != layout)
    (void)shell_.set_window_size(kLiveLabel, host_.window_size(now.keyboardLayout), false);
  (void)shell_.set_window_event_handler(kLiveLabel, [this](platform::WindowEvent e) { on_window_event(e); });
  host_.live_window_opened(now);
}

// Every end of the window outside quitting leaves both live settings off, so the
// pet is never kept hidden for a window that is gone.
void LiveWindow::on_window_event(platform::WindowEvent e) {
  if (e != platform::WindowEvent::close_requested && e != platform::WindowEvent::destroyed) return;
  remember_place();
  if (state_->quitting->load()) return;
  if (auto saved = switch_live_off(*state_, true); saved && host_.live_capture_off) host_.live_capture_off(*saved);
}

void LiveWindow::close_command(platform::Invocation call) {
  shell_.run_on_main([this, call] {
    remember_place();
    if (auto saved = switch_live_off(*state_, false); saved && host_.live_capture_off) host_.live_capture_off(*saved);
    // The window's own handler then clears liveHidePet.
    if (shell_.has_window(kLiveLabel)) (void)shell_.close_window(kLiveLabel);
    call.reply->ok("null");
  });
}

}  // namespace mewrix::obs
