#pragma once
// What the application needs of the pet window: placement, visibility, drag,
// edge peeking and position memory.
#include <optional>
#include <string>
#include <vector>

#include "platform/displays.h"

namespace mewrix::petwindow {

// One display (its `name` is the value stored in `windowsDisplayId`); lists put
// the primary first.
using DisplayInfo = platform::Monitor;

// Placement and visibility of the pet window "main".
class PetWindow {
 public:
  virtual ~PetWindow() = default;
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
};

// Dragging, edge peeking and remembering the position of the pet window.
class PetMotion {
 public:
  virtual ~PetMotion() = default;
  virtual bool run_native_drag(std::optional<platform::Point> press) = 0;
  virtual std::string snap_to_peek_edge() = 0;
  virtual void save_window_position() = 0;
  virtual bool native_drag_active() = 0;
};

}  // namespace mewrix::petwindow
