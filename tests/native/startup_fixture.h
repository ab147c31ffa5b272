#pragma once
// An application over the fake backend, with services that record what the core
// asks of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/commands.h"
#include "app/dialogs.h"
#include "app/launch.h"
#include "app/settings_apply.h"
#include "petwindow/petwindow.h"
#include "platform/fake/fake.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_desktop_services.h"
#include "platform/fake/fake_instance.h"
#include "platform/fake/fake_layered_window.h"
#include "state/paths.h"
#include "state/settings.h"
#include "test_support.h"

namespace mewrix::test {

// One log shared by every recording service, in call order.
struct CallLog {
  std::mutex mu;
  std::vector<std::string> calls;
  void add(std::string s) {
    std::lock_guard<std::mutex> g(mu);
    calls.push_back(std::move(s));
  }
  std::vector<std::string> get() {
    std::lock_guard<std::mutex> g(mu);
    return calls;
  }
  bool has(const std::string& s) {
    auto c = get();
    return std::find(c.begin(), c.end(), s) != c.end();
  }
  int count(const std::string& s) {
    auto c = get();
    return static_cast<int>(std::count(c.begin(), c.end(), s));
  }
  void clear() {
    std::lock_guard<std::mutex> g(mu);
    calls.clear();
  }
};

// Wraps the real pet window and records the calls.
class RecPet : public petwindow::PetWindow {
 public:
  RecPet(CallLog& log, petwindow::PetWindow& real) : log_(log), real_(real) {}
  std::vector<petwindow::DisplayInfo> list_displays() override { return real_.list_displays(); }
  std::optional<platform::Point> place_pet_window(const std::string& l, double s) override {
    log_.add("pet.place " + l + " " + json::dump(json::Value(s)));
    return real_.place_pet_window(l, s);
  }
  void set_pet_visible(bool v) override {
    log_.add(std::string("pet.visible ") + (v ? "true" : "false"));
    real_.set_pet_visible(v);
  }
  void set_win7_always_on_top(bool on) override { log_.add(std::string("pet.on_top ") + (on ? "true" : "false")); }
  void post_win7_opacity(double) override { log_.add("pet.opacity"); }
  void move_to_display() override {
    log_.add("pet.move_to_display");
    real_.move_to_display();
  }
  void reset_pet_position() override {
    log_.add("pet.reset");
    real_.reset_pet_position();
  }
  void set_display_menu_builder(petwindow::DisplayMenuBuilder b) override {
    real_.set_display_menu_builder(std::move(b));
  }
  void run_display_watcher() override { log_.add("pet.display_watcher"); }
  void pet_changed() override { real_.pet_changed(); }  // unlogged: many paths tell it
  // The layered path as the real pet window takes it (off unless a test gives it a window).
  bool win7_layered_mode() override { return real_.win7_layered_mode(); }
  void abandon_win7_layered_mode() override { real_.abandon_win7_layered_mode(); }
  Status start_layered_window() override { return real_.start_layered_window(); }

 private:
  CallLog& log_;
  petwindow::PetWindow& real_;
};

class RecMotion : public petwindow::PetMotion {
 public:
  explicit RecMotion(CallLog& log) : log_(log) {}
  bool drag_result = true;
  bool drag_active = false;
  std::string edge = "left";
  bool run_native_drag(std::optional<platform::Point>) override {
    log_.add("motion.drag");
    return drag_result;
  }
  std::string snap_to_peek_edge() override {
    log_.add("motion.snap");
    return edge;
  }
  void save_window_position() override { log_.add("motion.save_position"); }
  bool native_drag_active() override { return drag_active; }
  bool snap_done = false;
  bool take_native_snap_done() override { return std::exchange(snap_done, false); }
  bool release_seen = true;
  bool wait_for_button_release() override {
    log_.add("motion.wait_release");
    return release_seen;
  }

 private:
  CallLog& log_;
};

class RecTray : public tray::Tray {
 public:
  explicit RecTray(CallLog& log) : log_(log) {}
  std::optional<std::string> build_error;
  Status build(const state::AppSettings&) override {
    log_.add("tray.build");
    if (build_error) return make_error(*build_error);
    return {};
  }
  void sync_tray_checks(const state::AppSettings&) override { log_.add("tray.sync_checks"); }
  void refresh_tray() override { log_.add("tray.refresh"); }
  std::optional<tray::MenuGeometry> side_menu_geometry() override {
    log_.add("tray.menu_geometry");
    return tray::MenuGeometry{{5, 6}, {298, 400}};
  }
  void open_context_menu(platform::Invocation call) override {
    log_.add("tray.open_menu");
    call.reply->ok(R"({"menuWindow":true})");
  }
  void spawn_menu_close_watcher() override { log_.add("tray.menu_close_watcher"); }
  Result<std::string> create_desktop_shortcut() override { return make_error("Failed to create desktop shortcut"); }
  void restart_as_admin_once() override { log_.add("tray.restart_as_admin"); }

 private:
  CallLog& log_;
};

class RecMcp : public mcp::Mcp {
 public:
  explicit RecMcp(CallLog& log) : log_(log) {}
  void run_mcp_server_thread(state::Flag, std::uint16_t port, std::function<void(const std::string&)> r) override {
    log_.add("mcp.thread " + std::to_string(port));
    relay = std::move(r);
  }
  std::function<void(const std::string&)> relay;
  std::string get_agent_hooks_config(const state::AppState&) override { return "hooks text"; }

 private:
  CallLog& log_;
};

class RecObs : public obs::Obs {
 public:
  explicit RecObs(CallLog& log) : log_(log) {}
  void sync_obs_server(bool on, std::uint16_t port) override {
    log_.add(std::string("obs.sync ") + (on ? "true " : "false ") + std::to_string(port));
  }
  void shutdown_obs_server() override { log_.add("obs.shutdown"); }
  void sync_live_capture_window(bool on, const std::string& layout) override {
    log_.add(std::string("live.sync ") + (on ? "true " : "false ") + layout);
  }
  void close_live_capture_window(platform::Invocation call) override {
    log_.add("live.close");
    call.reply->ok("null");
  }
  void relay_settings_to_obs(const std::string&) override { log_.add("relay.settings"); }
  void relay_cats_to_obs(const std::string&) override { log_.add("relay.cats"); }
  void relay_privacy_to_obs(const std::string&) override { log_.add("relay.privacy"); }
  void relay_game_active_to_obs(const std::string&) override { log_.add("relay.game"); }
  void relay_input_to_obs(const std::string& p) override { log_.add("relay.input " + p); }
  void relay_agent_event_to_obs(const std::string& p) override { log_.add("relay.agent " + p); }

 private:
  CallLog& log_;
};

class RecUpdater : public updater::Updater {
 public:
  explicit RecUpdater(CallLog& log) : log_(log) {}
  Status read_update_info(const json::Value& v) override {
    if (!v.is_object()) return make_error("invalid type: " + json::describe(v) + ", expected struct UpdateInfo");
    return {};
  }
  Result<std::string> check_latest_release() override { return make_error("offline"); }
  Status download_and_install_update(const json::Value&) override {
    log_.add("updater.install");
    return {};
  }
  std::optional<std::string> cached_update_info() override { return std::nullopt; }
  void shell_open(const std::string& a) override { log_.add("updater.open " + a); }
  void run_update_poll() override { log_.add("updater.poll"); }
  void announce_tray_check(const std::string& language) override { log_.add("updater.announce " + language); }
  void run_update_check_toast(const std::string& language) override { log_.add("updater.tray_check " + language); }

 private:
  CallLog& log_;
};

class RecInput : public input::Input {
 public:
  explicit RecInput(CallLog& log) : log_(log) {}
  bool game = false;
  void publish_input_channel() override { log_.add("input.channel"); }
  void run_hook_thread(input::InputRelay r) override {
    log_.add("input.hooks");
    relay = std::move(r);
  }
  input::InputRelay relay;
  void run_privacy_guard(state::Flag) override { log_.add("input.privacy"); }
  void run_game_detection(state::Flag) override { log_.add("input.game"); }
  void run_cursor_watcher(state::Flag) override { log_.add("input.cursor"); }
  void run_demo_burst() override { log_.add("input.demo"); }
  bool game_active() override { return game; }
  void set_window_click_through(bool) override {}
  bool hooks_paused = false;
  void set_hooks_paused(bool paused) override { hooks_paused = paused; }
  input::NativeDragStarter drag_starter;
  void set_native_drag_starter(input::NativeDragStarter starter) override { drag_starter = std::move(starter); }

 private:
  CallLog& log_;
};

class RecCats : public cats::Cats {
 public:
  std::vector<std::string> ids{"black", "ragdoll", "my-cat"};
  std::string list_all_cats_json() override { return "[{\"id\":\"black\"}]"; }
  std::string normalize_cat_id(const std::string& t) override {
    std::string s = std::string(utf8_trim(t));
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  bool is_known_cat_id(const std::string& t) override {
    auto id = normalize_cat_id(t);
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }

 private:
  static std::string_view utf8_trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  }
};

// Worker threads and tasks: recorded by name; task bodies run in place.
struct DesktopApp {
  TempDir tmp;
  ScopedEnv xdg{"XDG_CONFIG_HOME", (tmp.path() / "config").string()};
  fake::FakeShell shell;
  fake::FakeInstance instance;
  fake::FakeAutostart autostart;
  fake::FakeDialogs dialogs;
  fake::FakeDesktop desktop;
  fake::FakeClock clock;
  CallLog log;
  std::vector<std::string> threads;
  app::App app;
  std::unique_ptr<petwindow::DesktopPetWindow> real_pet;
  std::unique_ptr<RecPet> pet;
  RecMotion motion{log};
  RecTray tray{log};
  RecMcp mcp{log};
  RecObs obs{log};
  RecUpdater updater{log};
  RecInput input{log};
  input::InputFlags input_flags;  // the real pet window's
  RecCats cats;
  // When set, the pet is drawn through this layered window, as where no compositor runs.
  fake::FakeLayeredWindow* layered_window = nullptr;
  std::map<std::string, std::function<void()>> bodies;  // started thread bodies, not run
  app::ThreadStarter saved_starter;
  app::TaskRunner saved_runner;

  DesktopApp() {
    desktop.monitor_list = {{"DP-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0, true, "Test Monitor"}};
    saved_starter = app::thread_starter();
    saved_runner = app::task_runner();
    app::thread_starter() = [this](util::ThreadName thread, std::function<void()> body) {
      const std::string name = thread.c_str();
      log.add("thread " + name);
      threads.push_back(name);
      bodies[name] = std::move(body);
    };
    app::task_runner() = [](std::function<void()> fn) { fn(); };
  }
  ~DesktopApp() {
    app::thread_starter() = saved_starter;
    app::task_runner() = saved_runner;
  }

  app::Platform platform() {
    app::Platform p;
    p.shell = &shell;
    p.instance = &instance;
    p.autostart = &autostart;
    p.dialogs = &dialogs;
    p.desktop = &desktop;
    p.clock = &clock;
    return p;
  }

  app::ServiceSet services_for(app::App& a) {
    real_pet = std::make_unique<petwindow::DesktopPetWindow>(a.shell(), desktop, clock, input_flags, a.state, "Mewrix");
    if (layered_window) real_pet->use_layered_window(*layered_window);
    pet = std::make_unique<RecPet>(log, *real_pet);
    app::ServiceSet set;
    set.services = {pet.get(), &motion, &tray, &mcp, &obs, &updater, &input, &cats};
    return set;
  }

  // Builds the app as start-up would, with the window "main" and the command
  // handler, without running the setup step.
  void build(const state::AppSettings& s = state::AppSettings{}) {
    app.platform = platform();
    app.state = state::make_app_state(s);
    app.args = {"mewrix"};
    app.exe = tmp.path() / "bin" / "mewrix";
    app.services = services_for(app).services;
    app::connect_settings_commits(*app.state, app::settings_effects(app));
    (void)shell.create_window(app::main_window_config());
    shell.set_command_handler([this](platform::Invocation& c) { return app::invoke_handler(app, c); });
  }

  state::AppSettings live() { return app.state->settings->get(); }
  void write_settings_file(const std::string& text) {
    std::filesystem::create_directories(state::settings_path().parent_path());
    std::ofstream(state::settings_path(), std::ios::binary) << text;
  }
  std::string read_settings_file() {
    std::ifstream f(state::settings_path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

}  // namespace mewrix::test
