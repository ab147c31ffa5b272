// The settings-file watcher and the reload it runs.
#include <gtest/gtest.h>

#include <thread>

#include "app/settings_apply.h"
#include "app/watcher.h"
#include "platform/folder_watch.h"
#include "startup_fixture.h"

namespace mewrix::test {
namespace {

using namespace std::chrono_literals;

// File times on some file systems are coarse: make every write a new stamp.
void bump(const std::filesystem::path& p, const std::string& text) {
  static auto t = std::filesystem::file_time_type::clock::now();
  t += 1s;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
  std::filesystem::last_write_time(p, t);
}

std::string record_text(const state::AppSettings& s) { return state::serialize_app_settings_pretty(s); }

struct Watcher : ::testing::Test {
  DesktopApp d;
  void SetUp() override { d.build(); }
  int reloads() { return static_cast<int>(d.shell.events_named("mewrix-cats").size()); }

  // Runs the watcher for `ticks` ticks; `between(i)` runs before tick i. No tick
  // waits for the folder (a rest of 0): each looks at the files at once.
  void run_ticks(int ticks, const std::function<void(int)>& between) {
    int i = 0;
    app::watch_settings_files(
        d.app,
        [&] {
          if (i == ticks) return false;
          between(i++);
          return true;
        },
        0);
  }
};

TEST_F(Watcher, ReloadsOncePerChangedTickForEitherFile) {
  auto settings = state::settings_path();
  auto cats = app::cats_file_path();
  state::AppSettings s;
  run_ticks(8, [&](int i) {
    if (i == 1) bump(cats, "{}");  // cats alone
    if (i == 3) {                  // both files in one period
      s.scale = 0.7;
      bump(settings, record_text(s));
      bump(cats, "{\"a\":1}");
    }
    if (i == 5) {  // two saves in one period
      s.scale = 0.9;
      bump(settings, record_text(s));
      s.scale = 1.1;
      bump(settings, record_text(s));
    }
  });
  EXPECT_EQ(reloads(), 3);
  EXPECT_DOUBLE_EQ(d.live().scale, 1.1);
  // The folder is watched: no tick sleeps a period on the clock.
  EXPECT_TRUE(d.clock.sleep_log().empty());
  // Every reload emits the pet list first, then the settings.
  auto ev = d.shell.events();
  ASSERT_GE(ev.size(), 2u);
  EXPECT_EQ(ev[0].name, "mewrix-cats");
  EXPECT_EQ(ev[0].payload, "[{\"id\":\"black\"}]");
  EXPECT_EQ(ev[1].name, "mewrix-settings");
}

TEST_F(Watcher, NoChangeNoReload) {
  bump(state::settings_path(), record_text(state::AppSettings{}));
  run_ticks(5, [](int) {});
  EXPECT_EQ(reloads(), 0);
}

TEST_F(Watcher, DeletingAndRecreatingTheFileAreTwoChanges) {
  state::AppSettings s;
  s.scale = 0.5;
  bump(state::settings_path(), record_text(s));
  app::reload_and_apply_settings(d.app);
  ASSERT_DOUBLE_EQ(d.live().scale, 0.5);
  d.shell.clear_events();
  run_ticks(4, [&](int i) {
    if (i == 1) std::filesystem::remove(state::settings_path());
    if (i == 3) bump(state::settings_path(), record_text(s));
  });
  EXPECT_EQ(reloads(), 2);
  auto ev = d.shell.events_named("mewrix-settings");
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_NE(ev[0].payload.find("\"scale\":1.0"), std::string::npos);  // defaults while missing
  EXPECT_DOUBLE_EQ(d.live().scale, 0.5);
}

TEST_F(Watcher, DamagedFileKeepsTheLiveRecord) {
  state::AppSettings s;
  s.scale = 0.6;
  s.catBreed = "ragdoll";
  bump(state::settings_path(), record_text(s));
  app::reload_and_apply_settings(d.app);
  bump(state::settings_path(), "{\"scale\": 0.6, oops");
  d.shell.clear_events();
  app::reload_and_apply_settings(d.app);
  EXPECT_DOUBLE_EQ(d.live().scale, 0.6);
  EXPECT_EQ(d.live().catBreed, "ragdoll");
  // Both events still go out, with the kept record.
  ASSERT_EQ(d.shell.events_named("mewrix-settings").size(), 1u);
  EXPECT_NE(d.shell.events_named("mewrix-settings")[0].payload.find("ragdoll"), std::string::npos);
  EXPECT_EQ(d.shell.events_named("mewrix-cats").size(), 1u);
}

TEST_F(Watcher, ReloadAppliesWhatDiffers) {
  state::AppSettings s;
  s.scale = 1.006;  // below the reload threshold
  s.windowsDisplayId = "HDMI-1";
  s.alwaysOnTop = false;
  s.mcpEnabled = false;
  s.obsEnabled = true;
  s.obsHidePet = true;
  s.language = "ko-KR";
  d.desktop.monitor_list.push_back({"HDMI-1", {1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}, 1.0, false, "B"});
  bump(state::settings_path(), record_text(s));
  auto saves = state::settings_save_counter();
  app::reload_and_apply_settings(d.app);
  const std::vector<std::string> expected = {"obs.sync true 27421", "pet.visible false", "tray.sync_checks",
                                             "tray.refresh",        "pet.on_top false",  "pet.move_to_display"};
  EXPECT_EQ(d.log.get(), expected);
  EXPECT_FALSE(d.app.state->mcp_enabled->load());
  // On the named display at the file's scale: 423 x 443.
  EXPECT_EQ(d.shell.window("main")->position, (platform::Point{1920 + 1920 - 423 - 28, 1080 - 443 - 16}));
  // Nothing is saved by a reload.
  EXPECT_EQ(state::settings_save_counter(), saves);

  // The scale beyond 0.01 re-places; the position is not stored.
  d.log.clear();
  s.scale = 0.5;
  bump(state::settings_path(), record_text(s));
  app::reload_and_apply_settings(d.app);
  EXPECT_TRUE(d.log.has("pet.place 65 0.5"));
  EXPECT_EQ(d.shell.window("main")->size, (platform::Size{210, 220}));
  EXPECT_EQ(d.live().x, std::nullopt);
}

TEST(FileStamps, MissingFileHasNoStamp) {
  TempDir t;
  EXPECT_FALSE(app::file_modified_time(t.path() / "none"));
  std::ofstream(t.path() / "f") << "x";
  EXPECT_TRUE(app::file_modified_time(t.path() / "f"));
}

TEST(FileStamps, AWriteWithinOneClockTickIsStillAChange) {
  TempDir t;
  const auto cats = t.path() / "cats.json";
  const auto settings = t.path() / "settings.json";
  std::ofstream(settings) << "";
  const auto when = std::filesystem::last_write_time(settings);
  app::FileStampWatcher w(cats, settings);
  EXPECT_FALSE(w.changed());
  // An editor truncated the file, the watcher saw it empty, then the text arrived
  // with the same modification time.
  std::ofstream(settings) << R"({"scale":1})";
  std::filesystem::last_write_time(settings, when);
  EXPECT_TRUE(w.changed());
  EXPECT_FALSE(w.changed());
  // A replacing rename with the same size and time is a change too.
  const auto other = t.path() / "other";
  std::ofstream(other) << R"({"scale":2})";
  std::filesystem::last_write_time(other, when);
  std::filesystem::rename(other, settings);
  EXPECT_TRUE(w.changed());
}

// The folder watch under the settings watcher: every kind of change to the files
// is heard, and the watch follows the folder at its path when it appears, is
// deleted, or is replaced. Each change is waited for up to kHeard; a wait that
// runs out means the change went unheard.
TEST(FolderWatch, HearsEveryChangeAndFollowsTheFolder) {
  constexpr std::int64_t kHeard = 10'000;
  TempDir t;
  const auto parent = t.path() / "config";
  const auto folder = parent / "app";
  platform::FolderWatch w(folder);
  // Neither the folder nor its parent yet: each wait is short and answers true.
  EXPECT_FALSE(w.watching());
  EXPECT_TRUE(w.wait(kHeard));
  std::filesystem::create_directory(parent);
  EXPECT_TRUE(w.wait(0));
  EXPECT_FALSE(w.watching());
  std::filesystem::create_directory(folder);
  EXPECT_TRUE(w.wait(kHeard)) << "the folder appearing";
  EXPECT_TRUE(w.watching());
  // Takes what is still queued; false while the folder is not watched.
  auto quiet = [&] {
    for (int i = 0; i < 20; ++i)
      if (!w.wait(0)) return true;
    return false;
  };
  EXPECT_TRUE(quiet());

  const auto file = folder / "settings.json";
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"a new file written", [&] { std::ofstream(file) << "{}"; }},
      {"the file written again", [&] { std::ofstream(file, std::ios::app) << " "; }},
      {"a file renamed over it",
       [&] {
         std::ofstream(folder / "settings.json.tmp") << "{ }";
         std::filesystem::rename(folder / "settings.json.tmp", file);
       }},
      {"a file moved in from elsewhere",
       [&] {
         std::ofstream(t.path() / "cats.json") << "[]";
         std::filesystem::rename(t.path() / "cats.json", folder / "cats.json");
       }},
      {"its permissions changed",
       [&] {
         std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
       }},
      {"the file deleted", [&] { std::filesystem::remove(file); }},
      {"the folder deleted", [&] { std::filesystem::remove_all(folder); }},
      {"the folder made again", [&] { std::filesystem::create_directory(folder); }},
      {"a file in the new folder", [&] { std::ofstream(file) << "{}"; }},
      {"another folder renamed over it",
       [&] {
         std::filesystem::remove_all(folder);
         std::filesystem::create_directory(parent / "next");
         std::ofstream(parent / "next" / "settings.json") << "{}";
         quiet();
         std::filesystem::rename(parent / "next", folder);
       }},
      {"a file in the folder that took its place", [&] { std::ofstream(folder / "cats.json") << "[]"; }},
  };
  for (const auto& c : cases) {
    c.change();
    EXPECT_TRUE(w.wait(kHeard)) << c.what;
    if (!std::filesystem::exists(folder)) continue;
    EXPECT_TRUE(quiet()) << c.what;
    EXPECT_TRUE(w.watching()) << c.what;
  }
  // What happens beside the folder does not count.
  std::ofstream(parent / "other.json") << "{}";
  std::filesystem::create_directory(parent / "elsewhere");
  std::ofstream(parent / "elsewhere" / "settings.json") << "{}";
  EXPECT_FALSE(w.wait(0));
}

}  // namespace
}  // namespace mewrix::test
