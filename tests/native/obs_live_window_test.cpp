// The live-capture window over the fake shell: one window however often it is
// asked for, its end switching live capture off and bringing the pet back, a
// build that fails or is overtaken, quitting, and the live page's commands.
#include <gtest/gtest.h>

#include <system_error>

#include "app/settings_apply.h"
#include "app/subsystems.h"
#include "obs/live_window.h"
#include "startup_fixture.h"

namespace mewrix::test {
namespace {

// The application over the fake backend with the real OBS service.
struct LiveApp {
  DesktopApp d;
  std::unique_ptr<app::LoopbackObs> obs;

  void start(state::AppSettings s) {
    s.liveCaptureEnabled = true;
    d.build(s);
    state::save_settings_quietly(s);
    obs = std::make_unique<app::LoopbackObs>(d.app);
    d.app.services.obs = obs.get();
  }
  // Asks for the window and runs the builder thread it started, if any.
  void open(const std::string& layout = "65") {
    d.bodies.erase("live-builder");
    obs->sync_live_capture_window(true, layout);
    if (d.bodies.count("live-builder")) d.bodies.at("live-builder")();
  }
  std::size_t settings_events() { return d.shell.events_named("mewrix-settings").size(); }
};

struct LiveWindow : ::testing::Test, LiveApp {};

TEST_F(LiveWindow, OneWindowBuiltOnceWithItsProperties) {
  start({});
  obs->sync_live_capture_window(true, "65");
  obs->sync_live_capture_window(true, "65");  // a build is under way: nothing more
  EXPECT_EQ(std::count(d.threads.begin(), d.threads.end(), "live-builder"), 1);
  EXPECT_TRUE(d.app.state->live_window_building->load());
  d.bodies.at("live-builder")();
  EXPECT_FALSE(d.app.state->live_window_building->load());

  auto w = d.shell.window("live");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->config.page, "obs.html?live=1");
  EXPECT_EQ(w->config.title, "Mewrix Live");
  EXPECT_EQ(w->size, (platform::Size{420, 440}));
  EXPECT_EQ(w->config.min_size, (platform::Size{240, 170}));
  EXPECT_FALSE(w->config.decorations);
  EXPECT_FALSE(w->config.transparent);
  EXPECT_FALSE(w->config.always_on_top);
  EXPECT_FALSE(w->config.skip_taskbar);
  EXPECT_TRUE(w->config.resizable);
  EXPECT_TRUE(w->config.visible && w->config.focus);

  // Asked again with the full-size layout: resized, restored and shown, not rebuilt.
  d.shell.clear_window_log();
  obs->sync_live_capture_window(true, "108");
  EXPECT_EQ(d.shell.window_log(),
            (std::vector<std::string>{"live:size 540x456 logical", "live:unminimize", "live:show"}));
  EXPECT_EQ(std::count(d.threads.begin(), d.threads.end(), "live-builder"), 1);

  // Switched off: closed.
  obs->sync_live_capture_window(false, "108");
  EXPECT_FALSE(d.shell.has_window("live"));
}

// The window opens at one fixed spot, not wherever a window manager puts a new
// window; later it opens where it was closed, unless that is off the screen.
TEST_F(LiveWindow, OpensWhereItWasClosedOrAtOneFixedSpot) {
  start({});
  open();
  ASSERT_TRUE(d.shell.window("live"));
  const platform::Point centred{(1920 - 420) / 2, (1080 - 440) / 2};
  EXPECT_EQ(d.shell.window("live")->config.position, std::optional<platform::Point>(centred));

  struct Case {
    const char* name;
    platform::Point closed_at;
    platform::Point opens_at;
  };
  const Case cases[] = {{"on the screen", {130, 77}, {130, 77}},
                        {"partly off the right edge", {1700, 77}, centred},
                        {"above the top", {130, -20}, centred}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)d.shell.set_window_position("live", c.closed_at);
    d.shell.request_close("live");
    ASSERT_FALSE(d.shell.has_window("live"));
    d.app.state->settings->with([](state::AppSettings& s) { s.liveCaptureEnabled = true; });
    open();
    ASSERT_TRUE(d.shell.window("live"));
    EXPECT_EQ(d.shell.window("live")->config.position, std::optional<platform::Point>(c.opens_at));
  }
  // Switched off by the settings, too.
  (void)d.shell.set_window_position("live", {300, 200});
  obs->sync_live_capture_window(false, "65");
  d.app.state->settings->with([](state::AppSettings& s) { s.liveCaptureEnabled = true; });
  open();
  EXPECT_EQ(d.shell.window("live")->config.position, std::optional<platform::Point>(platform::Point{300, 200}));
}

TEST_F(LiveWindow, TheWindowHidesThePetOnceItIsUp) {
  state::AppSettings s;
  s.liveHidePet = true;
  start(s);
  obs->sync_live_capture_window(true, "65");
  EXPECT_FALSE(d.log.has("pet.visible false"));  // not before the window is up
  d.bodies.at("live-builder")();
  EXPECT_TRUE(d.log.has("pet.visible false"));
  EXPECT_FALSE(d.shell.window("main")->visible);
}

TEST_F(LiveWindow, ClosingTheWindowSwitchesLiveCaptureOff) {
  struct Case {
    const char* name;
    bool obs_hides;
    bool paused;
    bool pet_shown;
  };
  const Case cases[] = {
      {"alone", false, false, true}, {"OBS hides the pet", true, false, false}, {"paused", false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveApp t;
    state::AppSettings s;
    s.liveHidePet = true;
    s.obsEnabled = c.obs_hides;
    s.obsHidePet = c.obs_hides;
    t.start(s);
    t.d.app.state->paused->store(c.paused);
    t.open();
    ASSERT_TRUE(t.d.shell.has_window("live"));
    t.d.log.clear();
    t.d.shell.clear_events();
    // Focus coming and going, or the window off the screen and back (another workspace), ends nothing.
    t.d.shell.send_focus("live", false);
    t.d.shell.send_focus("live", true);
    t.d.shell.send_mapped("live", false);
    t.d.shell.send_mapped("live", true);
    EXPECT_TRUE(t.d.live().liveCaptureEnabled);

    t.d.shell.request_close("live");  // the window manager's close: request, then destruction
    EXPECT_FALSE(t.d.shell.has_window("live"));
    auto saved = state::load_settings();
    EXPECT_FALSE(saved.liveCaptureEnabled);
    EXPECT_FALSE(saved.liveHidePet);
    EXPECT_FALSE(t.d.live().liveCaptureEnabled);
    EXPECT_EQ(t.d.log.has("pet.visible true"), c.pet_shown);
    EXPECT_TRUE(t.d.log.has("tray.sync_checks"));
    // The destruction after the request finds nothing left to do.
    ASSERT_EQ(t.settings_events(), 1u);
    EXPECT_NE(t.d.shell.events_named("mewrix-settings")[0].payload.find("\"liveCaptureEnabled\":false"),
              std::string::npos);
  }
}

TEST_F(LiveWindow, QuittingKeepsTheSettings) {
  start({});
  open();
  d.app.state->quitting->store(true);
  d.shell.request_close("live");
  EXPECT_TRUE(state::load_settings().liveCaptureEnabled);
  EXPECT_EQ(settings_events(), 0u);
  // Nor is a window built while quitting.
  open();
  EXPECT_FALSE(d.shell.has_window("live"));
  EXPECT_FALSE(d.app.state->live_window_building->load());
}

TEST_F(LiveWindow, SwitchedOffWhileBuildingDestroysTheNewWindow) {
  start({});
  d.shell.on_create([this](const platform::WindowConfig& c) {
    if (c.label == "live")
      d.app.state->settings->with([](state::AppSettings& s) { return s.liveCaptureEnabled = false; });
  });
  open();
  EXPECT_FALSE(d.shell.has_window("live"));
  EXPECT_EQ(d.log.get(), std::vector<std::string>{"thread live-builder"});  // no handler effects
  EXPECT_EQ(settings_events(), 0u);
  EXPECT_FALSE(d.app.state->live_window_building->load());
}

TEST_F(LiveWindow, AFailedBuildSwitchesLiveCaptureOffAndShowsThePet) {
  state::AppSettings s;
  s.liveHidePet = true;
  start(s);
  d.shell.fail_next_create("live", "no web view");
  testing::internal::CaptureStderr();
  open();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[mewrix] sync_live_capture_window: failed to build live window: no web view\n");
  EXPECT_FALSE(d.shell.has_window("live"));
  EXPECT_FALSE(state::load_settings().liveCaptureEnabled);
  EXPECT_TRUE(d.log.has("pet.visible true"));
  EXPECT_EQ(settings_events(), 1u);
  // The next request builds again.
  d.app.state->settings->with([](state::AppSettings& s) { return s.liveCaptureEnabled = true; });
  open();
  EXPECT_TRUE(d.shell.has_window("live"));
}

TEST_F(LiveWindow, AThreadThatCannotStartLeavesNoBuildPending) {
  start({});
  app::thread_starter() = [](util::ThreadName, std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
  };
  testing::internal::CaptureStderr();
  obs->sync_live_capture_window(true, "65");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("failed to build live window"), std::string::npos);
  EXPECT_FALSE(d.app.state->live_window_building->load());
}

TEST_F(LiveWindow, ThePagesCloseButton) {
  state::AppSettings s;
  s.liveHidePet = true;
  start(s);
  open();
  d.log.clear();
  auto a = d.shell.invoke("close_live_capture_window", "{}", "live");
  EXPECT_TRUE(a.answered && a.ok);
  EXPECT_EQ(a.text, "null");
  EXPECT_FALSE(d.shell.has_window("live"));
  auto saved = state::load_settings();
  EXPECT_FALSE(saved.liveCaptureEnabled);
  EXPECT_FALSE(saved.liveHidePet);  // cleared by the window's end
  EXPECT_TRUE(d.log.has("pet.visible true"));
  EXPECT_TRUE(d.shell.window("main")->visible);
}

TEST_F(LiveWindow, SwitchingOffReportsTheRecordTheWindowsEndLeft) {
  state::AppSettings s;
  s.liveHidePet = true;
  start(s);
  open();
  state::AppSettings off = d.live();
  off.liveCaptureEnabled = false;  // the page keeps liveHidePet as it was
  auto a = d.shell.invoke("update_settings", R"({"patch":)" + state::serialize_app_settings(off) + "}");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_FALSE(d.shell.has_window("live"));
  EXPECT_NE(a.text.find("\"liveHidePet\":false"), std::string::npos);
  auto last = d.shell.events_named("mewrix-settings").back().payload;
  EXPECT_NE(last.find("\"liveHidePet\":false"), std::string::npos);
  EXPECT_TRUE(d.shell.window("main")->visible);
}

TEST_F(LiveWindow, TheColourIsSavedAloneWithoutUndoingOtherChanges) {
  start({});
  // Another page changed the pet after the live page last heard of the settings.
  d.app.state->settings->with([](state::AppSettings& s) { return s.catBreed = "ragdoll"; });
  auto a = d.shell.invoke("set_live_chroma_color", R"({"color":"green"})", "live");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(d.live().liveChromaColor, "green");
  EXPECT_EQ(d.live().catBreed, "ragdoll");
  EXPECT_EQ(state::load_settings().liveChromaColor, "green");
  EXPECT_EQ(a.text, state::serialize_app_settings(d.live()));
  EXPECT_EQ(settings_events(), 1u);
  EXPECT_TRUE(d.log.has("tray.sync_checks"));
  // Names are cleaned as everywhere; a missing colour is an argument error.
  EXPECT_TRUE(d.shell.invoke("set_live_chroma_color", R"({"color":" MAGENTA "})", "live").ok);
  EXPECT_EQ(d.live().liveChromaColor, "magenta");
  auto bad = d.shell.invoke("set_live_chroma_color", "{}", "live");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.text, "command set_live_chroma_color missing required key color");
}

}  // namespace
}  // namespace mewrix::test
