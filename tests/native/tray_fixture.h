#pragma once
// The tray of a desktop run over the fake shell and the fake tray, with the pet
// window and the rest of the program recording what the tray asks of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings_apply.h"
#include "platform/fake/fake.h"
#include "platform/fake/fake_tray.h"
#include "state/app_state.h"
#include "state/paths.h"
#include "test_support.h"
#include "tray/desktop_tray.h"
#include "util/fs.h"

namespace mewrix::test {

// The pet window as the tray sees it: showing and hiding goes to the shell's
// window "main", everything else is recorded.
class TrayPet : public petwindow::PetWindow {
 public:
  TrayPet(fake::FakeShell& shell, std::vector<std::string>& log) : shell_(shell), log_(log) {}
  std::vector<petwindow::DisplayInfo> displays;
  std::optional<platform::Point> placed = platform::Point{700, 500};
  petwindow::DisplayMenuBuilder builder;

  std::vector<petwindow::DisplayInfo> list_displays() override { return displays; }
  std::optional<platform::Point> place_pet_window(const std::string& layout, double scale) override {
    log_.push_back("pet.place " + layout + " " + json::dump(json::Value(scale)));
    return placed;
  }
  void set_pet_visible(bool visible) override {
    log_.push_back(std::string("pet.visible ") + (visible ? "true" : "false"));
    if (visible) (void)shell_.show_window("main");
    else (void)shell_.hide_window("main");
  }
  void set_win7_always_on_top(bool on) override {
    log_.push_back(std::string("pet.on_top ") + (on ? "true" : "false"));
  }
  void post_win7_opacity(double) override {}
  void move_to_display() override { log_.push_back("pet.move_to_display"); }
  void reset_pet_position() override { log_.push_back("pet.reset"); }
  void set_display_menu_builder(petwindow::DisplayMenuBuilder b) override { builder = std::move(b); }
  void run_display_watcher() override {}

 private:
  fake::FakeShell& shell_;
  std::vector<std::string>& log_;
};

class TrayHostLog : public tray::TrayHost {
 public:
  explicit TrayHostLog(std::vector<std::string>& log) : log_(log) {}
  bool autostart_ok = true;
  void set_input_hooks_paused(bool p) override {
    log_.push_back(std::string("hooks.paused ") + (p ? "true" : "false"));
  }
  Status set_autostart(bool on) override {
    log_.push_back(std::string("autostart ") + (on ? "true" : "false"));
    if (!autostart_ok) return make_error("cannot write the entry");
    return {};
  }
  void sync_obs_server(bool on, std::uint16_t port) override {
    log_.push_back(std::string("obs.sync ") + (on ? "true " : "false ") + std::to_string(port));
  }
  void sync_live_capture_window(bool on, const std::string& layout) override {
    log_.push_back(std::string("live.sync ") + (on ? "true " : "false ") + layout);
  }
  std::string normalize_cat_id(const std::string& id) override { return id; }
  bool is_known_cat_id(const std::string& id) override {
    return id == "black" || id == "ragdoll" || id == "orange-tabby" || id == "calico" || id == "tuxedo" ||
           id == "siamese";
  }
  void shell_open(const std::string& a) override { log_.push_back("open " + a); }
  void check_for_updates(const std::string& lang) override { log_.push_back("update.check " + lang); }
  void restart_elevated() override { log_.push_back("restart.elevated"); }
  void quit() override { log_.push_back("quit"); }

 private:
  std::vector<std::string>& log_;
};

class NoMenu : public tray::MenuWindow {
 public:
  std::optional<tray::MenuGeometry> side_menu_geometry() override { return std::nullopt; }
  void open_context_menu(platform::Invocation) override {}
  void spawn_menu_close_watcher() override {}
  void hide_menu() override { ++hides; }
  int hides = 0;
};

struct TrayRig {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
  fake::FakeShell shell;
  fake::FakeTray tray;
  fake::FakeDesktopFolders folders{dir.path()};
  std::vector<std::string> log;
  TrayPet pet{shell, log};
  TrayHostLog host{log};
  NoMenu menu;
  std::shared_ptr<state::AppState> state;
  std::unique_ptr<tray::DesktopTray> desktop_tray;

  // A desktop tray built for `s` (saved as the settings file), with the pet window
  // "main" shown.
  void build(state::AppSettings s, bool elevated = false, bool restart_supported = false) {
    state::save_settings_quietly(s);
    state = state::make_app_state(s);
    platform::WindowConfig main;
    main.label = "main";
    (void)shell.create_window(main);
    // The program has the live window open while live capture is on.
    if (s.liveCaptureEnabled) {
      platform::WindowConfig live;
      live.label = "live";
      (void)shell.create_window(live);
    }
    tray::TrayParts p;
    p.shell = &shell;
    p.tray = &tray;
    p.folders = &folders;
    p.state = state;
    p.pet = &pet;
    p.menu_window = &menu;
    p.host = &host;
    p.exe = "/opt/mewrix/mewrix";
    p.version = "5.1.3";
    p.elevated = elevated;
    p.elevated_restart_supported = restart_supported;
    desktop_tray = std::make_unique<tray::DesktopTray>(p);
    // Settings changes are applied as the program applies them, to these stand-ins.
    app::SettingsEffects fx;
    fx.shell = &shell;
    fx.state = state.get();
    fx.pet = &pet;
    fx.tray = desktop_tray.get();
    fx.sync_obs_server = [this](bool on, std::uint16_t port) { host.sync_obs_server(on, port); };
    fx.sync_live_capture_window = [this](bool on, const std::string& layout) {
      host.sync_live_capture_window(on, layout);
    };
    fx.set_autostart = [this](bool on) { return host.set_autostart(on); };
    fx.cats_json = [] { return std::string("[]"); };
    app::connect_settings_commits(*state, fx);
    ASSERT_TRUE(desktop_tray->build(s));
    shell.clear_events();
    shell.clear_window_log();
  }

  state::AppSettings live() { return state->settings->get(); }
  state::AppSettings file() { return state::load_settings(); }
  std::vector<std::string> settings_events() {
    std::vector<std::string> out;
    for (const auto& e : shell.events_named("mewrix-settings")) out.push_back(e.payload);
    return out;
  }
  bool visible() { return shell.window("main")->visible; }
  std::vector<std::string> checked_ids() {
    std::vector<std::string> out;
    collect(tray.menu, out);
    return out;
  }

 private:
  static void collect(const platform::TrayMenu& m, std::vector<std::string>& out) {
    for (const auto& e : m) {
      if (e.kind == platform::TrayMenuEntry::Kind::Check && e.checked) out.push_back(e.id);
      collect(e.children, out);
    }
  }
};

}  // namespace mewrix::test
