// Handing the running copy's place to a new copy, on the fake instance: the
// restart with raised rights where the platform has it, the answers of the
// admin commands where it has not, and every way an attempt can end.
#include <gtest/gtest.h>

#include "app/restart.h"
#include "input/flags.h"
#include "startup_fixture.h"

namespace mewrix::test {
namespace {

using platform::ElevatedStart;
using platform::HandoffResult;

struct HandoffRig : DesktopApp {
  HandoffRig() { build(); }
  // Starts an attempt as the command does and runs its thread here.
  void restart() {
    app::restart_as_admin_once(app);
    if (auto it = bodies.find("admin-restart"); it != bodies.end()) {
      auto body = it->second;
      bodies.erase(it);
      body();
    }
  }
};

TEST(TrayHandoff, AConfirmedHandOffEndsThisCopy) {
  HandoffRig r;
  // The new copy confirms through the event it was given, as start-up does.
  r.instance.on_start = [&](const std::vector<std::string>& args) {
    ASSERT_EQ(args.size(), 4u);
    EXPECT_TRUE(r.instance.set_event(args[3]));
  };
  r.restart();
  ASSERT_EQ(r.instance.elevated_starts.size(), 1u);
  const auto& line = r.instance.elevated_starts[0];
  EXPECT_EQ(line[0], r.app.exe.string());
  EXPECT_EQ(std::vector<std::string>(line.begin() + 1, line.end()),
            (std::vector<std::string>{"--wait-pid", "4242", "--handoff-event", line[4]}));
  EXPECT_EQ(line[4].rfind("Local\\Mewrix.AdminHandoff.4242.", 0), 0u);
  ASSERT_EQ(r.instance.handoff_waits.size(), 1u);
  EXPECT_EQ(r.instance.handoff_waits[0], (std::pair<std::uint32_t, std::int64_t>{777, 15'000}));
  // Handed over: quitting, hooks removed, OBS stopped, the loop ends with 0, the
  // new copy outlives this one, the exit thread is on its way.
  EXPECT_TRUE(r.app.state->quitting->load());
  EXPECT_TRUE(r.input.hooks_paused);
  EXPECT_TRUE(r.log.has("obs.shutdown"));
  EXPECT_EQ(r.shell.exit_status(), 0);
  EXPECT_EQ(r.instance.outliving, std::vector<std::uint32_t>{777});
  EXPECT_TRUE(r.bodies.count("handoff-exit"));
  EXPECT_TRUE(r.dialogs.shown.empty());
  // It stays "running" until the process ends: no second attempt.
  r.restart();
  EXPECT_EQ(r.instance.elevated_starts.size(), 1u);
}

// The exit thread may first run once the event loop has ended and the
// application record is gone: it still ends the process, with status 0.
TEST(TrayHandoffDeathTest, TheExitThreadEndsTheProcessAfterTheApplicationRecordIsGone) {
  EXPECT_EXIT(
      {
        HandoffRig r;
        r.instance.on_start = [&](const std::vector<std::string>& args) { (void)r.instance.set_event(args[3]); };
        r.restart();
        auto body = r.bodies.at("handoff-exit");
        r.app = app::App{};
        body();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(TrayHandoff, AFailedAttemptWarnsKeepsRunningAndMayBeRetried) {
  struct Case {
    const char* name;
    ElevatedStart start;
    HandoffResult answer;
    bool fail_event;
    const char* detail;  // nullptr: a warning without detail; "" no warning at all
  };
  const Case cases[] = {
      {"no confirmation in time", {ElevatedStart::Outcome::Started, 777, ""}, HandoffResult::TimedOut, false, nullptr},
      {"the new copy ended first",
       {ElevatedStart::Outcome::Started, 777, ""},
       HandoffResult::NewCopyEnded,
       false,
       nullptr},
      {"the wait failed", {ElevatedStart::Outcome::Started, 777, ""}, HandoffResult::Failed, false, nullptr},
      {"the start failed", {ElevatedStart::Outcome::Failed, 0, "no agent"}, HandoffResult::TimedOut, false, "no agent"},
      {"the user declined", {ElevatedStart::Outcome::Cancelled, 0, ""}, HandoffResult::TimedOut, false, ""},
      {"no event",
       {ElevatedStart::Outcome::Started, 777, ""},
       HandoffResult::Confirmed,
       true,
       "the hand-off event cannot be created"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandoffRig r;
    r.instance.elevated_start = c.start;
    r.instance.handoff_default = c.answer;
    r.instance.fail_create = c.fail_event;
    r.restart();
    EXPECT_FALSE(r.app.state->quitting->load());
    EXPECT_FALSE(r.input.hooks_paused);
    EXPECT_EQ(r.shell.exit_status(), std::nullopt);
    EXPECT_FALSE(r.app.admin_restart_running->load());
    EXPECT_TRUE(r.instance.outliving.empty());
    if (c.detail && !*c.detail) {
      EXPECT_TRUE(r.dialogs.shown.empty());
    } else {
      ASSERT_EQ(r.dialogs.shown.size(), 1u);
      EXPECT_FALSE(r.dialogs.shown[0].error);
      auto want = app::localized_dialog_text(state::resolve_locale("auto"), "handoff_timeout",
                                             c.detail ? std::optional<std::string>(c.detail) : std::nullopt);
      EXPECT_EQ(r.dialogs.shown[0].text, want.text);
    }
    // A later click tries again, under the next name.
    std::size_t starts = r.instance.elevated_starts.size();
    r.restart();
    EXPECT_EQ(r.instance.elevated_starts.size(), c.fail_event ? 0u : starts + 1);
    if (starts == 1) {
      std::string first = r.instance.elevated_starts[0][4], second = r.instance.elevated_starts[1][4];
      EXPECT_NE(first, second);
    }
  }
}

TEST(TrayHandoff, NoAttemptWhereItCannotHelp) {
  {
    SCOPED_TRACE("elevated already");
    HandoffRig r;
    r.instance.elevated = true;
    r.restart();
    EXPECT_TRUE(r.instance.elevated_starts.empty());
  }
  {
    SCOPED_TRACE("not on this platform");
    HandoffRig r;
    r.instance.restart_supported = false;
    r.restart();
    EXPECT_TRUE(r.instance.elevated_starts.empty());
  }
  {
    SCOPED_TRACE("executable unknown");
    HandoffRig r;
    r.app.exe.clear();
    r.restart();
    EXPECT_TRUE(r.instance.elevated_starts.empty());
  }
}

TEST(TrayHandoff, AdminCommandsSayWhetherTheRestartExists) {
  struct Case {
    bool supported;
    bool elevated;
    const char* status;
    bool restart_ok;
    bool restarts;
  } cases[] = {
      {false, false, R"({"supported":false,"elevated":false,"macInputDiag":false})", false, false},
      {false, true, R"({"supported":false,"elevated":true,"macInputDiag":false})", false, false},
      {true, false, R"({"supported":true,"elevated":false,"macInputDiag":false})", true, true},
      {true, true, R"({"supported":true,"elevated":true,"macInputDiag":false})", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.supported ? "supported" : "unsupported") + (c.elevated ? ", elevated" : ""));
    HandoffRig r;
    r.instance.restart_supported = c.supported;
    r.instance.elevated = c.elevated;
    EXPECT_EQ(r.shell.invoke("get_admin_status").text, c.status);
    auto a = r.shell.invoke("restart_as_admin");
    EXPECT_EQ(a.ok, c.restart_ok);
    EXPECT_EQ(a.text, c.restart_ok ? "null" : app::kElevatedRestartUnsupported);
    EXPECT_EQ(r.log.has("tray.restart_as_admin"), c.restarts);
  }
}

}  // namespace
}  // namespace mewrix::test
