// Reading the monitors (product names, work areas) and the display watcher.
#include <gtest/gtest.h>

#include <array>

#include "petwindow_fixture.h"
#include "platform/displays.h"

namespace mewrix::petwindow {
namespace {

using test::monitor;
using test::PetFixture;

std::array<std::uint8_t, 128> edid_with(std::size_t at, std::uint8_t tag, const char* text) {
  std::array<std::uint8_t, 128> e{};
  const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(header, header + 8, e.begin());
  e[at + 3] = tag;
  std::size_t i = 5;
  for (const char* p = text; *p && i < 18; ++p) e[at + i++] = static_cast<std::uint8_t>(*p);
  if (i < 18) e[at + i++] = 0x0A;
  while (i < 18) e[at + i++] = 0x20;
  return e;
}

TEST(Edid, ProductName) {
  struct Case {
    const char* name;
    std::array<std::uint8_t, 128> edid;
    std::size_t size;
    std::string want;
  };
  auto no_header = edid_with(54, 0xFC, "DELL U2415");
  no_header[0] = 0x01;
  const Case cases[] = {
      {"first descriptor", edid_with(54, 0xFC, "DELL U2415"), 128, "DELL U2415"},
      {"last descriptor, 13 characters, no line feed", edid_with(108, 0xFC, "ABCDEFGHIJKLM"), 128, "ABCDEFGHIJKLM"},
      {"a serial-number descriptor only", edid_with(72, 0xFF, "12345"), 128, ""},
      {"cut short", edid_with(54, 0xFC, "DELL U2415"), 100, ""},
      {"not EDID", no_header, 128, ""},
      {"control bytes dropped",
       edid_with(54, 0xFC,
                 "A\x01"
                 "B"),
       128, "AB"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::edid_product_name(c.edid.data(), c.size), c.want) << c.name;
}

TEST(WorkArea, PerMonitorThenDesktopWideThenMonitor) {
  const platform::Rect left{0, 0, 1920, 1080}, right{1920, 0, 3840, 1080};
  struct Case {
    const char* name;
    platform::Rect monitor;
    std::vector<platform::Rect> per_monitor;
    std::optional<platform::Rect> desktop;
    platform::Rect want;
  };
  const Case cases[] = {
      {"per-monitor area inside the monitor",
       right,
       {{0, 0, 1920, 1040}, {1920, 32, 3840, 1080}},
       {},
       {1920, 32, 3840, 1080}},
      {"desktop-wide area cut to the monitor", left, {}, platform::Rect{0, 0, 3840, 1040}, {0, 0, 1920, 1040}},
      {"per-monitor areas of other monitors only",
       left,
       {{1920, 32, 3840, 1080}},
       platform::Rect{48, 0, 3840, 1080},
       {48, 0, 1920, 1080}},
      {"desktop-wide area elsewhere", right, {}, platform::Rect{0, 0, 1000, 1000}, right},
      {"nothing published", left, {}, {}, left},
      {"empty areas do not count", left, {{10, 10, 10, 500}}, platform::Rect{0, 0, 0, 0}, left},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::monitor_work_area(c.monitor, c.per_monitor, c.desktop), c.want) << c.name;
}

TEST(DisplayWatcher, PostsOnlyChangesAndWaitsForTheDrag) {
  state::AppSettings s;
  s.windowsDisplayId = "HDMI-1";
  PetFixture f(s);
  auto hdmi = monitor("HDMI-1", {1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, false);
  f.desktop.monitor_list.push_back(hdmi);
  std::vector<DisplayInfo> last = f.pet->list_displays();

  auto round = [&] { return f.pet->display_watcher_round(last); };
  EXPECT_TRUE(round());
  EXPECT_TRUE(f.menus.empty()) << "an equal list posts nothing";

  f.desktop.monitor_list[1].scale = 2.0;
  EXPECT_TRUE(round());
  ASSERT_EQ(f.menus.size(), 1u) << "a scale change alone counts";
  EXPECT_EQ(f.shell.window("main")->position, (platform::Point{3200 - 840 - 56, 1024 - 880 - 32}));
  EXPECT_TRUE(round());
  EXPECT_EQ(f.menus.size(), 1u);

  f.desktop.monitor_list[1].description = "Projector";
  EXPECT_TRUE(round());
  EXPECT_EQ(f.menus.size(), 2u) << "so does a new description";

  // Unplugged during a drag: nothing until the drag has ended, then the pet goes
  // to the first display's home spot (the binding stays).
  f.state->dragging->store(true);
  f.desktop.monitor_list.pop_back();
  EXPECT_TRUE(round());
  EXPECT_EQ(f.menus.size(), 2u);
  f.state->dragging->store(false);
  EXPECT_TRUE(round());
  EXPECT_EQ(f.menus.size(), 3u);
  EXPECT_EQ(f.shell.window("main")->position, (platform::Point{1920 - 420 - 28, 1040 - 440 - 16}));
  EXPECT_EQ(f.live().windowsDisplayId, "HDMI-1");

  f.desktop.monitor_list.clear();
  EXPECT_TRUE(round());
  EXPECT_EQ(f.menus.size(), 3u) << "an empty list is skipped";

  (void)f.shell.close_window("main");
  EXPECT_FALSE(round());
  f.pet->run_display_watcher();  // ends after its first sleep
  EXPECT_EQ(f.clock.sleep_log(), (std::vector<std::int64_t>{1000}));
}

// Where the desktop tells of monitor changes the watcher waits for them instead
// of looking every second; a change told during a drag is looked at again each
// second until the drag has ended.
TEST(DisplayWatcher, WaitsForToldChangesAndLooksAgainAfterADrag) {
  state::AppSettings s;
  s.windowsDisplayId = "HDMI-1";
  PetFixture f(s);
  f.desktop.monitor_list.push_back(monitor("HDMI-1", {1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, false));
  auto dragging = [&](bool on) { f.state->dragging->store(on); };
  f.desktop.monitor_waits = {
      {nullptr, false},  // a quiet minute
      {[&] {
         dragging(true);
         f.desktop.monitor_list.pop_back();
       },
       true},                             // unplugged mid-drag
      {nullptr, false},                   // still dragging
      {[&] { dragging(false); }, false},  // the drag ended
      {nullptr, false},                   // quiet again
      {[&] { (void)f.shell.close_window("main"); }, false},
  };
  f.pet->run_display_watcher();
  EXPECT_EQ(f.desktop.monitor_wait_timeouts, (std::vector<std::int64_t>{60'000, 60'000, 1000, 1000, 60'000, 60'000}));
  EXPECT_EQ(f.menus.size(), 1u) << "the unplugging counted once, after the drag";
  EXPECT_TRUE(f.clock.sleep_log().empty()) << "no looking every second";
}

}  // namespace
}  // namespace mewrix::petwindow
