// The setup step: placement of the pet window, the order of everything it starts,
// and its one failure.
#include <gtest/gtest.h>

#include "app/setup.h"
#include "startup_fixture.h"

namespace mewrix::test {
namespace {

TEST(SetupStep, StartsEverythingInOrder) {
  DesktopApp d;
  state::AppSettings s;
  s.mcpPort = 0;
  s.obsEnabled = true;
  s.obsPort = 3000;
  s.obsHidePet = true;
  s.liveCaptureEnabled = true;
  s.keyboardLayout = "108";
  d.build(s);
  d.app.args = {"mewrix", "--wait-pid", "1", "--demo"};
  ASSERT_TRUE(app::setup_app(d.app));
  const std::vector<std::string> expected = {
      "tray.build",
      "input.channel",
      "thread hook-thread",
      "thread privacy-guard",
      "thread game-detection",
      "thread cursor-watcher",
      "thread display-watcher",
      "thread settings-watch",
      "thread show-existing",
      "thread update-poll",
      "thread mcp-server",
      "obs.sync true 3000",
      "live.sync true 108",
      "pet.visible false",
      "thread demo-burst",
  };
  EXPECT_EQ(d.log.get(), expected);
  EXPECT_FALSE(d.shell.window("main")->visible);

  // The relays follow every emission, in registration order per event.
  d.log.clear();
  (void)d.shell.emit("mewrix-settings", "{}");
  (void)d.shell.emit("mewrix-cats", "[]");
  (void)d.shell.emit("mewrix-privacy", "true");
  (void)d.shell.emit("mewrix-game-active", "{}");
  EXPECT_EQ(d.log.get(), (std::vector<std::string>{"relay.settings", "relay.cats", "relay.privacy", "relay.game"}));

  // Real input and agent events reach OBS from the threads that make them.
  d.bodies.at("hook-thread")();
  d.bodies.at("mcp-server")();
  d.log.clear();
  ASSERT_TRUE(d.input.relay && d.mcp.relay);
  d.input.relay(R"({"kind":"keyUp"})");
  d.mcp.relay(R"({"kind":"status"})");
  EXPECT_EQ(d.log.get(),
            (std::vector<std::string>{R"(relay.input {"kind":"keyUp"})", R"(relay.agent {"kind":"status"})"}));
}

TEST(SetupStep, McpPortAndHiddenPetRules) {
  struct Case {
    bool obs, obs_hide, live, live_hide;
    bool hidden;
  };
  // OBS only or the live window only hides the pet from the start.
  const Case cases[] = {
      {true, true, false, false, true},   {false, true, false, false, false}, {false, false, true, true, true},
      {false, false, false, true, false}, {true, false, true, false, false},
  };
  for (const auto& c : cases) {
    DesktopApp d;
    state::AppSettings s;
    s.mcpEnabled = false;
    s.mcpPort = 4000;
    s.obsEnabled = c.obs;
    s.obsHidePet = c.obs_hide;
    s.liveCaptureEnabled = c.live;
    s.liveHidePet = c.live_hide;
    d.build(s);
    ASSERT_TRUE(app::setup_app(d.app));
    EXPECT_EQ(d.log.has("pet.visible false"), c.hidden);
    EXPECT_EQ(d.log.has("thread demo-burst"), false);
    EXPECT_TRUE(d.log.has("thread mcp-server"));  // starts even with MCP off
  }
}

TEST(SetupStep, TrayFailureStopsTheStep) {
  DesktopApp d;
  d.build();
  d.tray.build_error = "cannot create the tray icon";
  auto st = app::setup_app(d.app);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "cannot create the tray icon");
  EXPECT_TRUE(d.threads.empty());
  EXPECT_FALSE(d.log.has("obs.sync false 27421"));
}

struct PlaceCase {
  const char* name;
  std::optional<int> x, y;
  std::optional<std::string> display_id;
  std::vector<platform::MonitorInfo> monitors;
  std::optional<platform::Size> screen;
  platform::Point position;
  platform::Size size;
  std::optional<platform::Rect> virtual_screen = std::nullopt;
};

TEST(SetupStep, PlacesThePetWindow) {
  const platform::Rect kScreen{0, 0, 1920, 1080};
  const platform::MonitorInfo primary{"DP-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0, true, "A"};
  const platform::MonitorInfo second{"HDMI-1", {1920, 0, 4480, 1440}, {1920, 0, 4480, 1440}, 2.0, false, "B"};
  const PlaceCase cases[] = {
      {"home corner of the primary display",
       {},
       {},
       {},
       {second, primary},
       {},
       {1920 - 420 - 28, 1080 - 440 - 16},
       {420, 440}},
      {"stored position kept", 100, 200, {}, {primary}, {}, {100, 200}, {420, 440}},
      {"display id decides even with a stored position",
       100,
       200,
       std::string("HDMI-1"),
       {primary, second},
       {},
       {1920 + 2560 - 840 - 56, 1440 - 880 - 32},
       {840, 880}},
      {"unknown display id falls back to the first listed",
       5,
       5,
       std::string("gone"),
       {second, primary},
       {},
       {1472, 624},
       {420, 440}},
      {"no display: screen metrics", {}, {}, {}, {}, platform::Size{1920, 1080}, {1472, 572}, {420, 440}},
      {"no display, narrow screen", {}, {}, {}, {}, platform::Size{400, 300}, {20, 20}, {420, 440}},
      {"no display, no screen", {}, {}, {}, {}, std::nullopt, {20, 20}, {420, 440}},
      // The place kept may be that of a window of another size (another scale, or
      // the smaller one drawn where a compositor runs): the window starts whole on
      // the screen.
      {"stored position on the screen kept", 100, 200, {}, {primary}, {}, {100, 200}, {420, 440}, kScreen},
      {"stored corner of a smaller window",
       1787,
       954,
       {},
       {primary},
       {},
       {1920 - 420, 1080 - 440},
       {420, 440},
       kScreen},
      {"stored position above and left of the screen", -300, -200, {}, {primary}, {}, {0, 0}, {420, 440}, kScreen},
      {"screen smaller than the window", 50, 60, {}, {primary}, {}, {0, 0}, {420, 440}, platform::Rect{0, 0, 400, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopApp d;
    d.desktop.monitor_list = c.monitors;
    d.desktop.screen = c.virtual_screen;
    d.shell.set_primary_screen(c.screen);
    state::AppSettings s;
    s.x = c.x;
    s.y = c.y;
    s.windowsDisplayId = c.display_id;
    s.alwaysOnTop = false;
    d.build(s);
    ASSERT_TRUE(app::setup_app(d.app));
    auto w = d.shell.window("main");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->position, c.position);
    EXPECT_EQ(w->size, c.size);
    EXPECT_FALSE(w->always_on_top);
  }
}

}  // namespace
}  // namespace mewrix::test
