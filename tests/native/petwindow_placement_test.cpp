#include <gtest/gtest.h>

#include <map>

#include "petwindow/petwindow.h"

namespace mewrix::petwindow {
namespace {

TEST(PetWindowSize, LayoutScaleAndMinimum) {
  struct Case {
    const char* layout;
    double scale;
    platform::Size size;
  };
  const Case cases[] = {
      {"65", 1.0, {420, 440}},   {"108", 1.0, {540, 456}}, {"65", 0.5, {210, 220}}, {"108", 1.5, {810, 684}},
      {"65", 3.0, {630, 660}},   {"65", 0.1, {100, 100}},  {"65", 0.2, {100, 100}}, {"108", 0.2, {108, 100}},
      {"65", 0.75, {315, 330}},  {"other", 1.0, {420, 440}}, {"65", 1.003, {421, 441}},
  };
  for (const auto& c : cases) {
    auto s = pet_window_size(c.layout, c.scale);
    EXPECT_EQ(s, c.size) << c.layout << " " << c.scale;
  }
}

TEST(LayeredMode, DecidedByTheFirstDecidingVariable) {
  struct Case {
    std::map<std::string, std::string> env;
    bool os_below_10;
    bool on;
  };
  const Case cases[] = {
      {{}, false, false},
      {{}, true, true},
      {{{"MEWRIX_WIN7_ULW", "1"}}, false, true},
      {{{"MEWRIX_WIN7_ULW", " TRUE "}}, false, true},
      {{{"MEWRIX_WIN7_ULW", "False"}}, true, false},
      {{{"MEWRIX_WIN7_ULW", "yes"}, {"MEWRIX_WIN7_MASK", "1"}}, false, true},
      {{{"MEWRIX_WIN7_ULW", "0"}, {"MEWRIX_WIN7_MASK", "1"}}, false, false},
      {{{"MEWRIX_WIN7_MASK", "0"}}, true, false},
      {{{"MEWRIX_WIN7_MASK", "maybe"}}, true, true},
  };
  for (const auto& c : cases) {
    auto get = [&](const char* n) -> const char* {
      auto it = c.env.find(n);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(decide_win7_layered_mode(get, c.os_below_10), c.on);
  }
}

TEST(Displays, PrimaryFirstThenByPosition) {
  std::vector<platform::Monitor> m = {
      {"C", "", 1920, 0, 100, 100, 1, false},
      {"B", "", 0, 500, 100, 100, 1, false},
      {"P", "", 500, 0, 100, 100, 1, true},
      {"A", "", 0, 0, 100, 100, 1, false},
  };
  std::vector<std::string> names;
  for (auto& d : sort_displays(m)) names.push_back(d.name);
  EXPECT_EQ(names, (std::vector<std::string>{"P", "A", "B", "C"}));
}

TEST(Displays, HomeCorner) {
  std::vector<DisplayInfo> displays = {
      {"DP-1", "", 0, 0, 1920, 1080, 1.0, true},
      {"HDMI-1", "", -2560, 200, 2560, 1440, 1.5, false},
      {"TINY", "", 5000, 0, 300, 300, 1.0, false},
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
  };
  for (const auto& c : cases) {
    s.scale = c.scale;
    auto p = display_position_for(displays, c.id, s);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, c.p) << c.id.value_or("none");
  }
  EXPECT_FALSE(display_position_for({}, std::nullopt, s));
}

}  // namespace
}  // namespace mewrix::petwindow
