// The services of a desktop run: the built subsystems and the stand-ins for the
// ones still to come. Kept apart from start-up so that tests, which bring their
// own services, never link the real backends.
#include "core/launch.h"
#include "core/stand_ins.h"
#include "core/subsystems.h"
#include "input/sensing.h"
#include "petwindow/petwindow.h"

namespace mewrix::core {

ServiceSet make_default_services(App& app) {
  ServiceSet set;
  auto pet = std::make_shared<petwindow::DesktopPetWindow>(app.shell(), *app.platform.displays, app.state);
  auto motion = std::make_shared<NoPetMotion>();
  auto tray = std::make_shared<NoTray>();
  auto mcp = std::make_shared<LoopbackMcp>(app);
  auto obs = std::make_shared<ObsServerNoLiveWindow>(app.state);
  auto updater = std::make_shared<NoUpdater>();
  auto input = std::make_shared<input::SensingInput>(input::default_sensing_services(app.shell()), app.state, app.args);
  auto cats = std::make_shared<CatalogueCats>();
  set.services = {pet.get(), motion.get(), tray.get(), mcp.get(), obs.get(), updater.get(), input.get(), cats.get()};
  set.owned = {pet, motion, tray, mcp, obs, updater, input, cats};
  return set;
}

}  // namespace mewrix::core
