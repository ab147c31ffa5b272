#pragma once
// What the application needs of the pet window: placement, visibility, the
// display list and its watcher, drag, edge peeking and position memory.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"
#include "util/result.h"

namespace mewrix::petwindow {

// One display. `id` is the value stored in `windowsDisplayId`; the rectangle is
// the work area (the whole monitor when the work area is empty), physical pixels.
struct DisplayInfo {
  std::string id;
  std::string friendlyName;  // the monitor's description; may be empty
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale = 1.0;
  bool primary = false;
  bool operator==(const DisplayInfo&) const = default;
};

// One item of the tray's display submenu.
struct DisplayMenuItem {
  std::string id;  // "win_display:<display id>" or "win_display_free"
  std::string text;
  bool checked = false;
  bool operator==(const DisplayMenuItem&) const = default;
};

// The display submenu for a display list and the binding `windowsDisplayId`: one
// check item per display in list order, then free placement.
std::vector<DisplayMenuItem> display_menu_items(const std::vector<DisplayInfo>& displays,
                                                const std::optional<std::string>& display_id);

// The display with this id (byte for byte); the first display when the id is
// absent or unknown; none only for an empty list.
const DisplayInfo* find_display_by_name(const std::vector<DisplayInfo>& displays,
                                        const std::optional<std::string>& display_id);

// Rebuilds the tray's display submenu from a display list (the tray registers it).
using DisplayMenuBuilder = std::function<void(const std::vector<DisplayInfo>&)>;

// Placement and visibility of the pet window "main".
class PetWindow {
 public:
  virtual ~PetWindow() = default;
  // The displays, primary first, then by x, then by y. Any thread.
  virtual std::vector<DisplayInfo> list_displays() = 0;
  // Resizes for layout and scale and positions the window; the position set, or
  // none when the window could not be queried or moved. Takes the settings lock.
  virtual std::optional<platform::Point> place_pet_window(const std::string& keyboard_layout, double scale) = 0;
  // Shows or hides the pet. Any thread. Takes the settings lock.
  virtual void set_pet_visible(bool visible) = 0;
  virtual void set_win7_always_on_top(bool on) = 0;
  virtual void post_win7_opacity(double opacity) = 0;
  // Moves the pet to the display named by the live `windowsDisplayId`. Main thread.
  virtual void move_to_display() = 0;
  // Pet back to the bottom-right corner of its display; emits "mewrix-peek-edge".
  virtual void reset_pet_position() = 0;
  // Where the display submenu is rebuilt after the binding or the layout changed.
  virtual void set_display_menu_builder(DisplayMenuBuilder builder) = 0;
  // Thread body: follows the display layout once a second and moves a bound pet
  // home when it changes. Returns at once when a watcher already runs, else when
  // the pet window is gone.
  virtual void run_display_watcher() = 0;

  // The layered path, where a window of our own shows the frames the pet page
  // draws (petwindow/layered.h). Nothing happens where that path is off.
  // Whether this run draws the pet through the layered window; it stays so unless
  // the window could not be made.
  virtual bool win7_layered_mode() { return false; }
  // The layered window could not be made: the web view shows the pet for the
  // rest of the run, as on any desktop.
  virtual void abandon_win7_layered_mode() {}
  // Makes the layered window at the pet's place; the error text when it cannot be
  // made (the caller then falls back to the web view). Main thread.
  virtual Status start_layered_window() { return {}; }
  // A frame, or rows of one, from the pet page (main thread); false when the
  // layered window could not take it.
  virtual bool present_layered_frame(std::string_view, bool, const std::map<std::string, std::string>&) { return true; }
  // Shows the web view over the layered window cut to the page's controls, or
  // parks it when there are none (main thread).
  virtual void sync_layered_overlay(const std::vector<std::int32_t>&, bool) {}
  virtual void close_layered_window() {}
  // Whether the layered window shows the pet; none while that path is off.
  virtual std::optional<bool> layered_window_visible() { return std::nullopt; }

  // Something that decides where the pet shows or takes clicks changed (a setting,
  // a state a page or a window set): the threads that follow the pet, which rest
  // while nothing moves, look again at once. Any thread.
  virtual void pet_changed() {}
};

// Dragging, edge peeking and remembering the position of the pet window.
class PetMotion {
 public:
  virtual ~PetMotion() = default;
  // Moves the pet with the pointer until the primary button is released. With a
  // press point the cursor watcher started it; without one the page did.
  virtual bool run_native_drag(std::optional<platform::Point> press) = 0;
  virtual std::string snap_to_peek_edge() = 0;
  virtual void save_window_position() = 0;
  virtual bool native_drag_active() = 0;
  // Whether the last drag the cursor watcher started has already snapped to its
  // edge (the page's drag end then takes that edge instead of snapping again);
  // reading it clears it.
  virtual bool take_native_snap_done() = 0;
  // Blocks until the primary button is up, for at most 15 s; true once it was up.
  virtual bool wait_for_button_release() = 0;
};

}  // namespace mewrix::petwindow
