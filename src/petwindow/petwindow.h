#pragma once
// The pet window: its size for a layout and scale, the rendering-path decision,
// the display list and the home corner on a display.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/app_state.h"
#include "petwindow/service.h"
#include "platform/displays.h"
#include "platform/shell.h"

namespace mewrix::petwindow {


// Logical size of the pet window: the layout's base size times the scale after the
// scale rule (both from state/settings.h), rounded, at least 100 x 100 (260 x 410 on
// the layered path).
platform::Size pet_window_size(std::string_view keyboard_layout, double scale);

// Whether the pet is drawn through the layered-window path. Decided once on first
// use from MEWRIX_WIN7_ULW, then MEWRIX_WIN7_MASK ("1"/"true" on, "0"/"false" off,
// trimmed, any case; other values skipped); when neither decides it is off here, as
// the desktop compositor shows the transparent web view directly.
bool win7_layered_mode();
// The decision itself, for tests: `getenv` reads a variable (null when unset);
// `os_below_10` is the platform default.
bool decide_win7_layered_mode(const std::function<const char*(const char*)>& getenv, bool os_below_10);

// Displays sorted: the primary first, then by x, then by y.
std::vector<DisplayInfo> sort_displays(const std::vector<platform::Monitor>& monitors);

struct Placement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Placement&) const = default;
};

// The pet's home corner on the display named `display_id` (else the first listed):
// physical size = logical size times the display's scale, bottom-right with margins
// of 28 and 16 logical pixels. None when no display is listed.
std::optional<Placement> display_position_for(const std::vector<DisplayInfo>& displays,
                                              const std::optional<std::string>& display_id,
                                              const state::AppSettings& settings);

// Placement and visibility of the window "main" through the shell.
class DesktopPetWindow : public PetWindow {
 public:
  DesktopPetWindow(platform::Shell& shell, platform::Displays& displays, std::shared_ptr<state::AppState> state);
  std::vector<DisplayInfo> list_displays() override;
  std::optional<platform::Point> place_pet_window(const std::string& keyboard_layout, double scale) override;
  void set_pet_visible(bool visible) override;
  void set_win7_always_on_top(bool on) override;
  void post_win7_opacity(double opacity) override;
  void move_to_display() override;
  void reset_pet_position() override;

 private:
  platform::Shell& shell_;
  platform::Displays& displays_;
  std::shared_ptr<state::AppState> state_;
};

}  // namespace mewrix::petwindow
