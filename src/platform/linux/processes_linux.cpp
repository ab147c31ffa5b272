// Processes on Linux: image paths from /proc, window facts from EWMH. Programs
// run through Wine or Proton report the Windows executable from their command
// line, so the game tables recognise them. Elevation does not exist here.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/services.h"
#include "platform/processes.h"
#include "util/utf8.h"

namespace mewrix::platform {

namespace x11 {
Display* open_private_display();
void close_private_display(Display* dpy);
std::vector<unsigned long> get_cardinals(Display* dpy, Window w, Atom prop, Atom type);
std::string get_text(Display* dpy, Window w, Atom prop, Atom type);
}  // namespace x11

namespace {

bool ends_with_exe(const std::string& s) {
  return s.size() >= 4 && utf8::ascii_lower(std::string_view(s).substr(s.size() - 4)) == ".exe";
}

std::string base_name(const std::string& p) {
  auto pos = p.find_last_of('/');
  return pos == std::string::npos ? p : p.substr(pos + 1);
}

class LinuxProcesses final : public Processes {
 public:
  LinuxProcesses() {
    dpy_ = x11::open_private_display();
    if (dpy_) {
      pid_ = XInternAtom(dpy_, "_NET_WM_PID", False);
      name_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
      utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
      state_ = XInternAtom(dpy_, "_NET_WM_STATE", False);
      fullscreen_ = XInternAtom(dpy_, "_NET_WM_STATE_FULLSCREEN", False);
    }
  }
  ~LinuxProcesses() override { x11::close_private_display(dpy_); }

  std::uint32_t window_pid(WindowId window) override {
    std::lock_guard<std::mutex> g(mu_);
    if (!dpy_ || !window) return 0;
    auto v = x11::get_cardinals(dpy_, Window(window), pid_, XA_CARDINAL);
    return v.empty() ? 0 : std::uint32_t(v[0]);
  }

  std::string image_path(std::uint32_t pid) override {
    if (pid == 0) return {};
    std::string proc = "/proc/" + std::to_string(pid);
    char buf[4096];
    ssize_t n = ::readlink((proc + "/exe").c_str(), buf, sizeof buf - 1);
    std::string exe = n > 0 ? std::string(buf, std::size_t(n)) : std::string();
    if (!exe.empty() && base_name(exe).rfind("wine", 0) != 0) return exe;
    // Wine and Proton: the Windows program is named on the command line.
    std::ifstream f(proc + "/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < all.size()) {
      std::size_t end = all.find('\0', start);
      if (end == std::string::npos) end = all.size();
      std::string arg = all.substr(start, end - start);
      if (ends_with_exe(arg)) return arg;
      start = end + 1;
    }
    return exe;
  }

  std::string window_title(WindowId window) override {
    std::lock_guard<std::mutex> g(mu_);
    if (!dpy_ || !window) return {};
    std::string t = x11::get_text(dpy_, Window(window), name_, utf8_);
    if (t.empty()) t = x11::get_text(dpy_, Window(window), XA_WM_NAME, AnyPropertyType);
    return t;
  }

  bool is_fullscreen_app(WindowId window) override {
    std::lock_guard<std::mutex> g(mu_);
    if (!dpy_ || !window) return false;
    auto v = x11::get_cardinals(dpy_, Window(window), state_, XA_ATOM);
    return std::find(v.begin(), v.end(), fullscreen_) != v.end();
  }

  bool is_elevated(std::uint32_t) override { return false; }
  bool self_elevated() override { return false; }
  Started start_detached(const std::vector<std::string>& argv) override { return linuxdesk::start_detached(argv); }

 private:
  std::mutex mu_;
  Display* dpy_ = nullptr;
  Atom pid_ = 0, name_ = 0, utf8_ = 0, state_ = 0, fullscreen_ = 0;
};

}  // namespace

namespace linuxdesk {
std::unique_ptr<Processes> make_processes() { return std::make_unique<LinuxProcesses>(); }
}  // namespace linuxdesk

}  // namespace mewrix::platform
