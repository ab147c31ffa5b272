#pragma once
// What the application core needs of the other subsystems (pet window, tray and
// menu, MCP server, OBS server and live window, updater, input sensing, pet
// catalogue). The core reaches them only through these interfaces; subsystems
// that are not built yet are filled in by stand-ins (core/stand_ins.h).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "platform/displays.h"
#include "platform/shell.h"
#include "util/json.h"
#include "util/result.h"

namespace mewrix::core {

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

struct MenuGeometry {
  platform::Point position;    // physical pixels
  platform::Size logical_size;
};

// Tray icon, its menu and the menu window.
class Tray {
 public:
  virtual ~Tray() = default;
  // Builds the tray (menu, icon, "mewrix-settings" listener, handlers).
  virtual Status build(const AppSettings& settings) = 0;
  virtual void sync_tray_checks(const AppSettings& settings) = 0;
  virtual void refresh_tray() = 0;
  virtual std::optional<MenuGeometry> side_menu_geometry() = 0;
  // Task: opens the menu window beside the pet and answers the reply.
  virtual void open_context_menu(platform::Invocation call) = 0;
  virtual void spawn_menu_close_watcher() = 0;
  virtual Result<std::string> create_desktop_shortcut() = 0;
  virtual void restart_as_admin_once() = 0;
};

// The MCP server.
class Mcp {
 public:
  virtual ~Mcp() = default;
  // Thread body: binds 127.0.0.1:`port` and serves; answers as `mcp_enabled` says.
  virtual void run_mcp_server_thread(Flag mcp_enabled, std::uint16_t port) = 0;
  virtual std::string get_agent_hooks_config(const AppState& state) = 0;
};

// The OBS browser-source server and the live-capture window.
class Obs {
 public:
  virtual ~Obs() = default;
  virtual void sync_obs_server(bool enabled, std::uint16_t port) = 0;
  virtual void shutdown_obs_server() = 0;
  virtual void sync_live_capture_window(bool enabled, const std::string& keyboard_layout) = 0;
  // Task: clears live capture in the settings, destroys the window "live", answers null.
  virtual void close_live_capture_window(platform::Invocation call) = 0;
  virtual void relay_settings_to_obs(const std::string& payload) = 0;
  virtual void relay_cats_to_obs(const std::string& payload) = 0;
  virtual void relay_privacy_to_obs(const std::string& payload) = 0;
  virtual void relay_game_active_to_obs(const std::string& payload) = 0;
};

// Release checks and updates.
class Updater {
 public:
  virtual ~Updater() = default;
  // Checks `info` as an update record; the reader's message when it is not one.
  virtual Status read_update_info(const json::Value& info) = 0;
  // Blocking: the release check; the record as JSON text, or an error text.
  virtual Result<std::string> check_latest_release() = 0;
  // Blocking: download, verify and install.
  virtual Status download_and_install_update(const json::Value& info) = 0;
  // The cached release-check record as JSON text; none before any check.
  virtual std::optional<std::string> cached_update_info() = 0;
  virtual void shell_open(const std::string& address) = 0;
  // Thread body of the periodic release check.
  virtual void run_update_poll() = 0;
};

// Global input, privacy guard, game detection, cursor watcher, demo burst.
class Input {
 public:
  virtual ~Input() = default;
  virtual void publish_input_channel() = 0;
  // Thread bodies, each run on its own detached thread by the setup step.
  virtual void run_input_consumer() = 0;
  virtual void run_hook_thread() = 0;
  virtual void run_privacy_guard(Flag paused) = 0;
  virtual void run_game_detection(Flag paused) = 0;
  virtual void run_cursor_watcher(Flag paused) = 0;
  virtual void run_demo_burst() = 0;
  virtual bool game_active() = 0;
  virtual void set_window_click_through(bool on) = 0;
};

// The pet catalogue.
class Cats {
 public:
  virtual ~Cats() = default;
  // Built-in and stored pets as the compact JSON array the pages read.
  virtual std::string list_all_cats_json() = 0;
  virtual std::string normalize_cat_id(const std::string& text) = 0;
  virtual bool is_known_cat_id(const std::string& text) = 0;
};

struct Services {
  PetWindow* pet = nullptr;
  PetMotion* motion = nullptr;
  Tray* tray = nullptr;
  Mcp* mcp = nullptr;
  Obs* obs = nullptr;
  Updater* updater = nullptr;
  Input* input = nullptr;
  Cats* cats = nullptr;
};

}  // namespace mewrix::core
