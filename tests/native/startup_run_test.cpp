// Start-up over the fake backend: single instance with retries and waits in
// virtual time, hand-off, clean-ups, the damaged-file rule and the shell hand-over.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/subsystems.h"
#include "cats/builtin.h"
#include "cats/store.h"
#include "cats/validation.h"
#include "startup_fixture.h"

namespace mewrix::test {
namespace {

using platform::LockResult;
using platform::WaitResult;

struct Runner {
  DesktopApp d;
  std::filesystem::path exe;
  bool shell_built = false;

  Runner() {
    exe = d.tmp.path() / "bin" / "mewrix";
    std::filesystem::create_directories(exe.parent_path());
    std::ofstream(exe) << "binary";
  }

  int run(std::vector<std::string> args, std::optional<std::string> shell_error = std::nullopt) {
    args.insert(args.begin(), exe.string());
    return app::run_app(
        d.platform(), args, exe,
        [&]() -> Result<platform::Shell*> {
          shell_built = true;
          if (shell_error) return make_error(*shell_error);
          return static_cast<platform::Shell*>(&d.shell);
        },
        [&](app::App& a) { return d.services_for(a); });
  }
};

struct StartupRun : ::testing::Test {
  Runner r;
  DesktopApp& d = r.d;
  std::filesystem::path& exe = r.exe;
  bool& shell_built = r.shell_built;
  int run(std::vector<std::string> args, std::optional<std::string> shell_error = std::nullopt) {
    return r.run(std::move(args), std::move(shell_error));
  }
};

TEST_F(StartupRun, FirstCopyTakesTheLockCreatesTheWindowAndRunsTheSetup) {
  d.shell.set_loop_status(0);
  EXPECT_EQ(run({}), 0);
  EXPECT_TRUE(d.instance.holds_lock);
  EXPECT_EQ(d.instance.lock_attempts, 1);
  EXPECT_TRUE(d.instance.tied);
  auto main = d.shell.window("main");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->config.page, "index.html");
  EXPECT_TRUE(main->config.transparent);
  EXPECT_FALSE(main->config.decorations);
  EXPECT_TRUE(main->config.skip_taskbar);
  EXPECT_TRUE(d.shell.on_ready_ran());
  EXPECT_TRUE(d.log.has("tray.build"));
  // The dispatcher answers the pages.
  auto a = d.shell.invoke("get_app_version");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "\"5.1.3\"");
  EXPECT_TRUE(d.dialogs.shown.empty());
}

// The engine composites the page of "main" only where that web view shows the pet:
// the layered window shows the frames the page hands it instead, unless it cannot
// be made. Where the web view shows the pet, its page hears when the window goes
// off the screen and comes back (the layered window tells its page itself).
TEST(StartupRunComposited, TheMainPageIsCompositedWhereItsWebViewShowsThePet) {
  struct Case {
    const char* name;
    bool layered;
    std::string open_error;
    bool created_composited;
    bool composited_after_setup;
    std::vector<std::string> told_of_mapping;
  };
  const Case cases[] = {
      {"see-through window", false, "", true, true, {"false", "true"}},
      {"layered window", true, "", false, false, {}},
      {"layered window that cannot be made", true, "no display", false, true, {"false", "true"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakeLayeredWindow window;
    window.open_error = c.open_error;
    Runner r;
    if (c.layered) r.d.layered_window = &window;
    ASSERT_EQ(r.run({}), 0);
    auto main = r.d.shell.window("main");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->config.composited, c.created_composited);
    EXPECT_EQ(main->composited, c.composited_after_setup);
    EXPECT_EQ(window.opened, c.layered && c.open_error.empty());
    // Composited again before the web view shows the pet.
    if (c.layered && !c.open_error.empty()) {
      auto log = r.d.shell.window_log();
      auto on = std::find(log.begin(), log.end(), "main:composited true");
      auto shown = std::find(log.begin(), log.end(), "main:show");
      ASSERT_NE(shown, log.end());
      EXPECT_LT(on, shown);
    }
    r.d.shell.send_mapped("main", false);
    r.d.shell.send_mapped("main", true);
    std::vector<std::string> told;
    for (const auto& e : r.d.shell.events_named("mewrix-window-mapped")) told.push_back(e.payload);
    EXPECT_EQ(told, c.told_of_mapping);
  }
}

TEST_F(StartupRun, SecondCopyShowsTheRunningPetAndExitsAtOnce) {
  d.instance.lock_default = LockResult::Busy;
  EXPECT_EQ(run({}), 0);
  EXPECT_EQ(d.instance.lock_attempts, 1);
  EXPECT_EQ(d.clock.sleep_count(), 0u);
  ASSERT_EQ(d.instance.events_set.size(), 1u);
  EXPECT_EQ(d.instance.events_set[0], app::kShowExistingEvent);
  EXPECT_TRUE(d.dialogs.shown.empty());
  EXPECT_FALSE(shell_built);
}

struct HandoffCase {
  const char* name;
  std::vector<std::string> args;
  WaitResult wait;
  int waits;           // process waits made
  int sleeps_250;      // the pause after the wait
  int attempts;        // lock attempts
  const char* detail;  // dialog detail; null for no dialog
};

TEST_F(StartupRun, HandOffWaitsRetriesAndWarnsInVirtualTime) {
  const HandoffCase cases[] = {
      // A previous copy that does not end is a failed hand-off: no lock attempt.
      {"never ending", {"--wait-pid", "999"}, WaitResult::TimedOut, 1, 1, 0, "previous PID did not exit within 15s"},
      {"wait failed", {"--wait-pid", "999"}, WaitResult::Failed, 1, 1, 0, "previous PID did not exit within 15s"},
      {"already gone",
       {"--wait-pid", "999"},
       WaitResult::OpenFailed,
       1,
       1,
       80,
       "single-instance mutex still occupied after exit"},
      {"ended in time",
       {"--wait-pid", "999"},
       WaitResult::Ended,
       1,
       1,
       80,
       "single-instance mutex still occupied after exit"},
      {"pid zero", {"--wait-pid", "0"}, WaitResult::Ended, 0, 0, 80, "previous PID did not exit within 15s"},
      {"own pid", {"--wait-pid", "4242"}, WaitResult::Ended, 0, 0, 80, "previous PID did not exit within 15s"},
      {"unparsable pid", {"--wait-pid", "x"}, WaitResult::Ended, 0, 0, 1, nullptr},
      {"hand-off name only",
       {"--handoff-event", "ev"},
       WaitResult::Ended,
       0,
       0,
       1,
       "previous PID did not exit within 15s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Runner one;
    auto& d = one.d;
    d.instance.lock_default = LockResult::Busy;
    d.instance.wait_result = c.wait;
    EXPECT_EQ(one.run(c.args), 0);
    EXPECT_EQ(static_cast<int>(d.instance.waits.size()), c.waits);
    if (c.waits) {
      EXPECT_EQ(d.instance.waits[0].first, 999u);
      EXPECT_EQ(d.instance.waits[0].second, 15'000);
    }
    auto sleeps = d.clock.sleep_log();
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 250), c.sleeps_250);
    EXPECT_EQ(d.instance.lock_attempts, c.attempts);
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 100), std::max(c.attempts - 1, 0));
    if (c.detail) {
      ASSERT_EQ(d.dialogs.shown.size(), 1u);
      EXPECT_FALSE(d.dialogs.shown[0].error);
      EXPECT_NE(d.dialogs.shown[0].text.find(std::string("(") + c.detail + ")"), std::string::npos);
    } else {
      EXPECT_TRUE(d.dialogs.shown.empty());
    }
    EXPECT_FALSE(one.shell_built);
  }
}

TEST_F(StartupRun, PreviousCopyThatDoesNotEndFailsTheHandOffEvenWithTheLockFree) {
  d.instance.wait_result = WaitResult::TimedOut;
  EXPECT_EQ(run({"--wait-pid", "999", "--handoff-event", "Local\\Mewrix.AdminHandoff.999.1"}), 0);
  EXPECT_FALSE(shell_built);
  EXPECT_FALSE(d.instance.holds_lock);
  ASSERT_EQ(d.dialogs.shown.size(), 1u);
  EXPECT_NE(d.dialogs.shown[0].text.find("(previous PID did not exit within 15s)"), std::string::npos);
}

TEST_F(StartupRun, LockFreedDuringRetriesLetsTheNewCopyStart) {
  d.instance.lock_script = {LockResult::Busy, LockResult::Denied, LockResult::Busy, LockResult::Acquired};
  EXPECT_EQ(run({"--wait-pid", "999", "--handoff-event", "Local\\Mewrix.AdminHandoff.999.1"}), 0);
  EXPECT_EQ(d.instance.lock_attempts, 4);
  EXPECT_TRUE(shell_built);
  ASSERT_FALSE(d.instance.events_set.empty());
  EXPECT_EQ(d.instance.events_set[0], "Local\\Mewrix.AdminHandoff.999.1");
  EXPECT_TRUE(d.dialogs.shown.empty());
}

TEST_F(StartupRun, LockThatCannotBeCreatedRunsWithoutProtection) {
  d.instance.lock_default = LockResult::Failed;
  run({});
  EXPECT_EQ(d.instance.lock_attempts, 1);
  EXPECT_TRUE(shell_built);
}

TEST_F(StartupRun, UnlockClearsTheLockInTheFileEvenInASecondCopy) {
  state::AppSettings stored;
  stored.clickThroughLocked = true;
  stored.scale = 0.8;
  d.write_settings_file(state::serialize_app_settings_pretty(stored));
  d.instance.lock_default = LockResult::Busy;
  run({"--unlock"});
  auto s = state::load_settings();
  EXPECT_FALSE(s.clickThroughLocked);
  EXPECT_DOUBLE_EQ(s.scale, 0.8);
}

// A damaged or incomplete file starts on the defaults, is kept aside before
// anything is written over it, and the pet says so once.
TEST(StartupRunSettings, DamagedSettingsFileIsKeptAsideAndToldInThePet) {
  const std::string cases[] = {"{\"scale\": 0.5,, oops", R"({"mcpEnabled":false,"mcpPort":3000,"language":"ja-JP"})"};
  for (const std::string& damaged : cases) {
    Runner r;
    DesktopApp& d = r.d;
    d.write_settings_file(damaged);
    r.run({});
    auto answer = d.shell.invoke("get_settings");
    ASSERT_TRUE(answer.ok);
    EXPECT_NE(answer.text.find("\"scale\":1.0"), std::string::npos);
    EXPECT_EQ(d.read_settings_file(), state::serialize_app_settings_pretty(state::default_app_settings()));
    std::vector<std::filesystem::path> kept;
    for (auto& e : std::filesystem::directory_iterator(state::settings_path().parent_path()))
      if (e.path().filename().string().rfind("settings.json.broken-", 0) == 0) kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u) << damaged;
    std::ifstream in(kept[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
    auto notices = d.shell.invoke("take_notices");
    ASSERT_TRUE(notices.ok);
    EXPECT_NE(notices.text.find(kept[0].string()), std::string::npos) << notices.text;
    EXPECT_EQ(d.shell.invoke("take_notices").text, "[]");
    EXPECT_FALSE(d.shell.events_named("mewrix-notice").empty());
  }
}

// A damaged cats.json is told in the pet when the page reads the pets, once, and
// again with where it went when a write of this process (an MCP tool) keeps it
// aside.
TEST(StartupRunCats, DamagedCatsFileIsToldInThePet) {
  std::unique_ptr<app::CatalogueCats> catalogue;  // outlives the app
  Runner r;
  DesktopApp& d = r.d;
  const auto cats_file = cats::cats_file_path();
  std::filesystem::create_directories(cats_file.parent_path());
  std::ofstream(cats_file) << "[{\"id\":\"tiger\",\"name\":\"Tiger\",\"furColor\":\"#e07020\"},]";
  (void)cats::take_cats_notice();
  app::run_app(
      d.platform(), {r.exe.string()}, r.exe, [&]() -> Result<platform::Shell*> { return &d.shell; },
      [&](app::App& a) {
        auto set = d.services_for(a);
        catalogue = std::make_unique<app::CatalogueCats>(a.state->notices);
        set.services.cats = catalogue.get();
        return set;
      });
  auto notices = [&] { return d.shell.invoke("take_notices").text; };
  (void)notices();  // whatever start-up said
  ASSERT_TRUE(d.shell.invoke("get_cats").ok);
  auto told = *json::parse(notices());
  ASSERT_EQ(told.size(), 1u) << told;
  EXPECT_EQ(told[0].get<std::string>().rfind("cats.json 无法读取（", 0), 0u) << told;
  EXPECT_NE(told[0].get<std::string>().find("），自定义猫咪未载入"), std::string::npos) << told;
  ASSERT_TRUE(d.shell.invoke("get_cats").ok);
  EXPECT_EQ(notices(), "[]");

  ASSERT_TRUE(cats::save_custom_cat(cats::builtin_cats()[0]).ok());
  ASSERT_TRUE(d.shell.invoke("get_cats").ok);
  std::vector<std::filesystem::path> kept;
  for (auto& e : std::filesystem::directory_iterator(cats_file.parent_path()))
    if (e.path().filename().string().rfind("cats.json.broken-", 0) == 0) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  told = *json::parse(notices());
  ASSERT_EQ(told.size(), 1u) << told;
  EXPECT_NE(told[0].get<std::string>().find("原文件已另存为 " + kept[0].string()), std::string::npos) << told;
}

// A kill during a save or an update leaves temporary files; a start removes
// those of writers that have ended, and no other file.
TEST_F(StartupRun, LeftoversOfEndedWritersAreRemovedAtStart) {
  pid_t dead = ::fork();
  if (dead == 0) std::_Exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string d_pid = std::to_string(dead), live_pid = std::to_string(::getppid());
  auto data = state::settings_path().parent_path();
  std::filesystem::create_directories(data);
  const std::vector<std::pair<std::filesystem::path, bool>> files = {
      {data / ("settings.json." + d_pid + ".0.tmp"), true},
      {data / ("cats.json." + d_pid + ".4.tmp"), true},
      {data / ("settings.json." + live_pid + ".0.tmp"), false},
      {exe.parent_path() / (".mewrix.new-" + d_pid + "-q1w2e3"), true},
      {exe.parent_path() / "notes.txt", false},
  };
  for (const auto& [path, gone] : files) std::ofstream(path) << "partial";
  run({});
  for (const auto& [path, gone] : files) EXPECT_EQ(std::filesystem::exists(path), !gone) << path;
}

TEST_F(StartupRun, CleanupDeletesOnlyTheOldExecutableBesideUs) {
  d.instance.lock_default = LockResult::Busy;
  auto old = app::old_executable_path(exe);
  auto other = d.tmp.path() / "precious.txt";
  std::ofstream(other) << "keep";
  run({"--cleanup-old-exe", other.string()});
  EXPECT_TRUE(std::filesystem::exists(other));

  std::ofstream(old) << "old";
  run({"--cleanup-old-exe", old.string()});
  EXPECT_FALSE(std::filesystem::exists(old));

  // The leftover is removed on every start, with or without the option.
  std::ofstream(old) << "old";
  run({});
  EXPECT_FALSE(std::filesystem::exists(old));
}

TEST_F(StartupRun, ShellThatCannotBeBuiltShowsTheStartupError) {
  state::AppSettings stored;
  stored.language = "en-US";
  d.write_settings_file(state::serialize_app_settings_pretty(stored));
  EXPECT_EQ(run({}, std::string("cannot open the X display")), 0);
  ASSERT_EQ(d.dialogs.shown.size(), 1u);
  EXPECT_TRUE(d.dialogs.shown[0].error);
  EXPECT_EQ(d.dialogs.shown[0].title, "Mewrix Failed to Start");
  EXPECT_EQ(d.dialogs.shown[0].text,
            "Mewrix failed to initialize its window or WebView2 runtime.\n\n(cannot open the X display)");
}

TEST_F(StartupRun, SetupErrorEndsTheLoopWithFailure) {
  d.tray.build_error = "no tray";
  EXPECT_EQ(run({}), 1);
  EXPECT_EQ(d.shell.on_ready_error(), std::optional<std::string>("no tray"));
}

TEST(DialogTexts, KindLocaleAndDetail) {
  auto t = app::localized_dialog_text("ko-KR", "handoff_timeout", std::string("ShellExecuteExW error 5"));
  EXPECT_EQ(t.title, "Mewrix 관리자 모드 전환 실패");
  EXPECT_NE(t.text.find("시도해 주세요.\n\n(ShellExecuteExW error 5)"), std::string::npos);
  // Blank details add nothing; others are trimmed.
  EXPECT_EQ(app::localized_dialog_text("en-US", "lock_busy", std::string("   ")).text.find("\n\n("), std::string::npos);
  EXPECT_NE(app::localized_dialog_text("en-US", "lock_busy", std::string("  x  ")).text.find("\n\n(x)"),
            std::string::npos);
  // Anything but the four other codes is Simplified Chinese.
  for (const char* loc : {"zh-CN", "fr-FR", "", "en"})
    EXPECT_EQ(app::localized_dialog_text(loc, "startup_error", std::nullopt).title, "Mewrix 启动失败") << loc;
  EXPECT_EQ(app::localized_dialog_text("ja-JP", "lock_busy", std::nullopt).title,
            "Mewrix 再起動の引き継ぎがタイムアウト");
  EXPECT_EQ(app::localized_dialog_text("zh-TW", "startup_error", std::nullopt).title, "Mewrix 啟動失敗");
}

}  // namespace
}  // namespace mewrix::test
