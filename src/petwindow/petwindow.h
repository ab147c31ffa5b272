#pragma once
// The pet window: its size for a layout and scale, the rendering-path decision,
// the display list and the home spot on a display, placement and position memory,
// the native drag loop with edge peeking, and visibility.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/flags.h"
#include "petwindow/layered.h"
#include "petwindow/service.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/shell.h"
#include "state/app_state.h"

namespace mewrix::petwindow {

// Logical size of the pet window: the layout's base size times the scale after the
// scale rule (both from state/settings.h), rounded, at least 100 x 100 (260 x 410 on
// the layered path).
platform::Size pet_window_size(std::string_view keyboard_layout, double scale, bool layered);

// Whether this run draws the pet through the layered window (petwindow/layered.h),
// decided once at start: by MEWRIX_WIN7_ULW, then MEWRIX_WIN7_MASK ("1"/"true"
// on, "0"/"false" off, trimmed, any case; other values skipped); when neither
// decides, on exactly when no compositing manager runs, as a see-through web view
// shows black where nothing blends it with the desktop. `getenv` reads a variable
// (null when unset); `no_compositor` is asked only when no variable decides.
bool decide_win7_layered_mode(const std::function<const char*(const char*)>& getenv,
                              const std::function<bool()>& no_compositor);

// The displays of a monitor list: monitors without a name left out, the work area
// when it is not empty, sorted primary first, then by x, then by y (stable).
std::vector<DisplayInfo> displays_from_monitors(const std::vector<platform::MonitorInfo>& monitors);

// A window placement: physical pixels.
struct Placement {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Placement&) const = default;
};

// The pet's home spot on the display found for `display_id`: physical size =
// logical size times the display's scale, bottom right with margins of 28 and 16
// logical pixels (the size on the layered path when `layered`). None when no
// display is listed.
std::optional<Placement> display_position_for(const std::vector<DisplayInfo>& displays,
                                              const std::optional<std::string>& display_id,
                                              const state::AppSettings& settings, bool layered);

// Where a window of `old_rect` goes when it takes the new size: the bottom-right
// corner stays, or while it peeks its edge side and its vertical centre.
platform::Point resize_anchor(std::string_view peek_edge, const platform::Rect& old_rect, platform::Size new_size);

// The constants of one drag, from the window's size at its start.
struct DragLimits {
  std::int32_t top_overhang = 0;   // how far the window may go above the virtual screen
  std::int32_t side_overhang = 0;  // beyond its left or right edge
  std::int32_t bottom_keep = 0;    // of its height that stays above the bottom
  std::int32_t wide = 0;           // how far it must stick out over a side to propose it
  std::int32_t narrow = 0;         // the same with the cursor at that side
};
DragLimits drag_limits(std::int32_t width, std::int32_t height);

// The window's place for the cursor target, kept inside the virtual screen by the
// limits (the virtual screen counts as at least 320 x 240).
platform::Point clamp_drag_target(platform::Point target, const platform::Rect& virtual_screen, std::int32_t width,
                                  const DragLimits& limits);

// The peek edge the window proposes at this cursor position over a work area:
// "left", "right" or "none" (no edge in the 120 px corners).
std::string_view propose_peek_edge(const platform::Rect& work, platform::Point cursor, std::int32_t window_x,
                                   std::int32_t width, const DragLimits& limits);

// The pet window "main" on the desktop: placement through the shell on the main
// thread; the drag loop, the snap and the position reads through the desktop,
// from any thread.
class DesktopPetWindow : public PetWindow, public PetMotion {
 public:
  // `input` is shared with the input threads (the held button, Alt, the drag
  // flag, the layered window's hooks for the cursor watcher).
  DesktopPetWindow(platform::Shell& shell, platform::Desktop& desktop, platform::Clock& clock, input::InputFlags& input,
                   std::shared_ptr<state::AppState> state, std::string window_title);

  // PetWindow
  std::vector<DisplayInfo> list_displays() override;
  std::optional<platform::Point> place_pet_window(const std::string& keyboard_layout, double scale) override;
  void set_pet_visible(bool visible) override;
  void set_win7_always_on_top(bool on) override;
  bool win7_layered_mode() override { return layered_on_.load(); }
  void abandon_win7_layered_mode() override { layered_on_.store(false); }
  void post_win7_opacity(double opacity) override;
  void move_to_display() override;
  void reset_pet_position() override;
  void set_display_menu_builder(DisplayMenuBuilder builder) override;
  void run_display_watcher() override;
  Status start_layered_window() override;
  bool present_layered_frame(std::string_view body, bool raw,
                             const std::map<std::string, std::string>& headers) override;
  void sync_layered_overlay(const std::vector<std::int32_t>& rects, bool focus_menu) override;
  void close_layered_window() override;
  std::optional<bool> layered_window_visible() override;
  void pet_changed() override { input_.activity.poke(); }

  // Draws the pet through this layered window from now on (the layered mode is
  // on); until a failed start_layered_window. Before setup.
  void use_layered_window(platform::LayeredWindow& window);
  LayeredPet* layered() { return layered_.get(); }

  // PetMotion
  bool run_native_drag(std::optional<platform::Point> press) override;
  std::string snap_to_peek_edge() override;
  void save_window_position() override;
  bool native_drag_active() override;
  bool take_native_snap_done() override { return native_snap_done_.exchange(false); }
  bool wait_for_button_release() override;

  // One round of the display watcher after its sleep: false once the pet window
  // is gone. `last` is the list the round compares with.
  bool display_watcher_round(std::vector<DisplayInfo>& last);
  // Moves a bound pet home on these displays and rebuilds the display submenu.
  // Main thread.
  void move_to_configured_display(const std::vector<DisplayInfo>& displays);
  // Stores a position the pet was left at. Main thread.
  void apply_recorded_position(std::int32_t x, std::int32_t y);

 private:
  Status set_pet_window_position(const Placement& p);
  platform::WindowId pet_id();
  bool primary_button_down();
  void build_display_menu(const std::vector<DisplayInfo>& displays);
  void emit(std::string_view event, const std::string& payload);
  void leave_peek();
  void park_web_view();
  // The layered window while it shows the pet; null otherwise.
  LayeredPet* active_layered();
  // Moves the window that shows the pet (and the overlay over it) from any thread.
  bool move_pet(platform::WindowId win, platform::Point p);

  platform::Shell& shell_;
  platform::Desktop& desktop_;
  platform::Clock& clock_;
  input::InputFlags& input_;
  std::shared_ptr<state::AppState> state_;
  std::string title_;
  std::atomic<platform::WindowId> pet_{0};
  std::atomic<bool> watcher_running_{false};
  std::atomic<bool> native_snap_done_{false};
  std::mutex menu_mu_;
  DisplayMenuBuilder menu_builder_;
  std::unique_ptr<LayeredPet> layered_;
  std::atomic<bool> layered_on_{false};  // the layered window draws the pet
};

}  // namespace mewrix::petwindow
