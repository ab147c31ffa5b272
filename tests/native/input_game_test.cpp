// Game detection: the classifier tables, naming, needs-admin and the 6 to 8 s
// grace before a game is reported gone.
#include <gtest/gtest.h>

#include "input/flags.h"
#include "input/game.h"
#include "platform/fake/fake.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_processes.h"
#include "state/app_state.h"

using namespace mewrix;
using namespace mewrix::input;

namespace {

TEST(GameTables, SizesMatchTheirLists) {
  EXPECT_EQ(KNOWN_GAMES.size(), 103u);
  EXPECT_EQ(NON_GAME_PROCESSES.size(), 81u);
  for (auto& g : KNOWN_GAMES) EXPECT_FALSE(g.exe.empty() || g.name.empty());
}

TEST(GameTables, ClassifierTable) {
  struct Case {
    const char* path;
    const char* title;
    bool fullscreen;
    std::optional<std::string> game;
  } cases[] = {
      {R"(C:\Riot Games\VALORANT\live\ShooterGame\Binaries\Win64\VALORANT-Win64-Shipping.exe)", "VALORANT", false,
       "VALORANT"},
      {"C:/Games/cs2.exe", "", false, "Counter-Strike 2"},
      {R"(C:\Program Files\Java\bin\javaw.exe)", "Minecraft 1.20.4", false, "Minecraft"},
      {R"(C:\Program Files\Java\bin\javaw.exe)", "我的世界", false, "Minecraft"},
      {R"(C:\Program Files\Java\bin\javaw.exe)", "Some Tool", false, std::nullopt},
      {R"(C:\Program Files\Java\bin\javaw.exe)", "Some Tool", true, "Some Tool"},
      {R"(D:\X\MyGame-Win64-Shipping.exe)", "  My Game  ", false, "My Game"},
      {R"(D:\X\MyGame-Win64-Shipping.exe)", "", false, "mygame-win64-shipping"},
      {R"(D:\X\MyGame-Win64-Shipping.exe)", "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT", false,
       "mygame-win64-shipping"},
      {R"(D:\X\other_shipping.exe)", "Other", false, "Other"},
      {R"(D:\SteamLibrary\steamapps\common\Foo\launcher.exe)", "", false, std::nullopt},
      {R"(D:\SteamLibrary\steamapps\common\Foo\FooLauncher.exe)", "", false, std::nullopt},
      {R"(D:\SteamLibrary\steamapps\common\Foo\Foo.exe)", "Foo", false, "Foo"},
      {R"(C:\Program Files\Google\Chrome\chrome.exe)", "YouTube", true, std::nullopt},
      {R"(C:\Tools\viewer.exe)", "Viewer", true, "Viewer"},
      {R"(C:\Tools\viewer.exe)", "Viewer", false, std::nullopt},
      {R"(C:\Tools\crashpad_handler.exe)", "", true, std::nullopt},
      {"/home/u/.local/share/Steam/steamapps/common/Foo/foo.x86_64", "Foo", false, "Foo"},
      {"/usr/lib/firefox-esr/firefox-esr", "Video - Mozilla Firefox", true, std::nullopt},
      {"/opt/google/chrome/chrome", "YouTube", true, std::nullopt},
      {"/usr/lib/chromium/chromium", "YouTube", true, std::nullopt},
      {"/usr/bin/mpv", "film.mkv", true, std::nullopt},
      {"/usr/bin/vlc", "film.mkv", true, std::nullopt},
      {"/usr/lib/x86_64-linux-gnu/kodi/kodi.bin", "Kodi", true, std::nullopt},
      {"/usr/lib/libreoffice/program/soffice.bin", "talk.odp", true, std::nullopt},
      {"/usr/bin/evince", "paper.pdf", true, std::nullopt},
      {"/usr/bin/gnome-shell", "", true, std::nullopt},
      {"/usr/bin/plasmashell", "", true, std::nullopt},
      {"/usr/libexec/gnome-terminal-server", "Terminal", true, std::nullopt},
      {"/home/u/mewrix/build/mewrix", "Mewrix", true, std::nullopt},
      {"/usr/games/supertuxkart", "SuperTuxKart", true, "SuperTuxKart"},
      {"/usr/games/supertuxkart", "SuperTuxKart", false, std::nullopt},
      {"", "", true, std::nullopt},
      {R"(C:\dir\)", "", true, std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(classify_game(c.path, c.title, c.fullscreen), c.game) << c.path << " | " << c.title;
}

TEST(GameTables, NameFromExe) {
  EXPECT_EQ(game_name_from_exe("foo.exe.exe", ""), "foo");
  EXPECT_EQ(game_name_from_exe(".exe", " "), "");
  EXPECT_EQ(game_name_from_exe("foo.exe", std::string(48, 'a')), std::string(48, 'a'));
  EXPECT_EQ(game_name_from_exe("foo.exe", "原神原神"), "原神原神");
  EXPECT_EQ(serialize_game_active(std::nullopt, false, false),
            R"({"active":false,"gameName":null,"needsAdmin":false})");
  EXPECT_EQ(serialize_game_active("Dota 2", true, true), R"({"active":true,"gameName":"Dota 2","needsAdmin":true})");
}

struct DetectorFixture : ::testing::Test {
  fake::FakeShell shell;
  fake::FakeDesktop desktop;
  fake::FakeProcesses procs;
  state::Flag paused = std::make_shared<std::atomic<bool>>(false);
  InputFlags flags;
  std::unique_ptr<GameDetector> det;
  void SetUp() override {
    det = std::make_unique<GameDetector>(shell, desktop, procs, flags, paused);
    add(10, 100, R"(C:\Games\dota2.exe)");
    add(11, 101, R"(C:\Games\cs2.exe)");
    add(12, 102, R"(C:\Windows\explorer.exe)");
    add(13, 103, R"(C:\Riot\league of legends.exe)");
  }
  void add(platform::WindowId w, std::uint32_t pid, std::string image) {
    procs.pids[w] = pid;
    procs.images[pid] = std::move(image);
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (auto& e : shell.events_named("mewrix-game-active")) out.push_back(e.payload);
    shell.clear_events();
    return out;
  }
};

TEST_F(DetectorFixture, GameStaysReportedForThreeMissesAndEndsAtTheFourth) {
  desktop.foreground = 10;
  det->tick();
  EXPECT_EQ(events(), std::vector<std::string>{R"({"active":true,"gameName":"Dota 2","needsAdmin":false})"});
  EXPECT_TRUE(flags.game_active.load());
  desktop.foreground = 12;
  det->tick();
  det->tick();
  det->tick();
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(flags.game_active.load());
  desktop.foreground = 10;  // back within 6 s: nothing
  det->tick();
  EXPECT_TRUE(events().empty());
  desktop.foreground = 0;
  for (int i = 0; i < 3; ++i) det->tick();
  EXPECT_TRUE(events().empty());
  det->tick();
  EXPECT_EQ(events(), std::vector<std::string>{R"({"active":false,"gameName":null,"needsAdmin":false})"});
  EXPECT_FALSE(flags.game_active.load());
}

TEST_F(DetectorFixture, SwitchingGamesAndPausing) {
  desktop.foreground = 10;
  det->tick();
  desktop.foreground = 11;
  det->tick();
  paused->store(true);
  det->tick();
  det->tick();
  paused->store(false);
  det->tick();
  EXPECT_EQ(events(), (std::vector<std::string>{
                          R"({"active":true,"gameName":"Dota 2","needsAdmin":false})",
                          R"({"active":true,"gameName":"Counter-Strike 2","needsAdmin":false})",
                          R"({"active":false,"gameName":null,"needsAdmin":false})",
                          R"({"active":true,"gameName":"Counter-Strike 2","needsAdmin":false})",
                      }));
}

TEST_F(DetectorFixture, ClassificationIsCachedPerWindowAndFullScreenState) {
  desktop.foreground = 12;
  det->tick();
  det->tick();
  EXPECT_EQ(procs.queries, 1);
  procs.fullscreen.insert(12);  // explorer full-screen is still no game, but it re-classifies
  det->tick();
  EXPECT_EQ(procs.queries, 2);
  EXPECT_TRUE(events().empty());
}

TEST_F(DetectorFixture, NeedsAdminTable) {
  struct Case {
    platform::WindowId w;
    bool game_elevated, self_elevated, needs_admin;
  } cases[] = {
      {10, true, false, true},
      {10, false, false, false},
      {10, true, true, false},
      {13, true, false, false},  // listed as never hinting
  };
  for (auto& c : cases) {
    auto d = std::make_unique<GameDetector>(shell, desktop, procs, flags, paused);
    procs.elevated.clear();
    if (c.game_elevated) procs.elevated.insert(procs.pids[c.w]);
    procs.self_is_elevated = c.self_elevated;
    desktop.foreground = c.w;
    d->tick();
    auto ev = events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_NE(ev[0].find(c.needs_admin ? "\"needsAdmin\":true" : "\"needsAdmin\":false"), std::string::npos) << ev[0];
  }
}

}  // namespace
