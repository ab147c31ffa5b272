#pragma once
// The pet window over the fake backend: a shell with the window "main", a desktop
// whose window stack holds the same window, virtual time, and settings in a
// temporary folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "input/flags.h"
#include "petwindow/petwindow.h"
#include "platform/fake/fake.h"
#include "platform/fake/fake_desktop.h"
#include "state/paths.h"
#include "state/settings.h"
#include "test_support.h"

namespace mewrix::test {

inline platform::MonitorInfo monitor(std::string name, platform::Rect rect, platform::Rect work, bool primary,
                                     double scale = 1.0, std::string description = "") {
  return {std::move(name), rect, work, scale, primary, std::move(description)};
}

struct PetFixture {
  static constexpr platform::WindowId kPet = 77;

  TempDir tmp;
  ScopedEnv xdg{"XDG_CONFIG_HOME", (tmp.path() / "config").string()};
  fake::FakeShell shell;
  fake::FakeDesktop desktop;
  fake::FakeClock clock;
  std::shared_ptr<state::AppState> state;
  input::InputFlags input;  // shared with the input threads in a run
  std::unique_ptr<petwindow::DesktopPetWindow> pet;
  std::vector<std::vector<petwindow::DisplayInfo>> menus;  // display submenus built, in order
  std::vector<state::SettingsCommit> commits;              // changes of the live record, in order

  explicit PetFixture(state::AppSettings s = {}, platform::Rect window = {1000, 500, 1420, 940}) {
    state = state::make_app_state(s);
    state->commits->set_applier([this](const state::SettingsCommit& c) { commits.push_back(c); }, nullptr);
    platform::WindowConfig c;
    c.label = "main";
    c.title = "Mewrix";
    c.width = window.width();
    c.height = window.height();
    c.position = platform::Point{window.left, window.top};
    (void)shell.create_window(c);
    platform::WindowInfo w;
    w.id = kPet;
    w.title = "Mewrix";
    w.rect = window;
    w.visible = true;
    desktop.stack = {w};
    desktop.monitor_list = {monitor("DP-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true)};
    pet = std::make_unique<petwindow::DesktopPetWindow>(shell, desktop, clock, input, state, "Mewrix");
    pet->set_display_menu_builder([this](const std::vector<petwindow::DisplayInfo>& l) { menus.push_back(l); });
  }
  ~PetFixture() {}

  platform::Rect pet_rect() { return desktop.window_info(kPet)->rect; }
  state::AppSettings live() { return state->settings->get(); }
  std::vector<std::string> events(std::string_view prefix = "mewrix-peek") {
    std::vector<std::string> out;
    for (auto& e : shell.events())
      if (e.name.rfind(prefix, 0) == 0) out.push_back(e.name + " " + e.payload);
    return out;
  }
};

}  // namespace mewrix::test
