#include <atomic>
#include <cstring>

#include "platform/autostart.h"
#include "platform/system.h"
#include "util/fs.h"

namespace mewrix::platform {

std::filesystem::path xdg_autostart_dir() { return user_config_dir() / "autostart"; }

std::string desktop_exec_value(const std::string& exe) {
  // Inside the quotes ", `, $ and \ are escaped with a backslash; then the whole
  // value is a desktop-entry string, where a backslash is written twice. "%" is
  // a field code and is doubled.
  std::string quoted = "\"";
  for (char c : exe) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

namespace {

std::atomic<std::uint64_t> g_counter{0};

class XdgAutostart : public Autostart {
 public:
  explicit XdgAutostart(std::function<std::filesystem::path()> exe) : exe_(std::move(exe)) {}

  Status set_enabled(bool enabled) override {
    auto dir = xdg_autostart_dir();
    std::error_code ec;
    std::filesystem::remove(dir / "MewrixPet.desktop", ec);
    auto entry = dir / "Mewrix.desktop";
    if (!enabled) {
      std::filesystem::remove(entry, ec);
      return {};
    }
    std::filesystem::path exe = exe_();
    if (exe.empty()) return make_error("the path of the running executable is unknown");
    std::string path = exe.string();
    if (path.find_first_of("\n\r") != std::string::npos)
      return make_error("the executable's path cannot be written into a desktop entry");
    std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Mewrix\n"
        "Comment=Desktop pet\n"
        "Exec=" +
        desktop_exec_value(path) +
        "\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    return fs::write_file_atomic(entry, text, g_counter);
  }

 private:
  std::function<std::filesystem::path()> exe_;
};

}  // namespace

std::unique_ptr<Autostart> make_xdg_autostart(std::function<std::filesystem::path()> executable) {
  return std::make_unique<XdgAutostart>(std::move(executable));
}

}  // namespace mewrix::platform
