// The services of a desktop run: the built subsystems and the stand-ins for the
// ones still to come. Kept apart from start-up so that tests, which bring their
// own services, never link the real backends.
#include "app/exit.h"
#include "app/launch.h"
#include "app/stand_ins.h"
#include "app/subsystems.h"
#include "input/flags.h"
#include "input/sensing.h"
#include "petwindow/petwindow.h"
#include "tray/i18n.h"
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
  c.hand_over = [] {
    input::set_input_hooks_paused(true);
    exit_cleanup();
  };
  c.localized = [](const std::string& language, const std::string& key, const std::string& version) {
    return tray::i18n_text_with_arg(language, key, "ver", version);
  };
  return c;
}

}  // namespace

ServiceSet make_default_services(App& app) {
  ServiceSet set;
  auto pet = std::make_shared<petwindow::DesktopPetWindow>(app.shell(), *app.platform.desktop, app.clock(), app.state,
                                                           main_window_config().title);
  auto tray = std::make_shared<NoTray>();
  auto mcp = std::make_shared<LoopbackMcp>(app);
  auto obs = std::make_shared<LoopbackObs>(app);
  auto updater = std::make_shared<updater::ReleaseUpdater>(updater_config(app));
  auto input = std::make_shared<input::SensingInput>(input::SensingServices{&app.shell(), app.platform.clock, app.platform.desktop,
                                                                             app.platform.processes, app.platform.accessibility,
                                                                             app.platform.hooks}, app.state, app.args);
  auto catalogue = std::make_shared<CatalogueCats>();
  set.services = {pet.get(), pet.get(), tray.get(), mcp.get(), obs.get(), updater.get(), input.get(), catalogue.get()};
  set.owned = {pet, tray, mcp, obs, updater, input, catalogue};
  return set;
}

}  // namespace mewrix::app
