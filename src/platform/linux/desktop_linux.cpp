// The desktop on X11: cursor and key state, the EWMH window stack, XRandR
// monitors, click-through through the input shape, keep-above and restacking.
// One private connection, shared by the callers under a lock. The X helpers at
// the top are shared with the other sensing backends.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"
#include "platform/displays.h"
#include "platform/linux/keys/evdev_keys.h"
#include "platform/linux/pointer_cache.h"
#include "platform/linux/services.h"
#include "platform/linux/x_errors.h"

namespace mewrix::platform {

namespace x11 {

// Whether `id` lies in the range of resource ids the server gave `dpy` (x_own.cpp).
bool own_resource(Display* dpy, XID id);

namespace {
std::mutex g_displays_mu;
std::set<Display*> g_displays;
XErrorHandler g_previous_handler = nullptr;
// The toolkit's own connection, whose errors about this program's own windows
// are survived (see survive_own_window_errors).
Display* g_toolkit = nullptr;
std::set<XID> g_said_lost;

// A window of ours destroyed by another program: the toolkit's next requests
// about it fail with a core error about the window, and requests about what it
// made for the window (a picture of the rendering extension, a GC) fail soon
// after with errors of their own.
bool about_a_window(unsigned char code) { return code == BadWindow || code == BadDrawable; }
bool about_a_windows_resource(unsigned char code) {
  return code == BadPixmap || code == BadMatch || code == BadGC || code >= 128;
}
// A second connection that asks whether a window still exists (its errors are
// ignored like those of every private connection).
Display* g_probe = nullptr;
std::mutex g_probe_mu;
std::chrono::steady_clock::time_point g_lost_at{};
constexpr auto kAfterLoss = std::chrono::seconds(3);

bool window_gone(XID id) {
  std::lock_guard<std::mutex> g(g_probe_mu);
  if (!g_probe) return false;
  XWindowAttributes attrs;
  return XGetWindowAttributes(g_probe, id, &attrs) == 0;
}

int on_x_error(Display* dpy, XErrorEvent* e) {
  XErrorHandler previous;
  bool own = false;
  {
    std::lock_guard<std::mutex> g(g_displays_mu);
    if (g_displays.count(dpy)) return 0;  // a window went away between two calls: not fatal
    previous = g_previous_handler;
    own = dpy == g_toolkit && own_resource(dpy, e->resourceid);
  }
  // Another program (a window manager that crashed, xkill, `xdotool
  // windowclose`) destroyed one of our windows. The toolkit ends the window as a
  // close would and its owner takes it from there; the program goes on. Every
  // other error goes to the toolkit, which keeps its own error traps.
  bool survive = false;
  if (own && about_a_window(e->error_code) && window_gone(e->resourceid)) {
    survive = true;
    std::lock_guard<std::mutex> g(g_displays_mu);
    g_lost_at = std::chrono::steady_clock::now();
    if (g_said_lost.size() < 64 && g_said_lost.insert(e->resourceid).second)
      std::fprintf(stderr, "[mewrix] window 0x%lx was destroyed by another program; carrying on\n",
                   static_cast<unsigned long>(e->resourceid));
  } else if (own && about_a_windows_resource(e->error_code)) {
    std::lock_guard<std::mutex> g(g_displays_mu);
    survive = g_lost_at != std::chrono::steady_clock::time_point{} &&
              std::chrono::steady_clock::now() - g_lost_at < kAfterLoss;
  }
  if (survive) return 0;
  return previous ? previous(dpy, e) : 0;
}

// Puts our handler in front of whatever handler is installed now (the toolkit
// installs its own when it opens its display). Under g_displays_mu.
void install_handler() {
  XErrorHandler prev = XSetErrorHandler(on_x_error);
  if (prev != on_x_error) g_previous_handler = prev;
}
}  // namespace

// A connection of our own ($DISPLAY); null when there is none. Errors on it are
// ignored; errors on other connections go to the handler installed before.
Display* open_private_display() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return nullptr;
  std::lock_guard<std::mutex> g(g_displays_mu);
  g_displays.insert(dpy);
  install_handler();
  return dpy;
}

void survive_own_window_errors(Display* toolkit) {
  Display* probe = open_private_display();
  {
    std::lock_guard<std::mutex> g(g_probe_mu);
    g_probe = probe;
  }
  std::lock_guard<std::mutex> g(g_displays_mu);
  g_toolkit = toolkit;
  install_handler();
}

void close_private_display(Display* dpy) {
  if (!dpy) return;
  XCloseDisplay(dpy);
  std::lock_guard<std::mutex> g(g_displays_mu);
  g_displays.erase(dpy);
}

// A property of 32-bit items; empty when absent.
std::vector<unsigned long> get_cardinals(Display* dpy, Window w, Atom prop, Atom type) {
  Atom actual;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(dpy, w, prop, 0, 4096, False, type, &actual, &format, &n, &after, &data) == Success && data) {
    if (format == 32) {
      auto* items = reinterpret_cast<unsigned long*>(data);
      out.assign(items, items + n);
    }
    XFree(data);
  }
  return out;
}

std::string get_text(Display* dpy, Window w, Atom prop, Atom type) {
  Atom actual;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(dpy, w, prop, 0, 1024, False, type, &actual, &format, &n, &after, &data) == Success && data) {
    if (format == 8) out.assign(reinterpret_cast<char*>(data), n);
    XFree(data);
  }
  return out;
}

}  // namespace x11

namespace {

struct Atoms {
  Atom active, stacking, client_list, wm_state, above, hidden, fullscreen, pid, name, utf8, type, type_utility,
      type_toolbar, type_notification, type_tooltip, type_dock, restack, frame_extents, wm_check, current_desktop,
      workarea, edid;
  void load(Display* d) {
    auto a = [&](const char* n) { return XInternAtom(d, n, False); };
    active = a("_NET_ACTIVE_WINDOW");
    stacking = a("_NET_CLIENT_LIST_STACKING");
    client_list = a("_NET_CLIENT_LIST");
    wm_state = a("_NET_WM_STATE");
    above = a("_NET_WM_STATE_ABOVE");
    hidden = a("_NET_WM_STATE_HIDDEN");
    fullscreen = a("_NET_WM_STATE_FULLSCREEN");
    pid = a("_NET_WM_PID");
    name = a("_NET_WM_NAME");
    utf8 = a("UTF8_STRING");
    type = a("_NET_WM_WINDOW_TYPE");
    type_utility = a("_NET_WM_WINDOW_TYPE_UTILITY");
    type_toolbar = a("_NET_WM_WINDOW_TYPE_TOOLBAR");
    type_notification = a("_NET_WM_WINDOW_TYPE_NOTIFICATION");
    type_tooltip = a("_NET_WM_WINDOW_TYPE_TOOLTIP");
    type_dock = a("_NET_WM_WINDOW_TYPE_DOCK");
    restack = a("_NET_RESTACK_WINDOW");
    frame_extents = a("_NET_FRAME_EXTENTS");
    wm_check = a("_NET_SUPPORTING_WM_CHECK");
    current_desktop = a("_NET_CURRENT_DESKTOP");
    workarea = a("_NET_WORKAREA");
    edid = a("EDID");
  }
};

// Monitor and work-area changes, heard on a connection of their own so that the
// thread waiting for them holds no lock the other callers need: XRandR's screen,
// CRTC, output and output-property changes, the root window's configuration (a
// monitor set or removed by hand), and the work-area properties of the root.
class MonitorWatch {
 public:
  MonitorWatch() {
    dpy_ = x11::open_private_display();
    if (!dpy_) return;
    int err = 0;
    if (!XRRQueryExtension(dpy_, &rr_event_, &err)) {
      x11::close_private_display(dpy_);
      dpy_ = nullptr;
      return;
    }
    Window root = DefaultRootWindow(dpy_);
    workarea_ = XInternAtom(dpy_, "_NET_WORKAREA", False);
    current_desktop_ = XInternAtom(dpy_, "_NET_CURRENT_DESKTOP", False);
    XRRSelectInput(
        dpy_, root,
        RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask | RROutputPropertyNotifyMask);
    XSelectInput(dpy_, root, StructureNotifyMask | PropertyChangeMask);
    XSync(dpy_, False);
  }
  ~MonitorWatch() { x11::close_private_display(dpy_); }
  bool ok() const { return dpy_ != nullptr; }

  bool wait(std::int64_t timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
      bool changed = false;
      while (XPending(dpy_)) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        changed = changed || counts(ev);
      }
      if (changed) return true;
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      int r = ::poll(&p, 1, int(left));
      if ((r < 0 && errno != EINTR) || (r > 0 && (p.revents & (POLLERR | POLLHUP)))) {
        // No waiting on the connection: sleep out the time.
        ::poll(nullptr, 0, int(left));
        return false;
      }
    }
  }

 private:
  bool counts(const XEvent& ev) {
    if (ev.type == rr_event_ + RRScreenChangeNotify || ev.type == rr_event_ + RRNotify) return true;
    if (ev.type == ConfigureNotify) return true;
    if (ev.type != PropertyNotify) return false;
    Atom a = ev.xproperty.atom;
    if (a == workarea_ || a == current_desktop_) return true;
    // The per-monitor work areas of each desktop (_GTK_WORKAREAS_D<n>); other
    // properties of the root (the active window, the stacking) change often.
    auto it = gtk_areas_.find(a);
    if (it == gtk_areas_.end()) {
      bool area = false;
      if (gtk_areas_.size() < 4096) {
        if (char* name = XGetAtomName(dpy_, a)) {
          area = std::string_view(name).starts_with("_GTK_WORKAREAS_D");
          XFree(name);
        }
        it = gtk_areas_.emplace(a, area).first;
      }
      return area;
    }
    return it->second;
  }

  Display* dpy_ = nullptr;
  int rr_event_ = 0;
  Atom workarea_ = 0, current_desktop_ = 0;
  std::map<Atom, bool> gtk_areas_;
};

class XDesktop final : public Desktop {
 public:
  XDesktop() {
    dpy_ = x11::open_private_display();
    if (dpy_) {
      root_ = DefaultRootWindow(dpy_);
      atoms_.load(dpy_);
      int ev, err;
      has_shape_ = XShapeQueryExtension(dpy_, &shape_event_, &err);
      has_randr_ = XRRQueryExtension(dpy_, &ev, &err);
      // The active window, the focus and the stacking order are kept until the server reports a change.
      XSelectInput(dpy_, root_, PropertyChangeMask | SubstructureNotifyMask | FocusChangeMask);
      XFlush(dpy_);
    }
  }
  ~XDesktop() override { x11::close_private_display(dpy_); }

  std::optional<Point> cursor_pos() override {
    Lock g(mu_);
    unsigned mask;
    Point p;
    if (!query_pointer(p, mask)) return std::nullopt;
    return p;
  }

  bool key_down(std::uint32_t vk) override {
    Lock g(mu_);
    if (!dpy_) return false;
    if (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON) {
      // Physical button first, then the logical button it sends.
      int physical = vk == VK_LBUTTON ? 1 : vk == VK_RBUTTON ? 3 : 2;
      const auto& map = pointer_map();
      int logical = physical <= int(map.size()) ? map[std::size_t(physical - 1)] : physical;
      unsigned mask = 0;
      Point p;
      if (!query_pointer(p, mask)) return false;
      const unsigned masks[] = {0, Button1Mask, Button2Mask, Button3Mask, Button4Mask, Button5Mask};
      return logical >= 1 && logical <= 5 && (mask & masks[logical]);
    }
    char keys[32];
    XQueryKeymap(dpy_, keys);
    auto down = [&](unsigned keycode) { return keycode < 256 && (keys[keycode / 8] & (1 << (keycode % 8))); };
    bool any = false;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
      KeySym sym = vk >= 'A' && vk <= 'Z' ? KeySym(XK_a + (vk - 'A')) : KeySym(XK_0 + (vk - '0'));
      if (KeyCode kc = XKeysymToKeycode(dpy_, sym)) any = down(kc);
    }
    xkeys::for_each_evdev_code_of_vk(vk, [&](std::uint32_t code) { any = any || down(code + 8); });
    return any;
  }

  bool buttons_swapped() override {
    Lock g(mu_);
    if (!dpy_) return false;
    const auto& map = pointer_map();
    return map.size() >= 3 && map[0] == 3;
  }

  std::optional<Rect> virtual_screen() override {
    Lock g(mu_);
    if (!dpy_) return std::nullopt;
    int s = DefaultScreen(dpy_);
    return Rect{0, 0, DisplayWidth(dpy_, s), DisplayHeight(dpy_, s)};
  }

  std::vector<MonitorInfo> monitors() override {
    Lock g(mu_);
    std::vector<MonitorInfo> out;
    if (!dpy_) return out;
    double scale = scale_factor(0);
    if (has_randr_) {
      // Work areas as the window manager publishes them for the current desktop.
      auto desktop = x11::get_cardinals(dpy_, root_, atoms_.current_desktop, XA_CARDINAL);
      unsigned long current = desktop.empty() ? 0 : desktop[0];
      std::vector<Rect> per_monitor;
      Atom gtk_areas = XInternAtom(dpy_, ("_GTK_WORKAREAS_D" + std::to_string(current)).c_str(), False);
      auto quads = x11::get_cardinals(dpy_, root_, gtk_areas, XA_CARDINAL);
      for (std::size_t i = 0; i + 3 < quads.size(); i += 4) per_monitor.push_back(rect_of(&quads[i]));
      std::optional<Rect> desktop_area;
      auto net = x11::get_cardinals(dpy_, root_, atoms_.workarea, XA_CARDINAL);
      if (net.size() >= 4 * (current + 1)) desktop_area = rect_of(&net[4 * current]);

      int n = 0;
      XRRMonitorInfo* m = XRRGetMonitors(dpy_, root_, True, &n);
      for (int i = 0; m && i < n; ++i) {
        MonitorInfo mi;
        if (char* name = XGetAtomName(dpy_, m[i].name)) {
          mi.name = name;
          XFree(name);
        }
        mi.rect = {m[i].x, m[i].y, m[i].x + m[i].width, m[i].y + m[i].height};
        mi.work = monitor_work_area(mi.rect, per_monitor, desktop_area);
        mi.scale = scale;
        mi.primary = m[i].primary;
        if (m[i].noutput > 0) mi.description = product_name(m[i].outputs[0]);
        out.push_back(mi);
      }
      if (m) XRRFreeMonitors(m);
    }
    if (out.empty()) {
      int s = DefaultScreen(dpy_);
      Rect r{0, 0, DisplayWidth(dpy_, s), DisplayHeight(dpy_, s)};
      out.push_back({"screen", r, r, scale, true, ""});
    }
    return out;
  }

  std::optional<bool> wait_monitors_changed(std::int64_t timeout_ms) override {
    std::lock_guard<std::mutex> g(watch_mu_);
    if (!watch_) watch_ = std::make_unique<MonitorWatch>();
    if (!watch_->ok()) return std::nullopt;
    return watch_->wait(timeout_ms);
  }

  std::optional<Rect> monitor_of(WindowId window) override {
    auto info = window_info(window);
    if (!info) return std::nullopt;
    auto ms = monitors();
    if (ms.empty()) return std::nullopt;
    std::int64_t cx = (std::int64_t(info->rect.left) + info->rect.right) / 2;
    std::int64_t cy = (std::int64_t(info->rect.top) + info->rect.bottom) / 2;
    const MonitorInfo* best = &ms.front();
    std::int64_t best_d = -1;
    for (auto& m : ms) {
      std::int64_t dx = cx < m.rect.left ? m.rect.left - cx : cx >= m.rect.right ? cx - m.rect.right + 1 : 0;
      std::int64_t dy = cy < m.rect.top ? m.rect.top - cy : cy >= m.rect.bottom ? cy - m.rect.bottom + 1 : 0;
      if (best_d < 0 || dx * dx + dy * dy < best_d) {
        best_d = dx * dx + dy * dy;
        best = &m;
      }
    }
    return best->rect;
  }

  WindowId foreground_window() override {
    Lock g(mu_);
    if (!dpy_) return 0;
    read_changes();
    if (!active_) active_ = x11::get_cardinals(dpy_, root_, atoms_.active, XA_WINDOW);
    const auto& v = *active_;
    if (!v.empty() && v[0]) return v[0];
    // Without a window manager: the top-level window holding the input focus.
    // Kept while that window is watched: the focus leaving it is reported there
    // (or on the root window, when the focus was there).
    if (focus_) return *focus_;
    Window focus = 0;
    int revert;
    XGetInputFocus(dpy_, &focus, &revert);
    Window top = focus == None || focus == PointerRoot ? 0 : toplevel_of(focus);
    // Watched only from now on: a change since the reading may have gone unreported.
    bool watched_before = !top || top == root_ || watched_.count(top);
    watch(top);
    if (watched_before) focus_ = top;
    return top;
  }

  std::vector<WindowInfo> windows_top_down() override {
    Lock g(mu_);
    std::vector<WindowInfo> out;
    for (Window w : stack_top_down())
      if (auto i = info_locked(w)) out.push_back(*i);
    return out;
  }

  std::optional<WindowInfo> window_info(WindowId window) override {
    Lock g(mu_);
    return info_locked(Window(window));
  }

  WindowId window_at(Point p) override {
    Lock g(mu_);
    for (Window w : stack_top_down()) {
      auto i = info_locked(w);
      if (i && i->visible && !i->minimized && p.x >= i->rect.left && p.x < i->rect.right && p.y >= i->rect.top &&
          p.y < i->rect.bottom)
        return w;
    }
    return 0;
  }

  WindowId find_own_window(const std::string& title) override {
    Lock g(mu_);
    if (!dpy_) return 0;
    std::uint32_t self = std::uint32_t(::getpid());
    for (Window w : stack_top_down()) {
      auto pid = x11::get_cardinals(dpy_, w, atoms_.pid, XA_CARDINAL);
      if (!pid.empty() && pid[0] == self && title_of(w) == title) return w;
    }
    return 0;
  }

  double scale_factor(WindowId) override {
    const char* s = std::getenv("GDK_SCALE");
    double v = s ? std::atof(s) : 1.0;
    return v >= 1.0 ? v : 1.0;
  }

  // An empty input shape lets every click through; the default shape takes them.
  bool set_click_through(WindowId window, bool on) override {
    Lock g(mu_);
    if (!dpy_ || !has_shape_ || !window) return false;
    if (on) XShapeCombineRectangles(dpy_, Window(window), ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    else XShapeCombineMask(dpy_, Window(window), ShapeInput, 0, 0, None, ShapeSet);
    XSync(dpy_, False);
    click_through_.erase(Window(window));
    return true;
  }

  // Kept until the server reports a change of the window's shapes, whoever made it.
  std::optional<bool> click_through(WindowId window) override {
    Lock g(mu_);
    if (!dpy_ || !has_shape_ || !window) return std::nullopt;
    read_changes();
    if (auto it = click_through_.find(Window(window)); it != click_through_.end()) return it->second;
    // Watch before reading, so that a change right after the reading is reported.
    if (shape_watched_.insert(Window(window)).second) {
      XShapeSelectInput(dpy_, Window(window), ShapeNotifyMask);
      watch(Window(window));
    }
    XWindowAttributes wa;
    if (!XGetWindowAttributes(dpy_, Window(window), &wa)) return std::nullopt;
    int count = 0, ordering = 0;
    XRectangle* r = XShapeGetRectangles(dpy_, Window(window), ShapeInput, &count, &ordering);
    if (r) XFree(r);
    if (click_through_.size() >= 64) click_through_.clear();
    return click_through_[Window(window)] = count == 0;
  }

  bool make_topmost(WindowId window) override {
    Lock g(mu_);
    if (!dpy_ || !window) return false;
    send_state(Window(window), 1, atoms_.above);
    if (!window_manager_running()) set_state_property(Window(window), atoms_.above, true);
    XRaiseWindow(dpy_, Window(window));
    XSync(dpy_, False);
    return true;
  }

  bool move_window(WindowId window, Point p) override {
    Lock g(mu_);
    if (!dpy_ || !window) return false;
    XMoveWindow(dpy_, Window(window), p.x, p.y);
    XFlush(dpy_);
    return true;
  }

  bool place_below(WindowId window, WindowId sibling, bool leave_topmost) override {
    Lock g(mu_);
    if (!dpy_ || !window) return false;
    if (leave_topmost) {
      send_state(Window(window), 0, atoms_.above);
      if (!window_manager_running()) set_state_property(Window(window), atoms_.above, false);
    }
    if (sibling && sibling != window) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = Window(window);
      e.xclient.message_type = atoms_.restack;
      e.xclient.format = 32;
      e.xclient.data.l[0] = 2;
      e.xclient.data.l[1] = long(sibling);
      e.xclient.data.l[2] = Below;
      XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
      // Without a window manager both are children of the root: restack directly.
      XWindowChanges ch{};
      ch.sibling = Window(sibling);
      ch.stack_mode = Below;
      XConfigureWindow(dpy_, Window(window), CWSibling | CWStackMode, &ch);
    }
    XSync(dpy_, False);
    return true;
  }

 private:
  using Lock = std::lock_guard<std::recursive_mutex>;

  static Rect rect_of(const unsigned long* q) {
    return {std::int32_t(long(q[0])), std::int32_t(long(q[1])), std::int32_t(long(q[0]) + long(q[2])),
            std::int32_t(long(q[1]) + long(q[3]))};
  }

  // The product name in the EDID block of an output (read every time: another
  // monitor may be plugged into the same output).
  std::string product_name(RROutput output) {
    std::string name;
    Atom actual;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XRRGetOutputProperty(dpy_, output, atoms_.edid, 0, 128, False, False, AnyPropertyType, &actual, &format, &n,
                             &after, &data) == Success &&
        data) {
      if (format == 8) name = edid_product_name(data, n);
      XFree(data);
    }
    return name;
  }

  // While the hook thread watches the mouse its reading is current. Otherwise one
  // tick asks for the position and the buttons back to back: a reading younger
  // than a few milliseconds answers both.
  bool query_pointer(Point& p, unsigned& mask) {
    if (!dpy_) return false;
    if (auto watched = x11::watched_pointer()) {
      p = watched->at;
      mask = watched->mask;
      return true;
    }
    auto now = Steady::now();
    if (pointer_ok_ && now - pointer_at_ < std::chrono::milliseconds(3)) {
      p = pointer_;
      mask = pointer_mask_;
      return true;
    }
    Window r, c;
    int rx, ry, wx, wy;
    pointer_ok_ = XQueryPointer(dpy_, root_, &r, &c, &rx, &ry, &wx, &wy, &pointer_mask_);
    pointer_ = {rx, ry};
    pointer_at_ = now;
    p = pointer_;
    mask = pointer_mask_;
    return pointer_ok_;
  }

  // Without a window manager nobody keeps _NET_WM_STATE: it is written here so
  // that the keep-above state reads back as set.
  bool window_manager_running() { return !x11::get_cardinals(dpy_, root_, atoms_.wm_check, XA_WINDOW).empty(); }
  void set_state_property(Window w, Atom state, bool on) {
    auto states = x11::get_cardinals(dpy_, w, atoms_.wm_state, XA_ATOM);
    bool has = std::find(states.begin(), states.end(), state) != states.end();
    if (has == on) return;
    if (on) states.push_back(state);
    else states.erase(std::remove(states.begin(), states.end(), state), states.end());
    std::vector<long> data(states.begin(), states.end());
    XChangeProperty(dpy_, w, atoms_.wm_state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data.data()), int(data.size()));
  }

  void send_state(Window w, long action, Atom state) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = atoms_.wm_state;
    e.xclient.format = 32;
    e.xclient.data.l[0] = action;
    e.xclient.data.l[1] = long(state);
    e.xclient.data.l[3] = 2;
    XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  }

  // The managed window that holds `w`: one from the client list when a window
  // manager keeps one, else the child of the root.
  Window toplevel_of(Window w) {
    auto clients = x11::get_cardinals(dpy_, root_, atoms_.client_list, XA_WINDOW);
    for (int depth = 0; depth < 64 && w; ++depth) {
      if (std::find(clients.begin(), clients.end(), w) != clients.end()) return w;
      Window root, parent;
      Window* children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(dpy_, w, &root, &parent, &children, &n)) return 0;
      if (children) XFree(children);
      if (parent == root_ || parent == 0) return clients.empty() ? w : 0;
      w = parent;
    }
    return 0;
  }

  std::vector<Window> stack_top_down() {
    if (!dpy_) return {};
    read_changes();
    if (!stack_) stack_ = read_stack();
    return *stack_;
  }
  std::vector<Window> read_stack() {
    std::vector<Window> out;
    auto v = x11::get_cardinals(dpy_, root_, atoms_.stacking, XA_WINDOW);
    if (!v.empty()) {
      for (auto it = v.rbegin(); it != v.rend(); ++it) out.push_back(Window(*it));
      return out;
    }
    Window root, parent;
    Window* children = nullptr;
    unsigned n = 0;
    if (XQueryTree(dpy_, root_, &root, &parent, &children, &n) && children) {
      for (unsigned i = n; i > 0; --i) out.push_back(children[i - 1]);  // the tree lists bottom to top
      XFree(children);
    }
    return out;
  }

  std::string title_of(Window w) {
    std::string t = x11::get_text(dpy_, w, atoms_.name, atoms_.utf8);
    if (t.empty()) t = x11::get_text(dpy_, w, XA_WM_NAME, AnyPropertyType);
    return t;
  }

  // What the server reports about a window from now on. The root window is
  // watched from the start, for more (a new mask would replace that one).
  static constexpr long kWatchMask = StructureNotifyMask | PropertyChangeMask | FocusChangeMask;
  void watch(Window w) {
    if (w && w != root_ && watched_.insert(w).second) XSelectInput(dpy_, w, kWatchMask);
  }

  std::optional<WindowInfo> info_locked(Window w) {
    if (!dpy_ || !w) return std::nullopt;
    read_changes();
    if (auto it = infos_.find(w); it != infos_.end()) return it->second;
    // Watch before reading, so that a change right after the reading is reported.
    watch(w);
    auto info = read_info(w);
    if (info) {
      if (infos_.size() >= 512) infos_.clear();
      infos_[w] = *info;
    }
    return info;
  }

  // What the server reported since the last call: each report drops what was
  // kept about the window it names (a moved frame is reported to its client too).
  void read_changes() {
    while (XPending(dpy_) > 0) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      if (ev.type == FocusIn || ev.type == FocusOut) {
        focus_.reset();  // nothing else about the window changed
        continue;
      }
      Window about = ev.xany.window;
      switch (ev.type) {
        case ConfigureNotify:
          about = ev.xconfigure.window;
          break;
        case MapNotify:
          about = ev.xmap.window;
          break;
        case UnmapNotify:
          about = ev.xunmap.window;
          break;
        case ReparentNotify:
          about = ev.xreparent.window;
          break;
        case GravityNotify:
          about = ev.xgravity.window;
          break;
        case CirculateNotify:
          about = ev.xcirculate.window;
          break;
        case CreateNotify:
          about = ev.xcreatewindow.window;
          break;
        case DestroyNotify:
          about = ev.xdestroywindow.window;
          watched_.erase(about);
          shape_watched_.erase(about);
          click_through_.erase(about);
          traits_.erase(about);
          break;
        case MappingNotify:
          if (ev.xmapping.request == MappingPointer) pointer_map_.clear();
          break;
        default:
          if (has_shape_ && ev.type == shape_event_ + ShapeNotify) {
            about = reinterpret_cast<XShapeEvent&>(ev).window;
            click_through_.erase(about);
          }
          break;
      }
      infos_.erase(about);
      if (ev.type == PropertyNotify) traits_.erase(about);
      if (focus_ && about == *focus_) focus_.reset();
      if (ev.xany.window == root_) {
        focus_.reset();
        active_.reset();
        stack_.reset();
      }
    }
  }

  std::optional<WindowInfo> read_info(Window w) {
    XWindowAttributes wa;
    if (!XGetWindowAttributes(dpy_, w, &wa)) return std::nullopt;
    WindowInfo i;
    i.id = w;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(dpy_, w, root_, 0, 0, &x, &y, &child);
    const auto& f = traits(w).frame;
    long fl = 0, fr = 0, ft = 0, fb = 0;
    if (f.size() == 4) fl = long(f[0]), fr = long(f[1]), ft = long(f[2]), fb = long(f[3]);
    i.rect = {std::int32_t(x - fl), std::int32_t(y - ft), std::int32_t(x + wa.width + fr),
              std::int32_t(y + wa.height + fb)};
    i.visible = wa.map_state == IsViewable;
    if (!i.visible) return i;  // hidden windows never cover or take clicks: spare the property reads
    const Traits& t = traits(w);
    i.class_name = t.class_name;
    i.pid = t.pid;
    i.tool_window = t.tool_window;
    i.no_activate = t.no_activate;
    i.topmost = t.dock || wa.override_redirect;
    for (auto s : x11::get_cardinals(dpy_, w, atoms_.wm_state, XA_ATOM)) {
      if (s == atoms_.hidden) i.minimized = true;
      if (s == atoms_.above) i.topmost = true;
      if (s == atoms_.fullscreen) i.fullscreen = true;
    }
    return i;
  }

  using Steady = std::chrono::steady_clock;

  // What rarely changes about a window: its properties, kept until the server
  // reports a change of one of them (the window is watched before they are read).
  struct Traits {
    std::string class_name;
    std::uint32_t pid = 0;
    bool tool_window = false, no_activate = false, dock = false;
    std::vector<unsigned long> frame;
  };

  const Traits& traits(Window w) {
    auto it = traits_.find(w);
    if (it != traits_.end()) return it->second;
    if (traits_.size() >= 512) traits_.clear();
    Traits t;
    XClassHint hint{};
    if (XGetClassHint(dpy_, w, &hint)) {
      if (hint.res_class) t.class_name = hint.res_class;
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    auto pid = x11::get_cardinals(dpy_, w, atoms_.pid, XA_CARDINAL);
    t.pid = pid.empty() ? 0 : std::uint32_t(pid[0]);
    for (auto type : x11::get_cardinals(dpy_, w, atoms_.type, XA_ATOM)) {
      if (type == atoms_.type_utility || type == atoms_.type_toolbar) t.tool_window = true;
      if (type == atoms_.type_notification || type == atoms_.type_tooltip) t.no_activate = true;
      if (type == atoms_.type_dock) t.dock = true;
    }
    if (XWMHints* h = XGetWMHints(dpy_, w)) {
      if ((h->flags & InputHint) && !h->input) t.no_activate = true;
      XFree(h);
    }
    t.frame = x11::get_cardinals(dpy_, w, atoms_.frame_extents, XA_CARDINAL);
    return traits_[w] = std::move(t);
  }

  // Kept until the server reports a new mapping (left-handed or back).
  const std::vector<unsigned char>& pointer_map() {
    read_changes();
    if (pointer_map_.empty()) {
      unsigned char map[32];
      int n = XGetPointerMapping(dpy_, map, sizeof map);
      pointer_map_.assign(map, map + std::max(n, 0));
    }
    return pointer_map_;
  }

  std::recursive_mutex mu_;
  Display* dpy_ = nullptr;
  Window root_ = 0;
  Atoms atoms_{};
  std::map<Window, Traits> traits_;
  std::map<Window, WindowInfo> infos_;
  std::set<Window> watched_;
  std::set<Window> shape_watched_;
  std::map<Window, bool> click_through_;  // whether the input shape is empty
  std::optional<std::vector<unsigned long>> active_;
  std::optional<Window> focus_;  // top-level window holding the focus, 0 for none
  std::optional<std::vector<Window>> stack_;
  std::vector<unsigned char> pointer_map_;  // empty until read
  bool pointer_ok_ = false;
  Point pointer_;
  unsigned pointer_mask_ = 0;
  Steady::time_point pointer_at_;
  bool has_shape_ = false;
  int shape_event_ = 0;
  bool has_randr_ = false;
  // Opened by the first wait, by the one thread that waits.
  std::mutex watch_mu_;
  std::unique_ptr<MonitorWatch> watch_;
};

}  // namespace

namespace linuxdesk {
std::unique_ptr<Desktop> make_desktop() { return std::make_unique<XDesktop>(); }
}  // namespace linuxdesk

}  // namespace mewrix::platform
