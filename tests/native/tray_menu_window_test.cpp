// The menu window: its place beside the pet, opening and reusing it, hiding it
// on a close request or a later loss of focus, and the delayed destroy.
#include <gtest/gtest.h>

#include <deque>

#include "platform/fake/fake.h"
#include "state/app_state.h"
#include "tray/menu_window.h"

namespace mewrix::tray {
namespace {

platform::Rect rect(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

TEST(SideMenuRect, BesideThePetInsideTheWorkArea) {
  struct Case {
    const char* what;
    platform::Rect pet;
    double scale;
    std::optional<MenuArea> area;
    std::int32_t x, y;
    double height;
  };
  const MenuArea bottom_panel{0, 0, 1920, 1034, true};
  const Case cases[] = {
      {"left of the pet, clamped to the bottom", rect(1400, 600, 420, 440), 1, bottom_panel, 1092, 416, 608},
      {"no room on the left: right of the pet", rect(100, 600, 420, 440), 1, bottom_panel, 530, 416, 608},
      {"a top panel keeps the menu below it", rect(1400, 40, 420, 440), 1, MenuArea{0, 32, 1920, 1048, true}, 1092, 42,
       608},
      {"a left dock: the menu stays right of it", rect(80, 500, 420, 440), 1, MenuArea{64, 0, 1856, 1080, true}, 510,
       332, 608},
      {"second monitor", rect(2000, 500, 420, 440), 1, MenuArea{1920, 0, 1920, 1080, false}, 2430, 332, 608},
      {"scale 1.5", rect(3000, 1200, 630, 660), 1.5, MenuArea{0, 0, 3840, 2160, true}, 2538, 948, 608},
      {"low area: height raised to 320, menu 360 high at the top", rect(1000, 0, 420, 300), 1,
       MenuArea{0, 0, 1920, 300, true}, 692, 10, 360},
      {"scale 0.25 divides by 0.5", rect(1000, 500, 105, 110), 0.25, MenuArea{0, 0, 1920, 1080, true}, 922, 458, 608},
      {"no monitor: a 1920 x 1030 desktop", rect(100, 100, 420, 440), 1, std::nullopt, 530, 10, 608},
      {"wide pet: above it, centred", rect(0, 700, 1000, 300), 1, MenuArea{0, 0, 1000, 1080, true}, 351, 82, 608},
      {"wide pet, no room above, equal sides: left edge", rect(0, 100, 1000, 300), 1, MenuArea{0, 0, 1000, 1080, true},
       10, 10, 608},
      {"wide pet, more room on the right: right edge", rect(-10, 100, 1000, 300), 1, MenuArea{0, 0, 1000, 1080, true},
       692, 10, 608},
      {"short area: the height follows it", rect(1400, 50, 420, 440), 1, MenuArea{0, 0, 1920, 500, true}, 1092, 14,
       476},
  };
  for (const auto& c : cases) {
    auto r = side_menu_rect(c.pet, c.scale, c.area);
    EXPECT_EQ(r.x, c.x) << c.what;
    EXPECT_EQ(r.y, c.y) << c.what;
    EXPECT_EQ(r.width, 298) << c.what;
    EXPECT_DOUBLE_EQ(r.height, c.height) << c.what;
  }
}

TEST(SideMenuRect, AreaUnderThePet) {
  const std::vector<MenuArea> areas{{0, 0, 1920, 1080, true}, {1920, 0, 1280, 1024, false}};
  EXPECT_EQ(area_under(rect(1800, 100, 420, 440), areas)->x, 1920);  // more of it on the second
  EXPECT_EQ(area_under(rect(1600, 100, 420, 440), areas)->x, 0);
  EXPECT_EQ(area_under(rect(-5000, 100, 420, 440), areas)->x, 0);  // on none: the primary
  EXPECT_EQ(area_under(rect(-5000, 100, 420, 440), {{1920, 0, 10, 10, false}, {0, 0, 10, 10, false}})->x, 1920);
  EXPECT_FALSE(area_under(rect(0, 0, 1, 1), {}).has_value());
}

struct MenuFixture : ::testing::Test {
  fake::FakeShell shell;
  fake::FakeClock clock;
  std::shared_ptr<state::AppState> st = state::make_app_state(state::AppSettings{});
  std::vector<MenuArea> areas{{0, 0, 1920, 1034, true}};
  bool opaque = false;
  std::deque<std::function<void()>> watchers;  // started, not yet run
  std::unique_ptr<DesktopMenuWindow> menu;

  void SetUp() override {
    platform::WindowConfig main;
    main.label = "main";
    main.width = 420;
    main.height = 440;
    main.position = platform::Point{1400, 600};
    ASSERT_TRUE(shell.create_window(main).ok());
    MenuWindowDeps deps;
    deps.shell = &shell;
    deps.state = st;
    deps.clock = &clock;
    deps.areas = [this] { return areas; };
    deps.opaque_windows = [this] { return opaque; };
    deps.start_thread = [this](std::function<void()> body) { watchers.push_back(std::move(body)); };
    menu = std::make_unique<DesktopMenuWindow>(std::move(deps));
  }

  fake::FakeAnswer open() {
    platform::Invocation call;
    call.window = "main";
    call.name = "open_context_menu";
    auto out = std::make_shared<fake::FakeAnswer>();
    struct Rec : platform::Reply {
      std::shared_ptr<fake::FakeAnswer> a;
      void deliver(bool ok, std::string text) override { *a = {true, ok, std::move(text)}; }
    };
    auto reply = std::make_shared<Rec>();
    reply->a = out;
    call.reply = reply;
    menu->open_context_menu(call);
    return *out;
  }
  void run_watchers() {
    while (!watchers.empty()) {
      auto w = std::move(watchers.front());
      watchers.pop_front();
      w();
    }
  }
  std::vector<std::string> menu_log() {
    std::vector<std::string> out;
    for (auto& l : shell.window_log())
      if (l.rfind("menu:", 0) == 0) out.push_back(l);
    return out;
  }
  bool menu_visible() { return shell.is_window_visible("menu").value_or(false); }
};

TEST_F(MenuFixture, OpenBuildsThePlacedWindowAndAnnouncesIt) {
  auto a = open();
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, R"({"menuWindow":true})");
  auto w = shell.window("menu");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->config.page, "menu.html");
  EXPECT_EQ(w->config.title, "Mewrix Menu");
  EXPECT_EQ(w->config.width, 298);
  EXPECT_EQ(w->config.height, 608);
  EXPECT_EQ(w->config.position, (platform::Point{1092, 416}));
  EXPECT_TRUE(w->config.transparent);
  EXPECT_FALSE(w->config.decorations);
  EXPECT_TRUE(w->config.always_on_top);
  EXPECT_TRUE(w->config.skip_taskbar);
  EXPECT_FALSE(w->config.resizable);
  EXPECT_FALSE(w->config.visible);
  EXPECT_TRUE(w->config.hide_on_close);
  EXPECT_EQ(menu_log(), (std::vector<std::string>{"menu:create", "menu:size 298x608 logical", "menu:position 1092,416",
                                                  "menu:on-top true", "menu:show"}));
  EXPECT_TRUE(shell.window("menu")->focused);
  EXPECT_TRUE(st->menu_open->load());
  EXPECT_FALSE(st->menu_building->load());
  EXPECT_EQ(st->menu_generation->load(), 1u);
  ASSERT_EQ(shell.events_named("mewrix-menu-opened").size(), 1u);
  EXPECT_EQ(shell.events_named("mewrix-menu-opened")[0].payload, "null");

  // Opening again reuses the window and places it anew.
  (void)shell.set_window_position("main", {100, 600});
  shell.clear_window_log();
  EXPECT_EQ(open().text, R"({"menuWindow":true})");
  EXPECT_EQ(menu_log(), (std::vector<std::string>{"menu:size 298x608 logical", "menu:position 530,416",
                                                  "menu:on-top true", "menu:show"}));
  EXPECT_EQ(shell.events_named("mewrix-menu-opened").size(), 2u);
}

TEST_F(MenuFixture, OpenFailures) {
  // On the layered path the window is opaque.
  opaque = true;
  st->menu_building->store(true);  // another open is building it
  EXPECT_EQ(open().text, R"({"menuWindow":true})");
  EXPECT_FALSE(shell.has_window("menu"));
  st->menu_building->store(false);

  shell.fail_next_create("menu", "no web view");
  testing::internal::CaptureStderr();
  auto a = open();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[mewrix] open_context_menu: failed to build menu window: no web view\n");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "no web view");
  EXPECT_FALSE(st->menu_building->load());
  EXPECT_FALSE(st->menu_open->load());
  EXPECT_TRUE(open().ok);  // the next open tries again
  EXPECT_FALSE(shell.window("menu")->config.transparent);

  (void)shell.close_window("menu");
  (void)shell.close_window("main");
  auto before = st->menu_generation->load();
  a = open();
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "side_menu_geometry returned None");
  EXPECT_EQ(st->menu_generation->load(), before);
  EXPECT_FALSE(shell.has_window("menu"));
}

TEST_F(MenuFixture, FocusLossHidesOnlyAfterTheGraceAndOutsideTheMenu) {
  ASSERT_TRUE(open().ok);
  clock.advance(200);
  shell.send_focus("menu", false);
  EXPECT_TRUE(menu_visible());
  EXPECT_TRUE(st->menu_open->load());
  EXPECT_TRUE(watchers.empty());

  clock.advance(200);
  shell.set_foreground("menu");  // its own drop-down list took the focus
  shell.send_focus("menu", false);
  shell.send_focus("menu", true);
  EXPECT_TRUE(menu_visible());

  shell.set_foreground(std::nullopt);  // another program's window
  shell.send_focus("menu", false);
  EXPECT_FALSE(menu_visible());
  EXPECT_TRUE(shell.has_window("menu"));
  EXPECT_FALSE(st->menu_open->load());
  EXPECT_EQ(watchers.size(), 1u);

  // A close request hides too, and never closes the window itself.
  ASSERT_TRUE(open().ok);
  shell.request_close("menu");
  EXPECT_FALSE(menu_visible());
  EXPECT_FALSE(st->menu_open->load());
  EXPECT_TRUE(shell.has_window("menu"));
  EXPECT_EQ(watchers.size(), 2u);
}

TEST_F(MenuFixture, HidingGoesWithThePetAndOnlyWhenOpen) {
  menu->hide_menu();  // no window yet
  EXPECT_TRUE(watchers.empty());

  ASSERT_TRUE(open().ok);
  menu->hide_menu();
  EXPECT_FALSE(menu_visible());
  EXPECT_FALSE(st->menu_open->load());
  EXPECT_TRUE(shell.has_window("menu"));
  EXPECT_EQ(watchers.size(), 1u);

  menu->hide_menu();  // already hidden
  EXPECT_EQ(watchers.size(), 1u);
}

TEST_F(MenuFixture, TheLatestCloseDestroysTheHiddenWindowLater) {
  ASSERT_TRUE(open().ok);
  st->menu_open->store(false);
  menu->spawn_menu_close_watcher();
  ASSERT_TRUE(open().ok);  // reopened within the delay: that watcher is stale
  auto t0 = clock.now_ms();
  run_watchers();
  EXPECT_EQ(clock.now_ms() - t0, MENU_DESTROY_DELAY_MS);
  EXPECT_TRUE(shell.has_window("menu"));

  shell.request_close("menu");
  st->menu_building->store(true);
  run_watchers();
  EXPECT_TRUE(shell.has_window("menu")) << "kept while a build runs";
  st->menu_building->store(false);

  shell.request_close("menu");
  run_watchers();
  EXPECT_FALSE(shell.has_window("menu"));
  clock.advance(1000);
  ASSERT_TRUE(open().ok);  // built again
  EXPECT_TRUE(menu_visible());
}

}  // namespace
}  // namespace mewrix::tray
