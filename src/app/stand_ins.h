#pragma once
#include "state/settings.h"
// Do-nothing implementations of subsystems that are not built yet. Each name says
// what it leaves out; each is replaced when its subsystem lands.
#include "app/services.h"

namespace mewrix::app {

// No menu window.
class NoMenuWindow : public tray::MenuWindow {
 public:
  std::optional<tray::MenuGeometry> side_menu_geometry() override { return std::nullopt; }
  // Without a menu window the answer says so, and the page shows its own in-page menu.
  void open_context_menu(platform::Invocation call) override { call.reply->ok(R"({"menuWindow":false})"); }
  void spawn_menu_close_watcher() override {}
};

}  // namespace mewrix::app
