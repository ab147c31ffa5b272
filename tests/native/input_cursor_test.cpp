// The cursor watcher: hit zones, design box, drag start, cursor events, the
// click-through decision with read-back repair, and z-order keeping.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "input/cursor.h"
#include "input/flags.h"
#include "platform/fake/fake.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_processes.h"
#include "state/app_state.h"

using namespace mewrix;
using namespace mewrix::input;
using platform::Rect;
using platform::WindowInfo;

namespace {

TEST(CursorZones, HitZonesPerLayoutAndPeekEdge) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double x, y;
    bool is_108;
    const char* peek;
    HitResult r;
  } cases[] = {
      {0.48, 0.49, false, "none", {true, true}},
      {0.48, 0.22, false, "none", {true, true}},  // top of the body ellipse
      {0.48, 0.21, false, "none", {false, false}},
      {0.80, 0.60, false, "none", {true, false}},  // side rectangle
      {0.88, 0.60, false, "none", {true, false}},
      {0.88, 0.60, true, "none", {false, false}},  // narrower side rectangle for 108
      {0.10, 0.80, false, "none", {true, false}},  // keyboard
      {0.05, 0.80, false, "none", {false, false}},
      {0.05, 0.80, true, "none", {true, false}},
      {0.50, 0.93, true, "none", {true, false}},
      {0.50, 0.93, false, "none", {false, false}},
      {0.02, 0.02, false, "none", {false, false}},
      {0.16, 0.50, false, "left", {true, true}},
      {0.48, 0.49, false, "left", {false, false}},
      {0.84, 0.50, true, "right", {true, true}},
      {0.48, 0.49, false, "left ", {true, true}},  // not exactly an edge: the resting zones
      {nan, 0.5, false, "none", {false, false}},
      {nan, 0.5, false, "left", {false, false}},
  };
  for (auto& c : cases)
    EXPECT_EQ(is_over_cat(c.x, c.y, c.is_108, c.peek), c.r) << c.x << "," << c.y << " " << c.is_108 << " " << c.peek;
}

TEST(CursorZones, TailPickerControls) {
  state::TailPickerBounds b;
  b.toolbar = {0.1, 0.0, 0.9, 0.1};
  b.keyboard = {0.0, 0.6, 1.0, 1.0};
  b.closeButton = {0.9, 0.0, 1.0, 0.1};
  EXPECT_TRUE(over_tail_picker(b, 0.5, 0.05, true));
  EXPECT_TRUE(over_tail_picker(b, 0.5, 0.8, true));
  EXPECT_FALSE(over_tail_picker(b, 0.5, 0.8, false));
  EXPECT_TRUE(over_tail_picker(b, 0.95, 0.05, false));
  EXPECT_FALSE(over_tail_picker(b, 0.5, 0.3, true));
  b.toolbar = {};
  b.closeButton = {0.9, 0.0, 0.9, 0.1};  // zero width never matches
  EXPECT_FALSE(over_tail_picker(b, 0.9, 0.05, false));
}

TEST(CursorZones, DesignBoxAnchoredBottomRight) {
  auto g = design_box(0.5, 0.5, 420, 440, 1.0, 1.0, false);
  EXPECT_DOUBLE_EQ(g.box_x, 0.5);
  EXPECT_TRUE(g.inside_box);
  g = design_box(0.3, 0.3, 600, 880, 1.0, 1.0, false);  // window larger than the design
  EXPECT_NEAR(g.box_x, 0.0, 1e-12);
  EXPECT_NEAR(g.box_y, -0.4, 1e-12);
  EXPECT_FALSE(g.inside_box);
  g = design_box(1.0, 1.0, 1080, 912, 2.0, 1.0, true);  // 108 layout at scale factor 2
  EXPECT_DOUBLE_EQ(g.box_x, 1.0);
  EXPECT_TRUE(g.inside_box);
  g = design_box(0.99, 0.99, 100000, 100000, 1.0, 0.1, false);  // fraction floor 0.05
  EXPECT_NEAR(g.box_x, (0.99 - 0.95) / 0.05, 1e-9);
}

TEST(CursorZones, ClickThroughDecisionTable) {
  struct Case {
    bool interactive, pending, lock, hit, through;
  } cases[] = {
      {true, false, true, false, false},  {false, true, true, false, false},  {false, false, true, true, true},
      {false, false, false, true, false}, {false, false, false, false, true},
  };
  for (auto& c : cases) {
    CursorSample s;
    s.interactive = c.interactive;
    s.effective_lock = c.lock;
    s.hit = c.hit;
    EXPECT_EQ(wanted_click_through(s, c.pending), c.through);
  }
}

TEST(CursorZones, DragStartThresholds) {
  struct Case {
    double d;
    std::int64_t ms;
    bool start;
  } cases[] = {{5.9, 1000, false}, {6, 44, false}, {6, 45, true}, {7, 20, false}, {9.99, 44, false}, {10, 0, true}};
  for (auto& c : cases) EXPECT_EQ(drag_should_start(c.d, c.ms), c.start) << c.d << " " << c.ms;
}

WindowInfo win(platform::WindowId id, Rect r, std::string cls = "app", bool topmost = false) {
  WindowInfo w;
  w.id = id;
  w.rect = r;
  w.class_name = std::move(cls);
  w.visible = true;
  w.topmost = topmost;
  w.pid = 100 + std::uint32_t(id);
  w.title = "w" + std::to_string(id);
  return w;
}

TEST(CursorZones, CoveringSearchTable) {
  const Rect pet{1000, 500, 1420, 940};
  const Rect over{900, 400, 1200, 700};
  struct Case {
    const char* what;
    std::vector<WindowInfo> stack;
    bool covered_above;
    platform::WindowId topmost_below, plain_below;
  };
  auto tool = [&](platform::WindowId id, int w, int h) {
    auto x = win(id, {1000, 500, 1000 + w, 500 + h}, "Popup", true);
    x.tool_window = true;
    return x;
  };
  auto cloaked = win(5, over, "TaskListThumbnailWnd");
  cloaked.cloaked = true;
  auto own = win(6, over, "TaskListThumbnailWnd");
  own.pid = 7;
  auto transparent = win(8, over, "PopupHost");
  transparent.transparent = true;
  std::vector<Case> cases = {
      {"thumbnail above", {win(2, over, "TaskListThumbnailWnd"), win(1, pet)}, true, 0, 0},
      {"thumbnail below", {win(1, pet), win(2, over, "TaskListThumbnailWnd")}, false, 0, 2},
      {"topmost surface below", {win(1, pet), win(2, over, "PopupHost", true)}, false, 2, 0},
      {"lowest match wins", {win(1, pet), win(2, over, "PopupHost"), win(3, over, "ControlCenterWindow")}, false, 0, 3},
      {"tool pop-up 960x640 counts", {win(1, pet), tool(2, 960, 640)}, false, 2, 0},
      {"961 wide does not", {win(1, pet), tool(2, 961, 640)}, false, 0, 0},
      {"43 high does not", {win(1, pet), tool(2, 200, 43)}, false, 0, 0},
      {"tool pop-up above", {tool(2, 300, 300), win(1, pet)}, true, 0, 0},
      {"ordinary window", {win(1, pet), win(2, over)}, false, 0, 0},
      {"cloaked ignored", {win(1, pet), cloaked}, false, 0, 0},
      {"own process ignored", {win(1, pet), own}, false, 0, 0},
      {"transparent ignored", {win(1, pet), transparent}, false, 0, 0},
      {"not overlapping", {win(1, pet), win(2, {0, 0, 1000, 500}, "PopupHost")}, false, 0, 0},
      {"too small", {win(1, pet), win(2, {1000, 500, 1039, 900}, "PopupHost")}, false, 0, 0},
      {"notification bubble below", {win(1, pet), win(2, over, "Xfce4-notifyd", true)}, false, 2, 0},
      {"launcher pop-up above", {win(2, over, "Rofi", true), win(1, pet)}, true, 0, 0},
      {"desktop window below", {win(1, pet), win(2, {0, 0, 1920, 1080}, "plasmashell")}, false, 0, 0},
      {"panel below", {win(1, pet), win(2, {0, 900, 1920, 948}, "Xfce4-panel", true)}, false, 0, 0},
  };
  for (auto& c : cases) {
    CoveringSearch s;
    s.pet = 1;
    s.own_pid = 7;
    s.pet_rect = pet;
    search_covering(s, c.stack);
    EXPECT_TRUE(s.reached_pet) << c.what;
    EXPECT_EQ(s.covered_above, c.covered_above) << c.what;
    EXPECT_EQ(s.topmost_below, c.topmost_below) << c.what;
    EXPECT_EQ(s.plain_below, c.plain_below) << c.what;
  }
}

TEST(CursorZones, RemoteClientRules) {
  const Rect mon{0, 0, 1000, 1000};
  EXPECT_TRUE(remote_client_covers_monitor({8, 0, 968, 1000}, mon));
  EXPECT_FALSE(remote_client_covers_monitor({9, 0, 969, 1000}, mon));
  EXPECT_FALSE(remote_client_covers_monitor({0, 0, 950, 1000}, mon));
  EXPECT_TRUE(remote_client_covers_monitor({0, 8, 1000, 968}, mon));
  EXPECT_TRUE(is_remote_client("tscshellcontainerclass", ""));
  EXPECT_TRUE(is_remote_client("x", R"(C:\Windows\System32\MSTSC.EXE)"));
  EXPECT_TRUE(is_remote_client("x", "/opt/x/rustdesk.exe"));
}

TEST(CursorZones, DesktopWindowClassesTable) {
  struct Case {
    const char* cls;
    const char* image;
    bool surface, desktop_shell, remote;
  } cases[] = {
      {"TaskListThumbnailWnd", "", true, true, false},
      {"tasklistthumbnailwnd", "", false, false, false},  // Windows classes keep their exact case
      {"Shell_TrayWnd", "", false, true, false},
      {"Dunst", "", true, true, false},
      {"Xfce4-notifyd", "", true, true, false},
      {"Mate-notification-daemon", "", true, true, false},
      {"Rofi", "", true, true, false},
      {"krunner", "", true, true, false},
      {"Krunner", "", true, true, false},
      {"Wrapper-2.0", "", true, true, false},
      {"plasmashell", "", false, true, false},
      {"Xfce4-panel", "", false, true, false},
      {"Xfdesktop", "", false, true, false},
      {"Polybar", "", false, true, false},
      {"Firefox", "/usr/lib/firefox/firefox", false, false, false},
      {"Org.remmina.Remmina", "", false, false, true},
      {"Vncviewer", "", false, false, true},
      {"VirtualBox Machine", "", false, false, true},
      {"x", "/usr/bin/remmina", false, false, true},
      {"x", "/usr/bin/xfreerdp3", false, false, true},
      {"x", "/usr/bin/rustdesk", false, false, true},
      {"x", "/usr/bin/Remote-Viewer", false, false, true},
      {"x", "/usr/bin/rustdesk-helper", false, false, false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(is_shell_surface_class(c.cls), c.surface) << c.cls;
    EXPECT_EQ(is_desktop_shell_class(c.cls), c.desktop_shell) << c.cls;
    EXPECT_EQ(is_remote_client(c.cls, c.image), c.remote) << c.cls << " " << c.image;
  }
}

struct WatcherFixture : ::testing::Test {
  fake::FakeShell shell;
  fake::FakeClock clock;
  fake::FakeDesktop desktop;
  fake::FakeProcesses procs;
  std::shared_ptr<state::AppState> state = state::make_app_state(state::default_app_settings());
  InputFlags flags;
  std::unique_ptr<CursorWatcher> w;
  std::vector<platform::Point> drags;
  const Rect pet_rect{1000, 500, 1420, 940};

  void SetUp() override {
    auto pet = win(1, pet_rect, "mewrix", true);
    pet.title = kPetWindowTitle;
    pet.pid = 7;
    desktop.stack = {pet, win(2, {0, 0, 1920, 1080})};
    desktop.foreground = 2;
    flags.set_native_drag_starter([this](platform::Point p) { drags.push_back(p); });
    w = std::make_unique<CursorWatcher>(
        shell, clock, desktop, procs, flags,
        CursorCells{state->paused, state->settings, state->menu_open, state->tail_picker_bounds, state->dragging,
                    state->update_banner_open, state->peek_edge});
  }
  // Cursor at a fraction of the pet window.
  void at(double fx, double fy) {
    desktop.cursor =
        platform::Point{pet_rect.left + int(std::lround(fx * 420)), pet_rect.top + int(std::lround(fy * 440))};
  }
  void tick(std::int64_t advance = 25) {
    clock.advance(advance);
    w->tick();
  }
  std::vector<std::string> cursor_events() {
    std::vector<std::string> out;
    for (auto& e : shell.events_named("mewrix-cursor")) out.push_back(e.payload);
    shell.clear_events();
    return out;
  }
  std::vector<std::string> actions() {
    auto a = desktop.actions;
    desktop.actions.clear();
    return a;
  }
};

TEST_F(WatcherFixture, IdleWhilePausedHiddenOrWithoutWindow) {
  state->paused->store(true);
  tick();
  EXPECT_EQ(w->period_ms(), 120);
  desktop.stack[0].visible = false;
  state->paused->store(false);
  tick();
  EXPECT_EQ(w->period_ms(), 120);
  desktop.stack.erase(desktop.stack.begin());
  tick();
  EXPECT_EQ(w->period_ms(), 120);
  EXPECT_TRUE(cursor_events().empty());
  EXPECT_TRUE(actions().empty());
}

TEST_F(WatcherFixture, CursorEventsThrottledAndSentOnChange) {
  at(0.48, 0.49);
  tick();
  auto ev = cursor_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_NE(ev[0].find("\"insideWindow\":true,\"overCat\":true,\"altOverride\":false"), std::string::npos) << ev[0];
  desktop.cursor->x += 2;
  tick(10);
  EXPECT_TRUE(cursor_events().empty()) << "within the 30 ms interval";
  tick(20);
  EXPECT_EQ(cursor_events().size(), 1u);
  desktop.cursor->x += 1;  // a 1-pixel wobble
  tick(100);
  EXPECT_TRUE(cursor_events().empty());
  desktop.cursor->x += 1;  // creeping: 2 pixels from the last emitted point
  tick(1);
  EXPECT_EQ(cursor_events().size(), 1u);
  at(0.9, 0.1);  // leaves the body: hover changes, emitted at once
  tick(1);
  ev = cursor_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_NE(ev[0].find("\"overCat\":false"), std::string::npos);
  EXPECT_EQ(w->period_ms(), 25);
  desktop.cursor = platform::Point{0, 0};  // far away
  tick(1);
  EXPECT_EQ(cursor_events().size(), 1u);  // left the box
  EXPECT_EQ(w->period_ms(), 50);
  flags.game_active = true;
  tick(1);
  EXPECT_EQ(w->period_ms(), 65);
}

TEST_F(WatcherFixture, SettlesOnlyOnceNothingMovedOrWaitsForALaterTick) {
  // What happens between the ticks, each over more than the settling time.
  struct Case {
    const char* what;
    std::function<void(WatcherFixture&)> between;
    bool settled;
  } cases[] = {
      {"nothing", [](WatcherFixture&) {}, true},
      {"the pointer moves by a pixel", [](WatcherFixture& f) { f.desktop.cursor->x += 1; }, false},
      {"the pet window moves", [](WatcherFixture& f) { f.desktop.stack[0].rect.left += 5; }, false},
      {"a press over the pet", [](WatcherFixture& f) { f.desktop.keys_down = {platform::VK_LBUTTON}; }, false},
      {"the button held by the hooks' reading", [](WatcherFixture& f) { f.flags.left_button_down = true; }, false},
      {"the page drags the window", [](WatcherFixture& f) { f.state->dragging->store(true); }, false},
      {"the pointer far away, still",
       [](WatcherFixture& f) {
         f.desktop.cursor = platform::Point{0, 0};
       },
       false},
      {"paused", [](WatcherFixture& f) { f.state->paused->store(true); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    at(0.48, 0.49);
    for (int i = 0; i < 3; ++i) tick(CursorWatcher::kSettleMs);
    ASSERT_TRUE(w->settled());
    c.between(*this);
    tick(CursorWatcher::kSettleMs + 1);
    EXPECT_EQ(w->settled(), c.settled);
    // Activity always means ticking again for a while.
    w->activity();
    EXPECT_FALSE(w->settled());
    desktop.keys_down = {};
    flags.left_button_down = false;
    state->dragging->store(false);
    state->paused->store(false);
    desktop.stack[0].rect = pet_rect;
    for (int i = 0; i < 3; ++i) tick(CursorWatcher::kSettleMs);
  }
}

TEST_F(WatcherFixture, LockHidesHoverUnlessAltIsHeld) {
  state->settings->with([](state::AppSettings& s) { s.clickThroughLocked = true; });
  at(0.48, 0.49);
  tick();
  auto ev = cursor_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_NE(ev[0].find("\"overCat\":false"), std::string::npos);
  EXPECT_EQ(actions(), std::vector<std::string>{"click_through:1:1"});
  flags.alt_held = true;
  tick(1);
  ev = cursor_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_NE(ev[0].find("\"overCat\":true,\"altOverride\":true"), std::string::npos);
  EXPECT_EQ(actions(), std::vector<std::string>{"click_through:1:0"});
}

TEST_F(WatcherFixture, ClickThroughFollowsTheZonesAndIsRepairedAfterThreeMismatches) {
  at(0.02, 0.02);  // transparent corner
  tick();
  at(0.8, 0.6);  // side rectangle takes clicks though not the body
  tick();
  at(0.5, 0.8);  // keyboard
  tick();
  EXPECT_EQ(actions(), (std::vector<std::string>{"click_through:1:1", "click_through:1:0"}));
  // Someone resets the window; read back every tick while inside.
  desktop.click_through_state[1] = true;
  tick();
  tick();
  EXPECT_TRUE(actions().empty());
  tick();
  EXPECT_EQ(actions(), (std::vector<std::string>{"click_through:1:0", "click_through:1:0"}));
  // Outside the window the read-back waits 250 ms.
  desktop.cursor = platform::Point{100, 100};
  tick();  // applies "on"
  actions();
  desktop.click_through_state[1] = false;
  tick(100);  // within 250 ms of the last read-back
  tick(250);
  tick(250);
  EXPECT_TRUE(actions().empty());
  tick(250);
  EXPECT_EQ(actions().size(), 2u);
}

TEST_F(WatcherFixture, UpdateBannerAndTailPickerTakeClicksEvenWhenLocked) {
  state->settings->with([](state::AppSettings& s) { s.clickThroughLocked = true; });
  state->update_banner_open->store(true);
  at(0.1, 0.1);
  tick();
  EXPECT_EQ(actions(), std::vector<std::string>{"click_through:1:0"});
  at(0.1, 0.5);  // below the banner band
  tick();
  EXPECT_EQ(actions(), std::vector<std::string>{"click_through:1:1"});
  state->update_banner_open->store(false);
  state::TailPickerBounds b;
  b.keyboard = {0.0, 0.4, 1.0, 0.6};
  state->tail_picker_bounds->set(b);
  tick();
  EXPECT_EQ(actions(), std::vector<std::string>{"click_through:1:0"});
}

TEST_F(WatcherFixture, WhereTheWindowTakesClicksTable) {
  struct Case {
    const char* what;
    bool locked, menu_open;
    double fx, fy;
    bool through;
  } cases[] = {
      {"transparent corner", false, false, 0.95, 0.05, true},
      {"over the body", false, false, 0.48, 0.49, false},
      {"menu open: a corner outside the pet takes clicks", false, true, 0.95, 0.05, false},
      {"menu open: the bottom-right corner", false, true, 1.0, 1.0, false},
      {"menu open and locked", true, true, 0.95, 0.95, false},
      {"menu open, pointer outside the window", false, true, 1.2, 0.5, true},
      {"locked over the body", true, false, 0.48, 0.49, true},
  };
  for (auto& c : cases) {
    state->settings->with([&](state::AppSettings& s) { s.clickThroughLocked = c.locked; });
    state->menu_open->store(c.menu_open);
    CursorWatcher fresh(shell, clock, desktop, procs, flags,
                        CursorCells{state->paused, state->settings, state->menu_open, state->tail_picker_bounds,
                                    state->dragging, state->update_banner_open, state->peek_edge});
    at(c.fx, c.fy);
    clock.advance(25);
    fresh.tick();
    EXPECT_EQ(actions(), std::vector<std::string>{std::string("click_through:1:") + (c.through ? "1" : "0")}) << c.what;
  }
}

TEST_F(WatcherFixture, PressOverThePetBecomesADrag) {
  at(0.48, 0.49);
  tick();
  desktop.keys_down = {platform::VK_LBUTTON};
  tick(5);
  EXPECT_TRUE(w->press_pending());
  EXPECT_EQ(w->period_ms(), 12);
  auto press = *desktop.cursor;
  desktop.cursor->x += 7;
  tick(20);
  EXPECT_TRUE(w->press_pending());
  EXPECT_TRUE(drags.empty());
  tick(25);  // 45 ms since the press
  ASSERT_EQ(drags.size(), 1u);
  EXPECT_EQ(drags[0], press);
  EXPECT_FALSE(w->press_pending());

  // A release first cancels it.
  desktop.keys_down = {};
  tick(5);
  desktop.keys_down = {platform::VK_LBUTTON};
  tick(5);
  EXPECT_TRUE(w->press_pending());
  desktop.keys_down = {};
  tick(5);
  EXPECT_FALSE(w->press_pending());

  // Ten pixels start at once; the hook's flag counts as held too.
  flags.left_button_down = true;
  tick(5);
  desktop.cursor->y += 10;
  tick(1);
  EXPECT_EQ(drags.size(), 2u);
}

TEST_F(WatcherFixture, TheLayeredWindowIsToldOfHoverAndClickThroughAndDragsByItself) {
  std::vector<bool> hovers, applied;
  bool current = false;
  LayeredPetHooks hooks;
  hooks.window = [] { return platform::WindowId(1); };
  hooks.hover = [&](bool over) { hovers.push_back(over); };
  hooks.set_click_through = [&](bool on) { applied.push_back(current = on); };
  hooks.click_through = [&] { return current; };
  flags.set_layered_pet_hooks(hooks);

  // Beside the pet the window's shape lets clicks through by itself: it is not
  // made click-through.
  at(0.02, 0.02);
  tick();
  at(0.48, 0.49);
  tick();
  EXPECT_EQ(applied, (std::vector<bool>{false}));
  EXPECT_EQ(hovers, (std::vector<bool>{false, true}));
  EXPECT_TRUE(actions().empty());

  // A press over the pet is the layered window's own to turn into a drag.
  desktop.keys_down = {platform::VK_LBUTTON};
  tick(5);
  desktop.cursor->x += 12;
  tick(50);
  EXPECT_FALSE(w->press_pending());
  EXPECT_TRUE(drags.empty());
  desktop.keys_down = {};

  // Locked: every click passes, and the hand gives way to the arrow.
  state->settings->with([](state::AppSettings& s) { s.clickThroughLocked = true; });
  tick();
  EXPECT_EQ(applied, (std::vector<bool>{false, true}));
  EXPECT_FALSE(hovers.back());
  // Reset behind the watcher's back, it is applied again after three readings.
  current = false;
  tick();
  tick();
  EXPECT_EQ(applied.size(), 2u);
  tick();
  EXPECT_EQ(applied, (std::vector<bool>{false, true, true}));
}

TEST_F(WatcherFixture, NoPressTrackedWhenCoveredSwappedOrBusy) {
  at(0.48, 0.49);
  tick();
  desktop.window_at_override = 2;  // another window covers the pet here
  desktop.keys_down = {platform::VK_LBUTTON};
  tick(5);
  EXPECT_FALSE(w->press_pending());
  desktop.window_at_override.reset();
  desktop.keys_down = {};
  tick(5);
  desktop.swapped = true;  // the physical right button is primary
  desktop.keys_down = {platform::VK_LBUTTON};
  tick(5);
  EXPECT_FALSE(w->press_pending());
  desktop.keys_down = {platform::VK_RBUTTON};
  tick(5);
  EXPECT_TRUE(w->press_pending());
  state->menu_open->store(true);
  tick(5);
  EXPECT_FALSE(w->press_pending());
  // Paused while held: the press never counts after the pause.
  state->menu_open->store(false);
  desktop.keys_down = {};
  tick(5);
  state->paused->store(true);
  desktop.keys_down = {platform::VK_RBUTTON};
  tick(5);
  state->paused->store(false);
  tick(5);
  EXPECT_FALSE(w->press_pending());
}

TEST_F(WatcherFixture, NothingInTheZOrderChangesWithoutAlwaysOnTop) {
  state->settings->with([](state::AppSettings& s) { s.alwaysOnTop = false; });
  desktop.stack.insert(desktop.stack.begin() + 1, win(3, {900, 400, 1300, 800}, "PopupHost"));
  desktop.cursor = platform::Point{0, 0};
  for (int i = 0; i < 10; ++i) tick(100);
  for (auto& a : actions()) EXPECT_EQ(a.rfind("click_through", 0), 0u) << a;
  EXPECT_FALSE(w->lowered());
}

TEST_F(WatcherFixture, ShellSurfaceBelowLowersThePetAndItIsRestoredLater) {
  desktop.cursor = platform::Point{0, 0};
  desktop.stack.insert(desktop.stack.begin() + 1, win(3, {900, 400, 1300, 800}, "TaskListThumbnailWnd"));
  tick();
  auto a = actions();
  EXPECT_NE(std::find(a.begin(), a.end(), "below:1:3:1"), a.end());
  EXPECT_TRUE(w->lowered());
  desktop.stack.erase(std::find_if(desktop.stack.begin(), desktop.stack.end(), [](auto& x) { return x.id == 3; }));
  tick(250);
  a = actions();
  EXPECT_NE(std::find(a.begin(), a.end(), "topmost:1"), a.end());
  EXPECT_FALSE(w->lowered());
}

TEST_F(WatcherFixture, CoveringTopmostForegroundIsContestedThreeTimes) {
  desktop.cursor = platform::Point{0, 0};
  auto cover = win(3, {900, 400, 1300, 800}, "other", true);
  desktop.stack.insert(desktop.stack.begin(), cover);
  desktop.foreground = 3;
  auto topmost_requests = [&] {
    int n = 0;
    for (auto& a : actions())
      if (a == "topmost:1") ++n;
    return n;
  };
  auto push_down = [&] {  // the other window takes the top again
    auto it = std::find_if(desktop.stack.begin(), desktop.stack.end(), [](auto& x) { return x.id == 3; });
    auto c = *it;
    desktop.stack.erase(it);
    desktop.stack.insert(desktop.stack.begin(), c);
  };
  tick();
  EXPECT_EQ(topmost_requests(), 1);
  push_down();
  tick(200);
  EXPECT_EQ(topmost_requests(), 0) << "not before 350 ms";
  tick(200);
  EXPECT_EQ(topmost_requests(), 1);
  push_down();
  tick(500);
  EXPECT_EQ(topmost_requests(), 0) << "not before 900 ms";
  tick(400);
  EXPECT_EQ(topmost_requests(), 1);
  push_down();
  for (int i = 0; i < 20; ++i) tick(250);
  EXPECT_EQ(topmost_requests(), 0);
  EXPECT_EQ(w->raise_count(), 3);
  desktop.foreground = 2;  // another foreground and back: fought again
  tick(250);
  desktop.foreground = 3;
  tick(250);
  EXPECT_EQ(topmost_requests(), 1);
}

TEST_F(WatcherFixture, RemoteClientFillingItsMonitorLowersThePet) {
  desktop.cursor = platform::Point{0, 0};
  auto rdp = win(3, {8, 0, 1920, 1080}, "TscShellContainerClass");
  desktop.stack.insert(desktop.stack.begin() + 1, rdp);
  desktop.foreground = 3;
  tick();
  auto a = actions();
  EXPECT_NE(std::find(a.begin(), a.end(), "below:1:3:1"), a.end());
  EXPECT_TRUE(w->lowered());
  // Already in place: no further change on the next passes.
  tick(250);
  a = actions();
  EXPECT_EQ(std::count_if(a.begin(), a.end(), [](auto& s) { return s.rfind("below", 0) == 0; }), 0);
  // A menu, a tail picker or a drag freezes the z-order.
  state->menu_open->store(true);
  desktop.foreground = 2;
  tick(250);
  EXPECT_TRUE(actions().empty());
}

}  // namespace
