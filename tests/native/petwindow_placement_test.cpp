#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "petwindow_fixture.h"

namespace mewrix::petwindow {
namespace {

using test::monitor;
using test::PetFixture;

TEST(PetWindowSize, LayoutScaleAndMinimum) {
  struct Case {
    const char* layout;
    double scale;
    bool layered;
    platform::Size size;
  };
  const Case cases[] = {
      {"65", 1.0, false, {420, 440}},
      {"108", 1.0, false, {540, 456}},
      {"65", 0.5, false, {210, 220}},
      {"108", 1.5, false, {810, 684}},
      {"65", 3.0, false, {630, 660}},
      {"65", 0.1, false, {100, 100}},
      {"65", 0.2, false, {100, 100}},
      {"108", 0.2, false, {108, 100}},
      {"65", 0.75, false, {315, 330}},
      {"other", 1.0, false, {420, 440}},
      {"65", 1.003, false, {421, 441}},
      {"65", 1.25, false, {525, 550}},
      // The layered path's larger minimum.
      {"65", 0.5, true, {260, 410}},
      {"108", 1.0, true, {540, 456}},
      {"65", 0.75, true, {315, 410}},
  };
  for (const auto& c : cases) {
    auto s = pet_window_size(c.layout, c.scale, c.layered);
    EXPECT_EQ(s, c.size) << c.layout << " " << c.scale << " " << c.layered;
  }
}

TEST(LayeredMode, DecidedByTheFirstDecidingVariable) {
  struct Case {
    std::map<std::string, std::string> env;
    bool no_compositor;
    bool on;
    bool compositor_asked;  // only when no variable decides
  };
  const Case cases[] = {
      {{}, false, false, true},
      {{}, true, true, true},
      {{{"MEWRIX_WIN7_ULW", "1"}}, false, true, false},
      {{{"MEWRIX_WIN7_ULW", " TRUE "}}, false, true, false},
      {{{"MEWRIX_WIN7_ULW", "False"}}, true, false, false},
      {{{"MEWRIX_WIN7_ULW", "yes"}, {"MEWRIX_WIN7_MASK", "1"}}, false, true, false},
      {{{"MEWRIX_WIN7_ULW", "0"}, {"MEWRIX_WIN7_MASK", "1"}}, false, false, false},
      {{{"MEWRIX_WIN7_MASK", "0"}}, true, false, false},
      {{{"MEWRIX_WIN7_MASK", "maybe"}}, true, true, true},
      {{{"MEWRIX_WIN7_ULW", ""}}, true, true, true},
      {{{"MEWRIX_WIN7_ULW", "   "}, {"MEWRIX_WIN7_MASK", "\ttrue\n"}}, false, true, false},
      {{{"MEWRIX_WIN7_ULW", "tRuE"}, {"MEWRIX_WIN7_MASK", "0"}}, false, true, false},
  };
  for (const auto& c : cases) {
    auto get = [&](const char* n) -> const char* {
      auto it = c.env.find(n);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    bool asked = false;
    EXPECT_EQ(decide_win7_layered_mode(get, [&] { return asked = true, c.no_compositor; }), c.on);
    EXPECT_EQ(asked, c.compositor_asked);
  }
}

TEST(HomeSpot, BottomRightOfTheWorkAreaInTheDisplaysScale) {
  std::vector<DisplayInfo> displays = {
      {"DP-1", "", 0, 0, 1920, 1080, 1.0, true},
      {"HDMI-1", "", -2560, 200, 2560, 1440, 1.5, false},
      {"TINY", "", 5000, 0, 300, 300, 1.0, false},
      {"WIDE", "", 0, 0, 2560, 1400, 1.5, false},
  };
  state::AppSettings s;
  struct Case {
    std::optional<std::string> id;
    double scale;
    Placement p;
  };
  const Case cases[] = {
      {std::nullopt, 1.0, {1472, 624, 420, 440}},
      {std::string("DP-1"), 0.5, {1920 - 210 - 28, 1080 - 220 - 16, 210, 220}},
      {std::string("HDMI-1"), 1.0, {-2560 + 2560 - 630 - 42, 200 + 1440 - 660 - 24, 630, 660}},
      {std::string("nope"), 1.0, {1472, 624, 420, 440}},
      // A display smaller than the pet: flush with its top-left corner.
      {std::string("TINY"), 1.0, {5000, 0, 420, 440}},
      // 525 x 550 logical at 150 %.
      {std::string("WIDE"), 1.25, {1730, 551, 788, 825}},
  };
  for (const auto& c : cases) {
    s.scale = c.scale;
    auto p = display_position_for(displays, c.id, s, false);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, c.p) << c.id.value_or("none");
  }
  EXPECT_FALSE(display_position_for({}, std::nullopt, s, false));
}

TEST(ResizeAnchor, CornerOrPeekEdgeStays) {
  struct Case {
    const char* edge;
    platform::Rect old;
    platform::Size now;
    platform::Point at;
  };
  const Case cases[] = {
      {"none", {100, 200, 520, 640}, {210, 220}, {310, 420}},
      {"sideways", {100, 200, 520, 640}, {210, 220}, {310, 420}},
      {"left", {0, 200, 420, 640}, {210, 221}, {0, 200 + 219 / 2}},  // odd difference: toward zero
      {"right", {1500, 200, 1920, 640}, {210, 221}, {1710, 309}},
      {"right", {1500, 200, 1920, 640}, {630, 661}, {1290, 200 - 110}},  // growing: toward zero below zero too
      {"left", {0, 200, 420, 640}, {630, 661}, {0, 90}},
  };
  for (const auto& c : cases) EXPECT_EQ(resize_anchor(c.edge, c.old, c.now), c.at) << c.edge;
}

TEST(PlacePetWindow, BoundDisplayOrAnchor) {
  struct Case {
    const char* name;
    std::optional<std::string> bound;
    const char* edge;
    double scale;
    platform::Point at;
    platform::Size size;
  };
  // The window sits at (1000, 500) with 420 x 440; two displays, the second bound.
  const Case cases[] = {
      {"bound, in the open: home spot of the bound display",
       std::string("HDMI-1"),
       "none",
       0.5,
       {1920 + 1280 - 210 - 28, 1024 - 220 - 16},
       {210, 220}},
      {"bound to a missing display: home spot of the first display",
       std::string("gone"),
       "none",
       0.5,
       {1920 - 210 - 28, 1040 - 220 - 16},
       {210, 220}},
      {"bound but peeking: the peek anchor", std::string("HDMI-1"), "right", 0.5, {1210, 610}, {210, 220}},
      {"free: the bottom-right corner stays", std::nullopt, "none", 0.5, {1210, 720}, {210, 220}},
      {"free, peeking left: the left side stays", std::nullopt, "left", 0.5, {1000, 610}, {210, 220}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state::AppSettings s;
    s.windowsDisplayId = c.bound;
    PetFixture f(s);
    f.desktop.monitor_list.push_back(monitor("HDMI-1", {1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, false));
    f.state->peek_edge->set(c.edge);
    auto p = f.pet->place_pet_window("65", c.scale);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, c.at);
    auto w = f.shell.window("main");
    EXPECT_EQ(w->position, c.at);
    EXPECT_EQ(w->size, c.size);
  }
  // No window: no position.
  PetFixture f;
  (void)f.shell.close_window("main");
  EXPECT_FALSE(f.pet->place_pet_window("65", 1.0));
}

TEST(Displays, FromMonitorsSortedWithWorkAreas) {
  std::vector<platform::MonitorInfo> m = {
      monitor("C", {1920, 0, 2020, 100}, {1920, 0, 2020, 100}, false),
      monitor("B", {0, 500, 100, 600}, {0, 0, 0, 0}, false, 2.0),  // empty work area: the monitor
      monitor("P", {500, 0, 600, 100}, {500, 30, 600, 100}, true, 1.0, "Panel"),
      monitor("", {0, 0, 10, 10}, {0, 0, 10, 10}, false),  // no name: left out
      monitor("A", {0, 0, 100, 100}, {0, 0, 100, 100}, false),
      monitor("A2", {0, 0, 100, 100}, {0, 0, 100, 100}, false),  // ties keep the system's order
  };
  auto d = displays_from_monitors(m);
  std::vector<DisplayInfo> want = {
      {"P", "Panel", 500, 30, 100, 70, 1.0, true}, {"A", "", 0, 0, 100, 100, 1.0, false},
      {"A2", "", 0, 0, 100, 100, 1.0, false},      {"B", "", 0, 500, 100, 100, 2.0, false},
      {"C", "", 1920, 0, 100, 100, 1.0, false},
  };
  EXPECT_EQ(d, want);
}

TEST(Displays, MenuLabelsAndChecks) {
  // The primary on the right, a described monitor on the left.
  std::vector<DisplayInfo> two = {{"DP-1", "", 1920, 0, 1920, 1080, 1.0, true},
                                  {"HDMI-1", "DELL U2415", 0, 0, 1920, 1200, 1.0, false}};
  std::vector<DisplayInfo> no_primary = {{"A", "", 0, 0, 10, 10, 1.0, false}, {"B", "", 10, 0, 10, 10, 1.0, false}};
  using Items = std::vector<DisplayMenuItem>;
  struct Case {
    const char* name;
    std::vector<DisplayInfo> list;
    std::optional<std::string> id;
    Items items;
  };
  const Case cases[] = {
      {"free placement",
       two,
       std::nullopt,
       {{"win_display:DP-1", "主显示器", false},
        {"win_display:HDMI-1", "显示器 2（DELL U2415）", false},
        {"win_display_free", "自由摆放", true}}},
      {"bound to the second",
       two,
       std::string("HDMI-1"),
       {{"win_display:DP-1", "主显示器", false},
        {"win_display:HDMI-1", "显示器 2（DELL U2415）", true},
        {"win_display_free", "自由摆放", false}}},
      {"bound to an unplugged monitor: the first is checked",
       two,
       std::string("DP-9"),
       {{"win_display:DP-1", "主显示器", true},
        {"win_display:HDMI-1", "显示器 2（DELL U2415）", false},
        {"win_display_free", "自由摆放", false}}},
      {"no primary",
       no_primary,
       std::nullopt,
       {{"win_display:A", "显示器 1", false},
        {"win_display:B", "显示器 2", false},
        {"win_display_free", "自由摆放", true}}},
      {"no displays", {}, std::string("A"), {{"win_display_free", "自由摆放", false}}},
  };
  for (const auto& c : cases) EXPECT_EQ(display_menu_items(c.list, c.id), c.items) << c.name;

  EXPECT_EQ(find_display_by_name(two, std::string("HDMI-1"))->id, "HDMI-1");
  EXPECT_EQ(find_display_by_name(two, std::string("hdmi-1"))->id, "DP-1");  // byte for byte
  EXPECT_EQ(find_display_by_name(two, std::nullopt)->id, "DP-1");
  EXPECT_EQ(find_display_by_name({}, std::string("DP-1")), nullptr);
}

TEST(PositionMemory, ReleasesTheBindingOnlyAwayFromHome) {
  // Home on DP-1's work area: (1472, 584).
  struct Case {
    const char* name;
    std::optional<std::string> bound;
    platform::Point at;
    bool keeps_binding;
    std::size_t binding_changes;
  };
  const Case cases[] = {
      {"1 px from home keeps the binding", std::string("DP-1"), {1473, 583}, true, 0},
      {"2 px from home releases it", std::string("DP-1"), {1474, 584}, false, 1},
      {"a free pet is only stored", std::nullopt, {10, 20}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state::AppSettings s;
    s.windowsDisplayId = c.bound;
    PetFixture f(s);
    f.pet->apply_recorded_position(c.at.x, c.at.y);
    EXPECT_EQ(f.live().x, c.at.x);
    EXPECT_EQ(f.live().y, c.at.y);
    EXPECT_EQ(f.live().windowsDisplayId.has_value(), c.keeps_binding);
    // Only a released binding is a change anyone else hears of.
    auto binding_changes = std::count_if(f.commits.begin(), f.commits.end(), [](const state::SettingsCommit& k) {
      return k.old.windowsDisplayId != k.next.windowsDisplayId;
    });
    EXPECT_EQ(std::size_t(binding_changes), c.binding_changes);
    EXPECT_EQ(f.menus.size(), c.binding_changes);  // the submenu shows free placement
    auto saved = state::load_settings();
    EXPECT_EQ(saved.x, c.at.x);
    EXPECT_EQ(saved.windowsDisplayId.has_value(), c.keeps_binding);
  }
}

TEST(PositionMemory, TheSamePositionWritesNothing) {
  state::AppSettings s;
  s.x = 10;
  s.y = 20;
  PetFixture f(s);
  f.pet->apply_recorded_position(10, 20);
  EXPECT_FALSE(std::filesystem::exists(state::settings_path()));
  f.pet->apply_recorded_position(11, 20);
  EXPECT_EQ(state::load_settings().x, 11);
}

TEST(PositionMemory, SaveReadsTheWindowWhereItIs) {
  PetFixture f;
  f.desktop.move_window(PetFixture::kPet, {321, 123});
  f.pet->save_window_position();
  EXPECT_EQ(f.live().x, 321);
  EXPECT_EQ(f.live().y, 123);
}

TEST(ResetPosition, HomeOfTheBoundDisplayOrTheScreenCorner) {
  state::AppSettings s;
  s.windowsDisplayId = "HDMI-1";
  {
    PetFixture f(s);
    f.desktop.monitor_list.push_back(monitor("HDMI-1", {1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, false));
    f.state->peek_edge->set("left");
    f.state->peek_preview_edge->set("right");
    f.pet->reset_pet_position();
    EXPECT_EQ(f.events(), (std::vector<std::string>{"mewrix-peek-preview \"none\"", "mewrix-peek-edge \"none\""}));
    EXPECT_EQ(f.state->peek_edge->get(), "none");
    EXPECT_EQ(f.state->peek_preview_edge->get(), "none");
    platform::Point home{1920 + 1280 - 420 - 28, 1024 - 440 - 16};
    EXPECT_EQ(f.shell.window("main")->position, home);
    EXPECT_EQ(f.live().x, home.x);
    EXPECT_EQ(f.live().windowsDisplayId, "HDMI-1");  // the binding stays
    EXPECT_EQ(state::load_settings().y, home.y);
    EXPECT_TRUE(f.shell.events_named("mewrix-settings").empty());  // stored without a broadcast
  }
  struct Case {
    std::optional<platform::Size> screen;
    platform::Point at;
  };
  for (const Case& c : {Case{platform::Size{1920, 1080}, {1472, 572}}, Case{platform::Size{400, 300}, {20, 20}},
                        Case{std::nullopt, {20, 20}}}) {
    PetFixture f(s);
    f.desktop.monitor_list.clear();
    f.shell.set_primary_screen(c.screen);
    f.pet->reset_pet_position();
    EXPECT_EQ(f.shell.window("main")->position, c.at);
    EXPECT_EQ(f.live().x, c.at.x);
    EXPECT_EQ(f.live().y, c.at.y);
  }
}

TEST(ConfiguredDisplay, MovesABoundPetHomeOutOfItsPeek) {
  state::AppSettings s;
  s.windowsDisplayId = "DP-1";
  PetFixture f(s);
  f.state->peek_edge->set("right");
  f.pet->move_to_display();
  EXPECT_EQ(f.shell.window("main")->position, (platform::Point{1472, 584}));
  EXPECT_EQ(f.state->peek_edge->get(), "none");
  EXPECT_EQ(f.events(), (std::vector<std::string>{"mewrix-peek-preview \"none\"", "mewrix-peek-edge \"none\""}));
  EXPECT_EQ(f.menus.size(), 1u);

  // A free pet stays where it is and keeps its edge; the submenu is rebuilt all the same.
  PetFixture free_pet;
  free_pet.state->peek_edge->set("left");
  free_pet.shell.clear_window_log();
  free_pet.pet->move_to_display();
  EXPECT_TRUE(free_pet.shell.window_log().empty());
  EXPECT_EQ(free_pet.state->peek_edge->get(), "left");
  EXPECT_EQ(free_pet.menus.size(), 1u);
}

TEST(Visibility, ShowRaisesOnlyWhenAlwaysOnTop) {
  for (bool on_top : {true, false}) {
    state::AppSettings s;
    s.alwaysOnTop = on_top;
    PetFixture f(s);
    f.pet->set_pet_visible(false);
    EXPECT_FALSE(f.shell.window("main")->visible);
    f.pet->set_pet_visible(true);
    EXPECT_TRUE(f.shell.window("main")->visible);
    EXPECT_EQ(f.desktop.actions, on_top ? std::vector<std::string>{"topmost:77"} : std::vector<std::string>{});
  }
  PetFixture gone;
  (void)gone.shell.close_window("main");
  gone.pet->set_pet_visible(true);
  EXPECT_TRUE(gone.desktop.actions.empty());
}

// The cursor watcher rests while nothing moves and hears of the pointer and of
// windows from the X server; what the program itself changes about the pet is
// told to it here. Untold, its click-through and hover stay as they were for up
// to a second, and a click right after the change goes to the wrong window.
TEST(PetChanges, EveryChangeOfPlaceSizeVisibilityEdgeOrDragWakesTheCursorWatcher) {
  struct Case {
    const char* name;
    std::function<void(PetFixture&)> change;
  };
  const Case cases[] = {
      {"a new scale re-places the window", [](PetFixture& f) { (void)f.pet->place_pet_window("65", 0.5); }},
      {"hidden", [](PetFixture& f) { f.pet->set_pet_visible(false); }},
      {"shown", [](PetFixture& f) { f.pet->set_pet_visible(true); }},
      {"kept on top no longer", [](PetFixture& f) { f.pet->set_win7_always_on_top(false); }},
      {"sent home to its display",
       [](PetFixture& f) {
         f.state->settings->with([](state::AppSettings& s) { s.windowsDisplayId = "DP-1"; });
         f.pet->move_to_display();
       }},
      {"reset to its corner", [](PetFixture& f) { f.pet->reset_pet_position(); }},
      {"snapped to the previewed edge",
       [](PetFixture& f) {
         f.state->peek_preview_edge->set("right");
         (void)f.pet->snap_to_peek_edge();
       }},
      {"out of its edge again", [](PetFixture& f) { (void)f.pet->snap_to_peek_edge(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PetFixture f;
    std::uint64_t before = f.input.activity.count();
    c.change(f);
    EXPECT_GT(f.input.activity.count(), before);
  }

  // A drag tells of its start and of its end, also where the pointer never moved.
  PetFixture f;
  f.desktop.pointer_path = {{f.clock.now_ms(), {1200, 700}, true}, {f.clock.now_ms() + 40, {1200, 700}, false}};
  f.desktop.path_clock = &f.clock;
  std::uint64_t before = f.input.activity.count();
  ASSERT_TRUE(f.pet->run_native_drag(std::nullopt));
  EXPECT_GE(f.input.activity.count(), before + 2);
}

}  // namespace
}  // namespace mewrix::petwindow
