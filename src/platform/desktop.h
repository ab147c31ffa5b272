#pragma once
// The desktop as the sensing threads see it: cursor, key and button state,
// foreground window, the window stack, monitors, and the few window operations
// that click-through and z-order keeping need. Window ids are opaque; 0 is none.
// Every call may come from any thread and reports failure instead of throwing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mewrix::platform {

using WindowId = std::uint64_t;

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Point&) const = default;
};

// Screen pixels; right and bottom are exclusive.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  std::int32_t width() const { return right - left; }
  std::int32_t height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

struct WindowInfo {
  WindowId id = 0;
  std::string class_name;
  std::string title;      // may be left empty by backends that find windows otherwise
  std::uint32_t pid = 0;  // 0 when unknown
  Rect rect;
  bool visible = false;
  bool minimized = false;
  bool topmost = false;      // kept above ordinary windows
  bool transparent = false;  // lets every click through
  bool no_activate = false;  // never takes the focus
  bool tool_window = false;  // utility / tool palette
  bool cloaked = false;      // present but not drawn
  bool fullscreen = false;
};

// One monitor. `name` is its stable identity (the output's name, such as
// "HDMI-1"); `work` is the monitor without docked bars and panels.
struct MonitorInfo {
  std::string name;
  Rect rect;
  Rect work;
  double scale = 1.0;
  bool primary = false;     // none is primary when the system names no primary monitor
  std::string description;  // the monitor's product name; empty when unknown
};

// Windows virtual-key codes the callers ask about.
inline constexpr std::uint32_t VK_LBUTTON = 1;
inline constexpr std::uint32_t VK_RBUTTON = 2;
inline constexpr std::uint32_t VK_MBUTTON = 4;
inline constexpr std::uint32_t VK_RETURN = 13;
inline constexpr std::uint32_t VK_MENU = 18;

class Desktop {
 public:
  virtual ~Desktop() = default;

  virtual std::optional<Point> cursor_pos() = 0;
  // Whether the key or button is physically down now (buttons by physical
  // position: VK_LBUTTON is the left button even when the buttons are swapped).
  virtual bool key_down(std::uint32_t vk) = 0;
  // The primary and secondary buttons are swapped (left-handed mouse).
  virtual bool buttons_swapped() = 0;
  // Bounding rectangle of all monitors.
  virtual std::optional<Rect> virtual_screen() = 0;
  // Every monitor in the order the system lists them; empty when it cannot tell.
  virtual std::vector<MonitorInfo> monitors() = 0;
  // Monitor nearest to the window.
  virtual std::optional<Rect> monitor_of(WindowId window) = 0;

  virtual WindowId foreground_window() = 0;
  // Top-level windows, topmost first.
  virtual std::vector<WindowInfo> windows_top_down() = 0;
  virtual std::optional<WindowInfo> window_info(WindowId window) = 0;
  // The top-level window under the point.
  virtual WindowId window_at(Point p) = 0;
  // A top-level window of this process with this title, 0 when none.
  virtual WindowId find_own_window(const std::string& title) = 0;
  // Device pixels per logical pixel of the window.
  virtual double scale_factor(WindowId window) = 0;

  // Click-through: on lets every click pass through the window.
  virtual bool set_click_through(WindowId window, bool on) = 0;
  // The click-through state the window has now; none when unreadable.
  virtual std::optional<bool> click_through(WindowId window) = 0;
  // Keep the window above ordinary windows and raise it to the top.
  virtual bool make_topmost(WindowId window) = 0;
  // Moves a top-level window so that its outer top-left corner is at `p`, keeping
  // its size, stacking and focus. Safe while the window's own toolkit runs.
  virtual bool move_window(WindowId window, Point p) = 0;
  // Put `window` directly below `sibling`; when `leave_topmost` also drop its
  // keep-above state first.
  virtual bool place_below(WindowId window, WindowId sibling, bool leave_topmost) = 0;

  // Waits until the monitors or their work areas may have changed (true) or
  // `timeout_ms` passed (false). None at once where the desktop does not tell of
  // such changes: the caller looks again at a pace of its own.
  virtual std::optional<bool> wait_monitors_changed(std::int64_t timeout_ms) {
    (void)timeout_ms;
    return std::nullopt;
  }
};

}  // namespace mewrix::platform
