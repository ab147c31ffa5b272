#include "app/exit.h"

#include "app/launch.h"

namespace mewrix::app {

void wait_show_existing(App& app) {
  auto event = app.platform.instance->create_event(kShowExistingEvent, false);
  if (!event) return;
  while (event->wait()) {
    petwindow::PetWindow* pet = app.services.pet;
    app.shell().run_on_main([pet] { pet->set_pet_visible(true); });
  }
}

void quit_application(App& app) {
  exit_cleanup(app);
  platform::Shell& sh = app.shell();
  if (sh.has_window("live")) (void)sh.close_window("live");
  sh.exit(0);
}

void close_single_instance_mutex(App& app) { app.platform.instance->release_single_instance(); }

void exit_cleanup(App& app) {
  app.state->quitting->exchange(true);
  app.services.obs->shutdown_obs_server();
  app.services.pet->close_layered_window();
  platform::Shell& sh = app.shell();
  sh.run_on_main([&sh] {
    if (sh.has_window("live")) (void)sh.close_window("live");
  });
  close_single_instance_mutex(app);
}

}  // namespace mewrix::app
