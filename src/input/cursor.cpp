#include "input/cursor.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "input/flags.h"
#include "util/json.h"
#include "util/utf8.h"

namespace mewrix::input {

namespace {
bool in_ellipse(double x, double y, double cx, double cy, double rx, double ry) {
  double a = (x - cx) / rx, b = (y - cy) / ry;
  return a * a + b * b <= 1.0;  // false for NaN
}
bool in_rect(double x, double y, double l, double t, double r, double b) {
  return x >= l && x <= r && y >= t && y <= b;
}
bool in01(double v) { return v >= 0.0 && v <= 1.0; }
}  // namespace

HitResult is_over_cat(double x, double y, bool is_108, std::string_view peek_edge) {
  if (peek_edge == "left") {
    bool r = in_ellipse(x, y, 0.16, 0.5, 0.28, 0.34);
    return {r, r};
  }
  if (peek_edge == "right") {
    bool r = in_ellipse(x, y, 0.84, 0.5, 0.28, 0.34);
    return {r, r};
  }
  bool body = is_108 ? in_ellipse(x, y, 0.51, 0.49, 0.21, 0.27) : in_ellipse(x, y, 0.48, 0.49, 0.25, 0.27);
  bool side = is_108 ? in_rect(x, y, 0.64, 0.48, 0.85, 0.72) : in_rect(x, y, 0.64, 0.48, 0.90, 0.72);
  bool keys = is_108 ? in_rect(x, y, 0.04, 0.65, 0.94, 0.94) : in_rect(x, y, 0.06, 0.65, 0.92, 0.91);
  return {body || side || keys, body};
}

bool over_tail_picker(const state::TailPickerBounds& b, double x, double y, bool count_keyboard) {
  auto inside = [&](const state::Rect4& r) { return in_rect(x, y, r[0], r[1], r[2], r[3]); };
  if (inside(b.toolbar)) return true;
  if (count_keyboard && inside(b.keyboard)) return true;
  const auto& c = b.closeButton;
  double a = (c[2] - c[0]) / 2, bb = (c[3] - c[1]) / 2;
  if (a > 0 && bb > 0) {
    double u = (x - c[0] - a) / a, v = (y - c[1] - bb) / bb;
    if (u * u + v * v <= 1.0) return true;
  }
  return false;
}

std::string serialize_cursor_event(const CursorEvent& e) {
  json::Ordered o;
  o["relX"] = e.relX;
  o["relY"] = e.relY;
  o["insideWindow"] = e.insideWindow;
  o["overCat"] = e.overCat;
  o["altOverride"] = e.altOverride;
  return json::dump(o);
}

BoxGeometry design_box(double rel_x, double rel_y, double width, double height, double scale_factor, double scale,
                       bool is_108) {
  const platform::Size base = state::pet_window_base_size(is_108 ? "108" : "65");
  double W = base.width, H = base.height;
  double s = std::clamp(scale, state::kScaleMin, state::kScaleMax);
  double lw = std::max(width / scale_factor, 1.0), lh = std::max(height / scale_factor, 1.0);
  double fw = std::min(std::max(W * s / lw, 0.05), 1.0);
  double fh = std::min(std::max(H * s / lh, 0.05), 1.0);
  BoxGeometry g;
  g.box_x = (rel_x - (1 - fw)) / fw;
  g.box_y = (rel_y - (1 - fh)) / fh;
  g.inside_box = in01(g.box_x) && in01(g.box_y);
  g.logical_width = lw;
  g.logical_height = lh;
  return g;
}

bool wanted_click_through(const CursorSample& s, bool press_pending) {
  if (s.interactive || press_pending) return false;
  if (s.effective_lock) return true;
  // The layered window's shape lets clicks through beside the pet by itself.
  if (s.layered) return false;
  return !s.hit;
}

bool drag_should_start(double d, std::int64_t ms_since_press) { return d >= 6 && (d >= 10 || ms_since_press >= 45); }

// The tables stay packed, many entries a line.
// clang-format off
const std::array<std::string_view, 8> SHELL_SURFACE_CLASSES = {
    "PopupHost", "ControlCenterWindow", "TaskListThumbnailWnd", "MultitaskingViewFrame", "NotifyIconOverflowWindow",
    "Windows.UI.Core.CoreWindow", "XamlExplorerHostIslandWindow", "TopLevelWindowForOverflowXamlIsland"};
const std::array<std::string_view, 12> DESKTOP_SHELL_CLASSES = {
    "PopupHost", "ControlCenterWindow", "TaskListThumbnailWnd", "MultitaskingViewFrame", "NotifyIconOverflowWindow",
    "Windows.UI.Core.CoreWindow", "XamlExplorerHostIslandWindow", "TopLevelWindowForOverflowXamlIsland",
    "Progman", "WorkerW", "Shell_TrayWnd", "Shell_SecondaryTrayWnd"};
const std::array<std::string_view, 13> REMOTE_CLIENT_PROCESSES = {
    "mstsc.exe", "msrdc.exe", "vmware.exe", "todesk.exe", "parsec.exe", "wfica32.exe", "rdclient.exe",
    "vmplayer.exe", "rustdesk.exe", "windowsapp.exe", "vmware-view.exe", "virtualboxvm.exe", "sunloginclient.exe"};

// The same kinds of windows on Linux desktops, by the class of their WM_CLASS.
// Toolkits differ in how they capitalise it, so these are lower-case and compared
// ignoring ASCII case.
namespace {
// Notification bubbles, launcher pop-ups and window switchers the pet goes below.
const std::string_view kShellSurfaceClassesX11[] = {
    "dunst", "xfce4-notifyd", "mate-notification-daemon", "notify-osd", "lxqt-notificationd", "rofi", "dmenu",
    "ulauncher", "albert", "krunner", "synapse", "xfce4-appfinder", "lxqt-runner", "wrapper-2.0", "xfwm4",
};
// Panels, docks and desktop windows, which share their class with their own
// pop-ups (so the pet keeps above them), and desktop shells drawn by the compositor.
const std::string_view kDesktopShellOnlyClassesX11[] = {
    "plasmashell", "xfce4-panel", "xfdesktop", "mate-panel", "budgie-panel", "lxpanel", "lxqt-panel",
    "gnome-panel", "nemo-desktop", "plank", "cairo-dock", "latte-dock", "tint2", "polybar", "i3bar",
    "gnome-shell", "cinnamon",
};
// Remote-desktop, VNC and virtual-machine viewers.
const std::string_view kRemoteClientClassesX11[] = {
    "org.remmina.remmina", "remmina", "xfreerdp", "rdesktop", "vncviewer", "krdc", "vinagre", "remote-viewer",
    "virt-viewer", "rustdesk", "anydesk", "teamviewer", "nxplayer.bin", "virtualbox machine", "vmware", "vmplayer",
    "vmware-view", "wfica", "moonlight", "looking-glass-client",
};
const std::string_view kRemoteClientProcessesLinux[] = {
    "remmina", "xfreerdp", "xfreerdp3", "sdl-freerdp", "wlfreerdp", "rdesktop", "vncviewer", "xtigervncviewer",
    "xtightvncviewer", "krdc", "vinagre", "gnome-connections", "remote-viewer", "virt-viewer", "rustdesk",
    "anydesk", "teamviewer", "nxplayer.bin", "virtualboxvm", "vmware", "vmplayer", "vmware-view", "wfica",
    "moonlight", "looking-glass-client", "todesk", "sunloginclient", "parsecd", "qemu-system-x86_64",
    "qemu-system-aarch64",
};
// clang-format on

template <class C>
bool listed(const C& table, std::string_view v) {
  return std::find(std::begin(table), std::end(table), v) != std::end(table);
}
}  // namespace

const std::span<const std::string_view> SHELL_SURFACE_CLASSES_X11 = kShellSurfaceClassesX11;
const std::span<const std::string_view> DESKTOP_SHELL_ONLY_CLASSES_X11 = kDesktopShellOnlyClassesX11;
const std::span<const std::string_view> REMOTE_CLIENT_CLASSES_X11 = kRemoteClientClassesX11;
const std::span<const std::string_view> REMOTE_CLIENT_PROCESSES_LINUX = kRemoteClientProcessesLinux;

bool is_shell_surface_class(std::string_view c) {
  return listed(SHELL_SURFACE_CLASSES, c) || listed(SHELL_SURFACE_CLASSES_X11, utf8::ascii_lower(c));
}

bool is_desktop_shell_class(std::string_view c) {
  if (listed(DESKTOP_SHELL_CLASSES, c)) return true;
  std::string lower = utf8::ascii_lower(c);
  return listed(SHELL_SURFACE_CLASSES_X11, lower) || listed(DESKTOP_SHELL_ONLY_CLASSES_X11, lower);
}

bool rects_overlap(const platform::Rect& a, const platform::Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void search_covering(CoveringSearch& s, const std::vector<platform::WindowInfo>& windows) {
  for (const auto& w : windows) {
    if (w.id == s.pet) {
      s.reached_pet = true;
      continue;
    }
    if (!w.visible || w.minimized || (s.own_pid != 0 && w.pid == s.own_pid)) continue;
    if (w.rect.width() < 40 || w.rect.height() < 40) continue;
    if (!rects_overlap(w.rect, s.pet_rect) || w.transparent) continue;
    if (is_shell_surface_class(w.class_name) && !w.cloaked) {
      if (!s.reached_pet) s.covered_above = true;
      else if (w.topmost) s.topmost_below = w.id;
      else s.plain_below = w.id;
      continue;
    }
    bool tool = w.topmost && (w.no_activate || w.tool_window) && w.rect.width() >= 100 && w.rect.width() <= 960 &&
                w.rect.height() >= 44 && w.rect.height() <= 640 && !w.cloaked;
    if (tool) {
      if (!s.reached_pet) s.covered_above = true;
      else s.topmost_below = w.id;
    }
  }
}

bool remote_client_covers_monitor(const platform::Rect& w, const platform::Rect& m) {
  std::int64_t mw = std::max<std::int64_t>(m.width(), 1), mh = std::max<std::int64_t>(m.height(), 1);
  return std::int64_t(w.width()) * 100 >= mw * 96 && w.left <= m.left + 8 &&
         std::int64_t(w.height()) * 100 >= mh * 96 && w.top <= m.top + 8;
}

bool is_remote_client(std::string_view class_name, std::string_view image_path) {
  std::string cls = utf8::ascii_lower(class_name);
  if (cls == "tscshellcontainerclass" || listed(REMOTE_CLIENT_CLASSES_X11, cls)) return true;
  auto pos = image_path.find_last_of("\\/");
  std::string exe = utf8::ascii_lower(pos == std::string_view::npos ? image_path : image_path.substr(pos + 1));
  return listed(REMOTE_CLIENT_PROCESSES, exe) || listed(REMOTE_CLIENT_PROCESSES_LINUX, exe);
}

CursorWatcher::CursorWatcher(platform::Shell& shell, platform::Clock& clock, platform::Desktop& desktop,
                             platform::Processes& processes, InputFlags& flags, CursorCells cells)
    : shell_(shell), clock_(clock), desktop_(desktop), processes_(processes), flags_(flags), cells_(std::move(cells)) {
  auto now = clock_.now_ms();
  last_emit_at_ = now - 1000;
  last_readback_at_ = now - 1000;
  last_z_check_at_ = now - 1000;
  last_scan_at_ = now - 2000;
  last_raise_at_ = now - 5000;
  last_change_at_ = now;
}

void CursorWatcher::idle() {
  period_ms_ = 120;
  pending_.reset();
  prev_left_down_ = true;
}

std::optional<platform::WindowInfo> CursorWatcher::pet_window() {
  if (!layered_) layered_ = flags_.layered_pet_hooks();
  if (layered_) {
    platform::WindowId id = layered_->window();
    return id ? desktop_.window_info(id) : std::nullopt;
  }
  if (pet_) {
    if (auto info = desktop_.window_info(pet_)) return info;
  }
  pet_ = desktop_.find_own_window(kPetWindowTitle);
  if (!pet_) return std::nullopt;
  return desktop_.window_info(pet_);
}

void CursorWatcher::tick() {
  if (cells_.paused->load()) return idle();
  auto info = pet_window();
  if (!info || !info->visible) return idle();
  platform::WindowId pet = info->id;
  double sf = desktop_.scale_factor(pet);
  if (!(sf > 0)) sf = 1.0;
  auto cursor = desktop_.cursor_pos();
  if (!cursor) return;
  double width = info->rect.width() <= 0 ? 1 : info->rect.width();
  double height = info->rect.height() <= 0 ? 1 : info->rect.height();
  auto now = clock_.now_ms();

  CursorSample s;
  s.layered = layered_.has_value();
  s.rel_x = double(std::int32_t(std::uint32_t(cursor->x) - std::uint32_t(info->rect.left))) / width;
  s.rel_y = double(std::int32_t(std::uint32_t(cursor->y) - std::uint32_t(info->rect.top))) / height;
  s.inside_window = in01(s.rel_x) && in01(s.rel_y);

  bool locked = false;
  double scale = 1.0;
  cells_.settings->with([&](state::AppSettings& st) {
    s.is_108 = st.keyboardLayout == "108";
    locked = st.clickThroughLocked;
    s.always_on_top = st.alwaysOnTop;
    scale = std::max(st.scale, state::kScaleMin);
  });
  s.menu_open = cells_.menu_open->load();
  auto picker = cells_.tail_picker_bounds->get();
  s.picker_open = picker.has_value();
  s.dragging = cells_.dragging->load() || flags_.native_drag_active.load(std::memory_order_relaxed);
  s.update_banner_open = cells_.update_banner_open->load();
  s_ = s;

  z_order_pass(*info);

  s.alt_held = desktop_.key_down(platform::VK_MENU) || flags_.alt_held.load(std::memory_order_relaxed);
  auto box = design_box(s.rel_x, s.rel_y, width, height, sf, scale, s.is_108);
  s.box_x = box.box_x;
  s.box_y = box.box_y;
  s.inside_box = box.inside_box;
  s.logical_height = box.logical_height;

  std::string peek = cells_.peek_edge->get();
  HitResult hr;
  if (peek == "left" || peek == "right") {
    if (s.inside_window) hr = is_over_cat(s.rel_x, s.rel_y, s.is_108, peek);
  } else if (s.inside_box) {
    hr = is_over_cat(s.box_x, s.box_y, s.is_108, peek);
  }
  s.hit = hr.hit;
  s.on_body = hr.on_body;
  s.effective_lock = locked && !s.alt_held;
  s.hover = s.on_body && !s.effective_lock;
  if (layered_) layered_->hover(s.hover);

  // The in-page menu can lie anywhere in the window, over parts where the pet
  // lets clicks through; while it is open the whole window takes them.
  s.interactive =
      s.dragging || (s.inside_window && s.menu_open) ||
      (s.inside_window && s.update_banner_open && s.rel_y <= std::min(0.55, std::max(0.19, 54.0 / s.logical_height))) ||
      (s.inside_window && picker && over_tail_picker(*picker, s.rel_x, s.rel_y, !s.layered));

  // Press over the pet and drag start.
  bool swapped = desktop_.buttons_swapped();
  s.left_down = desktop_.key_down(swapped ? platform::VK_RBUTTON : platform::VK_LBUTTON) ||
                flags_.left_button_down.load(std::memory_order_relaxed);
  if (s.dragging || s.layered || s.update_banner_open || s.menu_open || s.effective_lock || s.picker_open) {
    pending_.reset();
  } else {
    if (s.left_down && !prev_left_down_) {
      if (s.hit && desktop_.window_at(*cursor) == pet) pending_ = std::make_pair(now, *cursor);
      else pending_.reset();
    } else if (s.left_down && pending_) {
      double d = std::hypot(double(cursor->x) - pending_->second.x, double(cursor->y) - pending_->second.y);
      if (drag_should_start(d, now - pending_->first)) {
        if (NativeDragStarter starter = flags_.native_drag_starter()) starter(pending_->second);
        pending_.reset();
      }
    }
    if (!s.left_down) pending_.reset();
  }
  prev_left_down_ = s.left_down;
  s_ = s;

  click_through_step(pet);

  // Settling: the pointer and the window stood still and nothing needs a later tick.
  bool moved_since = !last_tick_point_ || !(*last_tick_point_ == *cursor) || !(last_tick_rect_ == info->rect);
  last_tick_point_ = *cursor;
  last_tick_rect_ = info->rect;
  if (moved_since || pending_ || s.left_down || s.dragging || mismatch_count_ != 0 || raise_count_ == 1 ||
      raise_count_ == 2)
    last_change_at_ = now;

  // Emission.
  bool changed = s.hover != last_hover_ || s.inside_box != last_inside_box_ || s.alt_held != last_alt_ ||
                 s.effective_lock != last_lock_;
  bool moved = !last_point_ || std::abs(std::int64_t(cursor->x) - last_point_->x) >= 2 ||
               std::abs(std::int64_t(cursor->y) - last_point_->y) >= 2;
  std::int64_t interval = s.inside_box ? 30 : (flags_.game_active.load(std::memory_order_relaxed) ? 65 : 45);
  if (changed || (moved && now - last_emit_at_ >= interval)) {
    last_emit_at_ = now;
    last_point_ = *cursor;
    last_hover_ = s.hover;
    last_inside_box_ = s.inside_box;
    last_alt_ = s.alt_held;
    last_lock_ = s.effective_lock;
    CursorEvent ev{s.box_x, s.box_y, s.inside_box, s.hover, s.alt_held};
    (void)shell_.emit("mewrix-cursor", serialize_cursor_event(ev));
  }

  // Next period.
  bool near = s.rel_x >= -0.15 && s.rel_x <= 1.15 && s.rel_y >= -0.15 && s.rel_y <= 1.15;
  if (pending_) period_ms_ = 12;
  else if (near || s.menu_open || s.dragging) period_ms_ = 25;
  else if (s.alt_held || s.picker_open) period_ms_ = 25;
  else if (flags_.game_active.load(std::memory_order_relaxed)) period_ms_ = 65;
  else period_ms_ = 50;
}

void CursorWatcher::click_through_step(platform::WindowId pet) {
  bool want = wanted_click_through(s_, pending_.has_value());
  Applied w = want ? Applied::On : Applied::Off;
  auto now = clock_.now_ms();
  platform::Desktop* desktop = &desktop_;
  if (layered_) {
    if (w != last_applied_) {
      layered_->set_click_through(want);
      last_applied_ = w;
      mismatch_count_ = 0;
      return;
    }
    if (!(s_.inside_window || now - last_readback_at_ >= 250)) return;
    last_readback_at_ = now;
    if (layered_->click_through() == want) {
      mismatch_count_ = 0;
    } else if (++mismatch_count_ >= 3) {
      layered_->set_click_through(want);
      mismatch_count_ = 0;
    }
    return;
  }
  if (w != last_applied_) {
    shell_.run_on_main([desktop, pet, want] { desktop->set_click_through(pet, want); });
    last_applied_ = w;
    mismatch_count_ = 0;
    return;
  }
  if (!(s_.inside_window || now - last_readback_at_ >= 250)) return;
  last_readback_at_ = now;
  auto current = desktop_.click_through(pet);
  if (!current) return;
  if (*current == want) {
    mismatch_count_ = 0;
    return;
  }
  if (mismatch_count_ < 255) ++mismatch_count_;
  if (mismatch_count_ >= 3) {
    // Someone else keeps resetting the window: apply it here and on the main thread.
    desktop_.set_click_through(pet, want);
    shell_.run_on_main([desktop, pet, want] { desktop->set_click_through(pet, want); });
    mismatch_count_ = 0;
  }
}

bool CursorWatcher::windows_overlap(platform::WindowId a, platform::WindowId b) {
  auto ia = desktop_.window_info(a), ib = desktop_.window_info(b);
  if (!ia || !ib) return true;
  return rects_overlap(ia->rect, ib->rect);
}

bool CursorWatcher::is_window_above(platform::WindowId a, platform::WindowId b) {
  if (!b || a == b) return false;
  auto ia = desktop_.window_info(a);
  if (is_desktop_shell_class(ia ? ia->class_name : std::string())) return false;
  if (!windows_overlap(a, b)) return false;
  for (const auto& w : desktop_.windows_top_down()) {
    if (w.id == a) return true;
    if (w.id == b) return false;
  }
  return false;
}

void CursorWatcher::request_topmost() {
  platform::Desktop* desktop = &desktop_;
  platform::WindowId pet = pet_;
  shell_.run_on_main([desktop, pet] {
    auto info = desktop->window_info(pet);
    if (info && info->visible) desktop->make_topmost(pet);
  });
}

void CursorWatcher::lower_below(platform::WindowId pet, platform::WindowId w) {
  auto now = clock_.now_ms();
  auto info = desktop_.window_info(pet);
  bool pet_topmost = info && info->topmost;
  if (!(lowered_ && !pet_topmost && !is_window_above(pet, w))) {
    platform::Desktop* desktop = &desktop_;
    shell_.run_on_main([desktop, pet, w] {
      if (pet && w && w != pet) desktop->place_below(pet, w, true);
      else if (pet) desktop->place_below(pet, 0, true);
    });
    lowered_ = true;
  }
  last_scan_at_ = now;
  raise_count_ = 0;
}

void CursorWatcher::order_below(platform::WindowId w) {
  platform::Desktop* desktop = &desktop_;
  platform::WindowId pet = pet_;
  shell_.run_on_main([desktop, pet, w] {
    if (pet && w && w != pet) desktop->place_below(pet, w, false);
  });
  last_scan_at_ = clock_.now_ms();
  raise_count_ = 0;
}

void CursorWatcher::restore_topmost() {
  request_topmost();
  auto now = clock_.now_ms();
  last_raise_at_ = now;
  last_scan_at_ = now;
  lowered_ = false;
}

void CursorWatcher::keep_topmost(platform::WindowId) {
  auto now = clock_.now_ms();
  if (now - last_raise_at_ >= 250) {
    request_topmost();
    last_raise_at_ = now;
  }
  lowered_ = false;
}

void CursorWatcher::contest(platform::WindowId pet, platform::WindowId fg) {
  if (!fg || fg == pet) {
    lowered_ = false;
    raise_count_ = 0;
    return;
  }
  auto now = clock_.now_ms();
  last_scan_at_ = now;
  if (!is_window_above(fg, pet)) {
    lowered_ = false;
    raise_count_ = 0;
    return;
  }
  lowered_ = false;
  if (raise_count_ >= 3) return;  // fought three times: leave this window alone
  std::int64_t since = now - last_raise_at_;
  if (raise_count_ == 0 || (raise_count_ == 1 && since >= 350) || (raise_count_ == 2 && since >= 900)) {
    request_topmost();
    last_raise_at_ = now;
    ++raise_count_;
  }
}

void CursorWatcher::z_order_pass(const platform::WindowInfo& pet_info) {
  platform::WindowId pet = pet_info.id;
  if (!s_.always_on_top) {
    raise_count_ = 0;
    lowered_ = false;
    return;
  }
  if (s_.menu_open) {
    raise_count_ = 0;
    return;
  }
  if (s_.picker_open || s_.dragging) {
    raise_count_ = 0;
    return;
  }
  auto now = clock_.now_ms();
  platform::WindowId fg = desktop_.foreground_window();
  bool full;
  if (fg != last_foreground_) {
    raise_count_ = 0;
    full = true;
  } else {
    if (now - last_z_check_at_ < 200) return;
    full = raise_count_ != 0 || lowered_ || now - last_scan_at_ >= 450;
  }
  last_z_check_at_ = now;
  struct SetForeground {
    platform::WindowId& slot;
    platform::WindowId fg;
    ~SetForeground() { slot = fg; }
  } set_fg{last_foreground_, fg};

  if (pet_info.minimized) return;
  if (!full) {
    if (pet_info.topmost) return;
    keep_topmost(pet);
    return;
  }
  if (fg && fg != pet) {
    auto fg_info = desktop_.window_info(fg);
    if (fg_info && !fg_info->minimized) {
      std::uint32_t pid = processes_.window_pid(fg);
      std::string image = pid ? processes_.image_path(pid) : std::string();
      if (is_remote_client(fg_info->class_name, image)) {
        auto monitor = desktop_.monitor_of(fg);
        if (monitor && remote_client_covers_monitor(fg_info->rect, *monitor) &&
            rects_overlap(fg_info->rect, pet_info.rect)) {
          lower_below(pet, fg);
          return;
        }
      }
    }
  }
  CoveringSearch search;
  search.pet = pet;
  search.own_pid = pet_info.pid;
  search.pet_rect = pet_info.rect;
  search_covering(search, desktop_.windows_top_down());
  if (search.plain_below) return lower_below(pet, search.plain_below);
  if (search.topmost_below) return order_below(search.topmost_below);
  if (search.covered_above) {
    last_scan_at_ = now;
    raise_count_ = 0;
    return;
  }
  if (lowered_) restore_topmost();
  else if (pet_info.topmost) contest(pet, fg);
  else keep_topmost(pet);
}

void run_cursor_watcher(platform::Shell& shell, platform::Clock& clock, platform::Desktop& desktop,
                        platform::Processes& processes, InputFlags& flags, CursorCells cells) {
  CursorWatcher watcher(shell, clock, desktop, processes, flags, std::move(cells));
  RestingPace pace(&flags.activity, clock);
  for (;;) {
    if (pace.sleep(watcher.period_ms(), watcher.settled(), CursorWatcher::kRestPeriodMs) ==
        RestingPace::Woken::Activity)
      watcher.activity();
    watcher.tick();
  }
}

}  // namespace mewrix::input
