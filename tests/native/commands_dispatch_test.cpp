// The command dispatcher: every name, the argument rules with their error texts,
// and the small command bodies.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

#include "app/exit.h"
#include "startup_fixture.h"
#include "util/json.h"

namespace mewrix::test {
namespace {

struct Dispatch : ::testing::Test {
  DesktopApp d;
  void SetUp() override { d.build(); }
  fake::FakeAnswer call(const std::string& name, const std::string& payload = "{}") {
    return d.shell.invoke(name, payload);
  }
};

TEST_F(Dispatch, EveryCommandIsKnownAndOthersAreNotFound) {
  const char* names[] = {"get_settings",
                         "update_settings",
                         "get_cats",
                         "get_app_version",
                         "get_resolved_locale",
                         "get_admin_status",
                         "restart_as_admin",
                         "get_game_active",
                         "trim_idle_memory",
                         "diagnose_macos_input",
                         "quit_app",
                         "set_dragging",
                         "start_pet_drag",
                         "wait_linux_drag_end",
                         "save_window_pos",
                         "reset_position",
                         "set_peek_edge",
                         "sync_peek_edge_after_drag",
                         "preview_scale",
                         "preview_opacity",
                         "set_menu_open",
                         "open_context_menu",
                         "close_context_menu",
                         "open_tail_picker_from_menu",
                         "set_tail_picker_bounds",
                         "save_tail_picker_selection",
                         "get_obs_url",
                         "close_live_capture_window",
                         "get_mcp_config",
                         "get_agent_hooks_config",
                         "create_desktop_shortcut",
                         "get_cached_update_info",
                         "check_for_update",
                         "install_update",
                         "set_update_banner_open",
                         "open_release_page",
                         "is_win7_ulw_mode",
                         "win7_present_frame",
                         "win7_sync_overlay",
                         "write_clipboard",
                         "set_live_chroma_color"};
  EXPECT_EQ(std::size(names), 41u);
  for (const char* n : names) {
    auto a = call(n);
    EXPECT_TRUE(a.answered) << n;
    EXPECT_NE(a.text, platform::command_not_found_text(n)) << n;
  }
  for (const char* n : {"Get_settings", "get_settings ", "", "getSettings"}) {
    auto a = call(n);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, std::string("Command ") + n + " not found");
  }
}

struct ArgCase {
  const char* command;
  const char* payload;
  const char* error;
};

TEST_F(Dispatch, ArgumentErrors) {
  const ArgCase cases[] = {
      {"set_dragging", "{}", "command set_dragging missing required key dragging"},
      {"set_dragging", "[true]", "command set_dragging missing required key dragging"},
      {"set_dragging", "not json", "command set_dragging missing required key dragging"},
      {"set_dragging", R"({"dragging":"yes"})",
       "invalid args `dragging` for command `set_dragging`: invalid type: string \"yes\", expected a boolean"},
      {"set_dragging", R"({"dragging":null})",
       "invalid args `dragging` for command `set_dragging`: invalid type: null, expected a boolean"},
      {"set_menu_open", R"({"open":1})",
       "invalid args `open` for command `set_menu_open`: invalid type: integer `1`, expected a boolean"},
      {"set_update_banner_open", "{}", "command set_update_banner_open missing required key open"},
      {"preview_scale", R"({"scale":"big"})",
       "invalid args `scale` for command `preview_scale`: invalid type: string \"big\", expected f64"},
      {"preview_opacity", R"({"opacity":true})",
       "invalid args `opacity` for command `preview_opacity`: invalid type: boolean `true`, expected f64"},
      {"set_peek_edge", R"({"edge":1.5})",
       "invalid args `edge` for command `set_peek_edge`: invalid type: floating point `1.5`, expected a string"},
      {"open_release_page", "{}", "command open_release_page missing required key url"},
      {"save_tail_picker_selection", R"({"keyIds":"enter"})",
       "invalid args `keyIds` for command `save_tail_picker_selection`: invalid type: string \"enter\", expected a "
       "sequence"},
      {"save_tail_picker_selection", R"({"keyIds":["enter",5]})",
       "invalid args `keyIds` for command `save_tail_picker_selection`: invalid type: integer `5`, expected a string"},
      {"win7_sync_overlay", R"({"focusMenu":true})", "command win7_sync_overlay missing required key rects"},
      {"win7_sync_overlay", R"({"rects":[1,2.5],"focusMenu":true})",
       "invalid args `rects` for command `win7_sync_overlay`: invalid type: floating point `2.5`, expected i32"},
      {"win7_sync_overlay", R"({"rects":[3000000000],"focusMenu":true})",
       "invalid args `rects` for command `win7_sync_overlay`: invalid value: integer `3000000000`, expected i32"},
      // Arguments are read in order: the first failure answers.
      {"win7_sync_overlay", R"({"rects":"x"})",
       "invalid args `rects` for command `win7_sync_overlay`: invalid type: string \"x\", expected a sequence"},
      {"win7_sync_overlay", R"({"rects":[]})", "command win7_sync_overlay missing required key focusMenu"},
      {"update_settings", "{}", "command update_settings missing required key patch"},
      {"write_clipboard", "{}", "command write_clipboard missing required key text"},
      {"write_clipboard", R"({"text":5})",
       "invalid args `text` for command `write_clipboard`: invalid type: integer `5`, expected a string"},
      {"install_update", "{}", "command install_update missing required key info"},
      {"install_update", R"({"info":3})",
       "invalid args `info` for command `install_update`: invalid type: integer `3`, expected struct UpdateInfo"},
      {"set_tail_picker_bounds", R"({"bounds":{"toolbar":[0,0,1,1],"keyboard":[0,0,1,1]}})",
       "invalid args `bounds` for command `set_tail_picker_bounds`: missing field `closeButton`"},
      {"set_tail_picker_bounds", R"({"bounds":[[0,0,1,1],[0,0,1,1]]})",
       "invalid args `bounds` for command `set_tail_picker_bounds`: invalid length 2, expected struct "
       "TailPickerBounds with 3 elements"},
      {"set_tail_picker_bounds", R"({"bounds":[[0,0,1,1],[0,0,1,1],[0,0,1,1],[0,0,1,1]]})",
       "invalid args `bounds` for command `set_tail_picker_bounds`: invalid length 4, expected fewer elements in "
       "array"},
      {"set_tail_picker_bounds", R"({"bounds":[[0,0,1],[0,0,1,1],[0,0,1,1]]})",
       "invalid args `bounds` for command `set_tail_picker_bounds`: invalid length 3, expected an array of length 4"},
      {"set_tail_picker_bounds", R"({"bounds":[[0,0,1,1,1],[0,0,1,1],[0,0,1,1]]})",
       "invalid args `bounds` for command `set_tail_picker_bounds`: invalid length 5, expected fewer elements in "
       "array"},
      {"set_tail_picker_bounds", R"({"bounds":"x"})",
       "invalid args `bounds` for command `set_tail_picker_bounds`: invalid type: string \"x\", expected struct "
       "TailPickerBounds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.payload);
    auto a = call(c.command, c.payload);
    EXPECT_TRUE(a.answered);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, c.error);
  }
  // Nothing changed by a refused call.
  EXPECT_FALSE(d.app.state->dragging->load());
  EXPECT_FALSE(d.shell.clipboard().has_value());
  EXPECT_FALSE(d.app.state->tail_picker_bounds->get().has_value());
}

TEST_F(Dispatch, ByteBodiesAreRefusedWhereNamedArgumentsAreNeeded) {
  auto a = d.shell.invoke_raw("set_dragging", "abc");
  EXPECT_EQ(a.text, "command set_dragging expected a value for key dragging but the IPC call used a bytes payload");
  a = d.shell.invoke_raw("set_tail_picker_bounds", "abc");
  EXPECT_EQ(a.text,
            "command set_tail_picker_bounds expected a value for key bounds but the IPC call used a bytes payload");
  // Commands without arguments ignore the payload.
  a = d.shell.invoke_raw("get_app_version", "abc");
  EXPECT_TRUE(a.ok);
  a = d.shell.invoke_raw("win7_present_frame", std::string(16, '\0'), {{"x-w", "2"}, {"x-h", "2"}});
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "null");
}

TEST_F(Dispatch, WriteClipboardPutsTheTextOnTheSystemClipboard) {
  const std::string text = "{\"name\":\"\U0001F408\u200D\u2B1B \u7C73\u745E\u514B\"}\n";
  json::Value payload = json::Value::object();
  payload["text"] = text;
  auto a = call("write_clipboard", json::dump(payload));
  EXPECT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "null");
  EXPECT_EQ(d.shell.clipboard(), text);
}

TEST_F(Dispatch, SimpleReplies) {
  struct Case {
    const char* command;
    const char* payload;
    const char* reply;
  };
  const Case cases[] = {
      {"get_app_version", "{}", "\"5.1.3\""},
      {"diagnose_macos_input", "{}", "null"},
      {"get_game_active", "{}", "false"},
      {"get_obs_url", "{}", "\"http://127.0.0.1:27421/obs\""},
      {"get_admin_status", "{}", "{\"supported\":true,\"elevated\":false,\"macInputDiag\":false}"},
      {"restart_as_admin", "{}", "null"},
      {"is_win7_ulw_mode", "{}", "false"},
      {"wait_linux_drag_end", "{}", "true"},
      {"start_pet_drag", "{}", "true"},
      {"get_cached_update_info", "{}", "null"},
      {"get_agent_hooks_config", "{}", "\"hooks text\""},
      {"get_cats", "{}", "[{\"id\":\"black\"}]"},
      {"open_context_menu", "{}", R"({"menuWindow":true})"},
      {"close_live_capture_window", "{}", "null"},
      {"win7_sync_overlay", R"({"rects":[1,2,3,4,5,6,7],"focusMenu":false})", "null"},
  };
  for (const auto& c : cases) {
    auto a = call(c.command, c.payload);
    EXPECT_TRUE(a.ok) << c.command << ": " << a.text;
    EXPECT_EQ(a.text, c.reply) << c.command;
  }
  EXPECT_TRUE(d.log.has("tray.restart_as_admin"));
  EXPECT_FALSE(call("create_desktop_shortcut").ok);
  EXPECT_EQ(call("create_desktop_shortcut").text, "Failed to create desktop shortcut");
  auto check = call("check_for_update");
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.text, "offline");
  EXPECT_TRUE(call("install_update", R"({"info":{"version":"9"}})").ok);
  EXPECT_TRUE(d.log.has("updater.install"));
  EXPECT_TRUE(call("open_release_page", R"({"url":"https://example.invalid/r"})").ok);
  EXPECT_TRUE(d.log.has("updater.open https://example.invalid/r"));
}

// Services whose work throws, as a failing download, release check, drag or
// window build might.
struct ThrowingUpdater : RecUpdater {
  using RecUpdater::RecUpdater;
  Result<std::string> check_latest_release() override { throw std::runtime_error("disk on fire"); }
  Status download_and_install_update(const json::Value&) override { throw std::runtime_error("disk on fire"); }
};
struct ThrowingMotion : RecMotion {
  using RecMotion::RecMotion;
  bool run_native_drag(std::optional<platform::Point>) override { throw std::runtime_error("disk on fire"); }
};
struct ThrowingTray : RecTray {
  using RecTray::RecTray;
  void open_context_menu(platform::Invocation) override { throw std::runtime_error("disk on fire"); }
};
struct ThrowingObs : RecObs {
  using RecObs::RecObs;
  void close_live_capture_window(platform::Invocation) override { throw 42; }
};

TEST_F(Dispatch, ATaskWhoseWorkThrowsAnswersAnErrorAndTheProgramRunsOn) {
  // Each task on a thread of its own, as in the program: an exception escaping
  // one would end this test process.
  app::task_runner() = [](std::function<void()> fn) { std::thread(std::move(fn)).join(); };
  ThrowingUpdater updater{d.log};
  ThrowingMotion motion{d.log};
  ThrowingTray tray{d.log};
  ThrowingObs obs{d.log};
  d.app.services.updater = &updater;
  d.app.services.motion = &motion;
  d.app.services.tray = &tray;
  d.app.services.obs = &obs;
  struct Case {
    const char* command;
    const char* payload;
    bool ok;
    const char* reply;
  };
  const Case cases[] = {
      {"check_for_update", "{}", false, "检查更新任务异常: disk on fire"},
      {"install_update", R"({"info":{"version":"9"}})", false, "安装更新任务异常: disk on fire"},
      {"start_pet_drag", "{}", false, "disk on fire"},
      {"open_context_menu", "{}", false, "disk on fire"},
      {"close_live_capture_window", "{}", false, "unknown error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto a = call(c.command, c.payload);
    EXPECT_TRUE(a.answered);
    EXPECT_EQ(a.ok, c.ok);
    EXPECT_EQ(a.text, c.reply);
  }
  EXPECT_EQ(call("get_app_version").text, "\"5.1.3\"");
}

TEST_F(Dispatch, ElevatedProcessDoesNotRestart) {
  d.instance.elevated = true;
  EXPECT_EQ(call("get_admin_status").text, "{\"supported\":true,\"elevated\":true,\"macInputDiag\":false}");
  EXPECT_EQ(call("restart_as_admin").text, "null");
  EXPECT_FALSE(d.log.has("tray.restart_as_admin"));
}

TEST_F(Dispatch, ObsUrlPortAndLocale) {
  d.app.state->settings->with([](state::AppSettings& s) {
    s.obsPort = 0;
    s.language = "ja";
    return 0;
  });
  EXPECT_EQ(call("get_obs_url").text, "\"http://127.0.0.1:27421/obs\"");
  EXPECT_EQ(call("get_resolved_locale").text, "\"ja-JP\"");
  d.app.state->settings->with([](state::AppSettings& s) { return s.obsPort = 8080; });
  EXPECT_EQ(call("get_obs_url").text, "\"http://127.0.0.1:8080/obs\"");
}

TEST_F(Dispatch, FlagsAndDragging) {
  EXPECT_EQ(call("set_dragging", R"({"dragging":true})").text, "null");
  EXPECT_TRUE(d.app.state->dragging->load());
  d.motion.drag_active = true;
  call("set_dragging", R"({"dragging":false})");
  EXPECT_TRUE(d.app.state->dragging->load());  // the native drag clears it itself
  d.motion.drag_active = false;
  call("set_dragging", R"({"dragging":false})");
  EXPECT_FALSE(d.app.state->dragging->load());
  call("set_menu_open", R"({"open":true})");
  EXPECT_TRUE(d.app.state->menu_open->load());
  call("set_update_banner_open", R"({"open":true})");
  EXPECT_TRUE(d.app.state->update_banner_open->load());
  call("close_context_menu");
  EXPECT_FALSE(d.app.state->menu_open->load());
  EXPECT_TRUE(d.log.has("tray.menu_close_watcher"));
}

// What a page sets that decides where the pet takes clicks, and a settings change
// from the page or from the file, wake the cursor watcher from its rest: it hears
// of nothing of this from the X server, and a click right after would meet the
// click-through it had before.
TEST_F(Dispatch, WhatDecidesClicksWakesTheCursorWatcher) {
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"dragging", [&] { call("set_dragging", R"({"dragging":true})"); }},
      {"dragging no longer", [&] { call("set_dragging", R"({"dragging":false})"); }},
      {"the menu open", [&] { call("set_menu_open", R"({"open":true})"); }},
      {"the menu closed", [&] { call("close_context_menu"); }},
      {"the update banner open", [&] { call("set_update_banner_open", R"({"open":true})"); }},
      {"a peek edge", [&] { call("set_peek_edge", R"({"edge":"right"})"); }},
      {"tail picker bounds", [&] { call("set_tail_picker_bounds", R"({"bounds":[[0,0,1,1],[0,0,1,1],[0,0,1,1]]})"); }},
      {"tail picker closed", [&] { call("set_tail_picker_bounds", R"({"bounds":null})"); }},
      {"a setting from the page",
       [&] {
         state::AppSettings s = d.live();
         s.clickThroughLocked = true;
         call("update_settings", "{\"patch\":" + state::serialize_app_settings(s) + "}");
       }},
      {"a setting from the file (the language)",
       [&] {
         state::AppSettings s = d.live();
         s.language = "zh-CN";
         d.write_settings_file(state::serialize_app_settings_pretty(s));
         app::reload_and_apply_settings(d.app);
       }},
  };
  for (const auto& c : cases) {
    std::uint64_t before = d.input_flags.activity.count();
    c.change();
    EXPECT_GT(d.input_flags.activity.count(), before) << c.what;
  }
}

TEST_F(Dispatch, PreviewsAreNormalisedAndEmitted) {
  const std::pair<double, const char*> opacity[] = {{50, "0.5"},  {10, "0.2"},  {5, "1.0"},  {0.1, "0.2"},
                                                    {100, "1.0"}, {250, "1.0"}, {0.7, "0.7"}};
  for (auto [in, out] : opacity) {
    d.shell.clear_events();
    EXPECT_EQ(call("preview_opacity", "{\"opacity\":" + json::dump(json::Value(in)) + "}").text, "null");
    auto ev = d.shell.events_named("mewrix-opacity-preview");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload, out) << in;
  }
  const std::pair<double, const char*> scale[] = {{3, "1.5"}, {0, "0.2"}, {0.75, "0.75"}};
  for (auto [in, out] : scale) {
    d.shell.clear_events();
    call("preview_scale", "{\"scale\":" + json::dump(json::Value(in)) + "}");
    auto ev = d.shell.events_named("mewrix-scale-preview");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload, out);
  }
  EXPECT_EQ(d.live().opacity, 1.0);  // previews never store
}

TEST_F(Dispatch, PeekEdges) {
  const std::pair<const char*, const char*> edges[] = {
      {"left", "\"left\""}, {"right", "\"right\""}, {"Left", "\"none\""}, {"right ", "\"none\""}, {"top", "\"none\""}};
  for (auto [in, out] : edges) {
    d.shell.clear_events();
    call("set_peek_edge", std::string("{\"edge\":\"") + in + "\"}");
    auto ev = d.shell.events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].name, "mewrix-peek-preview");
    EXPECT_EQ(ev[0].payload, "\"none\"");
    EXPECT_EQ(ev[1].name, "mewrix-peek-edge");
    EXPECT_EQ(ev[1].payload, out);
    EXPECT_EQ("\"" + d.app.state->peek_edge->get() + "\"", out);
  }
  // After a native drag that snapped, the stored edge is answered without snapping.
  d.app.state->peek_edge->set("right");
  d.motion.snap_done = true;
  EXPECT_EQ(call("sync_peek_edge_after_drag").text, "\"right\"");
  EXPECT_FALSE(d.log.has("motion.snap"));
  EXPECT_EQ(call("sync_peek_edge_after_drag").text, "\"left\"");
  EXPECT_TRUE(d.log.has("motion.snap"));
}

TEST_F(Dispatch, TailPickerBounds) {
  EXPECT_EQ(
      call("set_tail_picker_bounds",
           R"({"bounds":{"toolbar":[0,0,1,0.1],"keyboard":[0.1,0.5,0.9,0.9],"closeButton":[0.9,0,1,0.1],"extra":1}})")
          .text,
      "null");
  auto b = d.app.state->tail_picker_bounds->get();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->keyboard, (state::Rect4{0.1, 0.5, 0.9, 0.9}));
  call("set_tail_picker_bounds", R"({"bounds":[[1,2,3,4],[5,6,7,8],[9,10,11,12]]})");
  b = d.app.state->tail_picker_bounds->get();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->closeButton, (state::Rect4{9, 10, 11, 12}));
  // A refused record leaves the stored one.
  call("set_tail_picker_bounds", R"({"bounds":[[1,2,3,4]]})");
  EXPECT_TRUE(d.app.state->tail_picker_bounds->get());
  for (const char* clear : {R"({"bounds":null})", "{}", "[1]"}) {
    call("set_tail_picker_bounds", R"({"bounds":[[1,2,3,4],[5,6,7,8],[9,10,11,12]]})");
    EXPECT_EQ(call("set_tail_picker_bounds", clear).text, "null");
    EXPECT_FALSE(d.app.state->tail_picker_bounds->get()) << clear;
  }
}

TEST_F(Dispatch, SaveTailPickerSelection) {
  std::string ids = "[";
  for (int i = 0; i < 130; ++i) ids += (i ? ",\"k" : "\"k") + std::to_string(i) + "\"";
  ids += "]";
  auto a = call("save_tail_picker_selection", "{\"keyIds\":" + ids + "}");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(d.live().tailKeyIds.size(), 120u);
  EXPECT_EQ(d.live().tailKeyMode, "custom");
  EXPECT_EQ(state::load_settings().tailKeyIds.size(), 120u);
  EXPECT_EQ(d.shell.events_named("mewrix-settings").size(), 1u);
  EXPECT_EQ(a.text, state::serialize_app_settings(d.live()));

  // A settings file that cannot be replaced: the error text, and nothing changes.
  std::filesystem::remove(state::settings_path());
  std::filesystem::create_directories(state::settings_path() / "blocker");
  d.shell.clear_events();
  a = call("save_tail_picker_selection", R"({"keyIds":["enter"]})");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text.rfind("保存自定义尾巴按键失败: ", 0), 0u) << a.text;
  EXPECT_EQ(d.live().tailKeyIds.size(), 120u);
  EXPECT_TRUE(d.shell.events().empty());
}

TEST_F(Dispatch, TrimIdleMemoryAtMostEvery45Seconds) {
  call("trim_idle_memory");
  auto first = d.app.last_memory_trim_ms->load();
  EXPECT_NE(first, 0u);
  d.clock.advance(10'000);
  EXPECT_EQ(call("trim_idle_memory").text, "null");
  EXPECT_EQ(d.app.last_memory_trim_ms->load(), first);
  d.clock.advance(35'000);
  call("trim_idle_memory");
  EXPECT_EQ(d.app.last_memory_trim_ms->load(), first + 45'000);
}

TEST_F(Dispatch, McpConfigText) {
  d.app.exe = "/opt/Mew \"rix\"/mewrix";
  auto a = call("get_mcp_config");
  ASSERT_TRUE(a.ok);
  auto text = json::parse(a.text)->get<std::string>();
  EXPECT_EQ(text,
            "{\n  \"mcpServers\": {\n    \"mewrix\": {\n      \"args\": [\n        \"--mcp\"\n      ],\n      "
            "\"command\": \"/opt/Mew \\\"rix\\\"/mewrix\"\n    }\n  }\n}");
}

TEST_F(Dispatch, QuitAppEndsWithStatusZeroAndFreesTheLock) {
  d.instance.holds_lock = true;
  (void)d.shell.create_window({"live", "obs.html", "live"});
  auto a = call("quit_app");
  EXPECT_EQ(a.text, "null");
  EXPECT_EQ(d.shell.exit_status(), std::optional<int>(0));
  EXPECT_TRUE(d.app.state->quitting->load());
  EXPECT_FALSE(d.instance.holds_lock);
  EXPECT_FALSE(d.shell.has_window("live"));
  EXPECT_TRUE(d.log.has("obs.shutdown"));
}

TEST_F(Dispatch, OpenTailPickerFromMenu) {
  (void)d.shell.create_window({"menu", "menu.html", "menu"});
  (void)d.shell.hide_window("main");
  d.app.state->menu_open->store(true);
  EXPECT_EQ(call("open_tail_picker_from_menu").text, "null");
  EXPECT_FALSE(d.shell.window("menu")->visible);
  EXPECT_TRUE(d.shell.window("main")->visible);
  EXPECT_FALSE(d.app.state->menu_open->load());
  EXPECT_EQ(d.shell.events_named("mewrix-open-tail-picker").size(), 1u);
}

TEST(ShowExisting, EachSecondStartShowsThePetAgain) {
  DesktopApp d;
  d.build();
  (void)d.shell.hide_window("main");
  std::thread waiter([&] { app::wait_show_existing(d.app); });
  // Wait until the event exists, then set it twice.
  for (int i = 0; i < 500 && !d.instance.has_event(app::kShowExistingEvent); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(d.instance.set_event(app::kShowExistingEvent));
  for (int i = 0; i < 500 && !d.shell.window("main")->visible; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(d.shell.window("main")->visible);
  (void)d.shell.hide_window("main");
  ASSERT_TRUE(d.instance.set_event(app::kShowExistingEvent));
  for (int i = 0; i < 500 && !d.shell.window("main")->visible; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(d.shell.window("main")->visible);
  d.instance.close_events();
  waiter.join();
}

}  // namespace
}  // namespace mewrix::test
