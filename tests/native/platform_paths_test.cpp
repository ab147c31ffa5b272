// Where the per-user folders are, whatever the current folder and the
// environment, and the running executable's path once its file was replaced.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "platform/autostart.h"
#include "platform/posix_paths.h"
#include "platform/system.h"
#include "test_support.h"

namespace mewrix::platform {
namespace {

TEST(ExecutableFromLink, AReplacedFileIsFollowedAndADeletedOneIsUnknown) {
  test::TempDir dir;
  const std::filesystem::path exe = dir.path() / "mewrix";
  std::ofstream(exe) << "new program";
  const std::filesystem::path gone = dir.path() / "gone";
  const std::filesystem::path folder = dir.path() / "folder";
  std::filesystem::create_directory(folder);
  struct Case {
    std::filesystem::path link, expected;
  } cases[] = {
      {exe, exe},                                                              // not replaced
      {"/opt/mewrix/mewrix", "/opt/mewrix/mewrix"},                            // not replaced: nothing to check
      {exe.string() + " (deleted)", exe},                                      // replaced: the new file is there
      {gone.string() + " (deleted)", ""},                                      // deleted, nothing there
      {folder.string() + " (deleted)", ""},                                    // a folder is no program
      {dir.path() / "mewrix (deleted) x", dir.path() / "mewrix (deleted) x"},  // only a suffix counts
  };
  for (const auto& c : cases) EXPECT_EQ(executable_from_link(c.link), c.expected) << c.link;
}

std::filesystem::path password_home() {
  const struct passwd* pw = ::getpwuid(::geteuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

TEST(UserFolders, AbsoluteVariableElseHomeElseThePasswordDatabase) {
  const std::filesystem::path pw_home = password_home();
  ASSERT_FALSE(pw_home.empty());
  test::TempDir home, xdg;
  struct Folder {
    const char* variable;
    std::function<std::filesystem::path()> get;
    std::filesystem::path below_home;
  } folders[] = {
      {"XDG_CONFIG_HOME", user_config_dir, ".config"},
      {"XDG_CACHE_HOME", user_cache_dir, ".cache"},
      {"XDG_DATA_HOME", user_data_dir, ".local/share"},
      {"XDG_CONFIG_HOME", [] { return xdg_autostart_dir().parent_path(); }, ".config"},
  };
  struct Case {
    const char* name;
    std::optional<std::string> variable, home;
    std::filesystem::path expected_base;
    bool below_home;
  } cases[] = {
      {"absolute variable", xdg.path().string(), home.path().string(), xdg.path(), false},
      {"relative variable ignored", "relative/config", home.path().string(), home.path(), true},
      {"empty variable ignored", "", home.path().string(), home.path(), true},
      {"HOME unset", std::nullopt, std::nullopt, pw_home, true},
      {"HOME empty, relative variable", "relative/config", "", pw_home, true},
  };
  for (const auto& f : folders) {
    for (const auto& c : cases) {
      test::ScopedEnv var{f.variable, c.variable};
      test::ScopedEnv home_env{"HOME", c.home};
      const std::filesystem::path expected = c.below_home ? c.expected_base / f.below_home : c.expected_base;
      EXPECT_EQ(f.get(), expected) << f.variable << ": " << c.name;
    }
  }
}

}  // namespace
}  // namespace mewrix::platform
