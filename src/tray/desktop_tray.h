#pragma once
// The tray of a desktop run: the icon with its menu on the platform's tray, the
// actions of the menu entries and of clicks on the icon, pause and show/hide,
// and the desktop shortcut.
//
// Threads: the menu, its marks and the icon are touched on the main thread only;
// a sync or a rebuild asked for on another thread is posted there, and nobody
// waits for it. Every action changes the settings under their lock and lets go
// of it before it touches windows, servers, the menu or emits an event.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "petwindow/service.h"
#include "platform/shell.h"
#include "platform/tray.h"
#include "state/app_state.h"
#include "tray/menu.h"
#include "tray/service.h"

namespace mewrix::tray {

// What the tray's actions need of the rest of the program.
class TrayHost {
 public:
  virtual ~TrayHost() = default;
  // Removes (true) or restores (false) the global input hooks.
  virtual void set_input_hooks_paused(bool paused) = 0;
  // The start-with-the-system entry; error text when it cannot be changed.
  virtual Status set_autostart(bool enabled) = 0;
  virtual void sync_obs_server(bool enabled, std::uint16_t port) = 0;
  virtual void sync_live_capture_window(bool enabled, const std::string& keyboard_layout) = 0;
  virtual std::string normalize_cat_id(const std::string& id) = 0;
  virtual bool is_known_cat_id(const std::string& id) = 0;
  virtual void shell_open(const std::string& address) = 0;
  // Announces a release check to the pages and runs it on a thread of its own;
  // `language` is the language setting.
  virtual void check_for_updates(const std::string& language) = 0;
  // One restart with raised rights at a time (nothing when one runs).
  virtual void restart_elevated() = 0;
  // The program's own Quit.
  virtual void quit() = 0;
};

struct TrayParts {
  platform::Shell* shell = nullptr;
  platform::Tray* tray = nullptr;
  platform::DesktopFolders* folders = nullptr;
  std::shared_ptr<state::AppState> state;
  petwindow::PetWindow* pet = nullptr;
  // The menu window's half of the service.
  MenuWindow* menu_window = nullptr;
  TrayHost* host = nullptr;
  std::filesystem::path exe;
  std::string version;
  bool elevated = false;
  bool elevated_restart_supported = false;
};

class DesktopTray : public Tray {
 public:
  explicit DesktopTray(TrayParts parts);

  // Tray
  Status build(const state::AppSettings& settings) override;
  void sync_tray_checks(const state::AppSettings& settings) override;
  void refresh_tray() override;
  std::optional<MenuGeometry> side_menu_geometry() override;
  void open_context_menu(platform::Invocation call) override;
  void spawn_menu_close_watcher() override;
  Result<std::string> create_desktop_shortcut() override;
  void restart_as_admin_once() override;

  // The menu entry `id` was clicked. Main thread.
  void handle_menu_event(const std::string& id);
  // The icon itself was clicked (primary button). Main thread.
  void handle_tray_icon_event();
  // Whether the pet is on screen; a missing pet window or a failed query counts
  // as shown.
  bool is_pet_visible();

 private:
  TrayMenuInputs inputs(const state::AppSettings& s);
  std::vector<platform::TrayMenuEntry> display_entries(const std::vector<petwindow::DisplayInfo>& displays,
                                                       const std::optional<std::string>& bound);
  void apply_marks(const state::AppSettings& s);
  void rebuild_display_menu(const std::vector<petwindow::DisplayInfo>& displays);
  void rebuild_now();
  std::string tooltip(const std::string& language);
  void set_tooltip_for(const std::string& language);

  // Changes the settings under their lock, saves them and returns the copy.
  // Changes the settings through the one writer. A failed save changes nothing,
  // puts the menu's marks back and is told in the pet; none then.
  // An entry's change of the settings, applied like every settings change; on a
  // failed save the marks go back and the pet says so.
  std::optional<state::AppSettings> change(const std::function<void(state::AppSettings&)>& fn);
  std::optional<state::AppSettings> change_if(const std::function<bool(state::AppSettings&)>& fn,
                                              bool autostart_written = false);
  void toggle_flag(bool state::AppSettings::*flag);

  void pause_guard();
  void resume_from_pause();
  void toggle_pet_shown();
  void toggle_show();
  void toggle_autostart();
  void obs_toggle();
  void obs_hide_pet();
  void obs_open_browser();
  void live_capture_toggle();
  void live_hide_pet();
  void set_breed(const std::string& id);
  void set_scale(double scale);
  void set_keyboard_layout(const std::string& layout);
  void set_keyboard_orientation(const std::string& orientation);
  void set_tail_mode(const std::string& mode);
  void set_fps_cap(std::uint16_t cap);
  void set_language(const std::string& language);
  void choose_display(const std::string& id);
  void check_update();
  void show_tail_picker();

  TrayParts p_;
  bool built_ = false;
};

}  // namespace mewrix::tray
