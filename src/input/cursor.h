#pragma once
// The cursor watcher: each tick it compares the cursor with the pet window,
// tells the pet page ("mewrix-cursor"), starts window drags from presses over the
// pet, decides click-through and keeps the window in its place in the z-order.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "input/flags.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/processes.h"
#include "platform/shell.h"
#include "state/app_state.h"

namespace mewrix::input {

struct HitResult {
  bool hit = false;
  bool on_body = false;
  bool operator==(const HitResult&) const = default;
};

// Hit test against the pet's shape, in window (peeking) or design-box fractions.
HitResult is_over_cat(double x, double y, bool is_108, std::string_view peek_edge);

// The window must take clicks over a tail-picker control (window fractions).
bool over_tail_picker(const state::TailPickerBounds& b, double rel_x, double rel_y, bool count_keyboard);

struct CursorEvent {
  double relX = 0, relY = 0;
  bool insideWindow = false, overCat = false, altOverride = false;
};
std::string serialize_cursor_event(const CursorEvent& e);

struct CursorSample {
  double rel_x = 0, rel_y = 0;
  bool inside_window = false;
  double box_x = 0, box_y = 0;
  bool inside_box = false;
  bool is_108 = false;
  bool hit = false, on_body = false;
  bool alt_held = false;
  bool effective_lock = false;
  bool hover = false;
  bool interactive = false;
  bool left_down = false;
  bool picker_open = false;
  bool always_on_top = true;
  bool menu_open = false;
  bool dragging = false;
  bool update_banner_open = false;
  bool layered = false;  // the pet is drawn by the layered window
  double logical_height = 1;
};

// The design box and the derived fractions for one cursor position.
struct BoxGeometry {
  double box_x, box_y;
  bool inside_box;
  double logical_width, logical_height;
};
BoxGeometry design_box(double rel_x, double rel_y, double width, double height, double scale_factor, double scale,
                       bool is_108);

// Click-through: wanted value from the tick's sample.
bool wanted_click_through(const CursorSample& s, bool press_pending);

// Drag start: whether a pending press becomes a drag.
bool drag_should_start(double distance, std::int64_t ms_since_press);

extern const std::array<std::string_view, 8> SHELL_SURFACE_CLASSES;
extern const std::array<std::string_view, 12> DESKTOP_SHELL_CLASSES;
extern const std::array<std::string_view, 13> REMOTE_CLIENT_PROCESSES;
// Their counterparts on Linux desktops: window classes (WM_CLASS, any letter
// case) and process image names. The desktop-shell set is the surface classes
// together with the "only" list.
extern const std::span<const std::string_view> SHELL_SURFACE_CLASSES_X11;
extern const std::span<const std::string_view> DESKTOP_SHELL_ONLY_CLASSES_X11;
extern const std::span<const std::string_view> REMOTE_CLIENT_CLASSES_X11;
extern const std::span<const std::string_view> REMOTE_CLIENT_PROCESSES_LINUX;

bool is_shell_surface_class(std::string_view class_name);
// Windows of the desktop itself: never contested, never counted as above the pet.
bool is_desktop_shell_class(std::string_view class_name);
bool rects_overlap(const platform::Rect& a, const platform::Rect& b);

struct CoveringSearch {
  platform::WindowId pet = 0;
  std::uint32_t own_pid = 0;
  platform::Rect pet_rect;
  bool reached_pet = false;
  bool covered_above = false;
  platform::WindowId topmost_below = 0;
  platform::WindowId plain_below = 0;
};
// Feeds the windows (topmost first) to the search.
void search_covering(CoveringSearch& search, const std::vector<platform::WindowInfo>& windows_top_down);

// Whether a remote-desktop or virtual-machine client window fills its monitor.
bool remote_client_covers_monitor(const platform::Rect& window, const platform::Rect& monitor);
bool is_remote_client(std::string_view class_name, std::string_view image_path);

struct CursorCells {
  state::Flag paused;
  std::shared_ptr<state::Guarded<state::AppSettings>> settings;
  state::Flag menu_open;
  std::shared_ptr<state::Guarded<std::optional<state::TailPickerBounds>>> tail_picker_bounds;
  state::Flag dragging;
  state::Flag update_banner_open;
  std::shared_ptr<state::Guarded<std::string>> peek_edge;
};

// The title of the pet window.
inline constexpr const char* kPetWindowTitle = "Mewrix";

class CursorWatcher {
 public:
  enum class Applied : std::uint8_t { Unknown, Off, On };

  CursorWatcher(platform::Shell& shell, platform::Clock& clock, platform::Desktop& desktop,
                platform::Processes& processes, InputFlags& flags, CursorCells cells);

  // Once nothing has moved or changed for this long, the watcher waits for
  // activity (pointer, buttons, Alt, the window stack, the focus) instead of
  // ticking; it still looks once per rest period for what no event reports.
  static constexpr std::int64_t kSettleMs = 1000;
  static constexpr std::int64_t kRestPeriodMs = 1000;

  // One tick after the sleep.
  void tick();
  std::uint16_t period_ms() const { return period_ms_; }
  // Nothing moved or changed for kSettleMs, and nothing waits on a later tick.
  bool settled() const { return clock_.now_ms() - last_change_at_ >= kSettleMs; }
  // Activity was reported: tick at the usual periods again for a while.
  void activity() { last_change_at_ = clock_.now_ms(); }
  bool press_pending() const { return pending_.has_value(); }
  bool lowered() const { return lowered_; }
  std::uint8_t raise_count() const { return raise_count_; }
  const CursorSample& sample() const { return s_; }

 private:
  void idle();
  std::optional<platform::WindowInfo> pet_window();
  void z_order_pass(const platform::WindowInfo& pet);
  void click_through_step(platform::WindowId pet);
  void lower_below(platform::WindowId pet, platform::WindowId w);
  void order_below(platform::WindowId w);
  void restore_topmost();
  void keep_topmost(platform::WindowId pet);
  void contest(platform::WindowId pet, platform::WindowId fg);
  void request_topmost();
  bool is_window_above(platform::WindowId a, platform::WindowId b);
  bool windows_overlap(platform::WindowId a, platform::WindowId b);

  platform::Shell& shell_;
  platform::Clock& clock_;
  platform::Desktop& desktop_;
  platform::Processes& processes_;
  InputFlags& flags_;
  CursorCells cells_;
  platform::WindowId pet_ = 0;
  std::optional<LayeredPetHooks> layered_;

  // cursor state
  std::uint16_t period_ms_ = 25;
  std::optional<std::pair<std::int64_t, platform::Point>> pending_;
  bool prev_left_down_ = false;
  std::int64_t last_emit_at_;
  std::optional<platform::Point> last_point_;
  bool last_hover_ = false, last_inside_box_ = false, last_alt_ = false, last_lock_ = false;
  CursorSample s_;
  // When the watcher last saw the pointer or the window move, or had work that
  // needs later ticks (a press, a drag, a contested window, a click-through
  // readback that disagreed).
  std::int64_t last_change_at_;
  std::optional<platform::Point> last_tick_point_;
  platform::Rect last_tick_rect_;

  // click-through and z-order state
  Applied last_applied_ = Applied::Unknown;
  std::uint8_t mismatch_count_ = 0;
  std::int64_t last_readback_at_;
  platform::WindowId last_foreground_ = 0;
  std::int64_t last_z_check_at_;
  std::int64_t last_scan_at_;
  std::int64_t last_raise_at_;
  std::uint8_t raise_count_ = 0;
  bool lowered_ = false;
};

// Thread body. A settled watcher sleeps until `flags.activity` is poked or a
// rest period passed.
void run_cursor_watcher(platform::Shell& shell, platform::Clock& clock, platform::Desktop& desktop,
                        platform::Processes& processes, InputFlags& flags, CursorCells cells);

}  // namespace mewrix::input
