#pragma once
// What the application needs of the tray, its menu and the menu window.
#include <optional>
#include <string>

#include "platform/shell.h"
#include "state/settings.h"
#include "util/result.h"

namespace mewrix::tray {

struct MenuGeometry {
  platform::Point position;  // physical pixels
  platform::Size logical_size;
};

// The menu window's operations of the service.
class MenuWindow {
 public:
  virtual ~MenuWindow() = default;
  virtual std::optional<MenuGeometry> side_menu_geometry() = 0;
  // Task: opens the menu window beside the pet. Answers {"menuWindow": true} once
  // it shows, {"menuWindow": false} where there is no menu window (the page then
  // shows its own copy of the menu); an error only when opening it failed.
  virtual void open_context_menu(platform::Invocation call) = 0;
  virtual void spawn_menu_close_watcher() = 0;
  // Main thread: the menu window, when it is open, goes away with the pet it
  // belongs to.
  virtual void hide_menu() = 0;
};

// Tray icon, its menu and the menu window.
class Tray {
 public:
  virtual ~Tray() = default;
  // Builds the tray (menu, icon, "mewrix-settings" listener, handlers).
  virtual Status build(const state::AppSettings& settings) = 0;
  // Sets the check marks from `settings`. Any thread: the marks are set on the
  // main thread, and the caller does not wait.
  virtual void sync_tray_checks(const state::AppSettings& settings) = 0;
  // Rebuilds the menu in the current language. Any thread, as the sync.
  virtual void refresh_tray() = 0;
  virtual std::optional<MenuGeometry> side_menu_geometry() = 0;
  // Task: opens the menu window beside the pet. Answers {"menuWindow": true} once
  // it shows, {"menuWindow": false} where there is no menu window (the page then
  // shows its own copy of the menu); an error only when opening it failed.
  virtual void open_context_menu(platform::Invocation call) = 0;
  virtual void spawn_menu_close_watcher() = 0;
  // The launcher's full path, or an error text.
  virtual Result<std::string> create_desktop_shortcut() = 0;
  virtual void restart_as_admin_once() = 0;
};

}  // namespace mewrix::tray
