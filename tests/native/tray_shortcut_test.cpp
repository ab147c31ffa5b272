// The desktop shortcut: Exec quoting by the Desktop Entry rules, the file the
// desktop tools accept and start, its mode and icon, and its failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/fake/fake_tray.h"
#include "test_support.h"
#include "tray/icon.h"
#include "tray/shortcut.h"
#include "util/fs.h"

namespace mewrix::test {
namespace {

namespace stdfs = std::filesystem;

std::string read(const stdfs::path& p) { return fs::read_file(p).value(); }

std::string quote_for_sh(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a command line through the shell; its exit status.
int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

TEST(TrayShortcut, ExecArgumentsAreQuotedByTheDesktopEntryRules) {
  struct Case {
    const char* in;
    const char* out;  // as written in the file
  } cases[] = {
      {"/opt/mewrix/mewrix", R"("/opt/mewrix/mewrix")"},
      {"/home/o'brien/my apps/mewrix", R"("/home/o'brien/my apps/mewrix")"},
      {"/a \"b\"/c", R"("/a \\"b\\"/c")"},
      {"/a$HOME/`id`", R"("/a\\$HOME/\\`id\\`")"},
      {"/a\\b", R"("/a\\\\b")"},
      {"/100%/x%f", R"("/100%%/x%%f")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto q = tray::desktop_exec_argument(c.in);
    ASSERT_TRUE(q.ok()) << q.error();
    EXPECT_EQ(*q, c.out);
  }
  for (const char* bad : {"/a\nExec=evil", "/a\tb", "/a\x7f", "/a\xff"})
    EXPECT_FALSE(tray::desktop_exec_argument(bad).ok());
}

TEST(TrayShortcut, WritesAnExecutableLauncherThatTheDesktopToolsAcceptAndStart) {
  TempDir dir;
  // The program lives in a folder whose name needs every kind of quoting. (GLib
  // looks for the program before it expands "%%", so a "%" is left to the
  // quoting table above.)
  stdfs::path folder = dir.path() / "O'Brien $HOME `x` \"q\" \\ dir";
  stdfs::create_directories(folder);
  stdfs::path marker = dir.path() / "started";
  stdfs::path exe = folder / "mewrix";
  {
    std::ofstream f(exe);
    // Written aside and renamed, so the marker never exists half written.
    f << "#!/bin/sh\necho \"$0\" > " << quote_for_sh(marker.string() + ".part") << " && mv "
      << quote_for_sh(marker.string() + ".part") << " " << quote_for_sh(marker.string()) << "\n";
  }
  ::chmod(exe.c_str(), 0755);

  fake::FakeDesktopFolders folders(dir.path());
  folders.trust_ok = false;  // no metadata store here: still a success
  auto made = tray::create_desktop_shortcut(folders, exe, tray::largest_icon_png());
  ASSERT_TRUE(made.ok()) << made.error();
  stdfs::path file = folders.desktop / "Mewrix.desktop";
  EXPECT_EQ(*made, file.string());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(folders.trusted, std::vector<stdfs::path>{file});

  std::string text = read(file);
  stdfs::path icon = folders.data / "icons/hicolor/256x256/apps/mewrix.png";
  EXPECT_NE(text.find("Icon=" + icon.string() + "\n"), std::string::npos);
  EXPECT_NE(text.find("Comment=Mewrix Desktop Companion\n"), std::string::npos);
  EXPECT_EQ(read(icon), tray::largest_icon_png());

  EXPECT_EQ(run("desktop-file-validate " + quote_for_sh(file.string())), 0) << text;
  // GIO reads the Exec line back into the exact path and starts it.
  ASSERT_EQ(run("gio launch " + quote_for_sh(file.string())), 0) << text;
  for (int i = 0; i < 200 && !stdfs::exists(marker); ++i) ::usleep(20'000);
  ASSERT_TRUE(stdfs::exists(marker));
  EXPECT_EQ(read(marker), exe.string() + "\n");
}

TEST(TrayShortcut, FailuresAreReportedAndLeaveNoFile) {
  TempDir dir;
  {
    SCOPED_TRACE("a folder in the launcher's place");
    fake::FakeDesktopFolders folders(dir.path() / "a");
    stdfs::create_directories(folders.desktop / "Mewrix.desktop" / "inner");
    auto made = tray::create_desktop_shortcut(folders, "/opt/mewrix/mewrix", "png");
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().rfind("Failed to create desktop shortcut: ", 0), 0u) << made.error();
    // Nothing but the folder that was there: no temporary file left behind.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(folders.desktop), stdfs::directory_iterator()), 1);
  }
  {
    SCOPED_TRACE("desktop folder is a file");
    fake::FakeDesktopFolders folders(dir.path() / "b");
    stdfs::create_directories(folders.desktop.parent_path());
    std::ofstream(folders.desktop) << "x";
    auto made = tray::create_desktop_shortcut(folders, "/opt/mewrix/mewrix", "png");
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().rfind("Failed to create desktop shortcut: ", 0), 0u) << made.error();
  }
  {
    SCOPED_TRACE("a path a launcher cannot carry");
    fake::FakeDesktopFolders folders(dir.path() / "c");
    auto made = tray::create_desktop_shortcut(folders, "/opt/a\nb/mewrix", "png");
    ASSERT_FALSE(made.ok());
    EXPECT_FALSE(stdfs::exists(folders.desktop / "Mewrix.desktop"));
  }
  {
    SCOPED_TRACE("unknown executable");
    fake::FakeDesktopFolders folders(dir.path() / "d");
    EXPECT_EQ(tray::create_desktop_shortcut(folders, "", "png").error(),
              "Failed to create desktop shortcut: the program's own path is unknown");
  }
}

}  // namespace
}  // namespace mewrix::test
