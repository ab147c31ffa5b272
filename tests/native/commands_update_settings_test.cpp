// update_settings: what is cleaned, stored, saved, applied and emitted.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/settings_apply.h"
#include "app/watcher.h"
#include "startup_fixture.h"

namespace mewrix::test {
namespace {

std::string patch_of(const state::AppSettings& s) { return "{\"patch\":" + state::serialize_app_settings(s) + "}"; }

struct UpdateSettings : ::testing::Test {
  DesktopApp d;
  state::AppSettings start;
  void SetUp() override {
    start.x = 300;
    start.y = 400;
    start.windowsDisplayId = "DP-1";
    d.build(start);
    (void)d.shell.set_window_position("main", {300, 400});
    d.shell.clear_window_log();
  }
  fake::FakeAnswer send(const state::AppSettings& s) { return d.shell.invoke("update_settings", patch_of(s)); }
};

// A save that fails is answered as an error; the live record, the servers and
// the pages stay as they were.
TEST_F(UpdateSettings, AFailedSaveIsAnErrorAndChangesNothing) {
  std::filesystem::remove(state::settings_path());
  std::filesystem::create_directories(state::settings_path() / "blocker");
  state::AppSettings p = start;
  p.catBreed = "ragdoll";
  p.mcpEnabled = false;
  p.obsEnabled = true;
  auto a = send(p);
  ASSERT_FALSE(a.ok);
  EXPECT_EQ(a.text.rfind(state::settings_save_failed_text(""), 0), 0u) << a.text;
  EXPECT_EQ(d.live().catBreed, start.catBreed);
  EXPECT_TRUE(d.app.state->mcp_enabled->load());
  EXPECT_TRUE(d.shell.events_named("mewrix-settings").empty());
  EXPECT_FALSE(d.log.has("obs.sync true 27421"));
}

TEST_F(UpdateSettings, CleansStoresSavesAndEmits) {
  state::AppSettings p = start;
  p.catBreed = "  My-Cat ";
  p.mcpPort = 0;
  p.obsPort = 0;
  p.obsHidePet = true;  // OBS is off
  p.liveHidePet = true;
  p.opacity = 50;
  p.scale = 9;
  p.keyboardLayout = "weird";
  p.language = "xx";
  p.windowsDisplayId = "HDMI-9";  // pages cannot move the pet to another display
  auto a = send(p);
  ASSERT_TRUE(a.ok) << a.text;
  auto live = d.live();
  EXPECT_EQ(live.catBreed, "my-cat");
  EXPECT_EQ(live.mcpPort, 27420);
  EXPECT_EQ(live.obsPort, 27421);
  EXPECT_FALSE(live.obsHidePet);
  EXPECT_FALSE(live.liveHidePet);
  EXPECT_DOUBLE_EQ(live.opacity, state::apply_opacity_rule(50));
  EXPECT_DOUBLE_EQ(live.scale, state::apply_scale_rule(9));
  EXPECT_EQ(live.keyboardLayout, state::sanitize_keyboard_layout("weird"));
  EXPECT_EQ(live.language, state::sanitize_language("xx"));
  EXPECT_EQ(live.windowsDisplayId, std::optional<std::string>("DP-1"));
  EXPECT_EQ(a.text, state::serialize_app_settings(live));
  EXPECT_EQ(state::load_settings().catBreed, "my-cat");
  auto ev = d.shell.events_named("mewrix-settings");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].payload, a.text);
  EXPECT_FALSE(d.log.has("pet.visible true"));

  p.catBreed = "nobody";
  EXPECT_EQ(json::parse(send(p).text).value()["catBreed"], "black");
}

TEST_F(UpdateSettings, RefusedPatchChangesNothing) {
  auto a = d.shell.invoke("update_settings", R"({"patch":{"scale":1}})");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text.rfind("invalid args `patch` for command `update_settings`: ", 0), 0u) << a.text;
  EXPECT_FALSE(std::filesystem::exists(state::settings_path()));
  EXPECT_TRUE(d.shell.events().empty());
  EXPECT_TRUE(d.log.get().empty());
}

TEST_F(UpdateSettings, ReplacesOnlyBeyondTheThreshold) {
  state::AppSettings p = start;
  p.scale = 1.004;
  send(p);
  EXPECT_FALSE(d.log.has("pet.place 65 1.004"));
  EXPECT_EQ(d.live().x, std::optional<int>(300));

  p.scale = 0.8;
  p.x = 1;  // the page's position gives way to the new placement
  send(p);
  EXPECT_TRUE(d.log.has("pet.place 65 0.8"));
  // On its display: width 336, height 352, at the bottom-right corner.
  EXPECT_EQ(d.live().x, std::optional<int>(1920 - 336 - 28));
  EXPECT_EQ(d.live().y, std::optional<int>(1080 - 352 - 16));
  EXPECT_EQ(d.shell.window("main")->size, (platform::Size{336, 352}));
  EXPECT_EQ(state::load_settings().x, d.live().x);
}

TEST_F(UpdateSettings, SideEffectsAndTheirOrder) {
  state::AppSettings p = start;
  p.autostart = true;
  p.obsEnabled = true;
  p.obsHidePet = true;
  p.mcpEnabled = false;
  p.language = "en-US";
  p.liveCaptureEnabled = true;
  send(p);
  EXPECT_EQ(d.autostart.calls, std::vector<bool>{true});
  EXPECT_FALSE(d.app.state->mcp_enabled->load());
  // Always-on-top is left alone: it did not change.
  const std::vector<std::string> expected = {"obs.sync true 27421", "live.sync true 65", "pet.visible false",
                                             "tray.sync_checks", "tray.refresh"};
  EXPECT_EQ(d.log.get(), expected);
  EXPECT_FALSE(d.shell.window("main")->visible);

  // Autostart only on change; a failing entry still stores the wish.
  d.log.clear();
  d.autostart.fail = "no autostart folder";
  p.autostart = false;
  EXPECT_TRUE(send(p).ok);
  EXPECT_EQ(d.autostart.calls, (std::vector<bool>{true, false}));
  EXPECT_FALSE(d.live().autostart);
  // Same live capture and layout, but no live window: opened again.
  EXPECT_TRUE(d.log.has("live.sync true 65"));
}

TEST_F(UpdateSettings, PausedLeavesVisibilityAlone) {
  d.app.state->paused->store(true);
  state::AppSettings p = start;
  p.liveCaptureEnabled = true;
  p.liveHidePet = true;
  send(p);
  EXPECT_TRUE(d.log.has("live.sync true 65"));
  EXPECT_FALSE(d.log.has("pet.visible false"));
  EXPECT_FALSE(d.log.has("pet.visible true"));
}

// A change made from the menu is saved once, applied once and broadcast once; the
// watcher does not read the program's own save back.
TEST_F(UpdateSettings, OneSaveOneApplyOneBroadcastAndNoReloadOfItsOwnSave) {
  app::FileStampWatcher watcher(app::cats_file_path(), state::settings_path());
  const auto saves = state::settings_save_counter();
  const auto applied = d.app.state->commits->applied();
  state::AppSettings p = start;
  p.soundEnabled = !p.soundEnabled;
  ASSERT_TRUE(send(p).ok);
  EXPECT_EQ(state::settings_save_counter() - saves, 1u);
  EXPECT_EQ(d.app.state->commits->applied() - applied, 1u);
  EXPECT_EQ(d.shell.events_named("mewrix-settings").size(), 1u);
  EXPECT_EQ(d.log.count("tray.sync_checks"), 1);
  EXPECT_FALSE(watcher.changed());

  // Someone else's save is read.
  state::AppSettings outside = d.live();
  outside.scale = 0.6;
  d.write_settings_file(state::serialize_app_settings_pretty(outside));
  EXPECT_TRUE(watcher.changed());
}

TEST_F(UpdateSettings, ResizesAVisibleMenuAfterReplacing) {
  (void)d.shell.create_window({"menu", "menu.html", "menu"});
  state::AppSettings p = start;
  p.keyboardLayout = "108";
  send(p);
  EXPECT_TRUE(d.log.has("tray.menu_geometry"));
  EXPECT_EQ(d.shell.window("menu")->position, (platform::Point{5, 6}));
}

}  // namespace
}  // namespace mewrix::test
