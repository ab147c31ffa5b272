#include <gtest/gtest.h>

#include "app/launch.h"

namespace mewrix::app {
namespace {

struct OptionCase {
  std::vector<std::string> args;
  bool unlock;
  std::optional<std::uint32_t> wait_pid;
  std::optional<std::string> handoff;
  std::optional<std::string> cleanup;
};

TEST(StartupOptions, ReadsEveryOptionByTheSameRules) {
  const OptionCase cases[] = {
      {{"mewrix"}, false, std::nullopt, std::nullopt, std::nullopt},
      {{"mewrix", "--unlock"}, true, std::nullopt, std::nullopt, std::nullopt},
      // The executable's own name counts for --unlock.
      {{"--unlock"}, true, std::nullopt, std::nullopt, std::nullopt},
      {{"mewrix", "--wait-pid", "1234"}, false, 1234u, std::nullopt, std::nullopt},
      {{"mewrix", "--wait-pid", "+8080"}, false, 8080u, std::nullopt, std::nullopt},
      {{"mewrix", "--wait-pid", "4294967295"}, false, 4294967295u, std::nullopt, std::nullopt},
      {{"mewrix", "--wait-pid", "4294967296"}, false, std::nullopt, std::nullopt, std::nullopt},
      {{"mewrix", "--wait-pid", " 12"}, false, std::nullopt, std::nullopt, std::nullopt},
      {{"mewrix", "--wait-pid", "-1"}, false, std::nullopt, std::nullopt, std::nullopt},
      {{"mewrix", "--wait-pid", "12a"}, false, std::nullopt, std::nullopt, std::nullopt},
      {{"mewrix", "--wait-pid", "0"}, false, 0u, std::nullopt, std::nullopt},
      // A later occurrence replaces an earlier one.
      {{"mewrix", "--wait-pid", "1", "--wait-pid", "2"}, false, 2u, std::nullopt, std::nullopt},
      // An option at the very end without a value does nothing.
      {{"mewrix", "--wait-pid"}, false, std::nullopt, std::nullopt, std::nullopt},
      {{"mewrix", "--handoff-event", "  Local\\Mewrix.AdminHandoff.7.1 "},
       false,
       std::nullopt,
       "Local\\Mewrix.AdminHandoff.7.1",
       std::nullopt},
      {{"mewrix", "--handoff-event", "   "}, false, std::nullopt, std::nullopt, std::nullopt},
      {{"mewrix", "--cleanup-old-exe", " /opt/mewrix.old "}, false, std::nullopt, std::nullopt, "/opt/mewrix.old"},
      // A value is consumed with its option, even when it looks like an option.
      {{"mewrix", "--handoff-event", "--unlock"}, true, std::nullopt, "--unlock", std::nullopt},
      {{"mewrix", "--demo", "--wait-pid", "77", "--unlock"}, true, 77u, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string label;
    for (auto& a : c.args) label += a + " ";
    SCOPED_TRACE(label);
    auto o = parse_startup_options(c.args);
    EXPECT_EQ(o.unlock, c.unlock);
    EXPECT_EQ(o.wait_pid, c.wait_pid);
    EXPECT_EQ(o.handoff_event, c.handoff);
    EXPECT_EQ(o.cleanup_old_exe, c.cleanup);
  }
}

}  // namespace
}  // namespace mewrix::app
