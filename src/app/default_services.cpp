// The services of a desktop run, each subsystem built on the real backends. Kept
// apart from start-up so that tests, which bring their own services, never link
// the real backends.
#include <cstdlib>

#include "app/exit.h"
#include "app/launch.h"
#include "app/restart.h"
#include "app/settings_apply.h"
#include "app/subsystems.h"
#include "input/flags.h"
#include "input/sensing.h"
#include "petwindow/petwindow.h"
#include "tray/desktop_tray.h"
#include "tray/i18n.h"
#include "tray/menu_window.h"
#include "updater/release.h"
#include "updater/updater.h"

namespace mewrix::app {

namespace {

updater::UpdaterConfig updater_config(App& app) {
  updater::UpdaterConfig c;
  c.shell = &app.shell();
  c.https = app.platform.https;
  c.opener = app.platform.opener;
  c.processes = app.platform.processes;
  c.clock = app.platform.clock;
  c.current_version = kAppVersion;
  c.sources = updater::release_sources_for_run();
  c.pid = app.platform.instance->own_pid();
  c.exe = app.exe;
  c.download_dir = updater::default_download_dir();
  c.arch = updater::machine_architecture();
  App* a = &app;
  c.hand_over = [a] {
    a->services.input->set_hooks_paused(true);
    exit_cleanup(*a);
  };
  c.localized = [](const std::string& language, const std::string& key, const std::string& version) {
    return tray::i18n_text_with_arg(language, key, "ver", version);
  };
  return c;
}

// The menu window beside the pet, placed within the work areas of the pet
// window's display list.
std::shared_ptr<tray::DesktopMenuWindow> make_menu_window(App& app, petwindow::PetWindow& pet) {
  tray::MenuWindowDeps deps;
  deps.shell = &app.shell();
  deps.state = app.state;
  deps.clock = &app.clock();
  deps.areas = [&pet] {
    std::vector<tray::MenuArea> out;
    for (const auto& d : pet.list_displays())
      out.push_back({static_cast<std::int32_t>(d.x), static_cast<std::int32_t>(d.y), static_cast<std::int32_t>(d.width),
                     static_cast<std::int32_t>(d.height), d.primary});
    return out;
  };
  deps.opaque_windows = [&pet] { return pet.win7_layered_mode(); };
  deps.pet_changed = [&pet] { pet.pet_changed(); };
  return std::make_shared<tray::DesktopMenuWindow>(std::move(deps));
}

}  // namespace

// What the tray's actions reach of the rest of the program.
class AppTrayHost : public tray::TrayHost {
 public:
  explicit AppTrayHost(App& app) : app_(app) {}
  void set_input_hooks_paused(bool paused) override { app_.services.input->set_hooks_paused(paused); }
  Status set_autostart(bool enabled) override { return app::set_autostart(app_, enabled); }
  void sync_obs_server(bool enabled, std::uint16_t port) override { app_.services.obs->sync_obs_server(enabled, port); }
  void sync_live_capture_window(bool enabled, const std::string& layout) override {
    app_.services.obs->sync_live_capture_window(enabled, layout);
  }
  std::string normalize_cat_id(const std::string& id) override { return app_.services.cats->normalize_cat_id(id); }
  bool is_known_cat_id(const std::string& id) override { return app_.services.cats->is_known_cat_id(id); }
  void shell_open(const std::string& address) override { app_.services.updater->shell_open(address); }
  void check_for_updates(const std::string& language) override {
    updater::Updater* u = app_.services.updater;
    u->announce_tray_check(language);
    thread_starter()("update-check", [u, language] { u->run_update_check_toast(language); });
  }
  void restart_elevated() override { restart_as_admin_once(app_); }
  void quit() override { quit_application(app_); }

 private:
  App& app_;
};

ServiceSet make_default_services(App& app) {
  ServiceSet set;
  // What the input threads share with each other and with the pet window.
  auto input_flags = std::make_shared<input::InputFlags>();
  auto pet = std::make_shared<petwindow::DesktopPetWindow>(app.shell(), *app.platform.desktop, app.clock(),
                                                           *input_flags, app.state, main_window_config().title);
  // Without a compositing manager a see-through window shows black: the pet then
  // goes through the layered window unless a variable decides otherwise.
  platform::LayeredWindow* layered = app.platform.layered;
  if (layered && petwindow::decide_win7_layered_mode([](const char* n) { return std::getenv(n); },
                                                     [layered] { return !layered->compositor_present(); }))
    pet->use_layered_window(*layered);
  auto menu_window = make_menu_window(app, *pet);
  auto host = std::make_shared<AppTrayHost>(app);
  tray::TrayParts parts;
  parts.shell = &app.shell();
  parts.tray = app.platform.tray;
  parts.folders = app.platform.folders;
  parts.state = app.state;
  parts.pet = pet.get();
  parts.menu_window = menu_window.get();
  parts.host = host.get();
  parts.exe = app.exe;
  parts.version = kAppVersion;
  parts.elevated = app.platform.instance->is_elevated();
  parts.elevated_restart_supported = app.platform.instance->elevated_restart_supported();
  auto tray = std::make_shared<tray::DesktopTray>(parts);
  auto mcp = std::make_shared<LoopbackMcp>(app);
  auto obs = std::make_shared<LoopbackObs>(app);
  auto updater = std::make_shared<updater::ReleaseUpdater>(updater_config(app));
  auto input = std::make_shared<input::SensingInput>(
      input::SensingServices{&app.shell(), app.platform.clock, app.platform.desktop, app.platform.processes,
                             app.platform.accessibility, app.platform.hooks, input_flags.get()},
      app.state, app.args);
  auto catalogue = std::make_shared<CatalogueCats>(app.state->notices);
  set.services = {pet.get(), pet.get(), tray.get(), mcp.get(), obs.get(), updater.get(), input.get(), catalogue.get()};
  set.owned = {pet, menu_window, host, tray, mcp, obs, updater, input, catalogue, input_flags};
  return set;
}

}  // namespace mewrix::app
