// The XDG autostart entry in a temporary home.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/autostart.h"
#include "test_support.h"

namespace mewrix::platform {
namespace {

std::string read(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

struct AutostartEntry : ::testing::Test {
  test::TempDir home;
  test::ScopedEnv xdg{"XDG_CONFIG_HOME", std::nullopt};
  test::ScopedEnv home_env{"HOME", home.path().string()};
  std::filesystem::path exe = "/opt/mewrix/mewrix";
  std::unique_ptr<Autostart> autostart = make_xdg_autostart([this] { return exe; });
  std::filesystem::path dir = home.path() / ".config" / "autostart";
};

TEST_F(AutostartEntry, EnableWritesTheEntryAndRemovesTheLegacyOne) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "MewrixPet.desktop") << "old";
  ASSERT_TRUE(autostart->set_enabled(true));
  EXPECT_FALSE(std::filesystem::exists(dir / "MewrixPet.desktop"));
  std::string text = read(dir / "Mewrix.desktop");
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=\"/opt/mewrix/mewrix\"\n"), std::string::npos);
  // Enabling again after the program moved rewrites the path.
  exe = "/usr/local/bin/mewrix";
  ASSERT_TRUE(autostart->set_enabled(true));
  EXPECT_NE(read(dir / "Mewrix.desktop").find("Exec=\"/usr/local/bin/mewrix\""), std::string::npos);
}

TEST_F(AutostartEntry, DisableRemovesBothAndSucceedsWhenNothingIsThere) {
  EXPECT_TRUE(autostart->set_enabled(false));
  ASSERT_TRUE(autostart->set_enabled(true));
  std::ofstream(dir / "MewrixPet.desktop") << "old";
  ASSERT_TRUE(autostart->set_enabled(false));
  EXPECT_FALSE(std::filesystem::exists(dir / "Mewrix.desktop"));
  EXPECT_FALSE(std::filesystem::exists(dir / "MewrixPet.desktop"));
}

TEST_F(AutostartEntry, FollowsXdgConfigHome) {
  test::TempDir other;
  test::ScopedEnv set{"XDG_CONFIG_HOME", other.path().string()};
  ASSERT_TRUE(autostart->set_enabled(true));
  EXPECT_TRUE(std::filesystem::exists(other.path() / "autostart" / "Mewrix.desktop"));
  EXPECT_FALSE(std::filesystem::exists(dir / "Mewrix.desktop"));
}

TEST_F(AutostartEntry, ErrorsAreReported) {
  exe.clear();
  auto st = autostart->set_enabled(true);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "the path of the running executable is unknown");
  exe = "/tmp/evil\nExec=rm -rf ~";
  EXPECT_FALSE(autostart->set_enabled(true));
  EXPECT_FALSE(std::filesystem::exists(dir / "Mewrix.desktop"));
  // The folder cannot be created: a file stands in its way.
  exe = "/opt/mewrix/mewrix";
  std::filesystem::create_directories(dir.parent_path());
  std::ofstream(dir) << "not a folder";
  EXPECT_FALSE(autostart->set_enabled(true));
}

TEST(DesktopExec, QuotesAndEscapes) {
  EXPECT_EQ(desktop_exec_value("/a b/mewrix"), "\"/a b/mewrix\"");
  EXPECT_EQ(desktop_exec_value("/x/$HOME/`id`/\"q\""), "\"/x/\\\\$HOME/\\\\`id\\\\`/\\\\\"q\\\\\"\"");
  EXPECT_EQ(desktop_exec_value("/x\\y"), "\"/x\\\\\\\\y\"");
  EXPECT_EQ(desktop_exec_value("/100%/m"), "\"/100%%/m\"");
}

}  // namespace
}  // namespace mewrix::platform
