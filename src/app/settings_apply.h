#pragma once
// The live settings and the running program kept in line: every change of the
// live record (a page's `update_settings`, a tray entry, a window, the reload
// after someone else changed settings.json) is one commit, and one step applies
// each commit to the rest of the program from the record before and after it.
#include <cstdint>
#include <functional>
#include <string>

#include "app/app.h"

namespace mewrix::app {

// What applying a settings change calls on the rest of the program.
struct SettingsEffects {
  platform::Shell* shell = nullptr;
  AppState* state = nullptr;
  petwindow::PetWindow* pet = nullptr;
  tray::Tray* tray = nullptr;
  std::function<void(bool on, std::uint16_t port)> sync_obs_server;
  std::function<void(bool on, const std::string& layout)> sync_live_capture_window;
  std::function<Status(bool on)> set_autostart;
  // The pet list, broadcast before the settings after a change of the files.
  std::function<std::string()> cats_json;
};

// The program's own services.
SettingsEffects settings_effects(App& app);

// Applies one commit: the MCP flag, the OBS server, the live window, the pet's
// visibility and place, the layered window, the tray's marks and language, the
// menu window's place, then one "mewrix-settings" broadcast. A commit that only
// moved the pet (its position) asks nothing of anyone.
void apply_settings_commit(const SettingsEffects& fx, const state::SettingsCommit& c);

// Every commit of `state` from now on is applied on the main thread of `fx.shell`.
void connect_settings_commits(AppState& state, SettingsEffects fx);

// Cleans `patch` (a whole record read from the page) and commits it; a failed
// save changes nothing and is returned as the error text. Returns the live record
// once the change has been applied.
Result<AppSettings> update_settings(App& app, AppSettings patch);

// Reloads settings.json into the live record (a commit from the file). A file that
// exists but cannot be read whole is kept aside and the live record written in
// its place (a typo in a hand edit must not reset everything), with a notice in
// the pet; a missing file gives the defaults. Saves nothing. Any thread.
void reload_and_apply_settings(App& app);

// The start-with-the-system entry; error text from the platform.
Status set_autostart(App& app, bool enabled);

}  // namespace mewrix::app
