// The services of a desktop run: the built subsystems and the stand-ins for the
// ones still to come. Kept apart from start-up so that tests, which bring their
// own services, never link the real backends.
#include "app/launch.h"
#include "app/stand_ins.h"
#include "app/subsystems.h"
#include "input/sensing.h"
#include "petwindow/petwindow.h"

namespace mewrix::app {

ServiceSet make_default_services(App& app) {
  ServiceSet set;
  auto pet = std::make_shared<petwindow::DesktopPetWindow>(app.shell(), *app.platform.desktop, app.clock(), app.state,
                                                           main_window_config().title);
  auto tray = std::make_shared<NoTray>();
  auto mcp = std::make_shared<LoopbackMcp>(app);
  auto obs = std::make_shared<ObsServerNoLiveWindow>(app.state, app.platform.peer_check);
  auto updater = std::make_shared<NoUpdater>();
  auto input = std::make_shared<input::SensingInput>(input::SensingServices{&app.shell(), app.platform.clock, app.platform.desktop,
                                                                             app.platform.processes, app.platform.accessibility,
                                                                             app.platform.hooks}, app.state, app.args);
  auto catalogue = std::make_shared<CatalogueCats>();
  set.services = {pet.get(), pet.get(), tray.get(), mcp.get(), obs.get(), updater.get(), input.get(), catalogue.get()};
  set.owned = {pet, tray, mcp, obs, updater, input, catalogue};
  return set;
}

}  // namespace mewrix::app
