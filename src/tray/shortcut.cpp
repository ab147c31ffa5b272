#include "tray/shortcut.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/autostart.h"
#include "util/fs.h"
#include "util/utf8.h"

namespace mewrix::tray {

namespace {

std::atomic<std::uint64_t> g_write_counter{0};

// A launcher file is UTF-8 text, one key per line: control characters would end
// the line early and add keys of their own.
Status check_text(std::string_view text) {
  if (!utf8::is_valid(text)) return make_error("the path is not UTF-8 text");
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return make_error("the path holds a control character");
  return {};
}

std::string double_backslashes(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

Error failed(const std::string& why) { return make_error(std::string(kShortcutFailed) + ": " + why); }

}  // namespace

Result<std::string> desktop_exec_argument(std::string_view arg) {
  if (auto st = check_text(arg); !st) return make_error(st.error());
  return platform::desktop_exec_value(std::string(arg));
}

Result<std::string> desktop_string_value(std::string_view text) {
  if (auto st = check_text(text); !st) return make_error(st.error());
  return double_backslashes(text);
}

Result<std::string> desktop_entry_text(const std::filesystem::path& exe, const std::filesystem::path& icon) {
  auto exec = desktop_exec_argument(exe.string());
  if (!exec) return make_error(exec.error());
  auto dir = desktop_string_value(exe.parent_path().string());
  if (!dir) return make_error(dir.error());
  auto icon_value = desktop_string_value(icon.string());
  if (!icon_value) return make_error(icon_value.error());
  std::string t = "[Desktop Entry]\n";
  t += "Type=Application\n";
  t += "Name=Mewrix\n";
  t += "Comment=Mewrix Desktop Companion\n";
  t += "Exec=" + *exec + "\n";
  if (!dir->empty()) t += "Path=" + *dir + "\n";
  t += "Icon=" + *icon_value + "\n";
  t += "Terminal=false\n";
  return t;
}

Result<std::string> create_desktop_shortcut(platform::DesktopFolders& folders, const std::filesystem::path& exe,
                                            std::string_view icon_png) {
  if (exe.empty()) return failed("the program's own path is unknown");
  std::filesystem::path icon = folders.data_dir() / "icons" / "hicolor" / "256x256" / "apps" / "mewrix.png";
  auto text = desktop_entry_text(exe, icon);
  if (!text) return failed(text.error());
  if (icon_png.empty()) return failed("the program's icon is missing");
  if (auto st = fs::write_file_atomic(icon, icon_png, g_write_counter); !st) return failed(st.error());

  std::filesystem::path desktop = folders.desktop_dir();
  if (desktop.empty()) return failed("the desktop folder is unknown");
  std::error_code ec;
  std::filesystem::create_directories(desktop, ec);
  if (ec) return failed("cannot create " + desktop.string() + ": " + ec.message());
  std::filesystem::path file = desktop / "Mewrix.desktop";
  if (auto st = fs::write_file_atomic(file, *text, g_write_counter); !st) return failed(st.error());
  // Desktops start launchers from the desktop folder only when they may execute.
  if (::chmod(file.c_str(), 0755) != 0) {
    std::string why = std::strerror(errno);
    std::filesystem::remove(file, ec);
    return failed("cannot make " + file.string() + " executable: " + why);
  }
  (void)folders.mark_trusted(file);
  return file.string();
}

}  // namespace mewrix::tray
