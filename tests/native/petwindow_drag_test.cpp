// The native drag loop on virtual time: scripted pointer paths through the loop,
// the window's moves, the peek proposals and previews, the snap at the release,
// the stored position and the flags left behind.
#include <gtest/gtest.h>

#include <thread>

#include "petwindow_fixture.h"

namespace mewrix::petwindow {
namespace {

using test::monitor;
using test::PetFixture;
using Step = fake::FakeDesktop::PointerStep;

// The pointer path, times counted from now.
void script(PetFixture& f, std::vector<Step> path) {
  std::int64_t t0 = f.clock.now_ms();
  for (auto& s : path) s.at += t0;
  f.desktop.pointer_path = std::move(path);
  f.desktop.path_clock = &f.clock;
}

void expect_flags_clear(PetFixture& f) {
  EXPECT_FALSE(f.state->dragging->load());
  EXPECT_FALSE(f.input.native_drag_active.load());
}

TEST(DragLimits, ForTheDefaultWindow) {
  DragLimits l = drag_limits(420, 440);
  EXPECT_EQ(l.top_overhang, 75);
  EXPECT_EQ(l.side_overhang, 118);
  EXPECT_EQ(l.bottom_keep, 246);
  EXPECT_EQ(l.wide, 101);
  EXPECT_EQ(l.narrow, 34);
  EXPECT_EQ(drag_limits(10, 10).narrow, 1);
}

TEST(DragLimits, TargetsStayPartlyOnTheVirtualScreen) {
  DragLimits l = drag_limits(420, 440);
  struct Case {
    platform::Rect screen;
    platform::Point target;
    platform::Point at;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1080}, {500, 300}, {500, 300}},
      {{0, 0, 1920, 1080}, {-500, -500}, {-118, -75}},
      {{0, 0, 1920, 1080}, {5000, 5000}, {1920 + 118 - 420, 1080 - 246}},
      // Two monitors side by side, the left one at negative x.
      {{-1280, 0, 1920, 1080}, {-5000, 100}, {-1280 - 118, 100}},
      // Smaller than 320 x 240 counts as 320 x 240.
      {{0, 0, 200, 100}, {5000, 5000}, {320 + 118 - 420, 240 - 246}},
      // A range with no room: the lower bound.
      {{0, 0, 100, 100}, {-5000, 0}, {-118, 240 - 246}},
  };
  for (const auto& c : cases) EXPECT_EQ(clamp_drag_target(c.target, c.screen, 420, l), c.at);
}

TEST(PeekProposal, WideNarrowAndCorners) {
  DragLimits l = drag_limits(420, 440);
  const platform::Rect work{0, 0, 1920, 1040};
  struct Case {
    const char* name;
    platform::Point cursor;
    std::int32_t window_x;
    std::string_view edge;
  };
  const Case cases[] = {
      {"50 px out, cursor at the side: narrow threshold", {8, 500}, -50, "left"},
      {"50 px out, cursor 9 px in: wide threshold", {9, 500}, -50, "none"},
      {"34 px out at the side", {0, 500}, -34, "left"},
      {"33 px out at the side", {0, 500}, -33, "none"},
      {"101 px out, cursor further in", {200, 500}, -101, "left"},
      {"100 px out, cursor further in", {200, 500}, -100, "none"},
      {"right side, wide", {1700, 500}, 1920 - 420 + 101, "right"},
      {"right side, narrow", {1912, 500}, 1920 - 420 + 34, "right"},
      {"right side, not far enough", {1911, 500}, 1920 - 420 + 34, "none"},
      {"bottom-left corner: nothing however far out", {100, 940}, -300, "none"},
      {"top-right corner", {1820, 100}, 1900, "none"},
      {"near the side but not the ends", {100, 919}, -300, "left"},
  };
  for (const auto& c : cases) EXPECT_EQ(propose_peek_edge(work, c.cursor, c.window_x, 420, l), c.edge) << c.name;
}

TEST(NativeDrag, PageDragFollowsThePointerAndStoresWhereItEnded) {
  PetFixture f;
  script(f, {{0, {1200, 700}, true}, {40, {1250, 690}, true}, {80, {1300, 650}, true}, {120, {1300, 650}, false}});
  EXPECT_TRUE(f.pet->run_native_drag(std::nullopt));
  EXPECT_EQ(f.pet_rect(), (platform::Rect{1100, 450, 1520, 890}));
  EXPECT_EQ(f.desktop.actions, (std::vector<std::string>{"move:77:1050,490", "move:77:1100,450"}));
  EXPECT_EQ(f.live().x, 1100);
  EXPECT_EQ(f.live().y, 450);
  EXPECT_EQ(state::load_settings().x, 1100);
  expect_flags_clear(f);
  EXPECT_TRUE(f.events("mewrix-native-drag").empty());  // only the cursor watcher's drags say so
  EXPECT_TRUE(f.events().empty());
  EXPECT_FALSE(f.pet->take_native_snap_done());
}

TEST(NativeDrag, PreviewAfter200MsAndSnapAtTheRelease) {
  // The window is dragged 150 px over the right side of the work area and held.
  PetFixture f;
  script(f, {{0, {1200, 700}, true}, {16, {1850, 600}, true}, {400, {1850, 600}, false}});
  EXPECT_TRUE(f.pet->run_native_drag(platform::Point{1200, 700}));
  EXPECT_EQ(f.events("mewrix-"), (std::vector<std::string>{
                                     "mewrix-native-drag true",
                                     "mewrix-peek-preview \"right\"",
                                     "mewrix-peek-preview \"none\"",
                                     "mewrix-peek-edge \"right\"",
                                     "mewrix-native-drag false",
                                 }));
  // Flush with the work area's right side; y kept inside the work area.
  EXPECT_EQ(f.pet_rect(), (platform::Rect{1500, 400, 1920, 840}));
  EXPECT_EQ(f.state->peek_edge->get(), "right");
  EXPECT_EQ(f.state->peek_preview_edge->get(), "none");
  EXPECT_TRUE(f.pet->take_native_snap_done());
  EXPECT_EQ(f.live().x, 1500);
  expect_flags_clear(f);
}

TEST(NativeDrag, PreviewTiming) {
  struct Case {
    const char* name;
    std::vector<Step> path;
    std::vector<std::string> previews;
  };
  // Window 420 wide, press at (1200, 700) with the window at (1000, 500): the window
  // is 200 px left of the cursor.
  const Case cases[] = {
      {"a proposal shorter than 200 ms shows nothing",
       {{0, {1200, 700}, true}, {16, {1850, 600}, true}, {200, {1000, 600}, true}, {240, {1000, 600}, false}},
       {}},
      {"switching sides faster than 200 ms shows nothing",
       {{0, {1200, 700}, true},
        {16, {1850, 600}, true},
        {180, {50, 600}, true},
        {360, {1850, 600}, true},
        {540, {50, 600}, true},
        {720, {1000, 600}, true},
        {760, {1000, 600}, false}},
       {}},
      {"leaving the edge takes the preview back at once",
       {{0, {1200, 700}, true}, {16, {1850, 600}, true}, {300, {1000, 600}, true}, {308, {1000, 600}, false}},
       {"right", "none"}},
      {"the left side after the right",
       {{0, {1200, 700}, true}, {16, {1850, 600}, true}, {300, {50, 600}, true}, {600, {50, 600}, false}},
       {"right", "left"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PetFixture f;
    script(f, c.path);
    EXPECT_TRUE(f.pet->run_native_drag(std::nullopt));
    std::vector<std::string> previews;
    for (auto& e : f.shell.events_named("mewrix-peek-preview"))
      previews.push_back(json::parse(e.payload)->get<std::string>());
    EXPECT_EQ(previews, c.previews);
    EXPECT_EQ(f.state->peek_preview_edge->get(), c.previews.empty() ? "none" : c.previews.back());
  }
}

TEST(NativeDrag, TheEdgeItStartedFromWaitsForTheOpen) {
  // Peeking at the left edge, the cursor watcher's drag starts with the pet
  // already pulled 95 px over that edge.
  struct Case {
    const char* name;
    std::vector<Step> path;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"along the edge it came from: no peek there",
       {{0, {5, 600}, true}, {300, {5, 600}, false}},
       {"mewrix-peek-edge \"none\"", "mewrix-peek-preview \"none\"", "mewrix-peek-edge \"none\""}},
      {"after a visit to the open it peeks there again",
       {{0, {5, 600}, true}, {100, {600, 600}, true}, {120, {5, 600}, true}, {400, {5, 600}, false}},
       {"mewrix-peek-edge \"none\"", "mewrix-peek-preview \"left\"", "mewrix-peek-preview \"none\"",
        "mewrix-peek-edge \"left\""}},
      {"the other edge at any time",
       {{0, {1850, 600}, true}, {300, {1850, 600}, false}},
       {"mewrix-peek-edge \"none\"", "mewrix-peek-preview \"right\"", "mewrix-peek-preview \"none\"",
        "mewrix-peek-edge \"right\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PetFixture f({}, {0, 300, 420, 740});
    f.state->peek_edge->set("left");
    script(f, c.path);
    EXPECT_TRUE(f.pet->run_native_drag(platform::Point{100, 500}));
    EXPECT_EQ(f.events(), c.events);
  }
}

TEST(NativeDrag, TheMonitorUnderTheCursorGivesTheWorkArea) {
  // A second monitor to the right with a panel on its left side: the pet hangs
  // over that panel, not over the first monitor's right side.
  PetFixture f;
  f.desktop.monitor_list.push_back(monitor("HDMI-1", {1920, 0, 3840, 1080}, {2020, 0, 3840, 1080}, false));
  f.desktop.screen = platform::Rect{0, 0, 3840, 1080};
  script(f, {{0, {1200, 700}, true}, {16, {2025, 600}, true}, {300, {2025, 600}, false}});
  EXPECT_TRUE(f.pet->run_native_drag(std::nullopt));
  EXPECT_EQ(f.events(), (std::vector<std::string>{"mewrix-peek-preview \"left\""}));
  EXPECT_EQ(f.pet->snap_to_peek_edge(), "left");
  EXPECT_EQ(f.pet_rect().left, 2020);
}

TEST(NativeDrag, EarlyEndsLeaveNoFlagSet) {
  struct Case {
    const char* name;
    std::function<void(PetFixture&)> setup;
    std::optional<platform::Point> press;
    bool result;
  };
  const Case cases[] = {
      {"no pet window", [](PetFixture& f) { f.desktop.stack.clear(); }, std::nullopt, false},
      {"no cursor", [](PetFixture& f) { f.desktop.cursor.reset(); }, std::nullopt, false},
      {"button not down",
       [](PetFixture& f) {
         f.desktop.cursor = platform::Point{5, 5};
       },
       std::nullopt, false},
      {"the watcher's press released already", [](PetFixture&) {}, platform::Point{5, 5}, false},
      {"first move of a page drag fails",
       [](PetFixture& f) {
         f.desktop.fail_moves = true;
         f.state->peek_edge->set("right");
         script(f, {{0, {1200, 700}, true}, {8, {1300, 700}, true}, {16, {1300, 700}, false}});
       },
       std::nullopt, false},
      {"paused: no loop, the position is still stored",
       [](PetFixture& f) {
         f.state->paused->store(true);
         script(f, {{0, {1200, 700}, true}});
       },
       std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PetFixture f;
    c.setup(f);
    EXPECT_EQ(f.pet->run_native_drag(c.press), c.result);
    expect_flags_clear(f);
    EXPECT_TRUE(f.events("mewrix-native-drag").empty());
  }
}

TEST(NativeDrag, PausingEndsTheLoop) {
  PetFixture f;
  script(f, {{0, {1200, 700}, true}});  // held for ever
  f.desktop.move_window(PetFixture::kPet, {1000, 500});
  auto paused = f.state->paused;
  std::thread pause([paused] { paused->store(true); });
  EXPECT_TRUE(f.pet->run_native_drag(std::nullopt));
  pause.join();
  expect_flags_clear(f);
}

TEST(NativeDrag, AStuckButtonFlagEndsTheDrag) {
  // The hook saw the press but never the release; the polled button reads up.
  PetFixture f;
  f.input.left_button_down = true;
  script(f, {{0, {1200, 700}, false}, {50, {1250, 700}, false}});
  EXPECT_TRUE(f.pet->run_native_drag(platform::Point{1200, 700}));
  EXPECT_EQ(f.pet_rect().left, 1050);  // it did follow while the hook said held
  expect_flags_clear(f);
}

TEST(NativeDrag, OneLoopAtATime) {
  PetFixture f;
  script(f, {{0, {1200, 700}, true}, {100, {1200, 700}, false}});
  f.input.native_drag_active = true;
  EXPECT_FALSE(f.pet->run_native_drag(platform::Point{1200, 700}));  // a second watcher drag
  EXPECT_TRUE(f.input.native_drag_active.load());
  // A page request waits for the running drag and answers true without moving.
  std::thread end_drag([&f] {
    while (f.clock.sleep_count() == 0) std::this_thread::yield();  // the request waits
    f.input.native_drag_active = false;
  });
  EXPECT_TRUE(f.pet->run_native_drag(std::nullopt));
  end_drag.join();
  EXPECT_TRUE(f.desktop.actions.empty());
  EXPECT_FALSE(f.live().x);
}

TEST(NativeDrag, SnapConsumedOnceByThePage) {
  PetFixture f;
  script(f, {{0, {1200, 700}, true}, {16, {1850, 600}, true}, {400, {1850, 600}, false}});
  EXPECT_TRUE(f.pet->run_native_drag(platform::Point{1200, 700}));
  ASSERT_TRUE(f.pet->take_native_snap_done());
  // With no preview left, a second snap commits "none" and leaves the window.
  f.desktop.actions.clear();
  EXPECT_EQ(f.pet->snap_to_peek_edge(), "none");
  EXPECT_TRUE(f.desktop.actions.empty());
  EXPECT_EQ(f.state->peek_edge->get(), "none");
}

TEST(ButtonRelease, WaitsForTheReleaseAtMost15s) {
  PetFixture f;
  script(f, {{0, {0, 0}, true}, {300, {0, 0}, false}});
  EXPECT_TRUE(f.pet->wait_for_button_release());
  EXPECT_GE(f.clock.now_ms() - f.desktop.pointer_path.front().at, 300);
  PetFixture g;
  script(g, {{0, {0, 0}, true}});
  EXPECT_FALSE(g.pet->wait_for_button_release());
}

}  // namespace
}  // namespace mewrix::petwindow
