#pragma once
// The menu window: the settings page in a small window of its own beside the pet.
// Opening builds it (or reuses the hidden one) and places it; closing only hides
// it, and a short-lived watcher destroys the hidden window once it has gone
// unused for a while, so that reopening is immediate while the menu is in use.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/shell.h"
#include "state/app_state.h"
#include "tray/service.h"

namespace mewrix::tray {

inline constexpr const char* MENU_LABEL = "menu";
inline constexpr int MENU_LOGICAL_WIDTH = 298;
// Focus lost this soon after opening is the tail of the opening click, not a
// wish to close.
inline constexpr std::int64_t MENU_FOCUS_GRACE_MS = 360;
// How long a hidden menu window is kept for a quick reopen.
inline constexpr std::int64_t MENU_DESTROY_DELAY_MS = 25'000;

// Where the menu may go: the usable part of a monitor (its work area, so that
// panels at any edge stay uncovered), physical pixels.
struct MenuArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool primary = false;
};

struct SideMenuRect {
  std::int32_t x = 0;  // physical pixels
  std::int32_t y = 0;
  double width = 0;  // logical pixels
  double height = 0;
};

// The area holding the larger part of the pet (`pet` in physical pixels), else
// the primary one, else the first; none for an empty list.
std::optional<MenuArea> area_under(const platform::Rect& pet, const std::vector<MenuArea>& areas);

// The menu's rectangle beside the pet: left of it when there is room, else right,
// else above, else against the roomier edge, bottom edges aligned and kept inside
// the area. `scale` is the pet window's scale factor. Without an area a
// 1920 x 1030 logical desktop at the origin is assumed.
SideMenuRect side_menu_rect(const platform::Rect& pet, double scale, const std::optional<MenuArea>& area);

struct MenuWindowDeps {
  platform::Shell* shell = nullptr;
  std::shared_ptr<state::AppState> state;
  platform::Clock* clock = nullptr;
  // The monitors' work areas (the pet window's display list).
  std::function<std::vector<MenuArea>()> areas;
  // Whether windows are drawn opaque (the layered-window path); the menu is
  // transparent around its rounded panel otherwise.
  std::function<bool()> opaque_windows;
  // Starts the close watcher's thread; a detached thread when unset.
  std::function<void(std::function<void()>)> start_thread;
  // Tells the pet window that the menu opened or closed (while it is open the
  // whole pet window takes clicks).
  std::function<void()> pet_changed;
};

class DesktopMenuWindow : public MenuWindow {
 public:
  explicit DesktopMenuWindow(MenuWindowDeps deps);

  // Main thread. None without a readable pet window.
  std::optional<SideMenuRect> side_menu_place();
  std::optional<MenuGeometry> side_menu_geometry() override;
  // Any thread: the work runs on the main thread and answers `call` there:
  // {"menuWindow": true} when the menu is shown (or another open is building
  // it), else the error.
  void open_context_menu(platform::Invocation call) override;
  // Starts the delayed destroy of the hidden window.
  void spawn_menu_close_watcher() override;
  void hide_menu() override;
  // The watcher's body: destroys the window unless it was opened, is being
  // built, or opened or closed again since `generation`.
  void run_menu_close_watcher(std::uint64_t generation);
  // Close requests and focus changes of the menu window. Main thread.
  void handle_menu_window_event(platform::WindowEvent event);

 private:
  void open_on_main(platform::Invocation& call);
  platform::WindowConfig window_config(const SideMenuRect& r) const;
  void close_sequence();

  MenuWindowDeps d_;
};

}  // namespace mewrix::tray
