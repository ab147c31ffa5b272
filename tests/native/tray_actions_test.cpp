// The tray's actions on the fake tray: what each entry changes in memory, in the
// file, on the pages and on screen; pause and show/hide; icon clicks; marks put
// back when an action fails; syncs that run no action.
#include <gtest/gtest.h>

#include <filesystem>

#include "tray/i18n.h"
#include "tray_fixture.h"

namespace mewrix::test {
namespace {

using S = state::AppSettings;

state::AppSettings english() {
  S s;
  s.language = "en-US";
  return s;
}

TEST(TrayActions, BuildShowsTheIconWithItsMenuTooltipAndPicture) {
  TrayRig r;
  r.build(english());
  EXPECT_TRUE(r.tray.shown);
  EXPECT_EQ(r.tray.id, "mewrix-tray");
  EXPECT_EQ(r.tray.tooltip, "Mewrix");
  EXPECT_EQ(r.tray.menu.size(), 14u);  // no restart entry where that restart is not supported
  ASSERT_FALSE(r.tray.icon.empty());
  for (const auto& img : r.tray.icon) EXPECT_EQ(img.png.substr(1, 3), "PNG") << img.size;
  EXPECT_EQ(r.tray.icon.back().size, 256);
}

TEST(TrayActions, FlagEntriesFlipSaveSyncAndEmit) {
  struct Case {
    const char* id;
    bool S::*flag;
    std::vector<std::string> extra;  // what else happens, in order
  };
  const Case cases[] = {
      {"click_through", &S::clickThroughLocked, {}},       {"key_bubbles", &S::showKeyBubbles, {}},
      {"privacy_guard", &S::privacyPasswordGuard, {}},     {"sound_toggle", &S::soundEnabled, {}},
      {"typing_sound_toggle", &S::typingSoundEnabled, {}}, {"always_on_top", &S::alwaysOnTop, {"pet.on_top false"}},
      {"autostart", &S::autostart, {"autostart true"}},    {"mcp_toggle", &S::mcpEnabled, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TrayRig r;
    r.build(english());
    bool before = r.live().*c.flag;
    const auto saves = state::settings_save_counter();
    const auto applied = r.state->commits->applied();
    r.tray.click(c.id);
    // One save, one application of the change (the broadcast is counted below).
    EXPECT_EQ(state::settings_save_counter() - saves, 1u);
    EXPECT_EQ(r.state->commits->applied() - applied, 1u);
    EXPECT_EQ(r.live().*c.flag, !before);
    EXPECT_EQ(r.file().*c.flag, !before);
    EXPECT_EQ(r.tray.checked(c.id), !before);
    EXPECT_EQ(r.log, c.extra);
    auto events = r.settings_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(state::parse_app_settings(events[0]).value().*c.flag, !before);
    // Twice is back where it started.
    r.tray.click(c.id);
    EXPECT_EQ(r.live().*c.flag, before);
    EXPECT_EQ(r.tray.checked(c.id), before);
  }
  TrayRig r;
  r.build(english());
  r.tray.click("mcp_toggle");
  EXPECT_FALSE(r.state->mcp_enabled->load());
}

TEST(TrayActions, FailedAutostartChangesNothingAndPutsTheMarkBack) {
  TrayRig r;
  r.build(english());
  r.host.autostart_ok = false;
  r.tray.click("autostart");
  EXPECT_EQ(r.log, std::vector<std::string>{"autostart true"});
  EXPECT_FALSE(r.live().autostart);
  EXPECT_FALSE(r.file().autostart);
  EXPECT_TRUE(r.settings_events().empty());
  EXPECT_EQ(r.tray.checked("autostart"), false);
}

// A save that fails after a tray click changes nothing, puts the mark back and
// is told in the pet; the autostart entry is put back too.
TEST(TrayActions, FailedSaveChangesNothingAndIsToldInThePet) {
  for (const char* id : {"sound_toggle", "mcp_toggle", "obs_toggle", "autostart", "scale_50", "lang_ja-JP"}) {
    SCOPED_TRACE(id);
    TrayRig r;
    r.build(english());
    const S before = r.live();
    const auto checked_before = r.tray.checked(id);
    // A folder where the file should be makes every save fail, even for root.
    std::filesystem::remove(state::settings_path());
    std::filesystem::create_directories(state::settings_path() / "blocker");
    r.tray.click(id);
    EXPECT_EQ(state::serialize_app_settings(r.live()), state::serialize_app_settings(before));
    EXPECT_EQ(r.state->mcp_enabled->load(), before.mcpEnabled);
    EXPECT_TRUE(r.settings_events().empty());
    EXPECT_EQ(r.tray.checked(id), checked_before);
    auto notices = r.state->notices->take();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind(state::settings_save_failed_text(""), 0), 0u) << notices[0];
  }
}

TEST(TrayActions, ValueEntriesStoreTheirValue) {
  struct Case {
    const char* id;
    void (*before)(S&);
    void (*check)(const S&);
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"breed_calico", [](S&) {}, [](const S& s) { EXPECT_EQ(s.catBreed, "calico"); }, {}},
      {"breed_nerimo", [](S&) {}, [](const S& s) { EXPECT_EQ(s.catBreed, "black"); }, {}},  // not a known pet here
      {"scale_50",
       [](S&) {},
       [](const S& s) {
         EXPECT_EQ(s.scale, 0.5);
         EXPECT_EQ(s.x, 700);
         EXPECT_EQ(s.y, 500);
       },
       {"pet.place 65 0.5"}},
      {"kb_108", [](S&) {}, [](const S& s) { EXPECT_EQ(s.keyboardLayout, "108"); }, {"pet.place 108 1.0"}},
      {"kb_108",
       [](S& s) { s.liveCaptureEnabled = true; },
       [](const S& s) { EXPECT_EQ(s.keyboardLayout, "108"); },
       {"live.sync true 108", "pet.place 108 1.0"}},
      {"kb_viewer", [](S&) {}, [](const S& s) { EXPECT_EQ(s.keyboardOrientation, "viewer"); }, {}},
      {"tail_edge", [](S&) {}, [](const S& s) { EXPECT_EQ(s.tailKeyMode, "edge"); }, {}},
      {"fps_30", [](S&) {}, [](const S& s) { EXPECT_EQ(s.fpsCap, 30); }, {}},
      {"fps_60", [](S& s) { s.fpsCap = 30; }, [](const S& s) { EXPECT_EQ(s.fpsCap, 0); }, {}},
      {"lang_ko-KR", [](S&) {}, [](const S& s) { EXPECT_EQ(s.language, "ko-KR"); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TrayRig r;
    S s = english();
    c.before(s);
    r.build(s);
    r.tray.click(c.id);
    c.check(r.live());
    c.check(r.file());
    EXPECT_EQ(r.log, c.log);
    auto events = r.settings_events();
    ASSERT_EQ(events.size(), 1u);
    c.check(*state::parse_app_settings(events[0]));
  }
  // After a scale or frame-rate click exactly one entry of its group is checked.
  TrayRig r;
  r.build(english());
  r.tray.click("scale_50");
  r.tray.click("fps_30");
  std::vector<std::string> checked = r.checked_ids();
  for (const char* off : {"scale_100", "fps_60"}) EXPECT_EQ(std::count(checked.begin(), checked.end(), off), 0) << off;
  for (const char* on : {"scale_50", "fps_30"}) EXPECT_EQ(std::count(checked.begin(), checked.end(), on), 1) << on;
}

TEST(TrayActions, LanguageRebuildsTheMenuBeforeThePagesHear) {
  TrayRig r;
  r.build(english());
  std::string label_at_emit;
  r.shell.listen("mewrix-settings", [&](const std::string&) { label_at_emit = r.tray.menu[0].label; });
  r.tray.click("lang_ja-JP");
  EXPECT_EQ(label_at_emit, tray::i18n_text("ja-JP", "tray.toggle_show"));
  EXPECT_NE(label_at_emit, "Show / Hide Mewrix");
  EXPECT_EQ(r.tray.checked("lang_ja-JP"), true);
  EXPECT_EQ(r.tray.checked("lang_en-US"), false);
}

TEST(TrayActions, ObsAndLiveEntries) {
  {
    SCOPED_TRACE("OBS only while OBS is off");
    TrayRig r;
    S s = english();
    s.obsPort = 0;
    r.build(s);
    r.tray.click("obs_hide_pet");
    EXPECT_TRUE(r.live().obsEnabled && r.live().obsHidePet);
    EXPECT_EQ(r.live().obsPort, 27421);
    EXPECT_EQ(r.log, (std::vector<std::string>{"obs.sync true 27421", "pet.visible false"}));
    EXPECT_EQ(r.tray.checked("obs_toggle"), true);
    EXPECT_EQ(r.tray.checked("obs_hide_pet"), true);
    EXPECT_FALSE(r.visible());
    EXPECT_EQ(r.settings_events().size(), 1u);
  }
  {
    SCOPED_TRACE("OBS off drops OBS only and shows the pet");
    TrayRig r;
    S s = english();
    s.obsEnabled = true;
    s.obsHidePet = true;
    r.build(s);
    r.tray.click("obs_toggle");
    EXPECT_FALSE(r.live().obsEnabled);
    EXPECT_FALSE(r.live().obsHidePet);
    EXPECT_EQ(r.log, (std::vector<std::string>{"obs.sync false 27421", "pet.visible true"}));
  }
  {
    SCOPED_TRACE("OBS off while the live window hides the pet");
    TrayRig r;
    S s = english();
    s.obsEnabled = true;
    s.liveCaptureEnabled = true;
    s.liveHidePet = true;
    r.build(s);
    r.tray.click("obs_toggle");
    EXPECT_EQ(r.log, (std::vector<std::string>{"obs.sync false 27421"}));
  }
  {
    SCOPED_TRACE("preview with OBS on");
    TrayRig r;
    S s = english();
    s.obsEnabled = true;
    s.obsPort = 28000;
    r.build(s);
    r.tray.click("obs_open_browser");
    EXPECT_EQ(r.log, (std::vector<std::string>{"obs.sync true 28000", "open http://127.0.0.1:28000/obs"}));
    EXPECT_TRUE(r.settings_events().empty());
  }
  {
    SCOPED_TRACE("preview with OBS off turns it on");
    TrayRig r;
    r.build(english());
    r.tray.click("obs_open_browser");
    EXPECT_TRUE(r.file().obsEnabled);
    EXPECT_EQ(r.settings_events().size(), 1u);
    EXPECT_EQ(r.tray.checked("obs_toggle"), true);
    EXPECT_EQ(r.log.back(), "open http://127.0.0.1:27421/obs");
  }
  {
    SCOPED_TRACE("live window off while it hid the pet");
    TrayRig r;
    S s = english();
    s.liveCaptureEnabled = true;
    s.liveHidePet = true;
    r.build(s);
    r.tray.click("live_capture_toggle");
    EXPECT_FALSE(r.live().liveCaptureEnabled || r.live().liveHidePet);
    EXPECT_EQ(r.log, (std::vector<std::string>{"live.sync false 65", "pet.visible true"}));
  }
  {
    SCOPED_TRACE("live window on while OBS only hides the pet");
    TrayRig r;
    S s = english();
    s.obsEnabled = true;
    s.obsHidePet = true;
    r.build(s);
    r.tray.click("live_capture_toggle");
    EXPECT_TRUE(r.live().liveCaptureEnabled);
    EXPECT_EQ(r.log, (std::vector<std::string>{"live.sync true 65"}));
  }
  {
    SCOPED_TRACE("live window only while it is off");
    TrayRig r;
    r.build(english());
    r.tray.click("live_hide_pet");
    EXPECT_TRUE(r.live().liveCaptureEnabled && r.live().liveHidePet);
    EXPECT_EQ(r.log, (std::vector<std::string>{"live.sync true 65", "pet.visible false"}));
  }
  {
    SCOPED_TRACE("paused: the options leave the pet hidden");
    TrayRig r;
    r.build(english());
    r.tray.click("pause_guard");
    r.log.clear();
    r.tray.click("obs_toggle");
    r.tray.click("obs_toggle");
    EXPECT_EQ(r.log, (std::vector<std::string>{"obs.sync true 27421", "obs.sync false 27421"}));
  }
}

TEST(TrayActions, PauseRemovesTheHooksAndHidesUntilResumed) {
  TrayRig r;
  r.build(english());
  r.tray.click("pause_guard");
  EXPECT_TRUE(r.state->paused->load());
  EXPECT_EQ(r.log, (std::vector<std::string>{"hooks.paused true", "pet.visible false"}));
  EXPECT_EQ(r.tray.checked("pause_guard"), true);
  EXPECT_EQ(r.tray.tooltip, "Mewrix (Pause Hooks & Hide (Anti-Cheat Safe))");
  EXPECT_FALSE(r.visible());
  EXPECT_EQ(r.menu.hides, 1);
  // A sync of the settings leaves the pause mark alone.
  r.desktop_tray->sync_tray_checks(r.live());
  EXPECT_EQ(r.tray.checked("pause_guard"), true);
  // A rebuild takes the mark and the tooltip from the paused state.
  r.desktop_tray->refresh_tray();
  EXPECT_EQ(r.tray.checked("pause_guard"), true);
  EXPECT_EQ(r.tray.tooltip, "Mewrix (Pause Hooks & Hide (Anti-Cheat Safe))");

  r.log.clear();
  r.tray.click("pause_guard");
  EXPECT_FALSE(r.state->paused->load());
  EXPECT_EQ(r.log, (std::vector<std::string>{"hooks.paused false", "pet.visible true"}));
  EXPECT_EQ(r.tray.checked("pause_guard"), false);
  EXPECT_EQ(r.tray.tooltip, "Mewrix");
  EXPECT_TRUE(r.visible());
  EXPECT_TRUE(r.settings_events().empty());
}

TEST(TrayActions, ShowHideAndIconClicks) {
  for (bool by_icon : {false, true}) {
    SCOPED_TRACE(by_icon ? "icon" : "menu entry");
    auto click = [&](TrayRig& r) {
      if (by_icon) r.tray.activate();
      else r.tray.click("toggle_show");
    };
    {
      TrayRig r;
      r.build(english());
      click(r);  // visible: hides, no setting changes, and the menu window with it
      EXPECT_FALSE(r.visible());
      EXPECT_TRUE(r.settings_events().empty());
      EXPECT_EQ(r.menu.hides, 1);
      click(r);
      EXPECT_TRUE(r.visible());
      EXPECT_EQ(r.menu.hides, 1);
    }
    {
      TrayRig r;  // hidden by OBS only: both hide options dropped, OBS stays on
      S s = english();
      s.obsEnabled = true;
      s.obsHidePet = true;
      s.liveHidePet = true;
      r.build(s);
      r.pet.set_pet_visible(false);
      r.log.clear();
      click(r);
      EXPECT_TRUE(r.visible());
      EXPECT_FALSE(r.file().obsHidePet || r.file().liveHidePet);
      EXPECT_TRUE(r.live().obsEnabled);
      EXPECT_EQ(r.settings_events().size(), 1u);
      EXPECT_EQ(r.tray.checked("obs_hide_pet"), false);
      EXPECT_EQ(r.log, (std::vector<std::string>{"pet.visible true"}));
    }
    {
      TrayRig r;  // paused: ends the pause, whatever OBS only says
      S s = english();
      s.obsEnabled = true;
      s.obsHidePet = true;
      r.build(s);
      r.tray.click("pause_guard");
      r.log.clear();
      click(r);
      EXPECT_FALSE(r.state->paused->load());
      EXPECT_EQ(r.log, (std::vector<std::string>{"hooks.paused false", "pet.visible true"}));
      EXPECT_EQ(r.tray.checked("pause_guard"), false);
      EXPECT_EQ(r.tray.tooltip, "Mewrix");
      EXPECT_TRUE(r.live().obsHidePet);
    }
  }
  // Without a pet window the pet counts as shown, so a click hides.
  TrayRig r;
  r.build(english());
  (void)r.shell.close_window("main");
  r.tray.activate();
  EXPECT_EQ(r.log, (std::vector<std::string>{"pet.visible false"}));
}

TEST(TrayActions, DisplayChoice) {
  auto displays = [] {
    petwindow::DisplayInfo a{"DP-1", "", 0, 0, 1920, 1040, 1.0, true};
    petwindow::DisplayInfo b{"HDMI-1", "Wide", 1920, 0, 2560, 1440, 1.0, false};
    return std::vector<petwindow::DisplayInfo>{a, b};
  };
  {
    SCOPED_TRACE("a listed display");
    TrayRig r;
    r.pet.displays = displays();
    r.build(english());
    r.tray.click("win_display:HDMI-1");
    auto s = r.file();
    EXPECT_EQ(s.windowsDisplayId, "HDMI-1");
    // Bottom right of its work area: 1920 + 2560 - 420 - 28, 1440 - 440 - 16.
    EXPECT_EQ(s.x, 4032);
    EXPECT_EQ(s.y, 984);
    EXPECT_EQ(r.shell.window("main")->position, (platform::Point{4032, 984}));
    EXPECT_EQ(r.tray.checked("win_display:HDMI-1"), true);
    EXPECT_EQ(r.tray.checked("win_display:DP-1"), false);
    EXPECT_EQ(r.tray.checked("win_display_free"), false);
    EXPECT_EQ(r.tray.entry("win_display:HDMI-1")->label, "显示器 2（Wide）");
    EXPECT_EQ(r.settings_events().size(), 1u);
  }
  {
    SCOPED_TRACE("a display that is gone");
    TrayRig r;
    r.pet.displays = displays();
    r.build(english());
    r.tray.click("win_display:DVI-9");
    EXPECT_EQ(r.file().windowsDisplayId, std::nullopt);
    EXPECT_TRUE(r.settings_events().empty());
    EXPECT_EQ(r.tray.checked("win_display_free"), true);
  }
  {
    SCOPED_TRACE("a display that is gone, clicked on its stale entry");
    TrayRig r;
    r.pet.displays = displays();
    r.build(english());
    r.pet.displays.pop_back();
    r.tray.click("win_display:HDMI-1");
    EXPECT_EQ(r.file().windowsDisplayId, std::nullopt);
    EXPECT_EQ(r.tray.entry("win_display:HDMI-1"), nullptr);  // the submenu was rebuilt
    EXPECT_EQ(r.tray.checked("win_display_free"), true);
  }
  {
    SCOPED_TRACE("free placement keeps the current position");
    TrayRig r;
    r.pet.displays = displays();
    S s = english();
    s.windowsDisplayId = "DP-1";
    r.build(s);
    (void)r.shell.set_window_position("main", {300, 200});
    r.tray.click("win_display_free");
    EXPECT_EQ(r.file().windowsDisplayId, std::nullopt);
    EXPECT_EQ(r.file().x, 300);
    EXPECT_EQ(r.file().y, 200);
    EXPECT_EQ(r.tray.checked("win_display_free"), true);
    EXPECT_EQ(r.tray.checked("win_display:DP-1"), false);
  }
  {
    SCOPED_TRACE("the pet window's builder refreshes the submenu");
    TrayRig r;
    r.build(english());
    EXPECT_EQ(r.tray.entry("win_display:DP-1"), nullptr);
    ASSERT_TRUE(r.pet.builder);
    r.pet.builder(displays());
    EXPECT_EQ(r.tray.entry("win_display:DP-1")->label, "主显示器");
  }
}

TEST(TrayActions, CommandLikeEntries) {
  TrayRig r;
  r.build(english());
  r.tray.click("tail_pick_keys");
  EXPECT_EQ(r.shell.events_named("mewrix-open-tail-picker").size(), 1u);
  r.tray.click("reset_pos");
  r.tray.click("check_update");
  r.tray.click("restart_as_admin");  // not supported here: nothing
  r.tray.click("no_such_entry");
  r.tray.click("quit");
  EXPECT_EQ(r.log, (std::vector<std::string>{"pet.visible true", "pet.reset", "pet.visible true", "update.check en-US",
                                             "quit"}));

  TrayRig elevated;
  elevated.build(english(), true, true);
  elevated.tray.click("restart_as_admin");
  EXPECT_TRUE(elevated.log.empty());
  EXPECT_EQ(elevated.tray.tooltip, "Mewrix (Admin · Game Input Ready)");

  TrayRig plain;
  plain.build(english(), false, true);
  plain.tray.click("restart_as_admin");
  EXPECT_EQ(plain.log, std::vector<std::string>{"restart.elevated"});

  // The shortcut entry drops its result.
  plain.tray.click("desktop_shortcut");
  EXPECT_TRUE(std::filesystem::exists(plain.folders.desktop / "Mewrix.desktop"));
}

TEST(TrayActions, SyncsRunNoAction) {
  TrayRig r;
  r.build(english());
  auto saves = state::settings_save_counter();
  S s = english();
  s.soundEnabled = false;
  s.autostart = true;
  s.scale = 0.5;
  r.desktop_tray->sync_tray_checks(s);
  (void)r.shell.emit("mewrix-settings", state::serialize_app_settings(s));
  EXPECT_TRUE(r.log.empty());
  EXPECT_EQ(r.shell.events().size(), 1u);  // only the test's own
  EXPECT_EQ(state::settings_save_counter(), saves);
  EXPECT_EQ(r.tray.checked("sound_toggle"), false);
  EXPECT_EQ(r.tray.checked("autostart"), true);
  EXPECT_EQ(r.tray.checked("scale_50"), true);
  EXPECT_EQ(r.tray.checked("scale_100"), false);
  // A payload that is no settings record is ignored.
  (void)r.shell.emit("mewrix-settings", "{\"x\":");
  EXPECT_EQ(r.tray.checked("sound_toggle"), false);
}

}  // namespace
}  // namespace mewrix::test
